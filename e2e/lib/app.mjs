// The end-to-end harness: the real program in a real window, driven through WebKit's WebDriver.
//
//   import { launchApp } from "../lib/app.mjs";
//   const app = await launchApp();          // Xvfb, a session bus with a keyring, WebKitWebDriver,
//                                           // and build/ferovanta --automation with its own data
//   await app.waitForText("main h1", "Dashboard");
//   await app.screenshot("greet");          // build/screenshots/greet.png
//   const code = await app.close();         // closes the window as a user would; the exit status
//
// Options: `env` adds variables to the program's environment (FEROVANTA_TEST_ORIGIN to point it at
// build/ferovanta-fakes, PATH with a recording xdg-open first); `dataHome` reuses an
// XDG_DATA_HOME from an earlier launch (its data folder and the page's local storage), which the
// harness then leaves in place for the caller to remove.
//
// Or `withApp(t, async (app) => { … })`, which also saves a screenshot and the program's output when
// the test fails and always cleans up.
//
// Environment: FEROVANTA_BIN (default build/ferovanta), FEROVANTA_SCREENSHOTS (default
// build/screenshots), FEROVANTA_E2E_KEEP=1 keeps the temporary folders for a look afterwards.

import { execFile, spawn, spawnSync } from "node:child_process";
import { once } from "node:events";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { By, until, WebDriver } from "selenium-webdriver";
import { Executor, HttpClient } from "selenium-webdriver/http/index.js";

import { WHOLE_REPLY_SOURCE } from "./reply.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, "..", "..");
export const binaryPath = process.env.FEROVANTA_BIN ?? path.join(repoRoot, "build", "ferovanta");
export const screenshotDir = process.env.FEROVANTA_SCREENSHOTS ?? path.join(repoRoot, "build", "screenshots");
const launcher = path.join(here, "launch-app");

const SCREEN = "1920x1080x24";
const START_TIMEOUT_MS = 30_000;
const EXIT_TIMEOUT_MS = 60_000;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// One window per data folder (src/lib/window_name.hpp): the window listens on an abstract socket
// named after the program and its data folder, and answers a later start's "present".
const APP_ID = "in.ferovanta.desktop";
const PRESENT_REQUEST = "present";
const PRESENTED_ANSWER = "presented\n";
// A later start waits this long for the window's answer; so does the question whether it answers.
const ANSWER_MS = 10_000;
// Asks the window on the abstract socket named by the first argument, as a later start does, and
// prints its answer line. Perl, which every Debian system has, reaches an abstract name; this
// Node's sockets cut the name at its leading NUL.
const ASK_WINDOW = `
  socket(my $s, AF_UNIX, SOCK_STREAM, 0) or die "socket: $!\\n";
  connect($s, pack_sockaddr_un("\\0" . $ARGV[0])) or die "connect: $!\\n";
  syswrite($s, "$ARGV[1]\\n") or die "send: $!\\n";
  my $answer = "";
  while (index($answer, "\\n") < 0) {
    my $n = sysread($s, my $chunk, 64);
    last if !$n;
    $answer .= $chunk;
  }
  print $answer;`;

/** The names of the abstract sockets `pid` listens on, without their leading NUL. */
function listeningNames(pid) {
  const inodes = new Set();
  let fds = [];
  try {
    fds = fs.readdirSync(`/proc/${pid}/fd`);
  } catch {
    return [];
  }
  for (const fd of fds) {
    try {
      const link = /^socket:\[(\d+)\]$/.exec(fs.readlinkSync(`/proc/${pid}/fd/${fd}`));
      if (link) inodes.add(link[1]);
    } catch {
      // closed meanwhile
    }
  }
  // Num RefCount Protocol Flags Type St Inode [Path]; an abstract name shows with "@" first.
  return fs.readFileSync("/proc/net/unix", "utf8").split("\n").slice(1)
    .map((line) => line.trim().split(/\s+/))
    .filter((fields) => fields.length >= 8 && inodes.has(fields[6]) && fields[7].startsWith("@"))
    .map((fields) => fields.slice(7).join(" ").slice(1));
}

