// How soon the keys typed while the page was busy reach it once it is free again, and how soon a
// hand's key reaches a dialog that stands over a sale editor, in the real window, with real key
// events through the X server (xdotool, e2e/lib/xkeys.mjs).
//
// Run by hand, never as part of a test run (a few minutes; it only prints figures):
//
//   make build                                          # build/ferovanta with the current pages
//   node bench/keys-waited.mjs                          # that program, 3 runs
//   node bench/keys-waited.mjs --runs 5 --variant before=/other/tree/build/ferovanta --variant after=build/ferovanta
//                                                       # builds in turn within every run
//   node bench/keys-waited.mjs --late 1500 --key-ms 30  # a longer wait, a quicker hand
//
// `--variant NAME=PROGRAM` (repeatable; default the program of FEROVANTA_BIN or build/ferovanta)
// times each program in turn within every run, so their figures share the machine's load; each run
// starts with the next variant (run 1 A B, run 2 B A, …), so none always goes first. With two or
// more variants the summary sets each against every variant named before it, run by run: the
// ratio of the medians (later / earlier), the median and range of the runs' own ratios, and in how
// many runs the later was the higher. Each variant's run starts the program through the end-to-end
// harness (Xvfb, WebKit's WebDriver; needs e2e/node_modules and xdotool, see
// scripts/install-deps) at --size (default 1280x720), seeds the counter's forty goods through the
// core (e2e/lib/counter.mjs), and times four steps, each on a page loaded afresh:
//
//   drain  — in a new sale, line 1's product box is pressed through the X server and a hand types
//            "item 12", Return, then a dozen keys ("24", Tab, Tab, "1500", BackSpace, BackSpace,
//            "75": the quantity, past the unit to the rate, and the rate edited) at --key-ms a key
//            (default 40). Every product search the page asks for a typed text is answered --late
//            ms late (default 1000): the page's bridge to the core is wrapped in the page, and the
//            moment a held answer is handed to the page is noted on the page's clock. The Return
//            waits for the answer to "item 12", so every key after it is pressed while that wait
//            stands (the run says how many were): the keys that waited. The wait ends when that
//            answer is handed over. A key that waited comes to the page a second time when its turn
//            comes: as a key event the page made itself (isTrusted false), or handed back by the
//            window as the key the X server sent, with the same key, code and timeStamp as when it
//            first came; a capture listener on the window, the first of the bench's to hear a key
//            (an event a listener of the page stops is heard too), notes each such hand-back's
//            arrival with performance.now(). Reported:
//              first    — from the wait's end to the first hand-back's arrival: the page's own
//                         handling of the answer (the line takes the product, the cursor moves to
//                         its quantity) is in it. A frame is 16.7 ms.
//              per key  — the mean time between two hand-backs' arrivals (last − first over one
//                         fewer than their count): the pace at which the waited keys drain.
//              drained  — from the wait's end to the last hand-back's arrival.
//              count    — hand-backs after the wait's end, and the keys pressed while it stood
//                         (the Return and those after it, pressed before the wait's end).
//            And where the time goes: from the wait's end to the cursor reaching line 1's quantity
//            (a focusin: the page has taken the answer), and from there to the first hand-back.
//            Where the page asks the window to hand a key back (a message on the window's key
//            handler, noted by the same wrap, as is the count the page gave each live key), each
//            waited keydown is matched to its ask: from the ask to its arrival is the window's
//            part ("asked back → back", median and slowest key), and from the arrival of one
//            waited key to the ask for the next is the page's part (its median). The page asks for
//            several keys at once, and a key can only come after the one before it: "its turn →
//            back" counts from the later of its ask and the previous key's arrival. The first key's
//            release is its ask: when it came after the wait's end, and how soon it was back after
//            it. A page that makes
//            the keys itself asks nothing, and shows none of these. The run's line lists the gaps
//            between hand-backs.
//            Each run's line also shows the line as the keys left it (product, quantity, rate) and
//            where the cursor is, flagged when it is not what the same keys leave when none of them
//            waits (24 @ 1575, as --late 0 shows): a variant whose waited keys do something else
//            shows here.
//   dialog — a hand's key in a text box of a dialog, the box's `input` event (performance.now() in
//            a capture listener on the window) less the keydown's timeStamp (the X server's time of
//            the key, on the page's clock), for 10 letters typed at --dialog-key-ms a key (default
//            80) into the name box of:
//              editor — the sale editor's "New customer" dialog (the customer box is pressed, "Zed"
//                       typed, Return on its offer to add it);
//              plain  — the product form's "New category" dialog (Products, Ctrl+N, the "+" beside
//                       Category): the same kind of dialog, with no editor behind it;
//              form   — the customers list's New Customer form (Customers, Ctrl+N), no dialog at all.
//            Each run gives the median and the largest of its ten keys; the summary gives both
//            over the runs, and every key of every run pooled. A dialog over an editor should be no
//            slower than the same dialog elsewhere. The timeStamp is the X server's time in whole
//            milliseconds, set on the page's clock by WebKit (a key the window is stopped for
//            shows the wait in it): a figure is good to about 2 ms either way, and a key taken at
//            once can read −2 ms, more on a busy machine. Each place's line says how soon after
//            its timeStamp the page heard its keydowns at the least: a negative figure there is how
//            far ahead of the page's clock the timeStamps lie in that run. A ratio of two figures that
//            near 0 says nothing.
//   hand   — a hand's keys between a line's boxes at --key-ms a key: the CPU time a key of the
//   press    program's own process and of its web process; then a press of the pointer after six typed
//            characters, 0 to 30 ms after the last: how soon after that key the press came (both
//            in support/hand-steps.mjs).
//
// Every figure but the hand's CPU times is a wall time on the page's clock: run it on a quiet machine (each run's line says
// how busy the machine was just before and how busy the rest of it kept its cores through the
// run). `--quiet CORES` makes each variant's run wait (up to 15 minutes) until the machine keeps
// fewer than CORES cores busy. `--json FILE` keeps every run's figures. Screenshots of each step's
// end (the last run's) go to build/screenshots/bench-keys-waited-VARIANT-STEP.png.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { createRequire } from "node:module";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";

