// Two steps of a hand at the counter, through the X server, in a sale editor loaded afresh:
//   hand  — a code scanned puts Scan Item 12 on line 1, and its quantity box is pressed; then the
//           hand goes back and forth between the line's boxes at its pace, six times: Tab, Tab (past
//           the unit to the rate, its text selected), "1575", Shift+Tab, Shift+Tab (back to the
//           quantity, selected), "24". No key asks the core anything, so the figures are the
//           keys' own. The CPU time of the program's own process (the window and its key path, the
//           core's threads) and of its web process, each whole and its main thread alone, from
//           just before the first key until the page has heard every key and the line reads
//           24 @ 1575 with the cursor on its quantity, over the keys sent; besides, what each costs
//           at rest, watched for 2 s before.
//   press — the hand types six characters into the Received box, and then presses the scan box
//           0, 10, 20 or 30 ms after the last key, in one xdotool run (a capture listener on the
//           window notes each arrival with performance.now()). The time from the last key's
//           arrival at the page (its last coming, should the window hand it back) to the press's
//           arrival, and that less the gap as sent (the X server's stamps of the two, which WebKit
//           carries into the events' timeStamps): a press that waits behind keys the page has
//           already taken shows in the second. The press must land after the keys: the box holds
//           the six characters and the scan box the cursor.
import { heardWhenStopped, scanItem } from "../../e2e/lib/counter.mjs";
import { keyScript, keys } from "../../e2e/lib/xkeys.mjs";
import { cpuMs, webProcessesOf } from "./proc-cpu.mjs";

const typed = (text) => ({ type: text });
const key = (name) => ({ key: name });

const HAND_ITEM = scanItem(12);
const HAND_ROUNDS = 6;
const HAND_STEPS = Array.from({ length: HAND_ROUNDS }, () => [
  key("Tab"), key("Tab"), typed("1575"), key("shift+Tab"), key("shift+Tab"), typed("24"),
]).flat();
export const HAND_KEYS = HAND_STEPS.reduce((sum, step) => sum + (step.type?.length ?? 1), 0);
/** What the keys leave: line 1 as "product × quantity @ rate", and the box the cursor is in. */
export const HAND_LINE = { line: `${HAND_ITEM.name} × 24 @ 1575`, focus: "Quantity" };
const REST_MS = 2000;