async function waitFor(what, probe, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.unref();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

async function stopProcess(child, signal = "SIGTERM", graceMs = 5_000) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  child.kill(signal);
  const exited = once(child, "exit");
  const timer = sleep(graceMs).then(() => "late");
  if ((await Promise.race([exited, timer])) === "late") {
    child.kill("SIGKILL");
    await exited;
  }
}

// ------------------------------------------------------------------ the environment, once per test file

let environment;

/**
 * A hand scanner's keys are stamped by the keyboard's own driver, whatever else the machine does.
 * Here the X server stamps them as xdotool hands them over, so on a machine busy with other work
 * (the core's suite runs beside the window tests) two keys of one code could be stamped further
 * apart than a scanner ever sends them. The X server and xdotool go ahead of that work where the
 * harness may raise them; the program itself keeps its ordinary place.
 */
export function keyboardPriority(pid) {
  try {
    os.setPriority(pid, -10);
  } catch {
    // Only root may: elsewhere the keys keep the machine's own pace.
  }
}

// Xvfb on a display it picks itself, and a private session bus with an unlocked keyring (the
// program keeps its secrets in the Secret Service). Shared by every app of this test process.
async function sharedEnvironment() {
  if (!environment) environment = startEnvironment();
  return environment;
}

async function startEnvironment() {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), "ferovanta-e2e-env-"));
  const runtimeDir = path.join(root, "runtime");
  const keyringHome = path.join(root, "keyring-data");
  fs.mkdirSync(runtimeDir, { mode: 0o700 });
  fs.mkdirSync(keyringHome, { recursive: true });
  const children = [];

  // Xvfb writes the display number it chose to fd 3. Left to itself the X server resets whenever
  // its last client leaves, and drops a client that connects in that moment ("Can't open display"):
  // here that is xdotool or the next program right after a program closes, lost about one time in
  // six on a busy machine. Nothing here wants a reset between a file's programs.
  const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", SCREEN, "-nolisten", "tcp", "-nolisten", "unix", "-noreset"], {
    stdio: ["ignore", "ignore", "pipe", "pipe"],
  });
  children.push(xvfb);
  keyboardPriority(xvfb.pid);
  let xvfbErr = "";
  xvfb.stderr.on("data", (d) => (xvfbErr += d));
  const display = await new Promise((resolve, reject) => {
    let text = "";
    xvfb.stdio[3].on("data", (d) => {
      text += d;
      if (text.includes("\n")) resolve(`:${text.trim()}`);
    });
    xvfb.on("exit", (code) => reject(new Error(`Xvfb ended (${code}): ${xvfbErr}`)));
  });

  const dbus = spawn("dbus-daemon", ["--session", "--nofork", "--nopidfile", "--print-address=1"], {
    stdio: ["ignore", "pipe", "ignore"],
  });
  children.push(dbus);
  const busAddress = await new Promise((resolve, reject) => {
    let text = "";
    dbus.stdout.on("data", (d) => {
      text += d;
      if (text.includes("\n")) resolve(text.trim().split("\n")[0]);
    });
    dbus.on("exit", (code) => reject(new Error(`dbus-daemon ended (${code})`)));
  });

  const env = {
    ...process.env,
    DISPLAY: display,
    DBUS_SESSION_BUS_ADDRESS: busAddress,
    XDG_RUNTIME_DIR: runtimeDir,
    // No accessibility bus: nothing here reads it, and it only adds processes. GTK's own bridge
    // heeds the first two; WebKit's page process heeds only the third, which, empty, keeps it from
    // starting the bus and its registry (every environment's at the same socket path under HOME)
    // and waiting on them.
    NO_AT_BRIDGE: "1",
    GTK_A11Y: "none",
    WEBKIT_A11Y_BUS_ADDRESS: "",
  };
  delete env.WAYLAND_DISPLAY;

  // An empty password unlocks a fresh login keyring; it keeps its files under its own data folder.
  const keyring = spawn("gnome-keyring-daemon", ["--foreground", "--unlock", "--components=secrets"], {
    stdio: ["pipe", "ignore", "ignore"],
    env: { ...env, XDG_DATA_HOME: keyringHome },
  });
  keyring.stdin.end("\n");
  children.push(keyring);

  // Once started, these must not keep the test process alive: should a suite end without
  // stopping them, the process still exits and its exit handler below kills them.
  for (const child of children) {
    child.unref();
    for (const stream of child.stdio) stream?.unref?.();
  }

  const stop = async () => {
    for (const child of children.reverse()) await stopProcess(child).catch(() => {});
    if (!process.env.FEROVANTA_E2E_KEEP) removeFolder(root);
  };
  process.once("exit", () => {
    for (const child of children) if (child.exitCode === null) child.kill("SIGKILL");
  });
  return { env, display, stop };
}

