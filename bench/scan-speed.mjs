// How fast a voucher editor takes what a hand scanner types, in the real window: does the bill
// keep up with a burst of codes, and how long do many scans one after another take.
//
// Run by hand, never as part of a test run (it takes a few minutes and only prints figures):
//
//   make build                                            # build/ferovanta with the current pages
//   node bench/scan-speed.mjs                             # the sale editor, 3 runs
//   node bench/scan-speed.mjs --editor purchase           # or both
//   node bench/scan-speed.mjs --every 0                   # the codes back to back, as fast as the driver types
//   node bench/scan-speed.mjs --runs 5 --variant before=/other/tree/build/ferovanta --variant after=build/ferovanta
//                                                         # builds in turn within every run
//   node bench/scan-speed.mjs --keys xtest --runs 4 --variant old=/some/ferovanta --variant new=build/ferovanta
//                                                         # real key events through the X server
//
// `--variant NAME=PROGRAM` (repeatable; default the program of FEROVANTA_BIN or build/ferovanta)
// times each program in turn within every run, so their figures share the machine's load; each
// run starts with the next variant (run 1 A B C, run 2 B C A, …), so none always goes first. With
// two or more variants the summary sets each against every variant named before it, run by run:
// the ratio of the medians, the median and range of the runs' own ratios (later / earlier), and in
// how many runs the later was the higher. Each variant's run starts the real program through the
// end-to-end harness (Xvfb, WebKit's WebDriver; needs e2e/node_modules, see scripts/install-deps)
// at --size (default 1280x720), makes --products products with barcodes through the core, then
// works in the editor ("/sales/new" or "/purchases/new").
//
// `--keys webdriver` (the default) types through WebKit's WebDriver:
//   burst — types --codes different codes (default 60) into the scan box as a scanner does: each
//           code's characters and Enter back to back, one code every --every ms (default 120),
//           never waiting for what the page does with a code (e2e/lib/voucher.mjs typeAsScanner);
//           --every 0 sends every code's keys back to back in one call. WebKit's driver takes
//           some milliseconds for each key, so a 13-digit code takes it a few hundred ms on a
//           busy machine: the cadence printed is what the page got.
//           It reports the lines the bill showed when the last code's Enter came, and the time
//           from that Enter to the frame after the bill was whole (one line per code, each of
//           quantity 1). The bill is waited for as long as anything moves on the page (an Enter
//           heard, a line or a unit more); one where nothing moved for --wait ms (default 20000)
//           is reported with its lines and how many Returns never reached the page: a code is
//           called lost only then. "cadence" is the mean time between two Enters as the page heard them: a
//           page busy with one code takes the next one's keys late, so a slow page stretches it.
//   scans — a fresh editor, then --scans codes (default 200) one at a time, each code and Enter
//           sent and its line awaited before the next, as bench/editor-typing.mjs scans its bill;
//           the total time in seconds, and the page's part of it: for each Enter, the time until
//           the frame after its line was drawn, added up (the rest is the driver typing and
//           polling). This works the same against a build that drops a code typed while an
//           earlier one is looked up.
//
// `--keys xtest` sends real key events through the X server with xdotool (e2e/lib/xkeys.mjs), at
// a hand scanner's true speed, which the driver cannot reach; needs xdotool and xev (x11-utils;
// scripts/install-deps).
// Every figure is a wall time or a CPU time of the window's processes: run it on a quiet machine.
// `--quiet CORES` makes each variant's run wait (up to 15 minutes) until the machine keeps fewer
// than CORES cores busy, and adds to the summary the pairs of the runs whose burst (or save) the
// rest of the machine left under CORES cores for both; every run's line says how busy it was just
// before. Other programs' idle windows and the kernel's work count as the rest too, so even a
// quiet machine shows half a core or so: 2 is a workable CORES. `--json FILE` keeps every run's
// figures. xdotool takes more
// than its delay for each key (a round trip to the server): how long it takes to send one code is
// timed once on the bare display before the first run, by the X server's own stamps of the keys
// (xev listening on the root window; see codeKeysMs), and the rest of each period is slept.
// A key is "sent" when the X server stamps it: xdotool hands it over through XTEST and the server
// gives the event its time then, as a hand scanner's keyboard driver stamps its keys. WebKitGTK
// carries that time into the page as the key event's timeStamp, on the page's own clock, so the
// moment the last code was sent and the moment its bill was whole are read on one clock, with no
// second process's clock set against it. That stamp is checked against the xdotool run as this
// process timed it (a stamp more than 50 ms outside the run is flagged, and its figures with it).
// Three steps in each editor, each in a fresh one:
//   burst  — --codes different codes (default 60) into the scan box in ONE xdotool run: each
//            code's characters --key-delay ms apart (default 2) then Return, one code every
//            --every ms (default 120; 0: all back to back). Reported: the time from the moment
//            the last code's Return was sent (its X server stamp) to the frame after the bill was
//            whole (one line per code, each of quantity 1), and whether that was within 1 s: a
//            page behind its keys shows here; the lines at that Return; the cadence the page
//            heard, and the one the X server stamped (what was sent); how late the page heard
//            that last Return after it was sent, and the time from hearing it to the whole bill;
//            the bill waited for as the driver's burst is (while anything moves, giving up after
//            --wait ms of nothing); the web process's CPU time per code:
//            utime + stime of the program's WebKitWebProcess from /proc/PID/stat, read before the
//            first key and once the bill was whole, over --codes, and the same for its main
//            thread alone (script, style, layout); and what the editor costs that process doing
//            nothing, in ms of CPU a second, watched for 2 s before the burst. Besides, how many
//            cores the rest of the machine kept busy during the burst (all but this process and
//            its children): a run where that is not near 0 was not on a quiet machine.
//   save   — --save-codes codes (default 20) back to back, --key-delay ms a key, and Ctrl+S right
//            after the last Return in the same xdotool run, as the window test of the counter
//            does (a purchase has its supplier chosen first, through the driver). The time from
//            Ctrl+S as the page heard it to the frame after the saved voucher's page was shown (a
//            sale's own page with its total; the purchases list), and to the "… saved" toast,
//            each waited for while anything moves on the page, as the burst's bill is; the
//            lines on the bill when Ctrl+S came; then the stored voucher, read through the core,
//            against the codes sent: a build that saves before every code is on the bill shows as
//            fewer lines, one that refuses as no voucher and the toasts it showed instead. The
//            rest of the machine's cores too, as for the burst.
//   picker — line 1's product box ("Add product…") clicked through the X server, "item 37" typed
//            into it 40 ms a key (a quick hand), and once the list shows only its matches with
//            Scan Item 37 leading, Return through the X server. The time from that Return's
//            keydown to the frame that shows the line holding Scan Item 37 with the cursor on its
//            quantity, and which animation frame that was (1: the very next one); besides, when
//            the document first held it (polled every millisecond or so). Forty products "Scan
//            Item 01" … "Scan Item 40" are made for it.
// The summary gives each figure's spread per variant, how many runs were whole within 1 s, saved
// every code in order and drew the picked line in the first frame, and the pairs run by run.
// Screenshots of each step's end go to build/screenshots/bench-scan-speed-*.png.
import { execFile, spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { createRequire } from "node:module";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";

import { displayEnvironment, keyboardPriority, launchApp, missingTools, stopEnvironment } from "../e2e/lib/app.mjs";
import { partyInput, productInput } from "../e2e/lib/records.mjs";
import { typeAsScanner } from "../e2e/lib/voucher.mjs";
import { keys, xKeys } from "../e2e/lib/xkeys.mjs";
import { keyStamps } from "./support/key-stamps.mjs";
import { busyCoresAfterQuiet, stopAllOnSignal, variantsOf } from "./support/variants.mjs";
import { cpuMs, watchTheRest, webProcessesOf } from "./support/proc-cpu.mjs";
import { median, paired, pairedText, spread } from "./support/stats.mjs";
import { runMain } from "./support/run.mjs";

// selenium-webdriver lives with the end-to-end tests.
const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, "..", "e2e", "package.json"));
const { By, Key, until } = require("selenium-webdriver");