export const PRESS_TYPED = "1234.5";
export const PRESS_GAPS_MS = [0, 10, 20, 30];
const RECEIVED = 'main input[aria-label="Received (₹)"]';
const SCAN_BOX = 'main input[aria-label="Scan a barcode"]';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Page script: every keydown as it first came (trusted, a key, code and timeStamp not heard
// before) and every coming of it, and every press of the pointer, each with its arrival on the
// page's clock and its timeStamp. A listener of the page may stop an event before the bench's
// listener hears it: it is heard when stopped.
const WATCH = `
  window.__handKeys?.stop();
  const state = { firsts: [], comings: [], presses: [] };
  const counted = new WeakSet();
  const note = (event) => {
    if (counted.has(event)) return;
    counted.add(event);
    const at = performance.now();
    if (event.type === 'pointerdown' || event.type === 'mousedown') {
      state.presses.push({ type: event.type, at, ts: event.timeStamp, trusted: event.isTrusted, label: event.target?.getAttribute?.('aria-label') ?? null });
      return;
    }
    if (event.type !== 'keydown') return;
    const id = event.key + ' ' + event.code + ' ' + Math.round(event.timeStamp);
    state.comings.push({ id, at, trusted: event.isTrusted });
    if (event.isTrusted && !state.firsts.some((k) => k.id === id)) state.firsts.push({ id, key: event.key, at, ts: event.timeStamp });
  };
  ${heardWhenStopped("__handKeys")}
  for (const type of ['keydown', 'pointerdown', 'mousedown']) window.addEventListener(type, note, true);
  state.note = note;
  state.stop = () => {
    state.note = null;
    for (const type of ['keydown', 'pointerdown', 'mousedown']) window.removeEventListener(type, note, true);
  };
  window.__handKeys = state;`;

// Page script: line 1 as "product × quantity @ rate" (null when it has no product), and the label
// of the box holding the cursor.
const LINE = `
  const row = document.querySelector('main [data-line="0"]');
  const value = (selector) => row?.querySelector(selector)?.value ?? '';
  const line = value('input[role="combobox"]') === '' ? null : value('input[role="combobox"]') + ' × ' + value('input[aria-label="Quantity"]') + ' @ ' + value('input[aria-label="Rate"]');
  return { line, focus: document.activeElement?.getAttribute('aria-label') ?? null };`;

/**
 * Polls `read` (a page script) every 20 ms until `done(answer)` holds, or until the answer has not
 * changed for `stillMs`; answers the last answer read.
 */
async function reached(driver, read, done, stillMs) {
  let last = null;
  let changedAt = Date.now();
  for (;;) {
    const now = await driver.executeScript(read);
    if (done(now)) return now;
    if (JSON.stringify(now) !== JSON.stringify(last)) {
      last = now;
      changedAt = Date.now();
    } else if (Date.now() - changedAt >= stillMs) return now;
    await sleep(20);
  }
}

/**
 * Each step takes what a run of keys-waited has: the driver, the App, the X senders (`x`), `css`
 * and `waitUntil` of the page helpers, `freshAt(route)`, `settled(read, done)` (which waits a
 * second more once `done` holds), the hand's pace `handMs` and `stillMs`, how long the page may
 * stand still before its keys are taken to be all in.
 */
export async function handStep({ driver, app, x, css, waitUntil, freshAt, handMs, stillMs }) {
  await freshAt("/sales/new");
  await waitUntil("the focus on the scan box", () => driver.executeScript("return document.activeElement?.getAttribute('aria-label') === 'Scan a barcode'"));
  await x.send(keys([HAND_ITEM.barcode], { delayMs: 2 }));
  await waitUntil(`${HAND_ITEM.name} on line 1`, async () => (await driver.executeScript(LINE)).line?.startsWith(`${HAND_ITEM.name} × 1 @ `) ?? false);
  const quantity = await css('main [data-line="0"] input[aria-label="Quantity"]');
  await x.send(await x.clickOn(quantity));
  await waitUntil("the focus on line 1's quantity", () => driver.executeScript("return document.activeElement === arguments[0]", quantity));
  const args = keyScript(HAND_STEPS, { handMs });
  const web = webProcessesOf(app.pid());
  if (web.length === 0) throw new Error(`no WebKitWebProcess under the program (pid ${app.pid()})`);
  const ui = [app.pid()];
  const restBefore = { ui: cpuMs(ui), web: cpuMs(web) };
  await sleep(REST_MS);
  const before = { ui: cpuMs(ui), web: cpuMs(web) };
  await driver.executeScript(WATCH);
  await x.send(args);
  // The CPU time is read as soon as the page is done, so no time at rest after it counts.
  const [heard, left] = await reached(
    driver,
    `return [window.__handKeys.firsts.length, (() => { ${LINE} })()]`,
    ([count, now]) => count >= HAND_KEYS && now.line === HAND_LINE.line && now.focus === HAND_LINE.focus,
    stillMs,
  );
  const after = { ui: cpuMs(ui), web: cpuMs(web) };
  await driver.executeScript("window.__handKeys.stop()");
  const perKey = (which, part) => (after[which][part] - before[which][part]) / HAND_KEYS;
  const atRest = (which) => ((before[which].all - restBefore[which].all) * 1000) / REST_MS;
  return {
    heard,
    left,
    right: left.line === HAND_LINE.line && left.focus === HAND_LINE.focus,
    uiPerKey: perKey("ui", "all"),
    uiMainPerKey: perKey("ui", "main"),
    webPerKey: perKey("web", "all"),
    webMainPerKey: perKey("web", "main"),
    uiRestPerS: atRest("ui"),
    webRestPerS: atRest("web"),
  };
}

/** The press step at each gap (see the top of this file); answers the figures by gap. */
export async function pressStep({ driver, x, css, waitUntil, freshAt, settled, handMs }) {
  const byGap = {};
  for (const gapMs of PRESS_GAPS_MS) {
    await freshAt("/sales/new");
    await waitUntil("the focus on the scan box", () => driver.executeScript("return document.activeElement?.getAttribute('aria-label') === 'Scan a barcode'"));
    const received = await css(RECEIVED);
    const scanBox = await css(SCAN_BOX);
    // The Received box brought on screen; the scan bar stays at the editor's top.
    await driver.executeScript("arguments[0].scrollIntoView({ block: 'center' })", received);
    await waitUntil("both boxes on screen, uncovered", () =>
      driver.executeScript(`
        const uncovered = (el) => {
          const box = el.getBoundingClientRect();
          const top = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
          return top !== null && el.contains(top);
        };
        return !document.getAnimations().some((a) => a.playState === 'running') && uncovered(arguments[0]) && uncovered(arguments[1]);`,
      received, scanBox));
    await x.send(await x.clickOn(received));
    await waitUntil("the focus on the Received box", () => driver.executeScript("return document.activeElement === arguments[0]", received));
    const keys = [...PRESS_TYPED].map((char) => (char === "." ? "period" : char));
    const press = await x.clickOn(scanBox);
    await driver.executeScript(WATCH);
    await x.send([
      "key", "--delay", String(handMs), ...keys.slice(0, -1),
      "key", "--delay", "0", keys.at(-1),
      ...(gapMs > 0 ? ["sleep", String(gapMs / 1000)] : []),
      ...press,
    ]);
    const seen = await settled(
      "const s = window.__handKeys; return { firsts: s.firsts, comings: s.comings, presses: s.presses }",
      (s) => s.firsts.length >= keys.length && s.presses.length > 0,
    );
    await driver.executeScript("window.__handKeys.stop()");
    const landed = await driver.executeScript("return [arguments[0].value, document.activeElement?.getAttribute('aria-label') ?? null]", received);
    byGap[gapMs] = pressFigures(seen, keys.length, landed);
  }
  return byGap;
}

function pressFigures({ firsts, comings, presses }, keyCount, [value, focus]) {
  const base = { keys: firsts.length, presses: presses.length, value, focus, landed: Number(String(value).replace(/,/g, "")) === Number(PRESS_TYPED) && focus === "Scan a barcode" };
  const last = firsts.at(-1);
  // The press as it first came: a pointerdown, or a mousedown where the page has no pointer events.
  const first = presses.find((p) => p.type === "pointerdown") ?? presses.find((p) => p.type === "mousedown");
  if (firsts.length < keyCount || first === undefined) return { ...base, arrivalGap: null, sentGap: null, beyond: null };
  const lastComing = comings.filter((c) => c.id === last.id).at(-1).at;
  const arrivalGap = first.at - lastComing;
  const sentGap = first.ts - last.ts;
  return {
    ...base,
    downs: presses.filter((p) => p.type === first.type).length,
    arrivalGap,
    sentGap,
    beyond: arrivalGap - sentGap,
    keyLate: lastComing - last.ts,
    pressLate: first.at - first.ts,
  };
}