import { launchApp, missingTools, stopEnvironment } from "../e2e/lib/app.mjs";
import { WINDOW_MARK, heardWhenStopped, seedCounter } from "../e2e/lib/counter.mjs";
import { pageHelpers } from "../e2e/lib/page.mjs";
import { keyScript, xKeys } from "../e2e/lib/xkeys.mjs";
import { busyCoresAfterQuiet, stopAllOnSignal, variantsOf } from "./support/variants.mjs";
import { watchTheRest } from "./support/proc-cpu.mjs";
import { boxFigures, drainFigures } from "./support/drain-figures.mjs";
import { HAND_KEYS, HAND_LINE, PRESS_GAPS_MS, PRESS_TYPED, handStep, pressStep } from "./support/hand-steps.mjs";
import { paired, pairedText, spread } from "./support/stats.mjs";
import { runMain } from "./support/run.mjs";

// selenium-webdriver lives with the end-to-end tests.
const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, "..", "e2e", "package.json"));
const { By } = require("selenium-webdriver");

const { values: options } = parseArgs({
  options: {
    runs: { type: "string", default: "3" },
    variant: { type: "string", multiple: true, default: [] },
    size: { type: "string", default: "1280x720" },
    late: { type: "string", default: "1000" },
    "key-ms": { type: "string", default: "40" },
    "dialog-key-ms": { type: "string", default: "80" },
    quiet: { type: "string", default: "" },
    json: { type: "string", default: "" },
  },
});
// With --quiet CORES, each variant's run waits (up to 15 minutes) until the machine keeps fewer cores busy.
const QUIET_CORES = options.quiet === "" ? null : Number(options.quiet);
const VARIANTS = variantsOf(options.variant);
const [WIDTH, HEIGHT] = options.size.split("x").map(Number);
const RUNS = Number(options.runs);
const LATE_MS = Number(options.late);
const KEY_MS = Number(options["key-ms"]);
const DIALOG_KEY_MS = Number(options["dialog-key-ms"]);
const TIMEOUT_MS = 30_000;
/** A step's keys are taken to be all in once the page has heard none for this long. */
const STILL_MS = 2_000;
const FRAME_MS = 1000 / 60;

