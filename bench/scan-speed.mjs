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
// (xev listening on the root window; see support/x-pace.mjs), and the rest of each period is slept.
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
//            nothing, in ms of CPU a second, watched for 2 s before the burst. The same three for
//            the program's own process (the window, its key path, the core's threads; its main
//            thread is GTK's, where every key and the bridge's messages pass). Besides, how many
//            cores the rest of the machine kept busy during the burst (all but this process and
//            its children): a run where that is not near 0 was not on a quiet machine.
//   save   — --save-codes codes (default 20) back to back, --key-delay ms a key, and Ctrl+S right
//            after the last Return, then 600 ms later the key of a new voucher (F8; F9 in a
//            purchase) and the next customer's 5 codes, all in the same xdotool run, as the window
//            test of the counter does (a purchase has its supplier chosen first, through the
//            driver). The time from Ctrl+S as the page heard it to the frame after the saved
//            voucher's page was shown (a sale's own page with its total; the purchases list) and
//            to the "… saved" toast, and from Ctrl+S as it was sent (its X server stamp) to that
//            toast; the time from the next customer's last code sent (its Return's stamp) to the
//            frame after the new bill held their 5 lines (each product once, in order, of
//            quantity 1), and from that Return heard. Each is waited for while anything moves on
//            the page, as the burst's bill is; the lines on the bill when Ctrl+S came; then the
//            stored voucher, read through the core, against the codes sent: a build that saves
//            before every code is on the bill shows as fewer lines, one that refuses as no voucher
//            and the toasts it showed instead. The rest of the machine's cores too, as for the
//            burst.
//   picker — line 1's product box ("Add product…") clicked through the X server, "item 37" typed
//            into it 40 ms a key (a quick hand), and once the list shows only its matches with
//            Scan Item 37 leading, Return through the X server. The time from that Return's
//            keydown to the frame that shows the line holding Scan Item 37 with the cursor on its
//            quantity, and which animation frame that was (1: the very next one); besides, when
//            the document first held it (polled every millisecond or so). Forty products "Scan
//            Item 01" … "Scan Item 40" are made for it.
// A key the window hands back to the page after it waited comes again with the timeStamp it first
// came with: each key is counted once, at its first coming.
// The summary gives each figure's spread per variant, how many runs were whole within 1 s, saved
// every code in order, had the next customer's bill whole and drew the picked line in the first
// frame, and the pairs run by run (support/scan-report.mjs).
// Screenshots of each step's end go to build/screenshots/bench-scan-speed-*.png.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { createRequire } from "node:module";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";

import { launchApp, missingTools, stopEnvironment } from "../e2e/lib/app.mjs";
import { partyInput, productInput } from "../e2e/lib/records.mjs";
import { typeAsScanner } from "../e2e/lib/voucher.mjs";
import { keys, xKeys } from "../e2e/lib/xkeys.mjs";
import { LISTEN, PER_SCAN, PICK_LISTEN, PICK_READY, SAVE_RESULT, WHOLE, saveListen } from "./support/scan-page.mjs";
import { codeKeysMs, pacedBurst } from "./support/x-pace.mjs";
import { busyCoresAfterQuiet, stopAllOnSignal, variantsOf } from "./support/variants.mjs";
import { cpuMs, watchTheRest, webProcessesOf } from "./support/proc-cpu.mjs";
import { scanReport } from "./support/scan-report.mjs";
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
  sale: { route: "/sales/new", list: "sales_list", get: "sales_get", price: "sale_price", toast: "Sale saved", newKey: "F8" },
  purchase: { route: "/purchases/new", list: "purchases_list", get: "purchases_get", price: "purchase_price", toast: "Purchase saved", newKey: "F9" },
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
// After the save: the key of a new voucher this long after Ctrl+S, then the next customer's codes.
const NEXT_AFTER_MS = 600;
const NEXT_CODES = 5;
// How long the editor is watched at rest before a burst, for its CPU time doing nothing.
const REST_MS = 2000;
// The picker step: what a quick hand types, and the one product it answers.
const PICK_TYPED = "item 37";
const PICK_PRODUCT = "Scan Item 37";
const PICK_KEY_MS = 40;
const PICK_ITEMS = 40;