const { values: options } = parseArgs({
  options: {
    runs: { type: "string", default: "3" },
    variant: { type: "string", multiple: true, default: [] },
    keys: { type: "string", default: "webdriver" },
    editor: { type: "string", default: "sale" },
    size: { type: "string", default: "1280x720" },
    products: { type: "string", default: "200" },
    codes: { type: "string", default: "60" },
    every: { type: "string", default: "120" },
    wait: { type: "string", default: "20000" },
    scans: { type: "string", default: "200" },
    "key-delay": { type: "string", default: "2" },
    "save-codes": { type: "string", default: "20" },
    quiet: { type: "string", default: "" },
    json: { type: "string", default: "" },
  },
});
const EDITORS = {
  sale: { route: "/sales/new", list: "sales_list", get: "sales_get", price: "sale_price", toast: "Sale saved" },
  purchase: { route: "/purchases/new", list: "purchases_list", get: "purchases_get", price: "purchase_price", toast: "Purchase saved" },
};
const CHOSEN = options.editor === "both" ? ["sale", "purchase"] : [options.editor];
if (!CHOSEN.every((name) => name in EDITORS)) throw new Error(`--editor is sale, purchase or both, not ${options.editor}`);
if (!["webdriver", "xtest"].includes(options.keys)) throw new Error(`--keys is webdriver or xtest, not ${options.keys}`);
const XTEST = options.keys === "xtest";
const VARIANTS = variantsOf(options.variant);
const [WIDTH, HEIGHT] = options.size.split("x").map(Number);
const RUNS = Number(options.runs);
const PRODUCTS = Number(options.products);
const CODES = Math.min(Number(options.codes), PRODUCTS);
const EVERY_MS = Number(options.every);
const WAIT_MS = Number(options.wait);
const SCANS = Math.min(Number(options.scans), PRODUCTS);
const KEY_DELAY_MS = Number(options["key-delay"]);
const SAVE_CODES = Math.min(Number(options["save-codes"]), PRODUCTS);
// With --quiet CORES, each variant's run waits (up to 15 minutes) until the rest of the machine keeps fewer cores busy.
const QUIET_CORES = options.quiet === "" ? null : Number(options.quiet);
const TIMEOUT_MS = 60_000;
// A wait in the page lasts as long as the burst moves on: every Enter, line and unit may start
// --wait ms afresh, and the driver's own limit on the script is set past all of them.
const SCRIPT_BOUND_MS = (3 * Math.max(CODES, SAVE_CODES) + 2) * WAIT_MS + TIMEOUT_MS;
// A burst is whole in time when the bill is whole within this of the last code's Return.
const WHOLE_WITHIN_MS = 1000;
// How far the X server's stamp of the last Return may lie outside the xdotool run, as this
// process timed that run, before the stamp is taken for no time of sending.
const STAMP_SLACK_MS = 50;
// How many codes the timing of xdotool's keys sends in one run.
const CALIBRATION_CODES = 21;
// How long the editor is watched at rest before a burst, for its CPU time doing nothing.
const REST_MS = 2000;
// The picker step: what a quick hand types, and the one product it answers.
const PICK_TYPED = "item 37";
const PICK_PRODUCT = "Scan Item 37";
const PICK_KEY_MS = 40;
const PICK_ITEMS = 40;

const barcode = (index) => `890103${String(index + 1).padStart(7, "0")}`;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Runs in the page before the burst: notes every Enter as the page hears it and as the X server
// stamped it (the event's timeStamp: WebKitGTK gives a key event the time of the X event it came
// from, on the page's own clock), and what the bill shows at the last one.
const LISTEN = `
  const expected = arguments[0];
  const state = { enters: [], stamps: [], linesAtLast: null, lastAt: null, lastStamp: null, lastStampEpoch: null };
  window.__scanBurst = state;
  window.__productLines = () => [...document.querySelectorAll('main input[aria-label="Quantity"]')].filter((input) => !input.disabled);
  // Capture on the window: the first to hear the key, before any of the page's handlers. The page
  // is not loaded again between editors, so the listener an earlier editor left goes first.
  window.removeEventListener("keydown", window.__benchEnters, true);
  window.__benchEnters = (event) => {
    if (event.key !== "Enter") return;
    const now = performance.now();
    state.enters.push(now);
    state.stamps.push(event.timeStamp);
    if (state.enters.length === expected) {
      state.linesAtLast = window.__productLines().length;
      state.lastAt = now;
      state.lastStamp = event.timeStamp;
      state.lastStampEpoch = performance.timeOrigin + event.timeStamp;
    }
  };
  window.addEventListener("keydown", window.__benchEnters, true);`;