// The drain: what the hand types into line 1's product box, and the keys after its Return.
const SEARCHED = "item 12";
const PRODUCT = "Scan Item 12";
const typed = (text) => ({ type: text });
const key = (name) => ({ key: name });
const AFTER_RETURN = [typed("24"), key("Tab"), key("Tab"), typed("1500"), key("BackSpace"), key("BackSpace"), typed("75")];
const KEYS_AFTER_RETURN = AFTER_RETURN.reduce((sum, step) => sum + (step.type?.length ?? 1), 0);
// What those keys leave on line 1 when none of them waits (--late 0): the Tab into the rate
// selects its text, so "1500" replaces the price.
const HAND_LEAVES = { product: PRODUCT, quantity: "24", rate: "1575" };
// The dialogs: the ten letters typed into each name box.
const LETTERS = "abcdefghij";
const PLACES = [
  { id: "editor", name: 'the sale editor\'s "New customer" dialog' },
  { id: "plain", name: 'the product form\'s "New category" dialog' },
  { id: "form", name: "the customers list's New Customer form" },
];

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Page script: wraps the page's bridge to the core (once a page) so that the answer to a product
// search for a typed text comes `window.__benchLate` ms late, and notes in `window.__benchHolds`
// when each was asked for and when it was handed to the page. Answers whether the bridge now goes
// through the wrap.
const HOLD_SEARCHES = `
  window.__benchLate = arguments[0];
  window.__benchHolds = [];
  window.__benchSeen = new Map();
  window.__benchReplays = [];
  const ipc = window.webkit.messageHandlers.ipc;
  const road = Object.getPrototypeOf(ipc);
  if (!road.__benchLate) {
    const post = road.postMessage;
    road.__benchLate = true;
    road.postMessage = function (message) {
      const reply = post.call(this, message);
      const text = String(message);
      // The key path's own messages to the window, where there is one: the count the page gave
      // each live key it heard, and when it asked the window to hand a key back.
      if (text.includes('"op":"seen"') || text.includes('"op":"replay"')) {
        const at = performance.now();
        try {
          const told = JSON.parse(text);
          if (told.op === 'seen' && !window.__benchSeen.has(told.n)) window.__benchSeen.set(told.n, told);
          else if (told.op === 'replay') window.__benchReplays.push({ n: told.n, at });
        } catch { /* not the key path's */ }
        return reply;
      }
      const late = window.__benchLate;
      if (!late || !text.includes('"name":"products_list"')) return reply;
      let search = null;
      try { search = JSON.parse(text).args?.search ?? null; } catch { search = null; }
      if (search === null || search === "") return reply;
      const held = { search, asked: performance.now(), released: null };
      window.__benchHolds.push(held);
      return reply.then((value) => new Promise((resolve) => setTimeout(() => {
        held.released = performance.now();
        resolve(value);
      }, late)));
    };
  }
  return road.__benchLate === true && typeof ipc.postMessage === 'function';`;

// Page script: every keydown from now on, as it first came (trusted, a (key, code, timeStamp) not
// heard before) or as a hand-back (made by the page, or handed back by the window with a key, code
// and timeStamp already heard), each with its arrival on the page's clock. A listener of the page
// may stop a key before the bench's listener hears it: it is heard when stopped.
const WATCH_DRAIN = `
  window.__drain?.stop();
  ${WINDOW_MARK}
  const state = { first: [], handBacks: [], quantityAt: null };
  const heard = new Set();
  const counted = new WeakSet();
  const note = (event) => {
    if (event.type !== 'keydown' || counted.has(event) || windowMark(event)) return;
    counted.add(event);
    const at = performance.now();
    const id = event.key + ' ' + event.code + ' ' + Math.round(event.timeStamp);
    if (!event.isTrusted || heard.has(id)) {
      state.handBacks.push({ key: event.key, at, ts: event.timeStamp, trusted: event.isTrusted });
      return;
    }
    heard.add(id);
    state.first.push({ key: event.key, at, ts: event.timeStamp });
  };
  // The cursor reaching line 1's quantity: the page has taken the answer and moved on.
  const focused = (event) => {
    if (state.quantityAt === null && event.target?.getAttribute?.('aria-label') === 'Quantity') state.quantityAt = performance.now();
  };
  ${heardWhenStopped("__drain")}
  window.addEventListener('keydown', note, true);
  window.addEventListener('focusin', focused, true);
  state.note = note;
  state.stop = () => {
    state.note = null;
    window.removeEventListener('keydown', note, true);
    window.removeEventListener('focusin', focused, true);
  };
  window.__drain = state;`;

// Page script: the keys as they first came (trusted, once each) and the `input` events of the box
// given, each with its time on the page's clock and what it typed.
const WATCH_BOX = `
  window.__boxKeys?.stop();
  ${WINDOW_MARK}
  const box = arguments[0];
  const state = { downs: [], inputs: [] };
  const heard = new Set();
  const counted = new WeakSet();
  const note = (event) => {
    if (event.type !== 'keydown' || !event.isTrusted || counted.has(event) || windowMark(event)) return;
    counted.add(event);
    const id = event.key + ' ' + event.code + ' ' + Math.round(event.timeStamp);
    if (heard.has(id)) return;
    heard.add(id);
    state.downs.push({ key: event.key, ts: event.timeStamp, at: performance.now() });
  };
  const onInput = (event) => {
    if (event.target !== box) return;
    state.inputs.push({ at: performance.now(), data: event.data ?? null, trusted: event.isTrusted });
  };
  ${heardWhenStopped("__boxKeys")}
  window.addEventListener('keydown', note, true);
  window.addEventListener('input', onInput, true);
  state.note = note;
  state.stop = () => {
    state.note = null;
    window.removeEventListener('keydown', note, true);
    window.removeEventListener('input', onInput, true);
  };
  window.__boxKeys = state;`;