/**
 * The environment variables of the shared display and session bus, for tests that start the
 * program themselves (without WebDriver).
 */
export async function displayEnvironment() {
  return { ...(await sharedEnvironment()).env };
}

/** Stops Xvfb, the bus and the keyring (call from an `after` hook; process exit does it too). */
export async function stopEnvironment() {
  if (!environment) return;
  const env = await environment;
  environment = undefined;
  await env.stop();
}

// ------------------------------------------------------------------ one program under WebDriver

export class App {
  constructor({ driver, webdriver, stateDir, dataHome, keepData = false }) {
    this.driver = driver;
    this.keepData = keepData; // the data folder outlives this run, for a later launch on it
    this.webdriver = webdriver;
    this.stateDir = stateDir;
    this.dataHome = dataHome; // XDG_DATA_HOME of the program
    this.dataDir = path.join(dataHome, "in.ferovanta.desktop"); // its data folder
    this.closed = false;
  }

  /** The program's standard output and error so far. */
  output() {
    try {
      return fs.readFileSync(path.join(this.stateDir, "app.log"), "utf8");
    } catch {
      return "";
    }
  }

  /** Whether the program runs (a stopped one, held up on purpose, counts as running). */
  running() {
    const pid = this.pid();
    return pid > 0 && this.exitStatus() === undefined && alive(pid);
  }