// Waits in the page until the bill is whole, then for the frame after it; answers the figures.
// Codes still on their way are waited for as long as anything moves (an Enter heard, a line or a
// unit more on the bill): the wait gives up only once nothing changed for --wait ms.
const WHOLE = `
  const done = arguments[arguments.length - 1];
  const expected = arguments[0];
  const stillMs = arguments[1];
  const state = window.__scanBurst;
  let seen = null;
  let changedAt = performance.now();
  const mean = (times) => {
    const gaps = times.slice(1).map((at, index) => at - times[index]);
    return gaps.length === 0 ? null : gaps.reduce((sum, gap) => sum + gap, 0) / gaps.length;
  };
  const answer = (wholeAt) => {
    const lines = window.__productLines();
    done({
      enters: state.enters.length,
      linesAtLast: state.linesAtLast,
      lastAt: state.lastAt,
      lastStamp: state.lastStamp,
      lastStampEpoch: state.lastStampEpoch,
      wholeAt,
      lines: lines.length,
      units: lines.reduce((sum, input) => sum + (Number(input.value) || 0), 0),
      cadence: mean(state.enters),
      sentCadence: mean(state.stamps),
      stillFor: performance.now() - changedAt,
    });
  };
  const tick = () => {
    const lines = window.__productLines();
    const whole = lines.length === expected && lines.every((input) => input.value === "1");
    if (state.lastAt !== null && whole) {
      requestAnimationFrame(() => answer(performance.now()));
      return;
    }
    const now = state.enters.length + "/" + lines.length + "/" + lines.reduce((sum, input) => sum + (Number(input.value) || 0), 0);
    if (now !== seen) {
      seen = now;
      changedAt = performance.now();
    } else if (performance.now() - changedAt > stillMs) {
      answer(null);
      return;
    }
    setTimeout(tick, 4);
  };
  tick();`;

// Runs in the page before the scans one by one: for each Enter, the time until the frame after
// its line was drawn (the page's own part of a scan, without the driver's typing).
const PER_SCAN = `
  window.__perScan = [];
  const lines = () => [...document.querySelectorAll('main input[aria-label="Quantity"]')].filter((input) => !input.disabled).length;
  window.removeEventListener("keydown", window.__benchEnters, true);
  window.__benchEnters = (event) => {
    if (event.key !== "Enter") return;
    const down = performance.now();
    const want = lines() + 1;
    const tick = () => {
      if (lines() >= want) requestAnimationFrame(() => window.__perScan.push(performance.now() - down));
      else setTimeout(tick, 2);
    };
    setTimeout(tick, 0);
  };
  window.addEventListener("keydown", window.__benchEnters, true);`;

// Runs in the page before a burst that ends in Ctrl+S: the Enters, when Ctrl+S came (and the
// lines then), and from it, when the saved voucher's page was first in the document and the frame
// after, and when the "… saved" toast came. Every toast's text is kept, so a refused save says why.
// Written out per editor: the page forbids evaluating text, so the test for "the saved page is
// shown" is part of the script.
const savedPageShown = {
  // The sale's own page, once it shows the stored total.
  sale: `/^#\\/sales\\/\\d+$/.test(location.hash) && document.querySelector('[data-testid="sale-total"]') !== null`,
  // A saved purchase goes back to the purchases list.
  purchase: `location.hash === "#/purchases" && document.querySelector('main input[aria-label="Scan a barcode"]') === null && document.querySelector('main h1') !== null`,
};
const saveListen = (editor) => `
  const savedWord = arguments[0];
  const state = { enters: 0, saveAt: null, entersAtSave: null, linesAtSave: null, shown: null, drawn: null, toast: null, toasts: [] };
  window.__saveRun = state;
  const lines = () => [...document.querySelectorAll('main input[aria-label="Quantity"]')].filter((input) => !input.disabled).length;
  window.__saveLines = lines;
  window.removeEventListener("keydown", window.__benchEnters, true);
  window.__benchEnters = (event) => {
    if (event.key === "Enter") state.enters += 1;
    else if (event.ctrlKey && event.key.toLowerCase() === "s" && state.saveAt === null) {
      state.saveAt = performance.now();
      state.entersAtSave = state.enters;
      state.linesAtSave = lines();
    }
  };
  window.addEventListener("keydown", window.__benchEnters, true);
  window.__saveObserver?.disconnect();
  const look = () => {
    const now = performance.now();
    for (const toast of document.querySelectorAll('[data-sonner-toast]')) {
      const text = toast.innerText.trim();
      if (text !== "" && !state.toasts.includes(text)) state.toasts.push(text);
      if (state.toast === null && state.saveAt !== null && text.includes(savedWord)) state.toast = now - state.saveAt;
    }
    if (state.shown === null && state.saveAt !== null && (${savedPageShown[editor]})) {
      state.shown = now - state.saveAt;
      requestAnimationFrame(() => { state.drawn = performance.now() - state.saveAt; });
    }
  };
  window.__saveObserver = new MutationObserver(look);
  window.__saveObserver.observe(document.body, { childList: true, subtree: true, characterData: true });
  window.addEventListener("hashchange", look);`;
// Waits as the burst's does: for as long as anything moves (an Enter, a line, Ctrl+S, the page
// shown, a toast), giving up once nothing changed for --wait ms.
const SAVE_RESULT = `
  const done = arguments[arguments.length - 1];
  const stillMs = arguments[0];
  const state = window.__saveRun;
  let seen = null;
  let changedAt = performance.now();
  const tick = () => {
    const settled = state.drawn !== null && state.toast !== null;
    const now = [state.enters, window.__saveLines(), state.saveAt !== null, state.shown !== null, state.toasts.length].join("/");
    if (now !== seen) {
      seen = now;
      changedAt = performance.now();
    }
    if (settled || performance.now() - changedAt > stillMs) {
      window.__saveObserver.disconnect();
      done({ ...state });
    } else setTimeout(tick, 10);
  };
  tick();`;