// A dialog whose heading reads `title`, once it stands still with a text box of its own holding
// the focus; else null.
const DIALOG_READY = `
  const dialog = [...document.querySelectorAll('[role=dialog]')].find((d) => d.querySelector('h2')?.innerText.trim() === arguments[0]) ?? null;
  if (dialog === null) return null;
  const moving = document.getAnimations().some((a) => a.playState === 'running' && dialog.contains(a.effect?.target ?? null));
  const box = document.activeElement;
  return !moving && dialog.contains(box) && box.tagName === 'INPUT' ? box : null;`;

// The product line 1 holds as the keys left it, and where the cursor is.
const LINE_STATE = `
  const row = document.querySelector('main [data-line="0"]');
  const value = (selector) => row?.querySelector(selector)?.value ?? null;
  const el = document.activeElement;
  return {
    product: value('input[role="combobox"]'),
    quantity: value('input[aria-label="Quantity"]'),
    rate: value('input[aria-label="Rate"]'),
    focus: el?.getAttribute('aria-label') ?? el?.placeholder ?? el?.tagName ?? null,
  };`;

// The program of the run under way, for a stop by signal to end.
let current = null;

async function oneRun(variant) {
  const app = await launchApp({ env: { FEROVANTA_E2E_BINARY: variant.program } });
  current = app;
  const { driver } = app;
  const { waitUntil, ok, css, goTo, countReaches } = pageHelpers(() => driver, () => app, { timeoutMs: TIMEOUT_MS });
  const shot = (step) => app.screenshot(`bench-keys-waited-${variant.name}-${step}`);
  /** The page loaded afresh at `route`: nothing an earlier step left (a dialog, a wrap, a typed form) stays. */
  const freshAt = async (route) => {
    await driver.navigate().refresh();
    await css('[data-pane="ribbon"] [role="tab"]');
    await goTo(route);
  };
  /**
   * Polls `read` (a page script answering an array) until `done(answer)` holds and the answer has
   * not changed for a second, or until it has not changed for STILL_MS past the held answers' delay.
   */
  const settled = async (read, done) => {
    let last = null;
    let changedAt = Date.now();
    for (;;) {
      const now = await driver.executeScript(read);
      if (JSON.stringify(now) !== JSON.stringify(last)) {
        last = now;
        changedAt = Date.now();
      }
      const still = Date.now() - changedAt;
      if ((done(now) && still >= 1000) || still >= STILL_MS + LATE_MS) return now;
      await sleep(50);
    }
  };

  try {
    await css('[data-pane="ribbon"] [role="tab"]');
    await driver.manage().window().setRect({ width: WIDTH, height: HEIGHT });
    await waitUntil("the window's size", async () => {
      const inner = await driver.executeScript("return [window.innerWidth, window.innerHeight]");
      return inner[0] === WIDTH && inner[1] === HEIGHT;
    });
    await seedCounter(ok);
    const x = await xKeys(app);
    const rest = watchTheRest();

    // ---------------------------------------------------------------- the keys that waited drain
    await freshAt("/sales/new");
    const scanBox = await css('main input[aria-label="Scan a barcode"]');
    await waitUntil("the focus on the scan box", () => driver.executeScript("return document.activeElement === arguments[0]", scanBox));
    if (!(await driver.executeScript(HOLD_SEARCHES, LATE_MS))) throw new Error("the page's bridge could not be wrapped");
    await driver.executeScript(WATCH_DRAIN);
    const productBox = await css('main [data-line="0"] input[role="combobox"]');
    await x.send(keyScript([{ args: await x.clickOn(productBox) }, typed(SEARCHED), key("Return"), ...AFTER_RETURN], { handMs: KEY_MS }));
    const pressed = SEARCHED.length + 1 + KEYS_AFTER_RETURN;
    // Every key came once, every held answer was handed over, and then nothing came for a while.
    await settled(
      "const d = window.__drain; return [d.first.length, d.handBacks.length, window.__benchHolds.filter((h) => h.released === null).length]",
      ([heard, , holding]) => heard >= pressed && holding === 0,
    );
    const seen = await driver.executeScript(`
      const d = window.__drain;
      return { first: d.first, handBacks: d.handBacks, quantityAt: d.quantityAt, holds: window.__benchHolds, seen: [...window.__benchSeen.values()], replays: window.__benchReplays };`);
    const line = await driver.executeScript(LINE_STATE);
    await driver.executeScript("window.__benchLate = 0; window.__drain.stop()");
    await shot("drain");
    const drain = drainFigures(seen, line, pressed, SEARCHED);

    // ---------------------------------------------------------------- a hand's keys in a dialog
    const dialog = {};
    const typeIntoFocused = async (place, box) => {
      await driver.executeScript(WATCH_BOX, box);
      await x.send(["key", "--delay", String(DIALOG_KEY_MS), ...LETTERS]);
      await countReaches(() => driver.executeScript("return window.__boxKeys.inputs.length"), LETTERS.length, STILL_MS);
      const boxSeen = await driver.executeScript("const s = window.__boxKeys; return { downs: s.downs, inputs: s.inputs }");
      await driver.executeScript("window.__boxKeys.stop()");
      await shot(place);
      dialog[place] = boxFigures(boxSeen);
    };

    // Over the sale editor: the customer box offers to add what was typed; Return opens the dialog.
    await freshAt("/sales/new");
    await waitUntil("the focus on the scan box", async () =>
      driver.executeScript("return document.activeElement?.getAttribute('aria-label') === 'Scan a barcode'"));
    const customerBox = await css('main input[role="combobox"][placeholder="Walk-in customer"]');
    await x.send(keyScript([{ args: await x.clickOn(customerBox) }, typed("Zed")], { handMs: 100 }));
    await waitUntil('the offer to add "Zed"', () =>
      driver.executeScript(`
        const rows = [...document.querySelectorAll('[role=listbox] [role=option]')];
        return rows.length === 1 && rows[0].innerText.includes('“Zed”') && rows[0].getAttribute('aria-selected') === 'true';`));
    await x.send(["key", "Return"]);
    const customerName = await waitUntil('the "New customer" dialog, its name box holding the focus', () => driver.executeScript(DIALOG_READY, "New customer"));
    if ((await driver.findElements(By.css('main input[aria-label="Scan a barcode"]'))).length !== 1) throw new Error("no sale editor behind the dialog");
    await typeIntoFocused("editor", customerName);

    // The same kind of dialog with no editor behind it.
    await freshAt("/products");
    await waitUntil("the products list", async () => (await driver.executeScript("return document.querySelector('main h1')?.innerText.trim()")) === "Products");
    await x.send(["key", "ctrl+n"]);
    const addCategory = await css('main button[aria-label="New category"]');
    await waitUntil("the product form to stand still", () =>
      driver.executeScript("return !document.getAnimations().some((a) => a.playState === 'running')"));
    await x.send(await x.clickOn(addCategory));
    const categoryName = await waitUntil('the "New category" dialog, its name box holding the focus', () => driver.executeScript(DIALOG_READY, "New category"));
    await typeIntoFocused("plain", categoryName);

    // No dialog at all: the customers list's own form.
    await freshAt("/customers");
    await waitUntil("the customers list", async () => (await driver.executeScript("return document.querySelector('main h1')?.innerText.trim()")) === "Customers");
    await x.send(["key", "ctrl+n"]);
    const partyName = await waitUntil("the New Customer form, its name box holding the focus", () =>
      driver.executeScript(`
        const el = document.activeElement;
        const form = document.querySelector('main h1')?.innerText.trim() === 'New Customer';
        return form && el?.tagName === 'INPUT' && el.labels?.[0]?.textContent.startsWith('Name') ? el : null;`));
    await typeIntoFocused("form", partyName);

    // ---------------------------------------------------------------- a hand's keys, and a press after them
    const step = { driver, app, x, css, waitUntil, freshAt, settled, handMs: KEY_MS, stillMs: STILL_MS };
    const hand = await handStep(step);
    await shot("hand");
    const press = await pressStep(step);
    await shot("press");

    return { drain, dialog, hand, press, othersBusy: rest.stop() };
  } finally {
    await app.kill();
    current = null;
  }
}