  /**
   * Whether the program still answers, not only runs: its process is not stopped (state T in
   * /proc/PID/stat), and its window answers a later start's request to come to the front within
   * `withinMs`. That request (src/lib/window_name.hpp) is read and answered on the program's main
   * loop, so a program that hangs there says nothing, whatever its other threads do. The window
   * is brought to the front, as for a second start. Answers { answers, why }.
   */
  async answers(withinMs = ANSWER_MS) {
    const pid = this.pid();
    if (!this.running()) return { answers: false, why: "it does not run" };
    let state;
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
      state = stat.slice(stat.lastIndexOf(")") + 2).split(" ")[0];
    } catch {
      return { answers: false, why: "it does not run" };
    }
    if (state === "T" || state === "t") return { answers: false, why: `its process is stopped (state ${state} in /proc/${pid}/stat)` };
    const names = listeningNames(pid);
    const windowName = names.find((name) => name.startsWith(`${APP_ID}/window/`));
    if (windowName === undefined) {
      const closing = names.some((name) => name.startsWith(`${APP_ID}/closing/`));
      return {
        answers: false,
        why: closing
          ? "its window has gone: it holds only the mark of a copy that is closing"
          : "it listens for no later start on its data folder, so it cannot be asked",
      };
    }
    const began = Date.now();
    const reply = await new Promise((resolve) => {
      execFile("perl", ["-MSocket", "-e", ASK_WINDOW, windowName, PRESENT_REQUEST], { encoding: "utf8", timeout: withinMs }, (error, stdout, stderr) => {
        if (error?.killed) resolve(null);
        else if (error) resolve({ error: stderr.trim() || error.message });
        else resolve(stdout);
      });
    });
    if (reply === PRESENTED_ANSWER) return { answers: true, why: `its window answered a later start in ${Date.now() - began} ms` };
    if (reply === null) return { answers: false, why: `its window did not answer a later start within ${withinMs / 1000} s` };
    if (reply.error !== undefined) return { answers: false, why: `its window could not be asked (${reply.error})` };
    return { answers: false, why: `its window answered a later start with ${JSON.stringify(reply)}` };
  }

  /** What WebKit's driver wrote so far. */
  driverOutput() {
    try {
      return fs.readFileSync(path.join(this.stateDir, "webdriver.log"), "utf8");
    } catch {
      return "";
    }
  }

  pid() {
    try {
      return Number(fs.readFileSync(path.join(this.stateDir, "app.pid"), "utf8"));
    } catch {
      return undefined;
    }
  }

  /**
   * Stops the program's own process (the window, not the page's) for `ms`, as a busy machine can:
   * the keys the X server sends meanwhile wait for it, while the page stays free to run its timers.
   */
  async holdUp(ms) {
    const pid = this.pid();
    if (!pid) throw new Error("the program is not running");
    process.kill(pid, "SIGSTOP");
    try {
      await new Promise((resolve) => setTimeout(resolve, ms));
    } finally {
      process.kill(pid, "SIGCONT");
    }
  }

  exitStatus() {
    try {
      return Number(fs.readFileSync(path.join(this.stateDir, "app.exit"), "utf8"));
    } catch {
      return undefined;
    }
  }

  /** Saves what the window shows as build/screenshots/NAME.png and answers the path. */
  async screenshot(name) {
    // The DOM can be ahead of the screen: let fonts load and two frames paint first.
    await this.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       document.fonts.ready.then(() => requestAnimationFrame(() => requestAnimationFrame(() => done())));`,
    );
    fs.mkdirSync(screenshotDir, { recursive: true });
    const file = path.join(screenshotDir, `${name.replace(/[^\w.-]+/g, "_")}.png`);
    // WebKit's driver reads the screen after the window's next painted frame. Painted without
    // compositing (no GPU, as under Xvfb), a page where nothing changes paints no new frame and
    // the screenshot would wait for ever: one corner pixel flickers by an invisible step of
    // transparency until the picture is taken.
    await this.driver.executeScript(
      `const dot = document.createElement("div");
       dot.style.cssText = "position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none;z-index:2147483647";
       document.documentElement.append(dot);
       let step = 0;
       const timer = setInterval(() => { dot.style.backgroundColor = step++ % 2 ? "rgba(0,0,0,0)" : "rgba(0,0,0,0.002)"; }, 20);
       window.__e2eScreenshotDone = () => { clearInterval(timer); dot.remove(); };`,
    );
    try {
      fs.writeFileSync(file, Buffer.from(await this.driver.takeScreenshot(), "base64"));
    } finally {
      await this.driver.executeScript("window.__e2eScreenshotDone?.(); delete window.__e2eScreenshotDone;").catch(() => undefined);
    }
    return file;
  }

  async find(selector, timeoutMs = 15_000) {
    return this.driver.wait(until.elementLocated(By.css(selector)), timeoutMs, `no element ${selector}`);
  }

  /** Waits until the element shows exactly `text`, and answers it. */
  async waitForText(selector, text, timeoutMs = 15_000) {
    const element = await this.find(selector, timeoutMs);
    await this.driver.wait(async () => (await element.getText()) === text, timeoutMs,
      `${selector} never showed ${JSON.stringify(text)}`).catch(async (err) => {
      err.message += `; it shows ${JSON.stringify(await element.getText())}`;
      throw err;
    });
    return element.getText();
  }

  /**
   * How many elements match a CSS selector, or an XPath expression with `{ xpath: true }`, counted
   * inside the page: fetching elements that are being removed makes WebKit's driver fail.
   */
  count(expression, { xpath = false } = {}) {
    return this.driver.executeScript(
      `return arguments[1]
         ? document.evaluate(arguments[0], document, null, XPathResult.ORDERED_NODE_SNAPSHOT_TYPE, null).snapshotLength
         : document.querySelectorAll(arguments[0]).length;`,
      expression,
      xpath,
    );
  }

  /**
   * Waits until no toast is on screen (they sit over the lower corner until they time out). Counted
   * inside the page: fetching the elements themselves races their removal.
   */
  async toastsGone(timeoutMs = 30_000) {
    // A toast under the resting pointer waits for it to leave, as it does for a user reading it;
    // a scroll or a new page under a still pointer counts as a hover. The pointer moves off first.
    await this.driver.actions({ async: true }).move({ origin: "viewport", x: 1, y: 1 }).perform();
    await this.driver.wait(
      async () => (await this.count("[data-sonner-toast]")) === 0,
      timeoutMs,
      "timed out waiting for the toasts to go",
    );
  }

  /**
   * One call through the page's bridge, as the pages make it: answers the parsed reply,
   * {ok: value} or {err: value}.
   */
  async bridge(kind, name, args = {}) {
    return JSON.parse(await this.bridgeText(kind, name, args));
  }

  /**
   * The reply's text as the core wrote it. A long reply is held by the shell and taken a piece at a
   * time; it is put back together here, as the page's bridge does.
   */
  async bridgeText(kind, name, args = {}) {
    const reply = await this.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       ${WHOLE_REPLY_SOURCE}
       whole(arguments[0]).then((r) => done({ reply: r }), (e) => done({ failure: String(e) }));`,
      { kind, name, args },
    );
    if (reply.failure !== undefined) throw new Error(`bridge call ${name} failed: ${reply.failure}`);
    return reply.reply;
  }

  /** Runs an application command through the bridge. */
  command(name, args = {}) {
    return this.bridge("command", name, args);
  }

  /** Runs a shell operation ("window.set_title", …) through the bridge. */
  shell(name, args = {}) {
    return this.bridge("shell", name, args);
  }

  /**
   * Closes the window as the user would and waits for the program to end; answers its exit status.
   * The WebDriver session ends with the window.
   */
  async close() {
    if (this.closed) return this.exitStatus();
    this.closed = true;
    try {
      await this.driver.close();
    } catch {
      // The session may already be gone with the window; the exit status tells what happened.
    }
    let status;
    try {
      // Exit status 0 is falsy: wait on whether there is one, then read it.
      await waitFor("the program to end", () => this.exitStatus() !== undefined, EXIT_TIMEOUT_MS);
      status = this.exitStatus();
    } finally {
      await this.#cleanup();
    }
    return status;
  }

  /** Ends everything without asking the program (after a failure). */
  async kill() {
    this.closed = true;
    await this.#cleanup();
  }

  // Never throws: it runs in after hooks, and a throw there would skip the rest of the teardown
  // (the display and the bus would outlive the test file and keep its process alive).
  async #cleanup() {
    try {
      await this.driver.quit();
    } catch {
      // closing the last window already ended the session
    }
    const pid = this.pid();
    if (pid && alive(pid) && this.exitStatus() === undefined) {
      signal(pid, "SIGTERM");
      await waitFor("the program to stop", () => !alive(pid), 10_000).catch(() => signal(pid, "SIGKILL"));
    }
    // The launcher writes the exit status just after the program ends: let it land before the
    // folder goes, or the removal races the write.
    if (pid) await waitFor("the exit status", () => this.exitStatus() !== undefined, 5_000).catch(() => {});
    await stopProcess(this.webdriver).catch(() => {});
    if (!process.env.FEROVANTA_E2E_KEEP) {
      removeFolder(this.stateDir);
      if (!this.keepData) removeFolder(this.dataHome);
    }
  }
}