// Runs in the page before the picker's Return: from that Return's keydown, the frames until one
// draws line 1 holding the product with the cursor on its quantity (checked at the start of each
// frame, so the frame counted is the one that paints it), and when the document first held it.
const PICK_LISTEN = `
  const product = arguments[0];
  const limit = arguments[1];
  const state = { down: null, held: null, frames: 0, drawnFrame: null, drawn: null };
  window.__pickRun = state;
  const holds = () => {
    const row = document.querySelector('main [data-line="0"]');
    return row !== null && row.querySelector('input[role="combobox"]')?.value === product &&
      document.activeElement === row.querySelector('input[aria-label="Quantity"]');
  };
  window.removeEventListener("keydown", window.__benchEnters, true);
  window.__benchEnters = (event) => {
    if (event.key !== "Enter" || state.down !== null) return;
    state.down = performance.now();
    const poll = () => {
      if (state.held === null && holds()) state.held = performance.now() - state.down;
      if (state.held === null && performance.now() - state.down < limit) setTimeout(poll, 1);
    };
    setTimeout(poll, 0);
    const frame = () => {
      state.frames += 1;
      if (holds()) {
        state.drawnFrame = state.frames;
        state.drawn = performance.now() - state.down;
        if (state.held === null) state.held = state.drawn;
      } else if (performance.now() - state.down < limit) requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  };
  window.addEventListener("keydown", window.__benchEnters, true);`;

// The list of the picker shows what was typed: only its matches, the product asked for leading.
const PICK_READY = `
  const box = arguments[0];
  const typed = arguments[1];
  const product = arguments[2];
  const options = [...document.querySelectorAll('[role=listbox] [role=option]')];
  const leading = document.querySelector('[role=listbox] [role=option][aria-selected=true]');
  return box.value === typed && options.length > 0 &&
    options.every((option) => option.innerText.toLowerCase().includes(typed)) &&
    (leading?.innerText.includes(product) ?? false);`;

/**
 * How long xdotool takes to send one code's keys `delayMs` apart, as a burst sends them (each code
 * its own `key` command in one run): each key costs it more than the delay (a round trip to the
 * server, the sleep's slack), about 40 ms for 14 keys at 2 ms here against the 28 of the delays
 * alone. Timed on the bare display before any window is open, where the keys reach no one, by the
 * X server's own stamps of them (support/key-stamps.mjs): CALIBRATION_CODES codes in one run, the
 * span from the first code's Return to the last one's, a code at a time. Timing whole xdotool runs
 * against this process's clock instead, a long run less a short one, measured mostly how long
 * each process took to start, which a busy machine stretches by hundreds of milliseconds either
 * way: it once read a code as −29.8 ms. A code cannot take less than its keys' delays; a reading
 * under that (or none at all) is said, and the delays alone are used.
 * Answers { ms, readings, note } (note null when every reading made sense).
 */
async function codeKeysMs(delayMs) {
  const env = await displayEnvironment();
  const code = barcode(0);
  const floor = (code.length + 1) * delayMs;
  const send = (args) =>
    new Promise((resolve, reject) => {
      const child = execFile("xdotool", args, { env, timeout: TIMEOUT_MS }, (error) => (error ? reject(error) : resolve()));
      keyboardPriority(child.pid);
    });
  const readings = [];
  const nonsense = [];
  const stamps = await keyStamps(env);
  try {
    for (let attempt = 0; attempt < 3; attempt += 1) {
      stamps.clear();
      await send(Array(CALIBRATION_CODES).fill(code).flatMap((one) => keys([one], { delayMs })));
      const heard = await stamps.reach(CALIBRATION_CODES * (code.length + 1), 5_000);
      const returns = stamps.presses().filter((press) => press.keysym === "Return");
      if (returns.length !== CALIBRATION_CODES) {
        nonsense.push(`${heard} keys and ${returns.length} of ${CALIBRATION_CODES} Returns heard`);
        continue;
      }
      const ms = (returns.at(-1).time - returns[0].time) / (CALIBRATION_CODES - 1);
      readings.push(ms);
      if (ms < floor) nonsense.push(`${ms.toFixed(1)} ms, under the ${floor} ms of the delays alone`);
    }
  } finally {
    await stamps.stop();
  }
  const sound = readings.filter((ms) => ms >= floor);
  if (sound.length === 0) {
    return { ms: floor, readings, note: `NOT MEASURED (${nonsense.join("; ")}): the delays alone, ${floor} ms, are used` };
  }
  return { ms: median(sound), readings, note: nonsense.length === 0 ? null : `readings left out: ${nonsense.join("; ")}` };
}

/**
 * The xdotool arguments of a burst: each code's keys `delayMs` apart then Return, one code every
 * `everyMs`, given that one code's keys take `keysMs`. The rest of each period is slept in the same
 * run, so no process start falls between two codes.
 */
function pacedBurst(codes, { delayMs, everyMs, keysMs }) {
  if (everyMs === 0) return keys(codes, { delayMs });
  const gapS = Math.max(0, everyMs - keysMs) / 1000;
  return codes.flatMap((code, index) => [...keys([code], { delayMs }), ...(index < codes.length - 1 ? ["sleep", gapS.toFixed(3)] : [])]);
}

// The program of the run under way, for a stop by signal to end.
let current = null;