const ms = (value, digits = 1) => (value === null || value === undefined ? "—" : `${value.toFixed(digits)} ms`);

function drainText(d) {
  const l = d.line;
  const same = l.product === HAND_LEAVES.product && l.quantity === HAND_LEAVES.quantity && l.rate === HAND_LEAVES.rate;
  const left = `line 1: ${l.product} × ${l.quantity} @ ${l.rate}, the cursor on ${l.focus}` +
    (same ? "" : ` (NOT what the keys leave when none waits: ${HAND_LEAVES.quantity} @ ${HAND_LEAVES.rate})`);
  if (d.end === null) return `drain: NOT MEASURED: ${d.why} (the page heard ${d.heard} of ${d.pressed} keys); ${left}`;
  const kinds = d.handedBack === 0 ? "" : d.trusted === d.handedBack ? ", handed back by the window" : d.trusted === 0 ? ", made by the page" : `, ${d.trusted} handed back by the window`;
  const odd = [
    d.early > 0 ? `${d.early} hand-backs before the wait's end` : null,
    d.releasedAfter > 0 ? `${d.releasedAfter} held searches answered after it` : null,
    d.heard !== d.pressed ? `the page heard ${d.heard} of ${d.pressed} keys` : null,
  ].filter(Boolean);
  return `drain: ${d.waited} keys pressed while the wait stood, ${d.handedBack} came again after its end${kinds} [${d.keys.join(" ")}]; ` +
    `first ${ms(d.first)}, per key ${ms(d.perKey)}, drained ${ms(d.drained)}; ` +
    `the cursor on the quantity ${ms(d.settled)} after the wait's end, the first waited key ${ms(d.firstAfterSettled)} after that; ` +
    (d.replays > 0
      ? `the first asked back ${ms(d.released)} after the wait's end and back ${ms(d.firstHanding)} after that; ` +
        `${d.replays} keys asked back from the window, each back ${ms(d.handingMedian)} after the ask (median; at most ${ms(d.handingMax)}), ` +
        `${ms(d.turnMedian)} after its turn came (median; at most ${ms(d.turnMax)}), ` +
        `the page asking for the next ${ms(d.pagePartMedian)} after the one before came (median); `
      : "no key asked back from the window; ") +
    `between waited keys [${d.gaps.map((gap) => gap.toFixed(0)).join(" ")}] ms; ` +
    `${left}${odd.length > 0 ? `; BEWARE: ${odd.join(", ")}` : ""}`;
}

