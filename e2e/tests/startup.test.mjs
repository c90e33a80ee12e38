// How the program ends when it cannot start (no display, or a data folder it cannot make), and
// how a start goes on beside a copy on the same data folder that is closing, dying, or not ours.
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { createHash } from "node:crypto";
import { once } from "node:events";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, describe, it } from "node:test";

import { binaryPath, displayEnvironment, launchReady, removeFolder, stopEnvironment } from "../lib/app.mjs";
import { productInput } from "../lib/records.mjs";

function run(env) {
  return spawnSync(binaryPath, [], { env, encoding: "utf8", timeout: 60_000 });
}

describe("start-up failures", () => {
  after(stopEnvironment);

  it("without a display the application cannot be built: exit code 101", () => {
    const env = { ...process.env };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    env.XDG_DATA_HOME = fs.mkdtempSync(path.join(os.tmpdir(), "ferovanta-e2e-nodisplay-"));
    const result = run(env);
    assert.equal(result.status, 101, result.stderr);
    assert.ok(result.stderr.split("\n").includes("error while running Ferovanta"), result.stderr);
    // It stopped before the start-up hook: no data folder was made.
    assert.deepEqual(fs.readdirSync(env.XDG_DATA_HOME), []);
    fs.rmSync(env.XDG_DATA_HOME, { recursive: true, force: true });
  });

  it("a data folder that cannot be made ends the program from the start-up hook", async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "ferovanta-e2e-badhome-"));
    const notAFolder = path.join(dir, "file");
    fs.writeFileSync(notAFolder, "");
    const env = { ...(await displayEnvironment()), XDG_DATA_HOME: notAFolder };
    const result = run(env);
    assert.notEqual(result.status, 0, result.stderr);
    assert.notEqual(result.status, null, "the program had to be killed");
    assert.match(result.stderr, /^Failed to setup app: error encountered during setup hook: .+/m);
    fs.rmSync(dir, { recursive: true, force: true });
  });
});

// ------------------------------------------------------------------ starts beside another copy

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const IDENTIFIER = "in.ferovanta.desktop";

async function until(what, probe, timeoutMs = 30_000, stepMs = 50) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(stepMs);
  }
}

// The data folder's mark, as the program names its window's socket after it: the first 16 hex
// digits of SHA-256 over the machine's id, a NUL and the folder's real path.
function ownerMark(dataDir) {
  let machine = "";
  for (const file of ["/etc/machine-id", "/var/lib/dbus/machine-id"]) {
    try {
      machine = fs.readFileSync(file, "utf8");
      if (machine !== "") break;
    } catch {
      // the next one
    }
  }
  if (machine === "") machine = os.hostname();
  return createHash("sha256").update(`${machine.trim()}\0${fs.realpathSync(dataDir)}`).digest("hex").slice(0, 16);
}

// Abstract socket names bound right now, as the kernel lists them ("@" for the leading NUL).
function boundNames() {
  return new Set(
    fs.readFileSync("/proc/net/unix", "utf8").split("\n").slice(1)
      .map((line) => line.trim().split(/\s+/)[7])
      .filter((name) => name?.startsWith("@")),
  );
}
const windowName = (dataDir) => `@${IDENTIFIER}/window/${ownerMark(dataDir)}`;
const closingName = (dataDir) => `@${IDENTIFIER}/closing/${ownerMark(dataDir)}`;

function logOf(dataDir) {
  const folder = path.join(dataDir, "logs");
  if (!fs.existsSync(folder)) return "";
  return fs.readdirSync(folder).sort().map((f) => fs.readFileSync(path.join(folder, f), "utf8")).join("");
}
const times = (text, words) => text.split(words).length - 1;
// Lines of the start-up hook's first line ("Ferovanta 0.9.0 starting"): one per run.
const runs = (text) => text.split("\n").filter((line) => line.endsWith(" starting")).length;
const lastRunAt = (text) => text.lastIndexOf(text.split("\n").filter((line) => line.endsWith(" starting")).at(-1));

