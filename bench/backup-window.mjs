// How long the window stops answering while "Backup now" and "Check" run on a large book, and how
// that compares with the command's own time through the test server.
//
// Run by hand, never as part of a test run (each run copies the book and opens it):
//
//   make build                                  # build/ferovanta and build/ferovanta-testserver
//   node bench/backup-window.mjs --book-db /path/to/ferovanta.db [--runs 3]
//
// `backup_create` and `backup_verify` run on the window's main thread, so the window cannot answer
// until they end. Each run starts the real program through the end-to-end harness on a copy of the
// book with a stored passphrase, opens "#/backup", clicks "Backup now" and waits for the new row,
// then clicks "Check" on it and waits for its answer. Meanwhile the page sends a cheap command
// through the bridge every 20 ms; the longest wait for its answer is how long the window's main
// thread did not answer. Then the same two commands are timed through the test server (the core's
// work alone, over loopback HTTP) on another copy of the book.
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { parseArgs } from "node:util";

import { displayEnvironment, launchApp, missingTools, removeFolder, repoRoot, stopEnvironment } from "../e2e/lib/app.mjs";
import { startBridgePings, stopBridgePings } from "./support/bridge-stall.mjs";
import { median, spread } from "./support/stats.mjs";
import { runMain } from "./support/run.mjs";

const { values: options } = parseArgs({
  options: {
    runs: { type: "string", default: "3" },
    "book-db": { type: "string" },
    testserver: { type: "string", default: path.join(repoRoot, "build", "ferovanta-testserver") },
  },
});
const RUNS = Number(options.runs);
const BOOK = options["book-db"];
const PASSPHRASE = "bench passphrase 1";
const TIMEOUT_MS = 600_000;
const POLL_MS = 20;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Runs in the page: clicks the first button matching the selector (with that label when one is
// given).
const CLICK = `
  const [selector, label] = [arguments[0], arguments[1]];
  [...document.querySelectorAll(selector)].find((b) => label === "" || b.innerText.trim() === label).click();`;

/**
 * Clicks a button (the first matching the selector, with that label when one is given) and waits until \`finished\` (a page expression) holds, polling
 * through WebDriver every 20 ms. Answers the longest wait for a bridge answer (the window's main
 * thread), the longest WebDriver round trip (which this WebKit answers off that thread), and the
 * time until it held.
 */
async function stallDuring(app, [selector, label], finished) {
  const { driver } = app;
  const start = performance.now();
  await startBridgePings(driver);
  await driver.executeScript(CLICK, selector, label);
  let driverStall = 0;
  for (;;) {
    if (performance.now() - start > TIMEOUT_MS) throw new Error(`never finished: ${finished}`);
    const before = performance.now();
    const done = await driver.executeScript(`return Boolean(${finished})`);
    driverStall = Math.max(driverStall, performance.now() - before);
    if (done) break;
    await sleep(POLL_MS);
  }
  const total = performance.now() - start;
  const { longest, pings } = await stopBridgePings(driver);
  return { stall: longest, pings, driverStall, total };
}

async function windowRun() {
  const app = await launchApp({ prepare: (dataDir) => fs.copyFileSync(BOOK, path.join(dataDir, "ferovanta.db")) });
  try {
    await app.find('[data-pane="ribbon"] [role="tab"]', 120_000);
    const saved = await app.command("set_setting", { key: "backup_passphrase", value: PASSPHRASE });
    if (saved.err !== undefined) throw new Error(`set_setting: ${JSON.stringify(saved.err)}`);
    await app.driver.executeScript("window.location.hash = '#/backup'");
    await app.driver.wait(async () => app.driver.executeScript(
      "return [...document.querySelectorAll('main button')].some((b) => b.innerText.trim() === 'Backup now') && document.querySelector('[data-testid=\"local-backups\"] ul, [data-testid=\"local-backups\"] h2 + *') !== null"), 60_000);
    const rowsNow = "document.querySelectorAll('[data-testid=\"backup-row\"]').length";
    const backup = await stallDuring(
      app,
      ["main button", "Backup now"],
      `${rowsNow} === 1 && [...document.querySelectorAll('main button')].some((b) => b.innerText.trim() === 'Backup now')`,
    );
    const check = await stallDuring(
      app,
      ['[data-testid="backup-row"] button', ""],
      "document.querySelector('[data-testid=\"verify-detail\"]') !== null",
    );
    const detail = await app.driver.executeScript("return document.querySelector('[data-testid=\"verify-detail\"]').innerText");
    if (!detail.startsWith("Restorable")) throw new Error(`the check answered ${detail}`);
    return { backup, check, detail };
  } finally {
    await app.kill();
  }
}

async function startServer(dataDir, env) {
  const server = spawn(options.testserver, ["--data-dir", dataDir], { stdio: ["ignore", "pipe", "inherit"], env });
  const ready = await new Promise((resolve, reject) => {
    let seen = "";
    server.stdout.on("data", (chunk) => {
      seen += chunk.toString();
      const line = seen.split("\n").find((l) => l.startsWith("READY "));
      if (line) resolve(line);
    });
    server.on("exit", (code) => reject(new Error(`test server exited with ${code}`)));
  });
  const [, base, token] = /^READY (\S+) (\S+)$/.exec(ready.trim());
  const invoke = async (name, args) => {
    const res = await fetch(`${base}/invoke/${name}`, { method: "POST", headers: { "X-Ferovanta-Token": token }, body: JSON.stringify(args) });
    const body = await res.json();
    if (body.err !== undefined) throw new Error(`${name}: ${JSON.stringify(body.err)}`);
    return body.ok;
  };
  return { server, invoke };
}

async function serverRun() {
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), "ferovanta-bench-backup-"));
  fs.copyFileSync(BOOK, path.join(dataDir, "ferovanta.db"));
  const { server, invoke } = await startServer(dataDir, await displayEnvironment());
  try {
    await invoke("set_setting", { key: "backup_passphrase", value: PASSPHRASE });
    let begun = performance.now();
    const file = await invoke("backup_create", {});
    const backupMs = performance.now() - begun;
    begun = performance.now();
    const report = await invoke("backup_verify", { file });
    const checkMs = performance.now() - begun;
    if (!report.ok) throw new Error(`verify: ${report.detail}`);
    const size = fs.statSync(path.join(dataDir, "backups", file)).size;
    return { backupMs, checkMs, size };
  } finally {
    server.kill("SIGTERM");
    removeFolder(dataDir);
  }
}