function boxText(place, b) {
  const odd = [
    b.keys !== LETTERS.length ? `${b.keys} of ${LETTERS.length} keys heard` : null,
    b.inputs !== LETTERS.length ? `${b.inputs} input events` : null,
    b.mismatched > 0 ? `${b.mismatched} inputs typed another letter than their key` : null,
  ].filter(Boolean);
  const made = b.untrustedInputs > 0 ? ` (${b.untrustedInputs} input events made by the page)` : "";
  return `${place.id}: median ${ms(b.median)}, max ${ms(b.max)}${made} [${b.latencies.map((v) => v.toFixed(0)).join(" ")}]; ` +
    `each keydown heard at least ${ms(b.clock, 0)} after its timeStamp${odd.length > 0 ? `; BEWARE: ${odd.join(", ")}` : ""}`;
}

function handText(h) {
  const odd = [
    h.heard < HAND_KEYS ? `the page heard ${h.heard} of ${HAND_KEYS} keys` : null,
    h.right ? null : `line 1 reads ${h.left.line}, the cursor on ${h.left.focus}, NOT ${HAND_LINE.line} on its ${HAND_LINE.focus}`,
  ].filter(Boolean);
  return `hand: ${HAND_KEYS} keys at ${KEY_MS} ms a key between a line's boxes; the program ${ms(h.uiPerKey)} CPU a key (its main thread ${ms(h.uiMainPerKey)}; ` +
    `at rest ${h.uiRestPerS.toFixed(0)} ms a second), the web process ${ms(h.webPerKey)} (its main thread ${ms(h.webMainPerKey)}; at rest ${h.webRestPerS.toFixed(0)} ms a second)` +
    `${odd.length > 0 ? `; BEWARE: ${odd.join(", ")}` : ""}`;
}

function pressText(byGap) {
  return PRESS_GAPS_MS.map((gap) => {
    const p = byGap[gap];
    const odd = [
      p.landed ? null : `the Received box reads ${JSON.stringify(p.value)} and the cursor is on ${p.focus}`,
      p.keys < PRESS_TYPED.length ? `${p.keys} of ${PRESS_TYPED.length} keys heard` : null,
      p.downs !== undefined && p.downs !== 1 ? `${p.downs} presses came` : null,
    ].filter(Boolean);
    const timing = p.arrivalGap === null
      ? "the press never came"
      : `press ${ms(p.arrivalGap)} after the last key came (${ms(p.sentGap)} after it as sent, so ${ms(p.beyond)} beyond that; the key came ${ms(p.keyLate)} after it was sent, the press ${ms(p.pressLate)})`;
    return `${gap} ms: ${timing}${odd.length > 0 ? `; BEWARE: ${odd.join(", ")}` : ""}`;
  }).join("; ");
}