function signal(pid, name) {
  try {
    process.kill(pid, name);
  } catch {
    // already gone
  }
}

// WebKit's helper processes can still be writing their caches for a moment after the program
// ends, so a removal is retried, and a folder that will not go is only reported.
export function removeFolder(dir) {
  try {
    fs.rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  } catch (err) {
    console.warn(`could not remove ${dir}: ${err.message}`);
  }
}

/**
 * Starts the program under WebKitWebDriver with a fresh data folder and answers an App whose
 * window has begun loading the page. `prepare`, when given, is called with the program's data
 * folder (made, still empty) before the program starts, to put a database there. `dataHome` starts
 * it on the data of an earlier run instead (one launched with `keepData`, which leaves its data
 * folder in place when it ends); the caller removes that folder in the end. `env` adds to or
 * overrides the program's environment (a stand-in first on PATH, say).
 */
export async function launchApp({ args = [], prepare, env: extraEnv = {}, dataHome: reuse, keepData = false } = {}) {
  if (!fs.existsSync(binaryPath)) throw new Error(`${binaryPath} does not exist: build the program first`);
  const { env } = await sharedEnvironment();
  const stateDir = fs.mkdtempSync(path.join(os.tmpdir(), "ferovanta-e2e-run-"));
  const dataHome = reuse ?? fs.mkdtempSync(path.join(os.tmpdir(), "ferovanta-e2e-data-"));
  const cacheHome = path.join(stateDir, "cache");
  const configHome = path.join(stateDir, "config");
  fs.mkdirSync(cacheHome);
  fs.mkdirSync(configHome);
  if (prepare !== undefined) {
    const dataDir = path.join(dataHome, "in.ferovanta.desktop");
    fs.mkdirSync(dataDir, { recursive: true });
    await prepare(dataDir);
  }

  const port = await freePort();
  const webdriver = spawn("WebKitWebDriver", [`--port=${port}`], {
    stdio: ["ignore", "pipe", "pipe"],
    env: {
      ...env,
      XDG_DATA_HOME: dataHome,
      XDG_CACHE_HOME: cacheHome,
      XDG_CONFIG_HOME: configHome,
      FEROVANTA_E2E_BINARY: path.resolve(binaryPath),
      FEROVANTA_E2E_STATE_DIR: stateDir,
      // WebKit's helper processes go on writing this cache after the program ends, racing the
      // removal of the folder; the tests gain nothing from it.
      MESA_SHADER_CACHE_DISABLE: "true",
      ...extraEnv,
    },
  });
  const driverLog = fs.createWriteStream(path.join(stateDir, "webdriver.log"));
  webdriver.stdout.pipe(driverLog);
  webdriver.stderr.pipe(driverLog);

  const url = `http://127.0.0.1:${port}`;
  await waitFor(
    "WebKitWebDriver to listen",
    async () => {
      if (webdriver.exitCode !== null) throw new Error(`WebKitWebDriver ended (${webdriver.exitCode})`);
      try {
        const res = await fetch(`${url}/status`);
        return res.ok && (await res.json()).value?.ready;
      } catch {
        return false;
      }
    },
    START_TIMEOUT_MS,
  );

  const capabilities = {
    "webkitgtk:browserOptions": { binary: launcher, args: ["--automation", ...args] },
  };
  let driver;
  try {
    driver = await WebDriver.createSession(new Executor(new HttpClient(url)), capabilities);
    await driver.getSession();
  } catch (err) {
    await stopProcess(webdriver);
    const appLog = fs.existsSync(path.join(stateDir, "app.log")) ? fs.readFileSync(path.join(stateDir, "app.log")) : "";
    err.message += `\n--- program output ---\n${appLog}`;
    throw err;
  }
  return new App({ driver, webdriver, stateDir, dataHome, keepData: keepData || reuse !== undefined });
}