const barcode = (index) => `890103${String(index + 1).padStart(7, "0")}`;
const benchName = (index) => `Bench Item ${String(index + 1).padStart(3, "0")}`;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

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
          name: benchName(index),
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
      // Read afresh on every look: the editor may draw its scan box anew while it opens.
      await waitUntil("the focus on the scan box", () =>
        driver.executeScript("return location.hash === arguments[0] && document.activeElement?.getAttribute('aria-label') === 'Scan a barcode'", `#${EDITORS[editor].route}`));
      return driver.findElement(By.css('main input[aria-label="Scan a barcode"]'));
    };
    // The question's button is looked up afresh until the editor is gone: a busy page may draw it anew.
    const leave = async () => {
      await driver.actions({ async: true }).sendKeys(Key.ESCAPE).perform();
      await waitUntil("the editor gone", async () => {
        const leaveButton = await driver.findElements(By.xpath("//button[normalize-space()='Leave']"));
        if (leaveButton.length > 0) await leaveButton[0].click().catch(() => undefined);
        return (await driver.findElements(By.css('main input[aria-label="Scan a barcode"]'))).length === 0;
      });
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
    // The program itself: the window, its key path and the core's threads.
    const ui = [app.pid()];
    // What the editor costs doing nothing (a blinking caret, say), for the figure below.
    const restBefore = cpuMs(web);
    const uiRestBefore = cpuMs(ui);
    await sleep(REST_MS);
    const cpuBefore = cpuMs(web);
    const uiBefore = cpuMs(ui);
    const others = watchTheRest();
    const sentAt = performance.timeOrigin + performance.now();
    await x.send(pacedBurst(codes, { delayMs: KEY_DELAY_MS, everyMs: EVERY_MS, keysMs }));
    const sentEnd = performance.timeOrigin + performance.now();
    const burst = await driver.executeAsyncScript(WHOLE, CODES, WAIT_MS);
    const cpuAfter = cpuMs(web);
    const uiAfter = cpuMs(ui);
    burst.othersBusy = others.stop();
    burst.cpuPerCode = (cpuAfter.all - cpuBefore.all) / CODES;
    burst.mainCpuPerCode = (cpuAfter.main - cpuBefore.main) / CODES;
    burst.restCpuPerS = ((cpuBefore.all - restBefore.all) * 1000) / REST_MS;
    burst.uiCpuPerCode = (uiAfter.all - uiBefore.all) / CODES;
    burst.uiMainCpuPerCode = (uiAfter.main - uiBefore.main) / CODES;
    burst.uiRestCpuPerS = ((uiBefore.all - uiRestBefore.all) * 1000) / REST_MS;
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
    const saveIndexes = Array.from({ length: SAVE_CODES }, (_, index) => (index * 7) % PRODUCTS);
    const saveCodes = saveIndexes.map(barcode);
    // The next customer's goods, none of them on the saved bill.
    const nextIndexes = Array.from({ length: PRODUCTS }, (_, index) => index).filter((index) => !saveIndexes.includes(index)).slice(0, NEXT_CODES);
    await driver.executeScript(saveListen(editor), target.toast, target.newKey, target.route, nextIndexes.map(benchName));
    const othersAtSave = watchTheRest();
    const saveSentAt = performance.timeOrigin + performance.now();
    await x.send([
      ...keys(saveCodes, { delayMs: KEY_DELAY_MS, then: ["ctrl+s"] }),
      "sleep", String(NEXT_AFTER_MS / 1000), "key", "--delay", "0", target.newKey,
      ...keys(nextIndexes.map(barcode), { delayMs: KEY_DELAY_MS }),
    ]);
    const saveSentEnd = performance.timeOrigin + performance.now();
    const saveState = await driver.executeAsyncScript(SAVE_RESULT, WAIT_MS);
    saveState.othersBusy = othersAtSave.stop();
    // Counted from the X server's stamps of Ctrl+S and of the next customer's last Return.
    const stamped = (stamp) => stamp !== null && stamp + saveState.timeOrigin >= saveSentAt - STAMP_SLACK_MS && stamp + saveState.timeOrigin <= saveSentEnd + STAMP_SLACK_MS;
    saveState.stampSuspect = [saveState.saveStamp, saveState.nextLastStamp].some((stamp) => stamp !== null && !stamped(stamp));
    saveState.toastAfterSent = saveState.toast !== null && saveState.saveStamp !== null ? saveState.toast + saveState.saveAt - saveState.saveStamp : null;
    saveState.saveHeardLate = saveState.saveStamp !== null ? saveState.saveAt - saveState.saveStamp : null;
    saveState.nextAfterSent = saveState.nextDrawnAt !== null ? saveState.nextDrawnAt - saveState.nextLastStamp : null;
    saveState.nextAfterHeard = saveState.nextDrawnAt !== null ? saveState.nextDrawnAt - saveState.nextLastAt : null;
    let added = [];
    await waitUntil("the voucher stored", async () => {
      added = (await ok(target.list, { search: null })).filter((row) => !storedBefore.has(row.id));
      return added.length > 0;
    }, saveState.toast === null ? 2_000 : TIMEOUT_MS).catch(() => undefined);
    const save = { ...saveState, vouchers: added.length, lines: null, inOrder: false };
    if (added.length === 1) {
      const stored = await ok(target.get, { id: added[0].id });
      const sentIds = saveCodes.map((code) => productIds[Number(code.slice(6)) - 1]);
      save.lines = stored.items.length;
      save.inOrder = stored.items.length === sentIds.length &&
        stored.items.every((item, index) => item.product_id === sentIds[index] && item.quantity === 1000);
    }
    await shot("save", editor);
    // The next customer's bill, and the editor of a save that was refused, are left unsaved: dropped,
    // so the next step starts from a fresh one.
    await leaveIfThere();

    // ---------------------------------------------------------------- Enter in an answered picker
    await open(editor);
    await clearToasts();
    // Line 1 may be drawn anew while the editor opens: its box is found again for each look.
    const pickerBox = 'main [data-line="0"] input[role="combobox"][placeholder="Add product…"]';
    const pickerFocused = () => driver.executeScript("return document.activeElement?.matches(arguments[0]) ?? false", pickerBox);
    for (let attempt = 1; !(await pickerFocused()); attempt += 1) {
      if (attempt > 3) throw new Error("line 1's product box never took the focus");
      const box = await app.find(pickerBox, TIMEOUT_MS).catch(async () => {
        const seen = await driver.executeScript("return [location.hash, [...document.querySelectorAll('main [data-line] input[role=\"combobox\"]')].map((b) => b.value || b.placeholder)]");
        throw new Error(`no empty product box on line 1 of a fresh ${editor} editor: ${seen[0]} shows ${JSON.stringify(seen[1])}`);
      });
      const press = await x.clickOn(box).catch(() => null);
      if (press !== null) await x.send(press);
      await waitUntil("line 1's product box to take the focus", pickerFocused, 5_000).catch(() => undefined);
    }
    await x.send(["type", "--delay", String(PICK_KEY_MS), PICK_TYPED]);
    await waitUntil(`the list to show the matches of "${PICK_TYPED}"`, () => driver.executeScript(PICK_READY, pickerBox, PICK_TYPED, PICK_PRODUCT));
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

const { burstText, xtestText, xtestSummary, webdriverSummary } = scanReport({
  variants: VARIANTS,
  editors: EDITORS,
  xtest: XTEST,
  codes: CODES,
  saveCodes: SAVE_CODES,
  nextCodes: NEXT_CODES,
  scans: SCANS,
  wholeWithinMs: WHOLE_WITHIN_MS,
  quietCores: QUIET_CORES,
});

stopAllOnSignal(() => current);

async function main() {
  const missing = missingTools();
  if (XTEST && spawnSync("sh", ["-c", "command -v xdotool"]).status !== 0) missing.push("xdotool");
  if (missing.length > 0) throw new Error(`missing: ${missing.join(", ")} (run scripts/install-deps)`);
  for (const variant of VARIANTS) if (!fs.existsSync(variant.program)) throw new Error(`${variant.program} does not exist`);
  const pace = EVERY_MS === 0 ? "back to back" : `at one every ${EVERY_MS} ms`;
  if (XTEST) {
    console.log(`through the X server: ${CODES} codes ${pace}, ${KEY_DELAY_MS} ms a key; then ${SAVE_CODES} codes and Ctrl+S, ${NEXT_AFTER_MS} ms later the key of a new voucher and ${NEXT_CODES} codes; then "${PICK_TYPED}" and Return in a product box; ${PRODUCTS} products; ${WIDTH} × ${HEIGHT}`);
  } else {
    console.log(`${CODES} codes ${pace}, then ${SCANS} scans one by one; ${PRODUCTS} products; ${WIDTH} × ${HEIGHT}`);
  }

  const all = new Map(VARIANTS.map((variant) => [variant.name, []]));
  try {
    let keysMs = null;
    if (XTEST) {
      const timed = await codeKeysMs(barcode(0), KEY_DELAY_MS, { timeoutMs: TIMEOUT_MS });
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
            console.log(`${variant.name} run ${run} ${editor} (${load}):\n    ${xtestText(editor, results[editor])}`);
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
    webdriverSummary(editor, all);
  }
}

runMain(main);