// Each figure of a run: its name, how it is read (null: none), its digits.
const FIGURES = [
  { name: "drain: first waited key after the wait's end (ms)", of: (r) => r.drain.first ?? null, digits: 1 },
  { name: "drain: per waited key (ms)", of: (r) => r.drain.perKey ?? null, digits: 1 },
  { name: "drain: last waited key after the wait's end (ms)", of: (r) => r.drain.drained ?? null, digits: 1 },
  { name: "drain: keys that came again", of: (r) => r.drain.handedBack ?? null, digits: 0 },
  { name: "drain: the cursor on the quantity after the wait's end (ms)", of: (r) => r.drain.settled ?? null, digits: 1 },
  { name: "drain: first waited key after that (ms)", of: (r) => r.drain.firstAfterSettled ?? null, digits: 1 },
  { name: "drain: asked back → back, median key (ms)", of: (r) => r.drain.handingMedian ?? null, digits: 1 },
  { name: "drain: asked back → back, slowest key (ms)", of: (r) => r.drain.handingMax ?? null, digits: 1 },
  { name: "drain: the first key asked back after the wait's end (ms)", of: (r) => r.drain.released ?? null, digits: 1 },
  { name: "drain: the first key asked back → back (ms)", of: (r) => r.drain.firstHanding ?? null, digits: 1 },
  { name: "drain: its turn → back, median key (ms)", of: (r) => r.drain.turnMedian ?? null, digits: 1 },
  { name: "drain: its turn → back, slowest key (ms)", of: (r) => r.drain.turnMax ?? null, digits: 1 },
  { name: "drain: a key back → the next asked, median (ms)", of: (r) => r.drain.pagePartMedian ?? null, digits: 1 },
  ...PLACES.flatMap((place) => [
    { name: `dialog ${place.id}: median key (ms)`, of: (r) => r.dialog[place.id].median, digits: 1 },
    { name: `dialog ${place.id}: slowest key (ms)`, of: (r) => r.dialog[place.id].max, digits: 1 },
  ]),
  { name: "hand: the program's CPU a key (ms)", of: (r) => r.hand.uiPerKey, digits: 2 },
  { name: "hand: the program's main thread a key (ms)", of: (r) => r.hand.uiMainPerKey, digits: 2 },
  { name: "hand: the web process's CPU a key (ms)", of: (r) => r.hand.webPerKey, digits: 2 },
  { name: "hand: the web main thread a key (ms)", of: (r) => r.hand.webMainPerKey, digits: 2 },
  { name: "hand: the program at rest (ms/s)", of: (r) => r.hand.uiRestPerS, digits: 0 },
  { name: "hand: the web process at rest (ms/s)", of: (r) => r.hand.webRestPerS, digits: 0 },
  ...PRESS_GAPS_MS.flatMap((gap) => [
    { name: `press ${gap} ms after: last key came → press came (ms)`, of: (r) => r.press[gap].arrivalGap, digits: 1 },
    { name: `press ${gap} ms after: that beyond the gap as sent (ms)`, of: (r) => r.press[gap].beyond, digits: 1 },
  ]),
];
const WIDTH_OF_NAMES = Math.max(...FIGURES.map((figure) => figure.name.length)) + 1;