async function main() {
  const missing = missingTools();
  if (missing.length > 0) throw new Error(`missing: ${missing.join(", ")} (run scripts/install-deps)`);
  if (BOOK === undefined || !fs.existsSync(BOOK)) throw new Error("give the book with --book-db PATH");
  const bookMb = fs.statSync(BOOK).size / 1048576;
  const windows = [];
  const servers = [];
  try {
    for (let run = 1; run <= RUNS; run += 1) {
      const w = await windowRun();
      windows.push(w);
      const line = (r) => `stalled ${Math.round(r.stall)} ms (${r.pings} answers; longest WebDriver round trip ${Math.round(r.driverStall)} ms; done after ${Math.round(r.total)} ms)`;
      console.log(`window run ${run}: Backup now ${line(w.backup)}; Check ${line(w.check)}: ${w.detail}`);
      const s = await serverRun();
      servers.push(s);
      console.log(`test server run ${run}: backup_create ${Math.round(s.backupMs)} ms (${(s.size / 1048576).toFixed(1)} MB file), backup_verify ${Math.round(s.checkMs)} ms`);
    }
  } finally {
    await stopEnvironment();
  }
  const both = (values) => ({ median: median(values), text: spread(values) });
  const backupStall = both(windows.map((w) => w.backup.stall));
  const checkStall = both(windows.map((w) => w.check.stall));
  const backupCore = both(servers.map((s) => s.backupMs));
  const checkCore = both(servers.map((s) => s.checkMs));
  console.log(`\nbook ${bookMb.toFixed(1)} MB, ${RUNS} runs (ms):`);
  console.log(`  window unresponsive during Backup now: ${backupStall.text}`);
  console.log(`  backup_create through the test server: ${backupCore.text}`);
  console.log(`  ratio of the medians: ${(backupStall.median / backupCore.median).toFixed(2)}`);
  console.log(`  window unresponsive during Check:      ${checkStall.text}`);
  console.log(`  backup_verify through the test server: ${checkCore.text}`);
  console.log(`  ratio of the medians: ${(checkStall.median / checkCore.median).toFixed(2)}`);
}

runMain(main);