async function oneRun(variant, keysMs) {
  const app = await launchApp({ env: { FEROVANTA_E2E_BINARY: variant.program } });
  current = app;
  const { driver } = app;
  const waitUntil = (what, probe, timeoutMs = TIMEOUT_MS) => driver.wait(probe, timeoutMs, `timed out waiting for ${what}`);
  const ok = async (name, args) => {
    const reply = await app.command(name, args);
    if (reply.err !== undefined) throw new Error(`${name}: ${JSON.stringify(reply.err)}`);
    return reply.ok;
  };
  try {
    await app.find('[data-pane="ribbon"] [role="tab"]', TIMEOUT_MS);
    await driver.manage().window().setRect({ width: WIDTH, height: HEIGHT });
    await waitUntil("the window's size", async () => {
      const inner = await driver.executeScript("return [window.innerWidth, window.innerHeight]");
      return inner[0] === WIDTH && inner[1] === HEIGHT;
    });
    await ok("company_update", { input: { name: "Bench Hardware", state_code: "27", gst_registration: "regular" } });
    const units = await ok("units_list", { search: null });
    const pieces = units.find((unit) => unit.symbol === "Pcs") ?? units[0];
    const gst18 = (await ok("tax_rates_list", { search: null })).find((rate) => rate.rate === 1800);
    const productIds = []; // by barcode index
    for (let index = 0; index < PRODUCTS; index += 1) {
      const made = await ok("products_create", {
        input: productInput({
          name: `Bench Item ${String(index + 1).padStart(3, "0")}`,
          barcode: barcode(index),
          base_unit_id: pieces.id,
          tax_rate_id: gst18?.id ?? null,
          purchase_price: 5000,
          sale_price: 7500 + index * 25,
        }),
      });
      productIds.push(made.id);
    }
    if (XTEST) {
      for (let n = 1; n <= PICK_ITEMS; n += 1) {
        await ok("products_create", {
          input: productInput({
            name: `Scan Item ${String(n).padStart(2, "0")}`,
            base_unit_id: pieces.id,
            tax_rate_id: gst18?.id ?? null,
            purchase_price: 6000,
            sale_price: 9000 + n * 100,
          }),
        });
      }
      await ok("suppliers_create", {
        input: partyInput({ name: "Bench Supplier", gstin: "27AAACK1234M1ZL", state_code: "27", state: "Maharashtra", gst_registration: "regular" }),
      });
    }

    const open = async (editor) => {
      await driver.executeScript("window.location.hash = arguments[0]", `#${EDITORS[editor].route}`);
      const box = await driver.wait(until.elementLocated(By.css('main input[aria-label="Scan a barcode"]')), TIMEOUT_MS, "no scan box");
      await waitUntil("the focus on the scan box", () => driver.executeScript("return document.activeElement === arguments[0]", box));
      return box;
    };
    const leave = async () => {
      await driver.actions({ async: true }).sendKeys(Key.ESCAPE).perform();
      const button = await driver.wait(until.elementLocated(By.xpath("//button[normalize-space()='Leave']")), TIMEOUT_MS, "no leave question");
      await button.click();
      await waitUntil("the editor gone", async () => (await driver.findElements(By.css('main input[aria-label="Scan a barcode"]'))).length === 0);
    };
    const productLines = () =>
      driver.executeScript("return [...document.querySelectorAll('main input[aria-label=\"Quantity\"]')].filter((input) => !input.disabled).length");
    const leaveIfThere = async () => {
      await driver.executeScript("window.location.hash = '#/'");
      await waitUntil("the editor gone", async () => {
        const leaveButton = await driver.findElements(By.xpath("//button[normalize-space()='Leave']"));
        if (leaveButton.length > 0) await leaveButton[0].click().catch(() => undefined);
        return (await driver.findElements(By.css('main input[aria-label="Scan a barcode"]'))).length === 0;
      });
    };

    if (XTEST) return await xtestSteps({ app, variant, ok, waitUntil, open, leave, leaveIfThere, productIds, keysMs });

    const results = {};
    for (const editor of CHOSEN) {
      // ---------------------------------------------------------------- a burst at scanner speed
      const burstBox = await open(editor);
      await driver.executeScript(LISTEN, CODES);
      await typeAsScanner(
        burstBox,
        Array.from({ length: CODES }, (_, index) => barcode(index)),
        { everyMs: EVERY_MS },
      );
      await driver.manage().setTimeouts({ script: SCRIPT_BOUND_MS });
      const burst = await driver.executeAsyncScript(WHOLE, CODES, WAIT_MS);
      // The driver's keys are counted from the last Enter as the page heard it.
      burst.wholeAfter = burst.wholeAt !== null && burst.lastAt !== null ? burst.wholeAt - burst.lastAt : null;
      await app.screenshot(`bench-scan-speed-${variant.name}-${editor}`);
      await leave();

      // ---------------------------------------------------------------- scans one after another
      const box = await open(editor);
      await driver.executeScript(PER_SCAN);
      const began = Date.now();
      for (let index = 0; index < SCANS; index += 1) {
        await box.sendKeys(barcode(index), Key.ENTER);
        await waitUntil(`line ${index + 1}`, async () => (await productLines()) === index + 1);
      }
      const scansS = (Date.now() - began) / 1000;
      await waitUntil("the last scan's frame", () => driver.executeScript("return window.__perScan.length === arguments[0]", SCANS));
      const perScan = await driver.executeScript("return window.__perScan");
      await leave();
      results[editor] = { burst, scansS, pageS: perScan.reduce((sum, ms) => sum + ms, 0) / 1000 };
    }
    return results;
  } finally {
    await app.kill();
  }
}