function summary(all) {
  console.log("\nsummary (median, min, max over the runs):");
  for (const variant of VARIANTS) {
    const runs = all.get(variant.name);
    console.log(`  ${variant.name}:`);
    for (const figure of FIGURES) {
      const values = runs.map(figure.of);
      const seen = values.filter((value) => value !== null && value !== undefined);
      const missing = values.length - seen.length;
      console.log(`    ${figure.name.padEnd(WIDTH_OF_NAMES)} ${seen.length > 0 ? spread(seen, figure.digits) : "never"}${missing > 0 ? `  (none in ${missing} of ${runs.length} runs)` : ""}`);
    }
    for (const place of PLACES) {
      const pooled = runs.flatMap((r) => r.dialog[place.id].latencies);
      if (pooled.length > 0) console.log(`    dialog ${place.id}, every key of every run: ${spread(pooled, 1)}  (${pooled.length} keys)`);
    }
    // The goals: a waited key within a frame of the wait's end, and at a frame a key at most; a
    // dialog over an editor as quick as the same dialog with none behind it.
    const firstIn = runs.filter((r) => r.drain.first !== null && r.drain.first !== undefined && r.drain.first <= FRAME_MS).length;
    const paceIn = runs.filter((r) => r.drain.perKey !== null && r.drain.perKey !== undefined && r.drain.perKey <= FRAME_MS).length;
    console.log(`    the first waited key came within a frame (${FRAME_MS.toFixed(1)} ms) of the wait's end in ${firstIn} of ${runs.length} runs; the waited keys came a frame or less apart in ${paceIn} of ${runs.length}`);
    const slower = runs.filter((r) => r.dialog.editor.median !== null && r.dialog.plain.median !== null && r.dialog.editor.median > r.dialog.plain.median).length;
    console.log(`    the dialog over the editor was slower (median key) than the dialog with no editor behind it in ${slower} of ${runs.length} runs`);
    const handRight = runs.filter((r) => r.hand.right && r.hand.heard >= HAND_KEYS).length;
    console.log(`    the hand's keys heard and the line left as they leave it in ${handRight} of ${runs.length} runs`);
    // A press should come within a frame of the key before it: of its arrival, and of the gap as sent.
    const presses = runs.flatMap((r) => PRESS_GAPS_MS.map((gap) => r.press[gap]));
    const came = presses.filter((p) => p.arrivalGap !== null);
    const inFrame = came.filter((p) => p.arrivalGap >= 0 && p.arrivalGap <= FRAME_MS).length;
    const beyondInFrame = came.filter((p) => p.arrivalGap >= 0 && p.beyond <= FRAME_MS).length;
    const landed = presses.filter((p) => p.landed && p.downs === 1).length;
    console.log(`    presses after typed keys: ${came.length} of ${presses.length} came; within a frame of the last key's arrival in ${inFrame}, within a frame beyond the gap as sent in ${beyondInFrame}; ` +
      `after the keys, once, on the scan box in ${landed} of ${presses.length}`);
  }
  for (let later = 1; later < VARIANTS.length; later += 1) {
    for (let earlier = 0; earlier < later; earlier += 1) {
      const [a, b] = [VARIANTS[earlier].name, VARIANTS[later].name];
      console.log(`  ${b} / ${a}, run by run:`);
      for (const figure of FIGURES) {
        const valuesOf = (name) => all.get(name).map(figure.of);
        console.log(`    ${figure.name.padEnd(WIDTH_OF_NAMES)} ${pairedText(paired(valuesOf(a), valuesOf(b)), `${b} higher`)}`);
      }
    }
  }
}

stopAllOnSignal(() => current);

async function main() {
  const missing = missingTools();
  if (spawnSync("sh", ["-c", "command -v xdotool"]).status !== 0) missing.push("xdotool");
  if (missing.length > 0) throw new Error(`missing: ${missing.join(", ")} (run scripts/install-deps)`);
  for (const variant of VARIANTS) if (!fs.existsSync(variant.program)) throw new Error(`${variant.program} does not exist`);
  console.log(
    `through the X server: "${SEARCHED}", Return and ${KEYS_AFTER_RETURN} keys at ${KEY_MS} ms a key, every product search answered ${LATE_MS} ms late; ` +
      `${LETTERS.length} letters at ${DIALOG_KEY_MS} ms a key into each name box; ${WIDTH} × ${HEIGHT}`,
  );
  for (const variant of VARIANTS) {
    const built = fs.statSync(variant.program).mtime;
    console.log(`${variant.name} = ${variant.program} (built ${built.toISOString().replace("T", " ").slice(0, 19)} UTC)`);
  }
  for (const place of PLACES) console.log(`dialog ${place.id} = ${place.name}`);
  const all = new Map(VARIANTS.map((variant) => [variant.name, []]));
  try {
    for (let run = 1; run <= RUNS; run += 1) {
      // Each run starts with the next variant, so none is always first.
      const order = VARIANTS.map((_, index) => VARIANTS[(index + run - 1) % VARIANTS.length]);
      for (const variant of order) {
        const busy = await busyCoresAfterQuiet(QUIET_CORES);
        const results = await oneRun(variant);
        all.get(variant.name).push(results);
        const load = `${busy.toFixed(1)} cores busy before it, the rest of the machine ${results.othersBusy.toFixed(1)} through it`;
        console.log(`${variant.name} run ${run} (${load}):`);
        console.log(`    ${drainText(results.drain)}`);
        for (const place of PLACES) console.log(`    dialog ${boxText(place, results.dialog[place.id])}`);
        console.log(`    ${handText(results.hand)}`);
        console.log(`    press after "${PRESS_TYPED}" in the Received box: ${pressText(results.press)}`);
      }
    }
  } finally {
    await stopEnvironment();
  }
  if (options.json !== "") {
    fs.writeFileSync(options.json, JSON.stringify({ options, variants: VARIANTS, runs: Object.fromEntries(all) }, null, 1));
    console.log(`every run's figures: ${options.json}`);
  }
  summary(all);
}

runMain(main);