// The program started straight, without WebDriver; `output()` is what it wrote so far.
async function startProgram(dataHome) {
  const child = spawn(binaryPath, [], {
    env: { ...(await displayEnvironment()), XDG_DATA_HOME: dataHome },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let said = "";
  child.stdout.on("data", (d) => (said += d));
  child.stderr.on("data", (d) => (said += d));
  const exited = once(child, "exit");
  return {
    child,
    output: () => said,
    running: () => child.exitCode === null && child.signalCode === null,
    // [code, signal], or "still running" after `ms`
    end: (ms = 30_000) => Promise.race([exited, sleep(ms).then(() => "still running")]),
  };
}

const ALREADY_OPEN = "Ferovanta is already open on this data folder.";
const PRESENTED = "Ferovanta is already open on this data folder: its window was brought to the front.";
const STILL_CLOSING = "Ferovanta is still closing on this data folder: this start opens it once it has finished.";

// A third start proves a window of ours holds the folder and answers.
async function assertAWindowAnswers(dataHome) {
  const third = await startProgram(dataHome);
  assert.deepEqual(await third.end(), [0, null], third.output());
  assert.ok(third.output().includes(PRESENTED), third.output());
}

describe("a start beside another copy on the same data folder", () => {
  const started = [];
  const folders = [];
  let app;
  const track = (program) => (started.push(program), program);
  const tempHome = (name) => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), `ferovanta-e2e-${name}-`));
    folders.push(dir);
    return dir;
  };

  after(async () => {
    for (const program of started) {
      if (program.running()) {
        program.child.kill("SIGCONT");
        program.child.kill("SIGKILL");
      }
    }
    if (app && !app.closed) await app.kill();
    await stopEnvironment();
    for (const dir of folders) removeFolder(dir);
  });

  it("waits for a window that is closing with a change pending, then opens the program and its staged restore", async () => {
    // Books of some size, so that the backup on exit lasts long enough to be caught at it.
    const pad = (dataDir) => {
      const made = spawnSync("python3", ["-c", `
import sqlite3, sys
c = sqlite3.connect(sys.argv[1])
c.execute("CREATE TABLE pad(x BLOB)")
c.execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 32) INSERT INTO pad SELECT randomblob(1048576) FROM n")
c.commit()`, path.join(dataDir, "ferovanta.db")], { encoding: "utf8" });
      assert.equal(made.status, 0, made.stderr);
    };
    const dataHome = tempHome("closing");
    app = await launchReady({ dataHome, prepare: pad });
    const dataDir = app.dataDir;
    const ok = async (name, args) => {
      const reply = await app.command(name, args);
      assert.ok("ok" in reply, `${name}: ${JSON.stringify(reply)}`);
      return reply.ok;
    };
    await ok("set_setting", { key: "backup_passphrase", value: "counter book 2026" });
    const backup = await ok("backup_create", { passphrase: null }); // its file name
    const unit = (await ok("units_list", { search: null }))[0].id;
    await ok("products_create", { input: productInput({ name: "Entered Before Closing", base_unit_id: unit }) });
    await ok("backup_restore", { file: backup, passphrase: null });
    assert.ok(fs.existsSync(path.join(dataDir, "restore.pending.db")));

    // Closed as the user closes it; held still the moment it has given up its window's name and
    // is at its backup on exit.
    const firstPid = app.pid();
    app.driver.close().catch(() => undefined);
    await until("the window to give up its name for the closing mark", () => boundNames().has(closingName(dataDir)), 30_000, 2);
    process.kill(firstPid, "SIGSTOP");
    let held = true;
    try {
      assert.ok(!boundNames().has(windowName(dataDir)), "the closing copy still holds the window's name");
      const logBefore = logOf(dataDir);
      assert.equal(times(logBefore, "backup written on exit"), 0);

      const second = track(await startProgram(dataHome));
      await until("the second start to say that it waits", () => second.output().includes(STILL_CLOSING) || !second.running());
      assert.ok(second.running(), second.output());
      assert.ok(!second.output().includes(ALREADY_OPEN), second.output());
      // It has touched nothing: no run of its own, the staged restore still waiting.
      assert.equal(runs(logOf(dataDir)), runs(logBefore));
      assert.ok(fs.existsSync(path.join(dataDir, "restore.pending.db")));

      process.kill(firstPid, "SIGCONT");
      held = false;
      await until("the first copy to end", () => app.exitStatus() !== undefined);
      assert.equal(app.exitStatus(), 0);
      await until("the second start to open", () => times(logOf(dataDir), "startup complete") === times(logBefore, "startup complete") + 1);
      const log = logOf(dataDir);
      assert.ok(log.lastIndexOf("backup written on exit") < lastRunAt(log), log);
      assert.ok(!second.output().includes(ALREADY_OPEN), second.output());
      // The restore the first copy staged is applied by the start that found the folder free.
      assert.ok(!fs.existsSync(path.join(dataDir, "restore.pending.db")));
      assert.ok(fs.existsSync(path.join(dataDir, "ferovanta.pre-restore.db")));
      assert.ok(log.slice(lastRunAt(log)).includes("applying staged restore"), log);
      await assertAWindowAnswers(dataHome);

      // SIGTERM closes it as the user would, and one more while it writes its backup on exit
      // changes nothing: it ends the normal way, with that backup.
      const backupsBefore = times(logOf(dataDir), "backup written on exit");
      second.child.kill("SIGTERM");
      await until("the second window to give up its name", () => boundNames().has(closingName(dataDir)) || !second.running(), 30_000, 2);
      second.child.kill("SIGTERM");
      second.child.kill("SIGINT");
      assert.deepEqual(await second.end(), [0, null], second.output());
      assert.equal(times(logOf(dataDir), "backup written on exit"), backupsBefore + 1);
    } finally {
      if (held) process.kill(firstPid, "SIGCONT");
      await app.kill();
    }
  });

  it("takes the folder when the first start dies before it answers", async () => {
    const dataHome = tempHome("dies");
    const dataDir = path.join(dataHome, IDENTIFIER);
    fs.mkdirSync(dataDir);
    const first = track(await startProgram(dataHome));
    await until("the first start to hold the window's name", () => boundNames().has(windowName(dataDir)), 30_000, 2);
    first.child.kill("SIGSTOP");

    const second = track(await startProgram(dataHome));
    // It asks the first, which cannot answer; it waits rather than saying "already open".
    await sleep(1_500);
    assert.ok(second.running(), second.output());
    const completeBefore = times(logOf(dataDir), "startup complete");
    first.child.kill("SIGKILL");
    first.child.kill("SIGCONT");
    await until("the second start to open", () => times(logOf(dataDir), "startup complete") > completeBefore);
    assert.ok(!second.output().includes("already open"), second.output());
    await assertAWindowAnswers(dataHome);
    second.child.kill("SIGTERM");
    assert.deepEqual(await second.end(), [0, null], second.output());
  });

  it("is not kept out for good by another program that holds the window's name and never answers", async () => {
    const dataHome = tempHome("squatter");
    const dataDir = path.join(dataHome, IDENTIFIER);
    fs.mkdirSync(dataDir);
    // Bound, never listening, until its input closes.
    const squatter = spawn("python3", ["-c", `
import socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.bind("\\0" + sys.argv[1])
print("bound", flush=True)
sys.stdin.read()`, windowName(dataDir).slice(1)], { stdio: ["pipe", "pipe", "inherit"] });
    try {
      await once(squatter.stdout, "data");
      assert.ok(boundNames().has(windowName(dataDir)));

      const first = track(await startProgram(dataHome));
      await until("the program to open without its name", () => times(logOf(dataDir), "startup complete") === 1 || !first.running());
      assert.ok(first.running(), first.output());
      assert.ok(!first.output().includes("already open"), first.output());

      // Beside it, the run lock says a window of ours is there, one that cannot be reached: the
      // second start says so, and a stop request answers its dialog.
      const second = track(await startProgram(dataHome));
      await until("the second start to say so", () => second.output().includes(ALREADY_OPEN) || !second.running());
      await sleep(300);
      assert.ok(second.running(), "the dialog waits for the user");
      second.child.kill("SIGTERM");
      assert.deepEqual(await second.end(), [0, null], second.output());
      assert.equal(runs(logOf(dataDir)), 1, "the second start began no run of its own");

      first.child.kill("SIGTERM");
      assert.deepEqual(await first.end(), [0, null], first.output());
    } finally {
      squatter.stdin.end();
      await once(squatter, "exit");
    }
  });
});