// The three steps through the X server, in each editor chosen.
async function xtestSteps({ app, variant, ok, waitUntil, open, leave, leaveIfThere, productIds, keysMs }) {
  const { driver } = app;
  const x = await xKeys(app);
  const webProcesses = () => {
    const found = webProcessesOf(app.pid());
    if (found.length === 0) throw new Error(`no WebKitWebProcess under the program (pid ${app.pid()})`);
    return found;
  };
  await driver.manage().setTimeouts({ script: SCRIPT_BOUND_MS });
  // What the page has still to do from opening the editor (its reads, its first frames) is not
  // the burst's: a short rest before the first key.
  const rest = () => sleep(500);
  // A toast left by an earlier step animates over the page: each step starts without one.
  const clearToasts = async () => {
    await driver.executeScript("document.querySelectorAll('[data-sonner-toast] [data-close-button]').forEach((button) => button.click())");
    await waitUntil("the toasts gone", async () => (await driver.executeScript("return document.querySelectorAll('[data-sonner-toast]').length")) === 0);
  };
  const shot = (step, editor) => app.screenshot(`bench-scan-speed-xtest-${variant.name}-${editor}-${step}`);

  // The keys reach the page at all: one code into a fresh sale, before anything is timed.
  await open("sale");
  await x.send(keys([barcode(PRODUCTS - 1)], { delayMs: KEY_DELAY_MS }));
  await waitUntil("a code typed through the X server to reach the bill", async () =>
    (await driver.executeScript("return [...document.querySelectorAll('main input[aria-label=\"Quantity\"]')].filter((i) => !i.disabled).length")) === 1,
  10_000);
  await leave();

  const results = {};
  for (const editor of CHOSEN) {
    const target = EDITORS[editor];
    // The keyboard on the window and the pointer parked at its top, away from the lines, as at the start.
    await x.focus();

    // ---------------------------------------------------------------- a burst at scanner speed
    await open(editor);
    await clearToasts();
    await rest();
    await driver.executeScript(LISTEN, CODES);
    const codes = Array.from({ length: CODES }, (_, index) => barcode(index));
    const web = webProcesses();
    // What the editor costs doing nothing (a blinking caret, say), for the figure below.
    const restBefore = cpuMs(web);
    await sleep(REST_MS);
    const cpuBefore = cpuMs(web);
    const others = watchTheRest();
    const sentAt = performance.timeOrigin + performance.now();
    await x.send(pacedBurst(codes, { delayMs: KEY_DELAY_MS, everyMs: EVERY_MS, keysMs }));
    const sentEnd = performance.timeOrigin + performance.now();
    const burst = await driver.executeAsyncScript(WHOLE, CODES, WAIT_MS);
    const cpuAfter = cpuMs(web);
    burst.othersBusy = others.stop();
    burst.cpuPerCode = (cpuAfter.all - cpuBefore.all) / CODES;
    burst.mainCpuPerCode = (cpuAfter.main - cpuBefore.main) / CODES;
    burst.restCpuPerS = ((cpuBefore.all - restBefore.all) * 1000) / REST_MS;
    burst.sentS = (sentEnd - sentAt) / 1000;
    // Counted from the X server's stamp of the last code's Return, on the page's clock.
    const heard = burst.lastStamp !== null;
    burst.wholeAfter = heard && burst.wholeAt !== null ? burst.wholeAt - burst.lastStamp : null;
    burst.wholeAfterHeard = heard && burst.wholeAt !== null ? burst.wholeAt - burst.lastAt : null;
    burst.heardLate = heard ? burst.lastAt - burst.lastStamp : null;
    // The stamp set against the xdotool run as this process saw it (two clocks, a few ms apart):
    // a stamp after the run had ended is no time of sending, and the figures from it are flagged.
    burst.stampAfterRunMs = heard ? burst.lastStampEpoch - sentEnd : null;
    burst.stampSuspect = heard && (burst.stampAfterRunMs > STAMP_SLACK_MS || burst.lastStampEpoch < sentAt - STAMP_SLACK_MS);
    await shot("burst", editor);
    await leave();

    // ---------------------------------------------------------------- Ctrl+S right after a burst
    await open(editor);
    await clearToasts();
    if (editor === "purchase") {
      // A purchase is not saved without its supplier: chosen through the driver, before anything is timed.
      const supplier = await app.find('main input[role="combobox"][placeholder="Select supplier…"]', TIMEOUT_MS);
      await supplier.sendKeys("Bench Sup");
      await driver.wait(until.elementLocated(By.xpath("//*[@role='listbox']//*[@role='option'][contains(., 'Bench Supplier')]")), TIMEOUT_MS, "no supplier in the list");
      await waitUntil("the supplier to lead the list", () =>
        driver.executeScript("return document.querySelector('[role=listbox] [role=option][aria-selected=true]')?.innerText.includes('Bench Supplier') ?? false"));
      await supplier.sendKeys(Key.ENTER);
      await waitUntil("the supplier chosen", async () => (await supplier.getAttribute("value")).includes("Bench Supplier"));
      await driver.executeScript("document.querySelector('main input[aria-label=\"Scan a barcode\"]').focus()");
      await waitUntil("the focus back on the scan box", () =>
        driver.executeScript("return document.activeElement?.getAttribute('aria-label') === 'Scan a barcode'"));
    }
    await rest();
    const storedBefore = new Set((await ok(target.list, { search: null })).map((row) => row.id));
    const saveCodes = Array.from({ length: SAVE_CODES }, (_, index) => barcode((index * 7) % PRODUCTS));
    await driver.executeScript(saveListen(editor), target.toast);
    const othersAtSave = watchTheRest();
    await x.send(keys(saveCodes, { delayMs: KEY_DELAY_MS, then: ["ctrl+s"] }));
    const saveState = await driver.executeAsyncScript(SAVE_RESULT, WAIT_MS);
    saveState.othersBusy = othersAtSave.stop();
    let added = [];
    await waitUntil("the voucher stored", async () => {
      added = (await ok(target.list, { search: null })).filter((row) => !storedBefore.has(row.id));
      return added.length > 0;
    }, saveState.drawn === null ? 2_000 : TIMEOUT_MS).catch(() => undefined);
    const save = { ...saveState, vouchers: added.length, lines: null, inOrder: false };
    if (added.length === 1) {
      const stored = await ok(target.get, { id: added[0].id });
      const sentIds = saveCodes.map((code) => productIds[Number(code.slice(6)) - 1]);
      save.lines = stored.items.length;
      save.inOrder = stored.items.length === sentIds.length &&
        stored.items.every((item, index) => item.product_id === sentIds[index] && item.quantity === 1000);
    }
    await shot("save", editor);
    // A save that was refused leaves the editor open, its lines unsaved: dropped, so the next step
    // starts from a fresh one.
    if (save.drawn === null) await leaveIfThere();

    // ---------------------------------------------------------------- Enter in an answered picker
    await open(editor);
    await clearToasts();
    const picker = await app.find('main [data-line="0"] input[role="combobox"][placeholder="Add product…"]', TIMEOUT_MS);
    await x.send(await x.clickOn(picker));
    await waitUntil("line 1's product box to take the focus", () => driver.executeScript("return document.activeElement === arguments[0]", picker));
    await x.send(["type", "--delay", String(PICK_KEY_MS), PICK_TYPED]);
    await waitUntil(`the list to show the matches of "${PICK_TYPED}"`, () => driver.executeScript(PICK_READY, picker, PICK_TYPED, PICK_PRODUCT));
    // Two frames more: the list as shown on screen, not only in the document.
    await driver.executeAsyncScript("const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done()));");
    await driver.executeScript(PICK_LISTEN, PICK_PRODUCT, WAIT_MS);
    await x.send(["key", "Return"]);
    await waitUntil("the picked line drawn", () => driver.executeScript("const s = window.__pickRun; return s.drawn !== null || (s.down !== null && performance.now() - s.down > arguments[0])", WAIT_MS), WAIT_MS + TIMEOUT_MS);
    const pick = await driver.executeScript("return { ...window.__pickRun }");
    await shot("picker", editor);
    await leave();

    results[editor] = { burst, save, pick };
  }
  return results;
}