/**
 * Launches the program as `launchApp` does, and answers once its frame is drawn: the ribbon's tabs,
 * within `readyMs`.
 */
export async function launchReady({ readyMs = 30_000, ...options } = {}) {
  const app = await launchApp(options);
  await app.find('[data-pane="ribbon"] [role="tab"]', readyMs);
  return app;
}

/**
 * Runs `body` with a fresh program; on failure saves a screenshot named after the test and adds
 * the program's output to the error. Always ends the program.
 */
export async function withApp(t, body, options) {
  const app = await launchApp(options);
  try {
    await body(app);
  } catch (err) {
    try {
      const shot = await app.screenshot(`FAILED-${t?.name ?? "test"}`);
      err.message += `\nscreenshot: ${shot}`;
    } catch {
      // the window may be gone already
    }
    err.message += `\n--- program output ---\n${app.output()}`;
    await app.kill();
    throw err;
  }
  if (!app.closed) await app.kill();
}

/** Whether the machine has what the harness needs (for a clear message instead of a timeout). */
export function missingTools() {
  const tools = ["Xvfb", "WebKitWebDriver", "dbus-daemon", "gnome-keyring-daemon"];
  return tools.filter((tool) => spawnSync("sh", ["-c", `command -v ${tool}`]).status !== 0);
}