function burstText(burst) {
  const stood = `nothing moved on the page for its last ${Math.round(burst.stillFor / 1000)} s`;
  let whole;
  if (burst.wholeAt !== null) whole = `whole ${Math.round(burst.wholeAfter)} ms after${XTEST ? " the last code was sent" : ""}`;
  else if (burst.enters < CODES) whole = `never whole: ${CODES - burst.enters} of the ${CODES} codes' Returns never reached the page (${burst.lines} lines, ${burst.units} units; ${stood})`;
  else whole = `never whole: every Return heard, but ${burst.lines} lines holding ${burst.units} units for ${CODES} codes (${stood})`;
  const cadence = burst.cadence === null ? "" : `, cadence ${Math.round(burst.cadence)} ms`;
  return `${burst.linesAtLast ?? burst.lines} of ${CODES} lines at the last code, ${whole}${cadence}`;
}

function xtestText({ burst, save, pick }) {
  const within = burst.wholeAfter !== null && burst.wholeAfter <= WHOLE_WITHIN_MS ? "within 1 s" : "NOT within 1 s";
  const sentCadence = burst.sentCadence === null ? "" : ` (${Math.round(burst.sentCadence)} ms as sent)`;
  const late = burst.heardLate === null
    ? ""
    : `; the page heard the last Return ${Math.round(burst.heardLate)} ms after it was sent${burst.wholeAfterHeard === null ? "" : ` and had the bill whole ${Math.round(burst.wholeAfterHeard)} ms after hearing it`}`;
  const suspect = burst.stampSuspect
    ? `; BEWARE: the X server's stamp of the last Return lies ${Math.round(burst.stampAfterRunMs)} ms from the end of the xdotool run, so the times from it are no times of sending`
    : "";
  const sent = `; sent in ${burst.sentS.toFixed(2)} s`;
  const burstPart = `burst: ${burstText(burst)}${sentCadence} (${within})${late}${suspect}${sent}; web process ${burst.cpuPerCode.toFixed(1)} ms CPU a code, its main thread ${burst.mainCpuPerCode.toFixed(1)} (at rest ${Math.round(burst.restCpuPerS)} ms a second); the rest of the machine kept ${burst.othersBusy.toFixed(1)} cores busy meanwhile`;
  let savePart;
  if (save.saveAt === null) savePart = "save: Ctrl+S never heard";
  else {
    const shown = save.drawn === null ? "the saved page never shown" : `the saved page drawn ${Math.round(save.drawn)} ms after Ctrl+S`;
    const toast = save.toast === null ? "no saved toast" : `toast ${Math.round(save.toast)} ms`;
    let stored;
    if (save.vouchers !== 1) stored = `${save.vouchers} vouchers stored`;
    else stored = `${save.lines} of ${SAVE_CODES} lines stored${save.inOrder ? ", every code once, in order" : ", NOT the codes sent in order"}`;
    const toasts = save.toasts.filter((text) => !text.includes(EDITORS.sale.toast) && !text.includes(EDITORS.purchase.toast));
    savePart = `save: Ctrl+S heard with ${save.linesAtSave} of ${SAVE_CODES} lines on the bill, ${shown} (${toast}); ${stored}${toasts.length > 0 ? `; other toasts: ${toasts.join(" | ")}` : ""}; the rest of the machine ${save.othersBusy.toFixed(1)} cores busy`;
  }
  const pickPart = pick.drawn === null
    ? `picker: never drawn (Return heard: ${pick.down !== null})`
    : `picker: drawn in frame ${pick.drawnFrame}, ${pick.drawn.toFixed(1)} ms after Return (in the document after ${pick.held.toFixed(1)} ms)`;
  return `${burstPart}\n    ${savePart}\n    ${pickPart}`;
}

// Each figure of the xtest steps: its name, how it is read from a run's results (null: none), its
// digits, and whether the rest of the machine stayed quiet through its step (under --quiet cores;
// the picker's step is too short to tell, and counts as quiet).
const burstQuiet = (r) => r.burst.othersBusy < QUIET_CORES;
const saveQuiet = (r) => r.save.othersBusy < QUIET_CORES;
const XTEST_FIGURES = [
  { name: "burst: whole after sent (ms)", of: (r) => r.burst.wholeAfter, digits: 0, quiet: burstQuiet },
  { name: "burst: whole after heard (ms)", of: (r) => r.burst.wholeAfterHeard, digits: 0, quiet: burstQuiet },
  { name: "burst: web CPU a code (ms)", of: (r) => r.burst.cpuPerCode, digits: 1, quiet: burstQuiet },
  { name: "burst: its main thread a code (ms)", of: (r) => r.burst.mainCpuPerCode, digits: 1, quiet: burstQuiet },
  { name: "burst: cadence sent (ms)", of: (r) => r.burst.sentCadence, digits: 0, quiet: burstQuiet },
  { name: "burst: cadence heard (ms)", of: (r) => r.burst.cadence, digits: 0, quiet: burstQuiet },
  { name: "burst: last Return heard late (ms)", of: (r) => r.burst.heardLate, digits: 0, quiet: burstQuiet },
  { name: "burst: web CPU at rest (ms/s)", of: (r) => r.burst.restCpuPerS, digits: 0, quiet: burstQuiet },
  { name: "burst: the rest of the machine (cores)", of: (r) => r.burst.othersBusy, digits: 1, quiet: burstQuiet },
  { name: "save: Ctrl+S → page drawn (ms)", of: (r) => r.save.drawn, digits: 0, quiet: saveQuiet },
  { name: "save: Ctrl+S → toast (ms)", of: (r) => r.save.toast, digits: 0, quiet: saveQuiet },
  { name: "picker: Return → drawn (ms)", of: (r) => r.pick.drawn, digits: 1, quiet: () => true },
  { name: "picker: frames", of: (r) => r.pick.drawnFrame, digits: 0, quiet: () => true },
];

// The figures of the driver's steps set side by side run by run.
const WEBDRIVER_FIGURES = [
  { name: "whole after (ms)", of: (r) => r.burst.wholeAfter },
  { name: "scans (s)", of: (r) => r.scansS },
  { name: "the page's part (s)", of: (r) => r.pageS },
];

/**
 * Each later variant against each earlier one, figure by figure, run by run; with `quietOnly`, a
 * run counts for a figure only where its step was quiet for both.
 */
function pairsSummary(editor, all, figures, width, { quietOnly = false } = {}) {
  for (let later = 1; later < VARIANTS.length; later += 1) {
    for (let earlier = 0; earlier < later; earlier += 1) {
      const [a, b] = [VARIANTS[earlier].name, VARIANTS[later].name];
      console.log(`  ${editor} ${b} / ${a}, run by run${quietOnly ? `, only the runs whose step was quiet for both (the rest of the machine under ${QUIET_CORES} cores)` : ""}:`);
      for (const figure of figures) {
        const valuesOf = (name) => all.get(name).map((results) => (quietOnly && !figure.quiet(results[editor]) ? null : figure.of(results[editor])));
        console.log(`    ${figure.name.padEnd(width)} ${pairedText(paired(valuesOf(a), valuesOf(b)), `${b} higher`)}`);
      }
    }
  }
}

function xtestSummary(editor, all) {
  for (const variant of VARIANTS) {
    const runs = all.get(variant.name).map((results) => results[editor]);
    console.log(`  ${editor} ${variant.name}:`);
    for (const figure of XTEST_FIGURES) {
      const values = runs.map(figure.of);
      const seen = values.filter((value) => value !== null && value !== undefined);
      const missing = values.length - seen.length;
      console.log(`    ${figure.name.padEnd(40)} ${seen.length > 0 ? spread(seen, figure.digits) : "never"}${missing > 0 ? `  (none in ${missing} of ${runs.length} runs)` : ""}`);
    }
    const within = runs.filter((r) => r.burst.wholeAfter !== null && r.burst.wholeAfter <= WHOLE_WITHIN_MS).length;
    const savedWhole = runs.filter((r) => r.save.inOrder).length;
    const firstFrame = runs.filter((r) => r.pick.drawnFrame === 1).length;
    console.log(`    burst whole within 1 s in ${within} of ${runs.length} runs; save stored every code in order in ${savedWhole} of ${runs.length}; picker drawn in the first frame in ${firstFrame} of ${runs.length}`);
    if (QUIET_CORES !== null) {
      console.log(`    the rest of the machine under ${QUIET_CORES} cores through the burst in ${runs.filter(burstQuiet).length} of ${runs.length} runs, through the save in ${runs.filter(saveQuiet).length}`);
    }
  }
  pairsSummary(editor, all, XTEST_FIGURES, 40);
  if (QUIET_CORES !== null) pairsSummary(editor, all, XTEST_FIGURES.filter((figure) => figure.name.startsWith("burst") || figure.name.startsWith("save")), 40, { quietOnly: true });
}

stopAllOnSignal(() => current);

async function main() {
  const missing = missingTools();
  if (XTEST && spawnSync("sh", ["-c", "command -v xdotool"]).status !== 0) missing.push("xdotool");
  if (missing.length > 0) throw new Error(`missing: ${missing.join(", ")} (run scripts/install-deps)`);
  for (const variant of VARIANTS) if (!fs.existsSync(variant.program)) throw new Error(`${variant.program} does not exist`);
  const pace = EVERY_MS === 0 ? "back to back" : `at one every ${EVERY_MS} ms`;
  if (XTEST) {
    console.log(`through the X server: ${CODES} codes ${pace}, ${KEY_DELAY_MS} ms a key; then ${SAVE_CODES} codes and Ctrl+S; then "${PICK_TYPED}" and Return in a product box; ${PRODUCTS} products; ${WIDTH} × ${HEIGHT}`);
  } else {
    console.log(`${CODES} codes ${pace}, then ${SCANS} scans one by one; ${PRODUCTS} products; ${WIDTH} × ${HEIGHT}`);
  }

  const all = new Map(VARIANTS.map((variant) => [variant.name, []]));
  try {
    let keysMs = null;
    if (XTEST) {
      const timed = await codeKeysMs(KEY_DELAY_MS);
      keysMs = timed.ms;
      const readings = timed.readings.map((ms) => ms.toFixed(1)).join(", ");
      console.log(`xdotool sends a code's keys in ${keysMs.toFixed(1)} ms by the X server's stamps (readings: ${readings || "none"})${timed.note === null ? "" : `; ${timed.note}`}; the rest of each ${EVERY_MS} ms is slept`);
    }
    for (let run = 1; run <= RUNS; run += 1) {
      // Each run starts with the next variant, so none is always first.
      const order = VARIANTS.map((_, index) => VARIANTS[(index + run - 1) % VARIANTS.length]);
      for (const variant of order) {
        const busy = await busyCoresAfterQuiet(QUIET_CORES);
        const results = await oneRun(variant, keysMs);
        all.get(variant.name).push(results);
        const load = `${busy.toFixed(1)} cores busy before it, load ${fs.readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ")}`;
        for (const editor of CHOSEN) {
          if (XTEST) {
            console.log(`${variant.name} run ${run} ${editor} (${load}):\n    ${xtestText(results[editor])}`);
            continue;
          }
          const { burst, scansS } = results[editor];
          console.log(`${variant.name} run ${run} ${editor} (${load}): ${burstText(burst)}; ${SCANS} scans ${scansS.toFixed(1)} s, the page's part ${results[editor].pageS.toFixed(1)} s`);
        }
      }
    }
  } finally {
    await stopEnvironment();
  }

  if (options.json !== "") {
    fs.writeFileSync(options.json, JSON.stringify({ options, variants: VARIANTS, runs: Object.fromEntries(all) }, null, 1));
    console.log(`every run's figures: ${options.json}`);
  }
  console.log("\nsummary (median, min, max over the runs):");
  for (const editor of CHOSEN) {
    if (XTEST) {
      xtestSummary(editor, all);
      continue;
    }
    for (const variant of VARIANTS) {
      const runs = all.get(variant.name).map((results) => results[editor]);
      const whole = runs.map((r) => r.burst.wholeAfter).filter((ms) => ms !== null);
      const never = runs.length - whole.length;
      console.log(`  ${editor} ${variant.name}:`);
      console.log(`    lines at the last code ${spread(runs.map((r) => r.burst.linesAtLast))}`);
      console.log(`    whole after (ms)       ${whole.length > 0 ? spread(whole) : "never"}${never > 0 ? `  (${never} of ${runs.length} runs never whole)` : ""}`);
      console.log(`    ${SCANS} scans (s)         ${spread(runs.map((r) => r.scansS), 1)}`);
      console.log(`    the page's part (s)    ${spread(runs.map((r) => r.pageS), 1)}`);
    }
    pairsSummary(editor, all, WEBDRIVER_FIGURES, 22);
  }
}

runMain(main);
