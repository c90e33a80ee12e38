// What a table of key scripts needs to make a wait certain and to tell afterwards that it stood:
// the page's replies to chosen commands held back on the page's own road to the core, the keys the
// page heard with when each was pressed, when a dialog stood, and a read of what was stored that
// waits for the page to finish. A script is written as steps (see keyScript in xkeys.mjs) with
// presses of the pointer among them, aimed at elements found when the script is sent.
import { isDeepStrictEqual } from "node:util";

import { heardWhenStopped } from "./counter.mjs";
import { keyScript } from "./xkeys.mjs";

// ---------------------------------------------------------------- the steps of a script

export const typed = (text) => ({ type: text });
export const key = (name) => ({ key: name });
/** A press of the pointer on what `find()` answers (an element), in its turn among the keys. */
export const press = (what, find) => ({ press: what, find });
/** A key held down for `ms` (the X server repeats it as a held key does), then let go. */
export const heldDown = (name, ms) => ({ args: ["keydown", name, "sleep", String(ms / 1000), "keyup", name] });
/** A scanner's code: its characters 2 ms apart, then Return. */
export const code = (barcode) => ({ code: barcode });

/** The steps as a person reads them: `"item 12", Return, Shift+Tab, a press on Save`. */
export function spoken(steps) {
  return steps
    .map((step) => {
      if (step.type !== undefined) return JSON.stringify(step.type);
      if (step.key !== undefined) return step.key.replace(/\bctrl\b/g, "Ctrl").replace(/\bshift\b/g, "Shift");
      if (step.press !== undefined) return `a press on ${step.press}`;
      if (step.code !== undefined) return `the code ${step.code}`;
      if (step.args?.[0] === "keydown") return `${step.args[1]} held down ${Number(step.args[3]) * 1000} ms`;
      return JSON.stringify(step);
    })
    .join(", ");
}

/**
 * The xdotool arguments of `steps` at `handMs` a key. A press of the pointer comes `pressGapMs`
 * after the key before it (a hand leaves the keyboard for the mouse no quicker than that), and the
 * next key its own pace after the press. Every press is aimed before the first key goes out, at
 * where its element stands then: each element is found (and scrolled into view) first, and must
 * still be in view, uncovered, once all are found. `x` aims the pointer (see xKeys).
 */
export async function scriptArgs(steps, { handMs, pressGapMs = handMs }, x, driver) {
  const found = new Map();
  for (const step of steps) {
    if (step.press === undefined) continue;
    const element = await step.find();
    if (element === null || element === undefined) throw new Error(`nothing to press on: ${step.press}`);
    found.set(step, element);
  }
  for (const [step, element] of found) {
    const uncovered = await driver.executeScript(
      `const box = arguments[0].getBoundingClientRect();
       const top = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
       return top !== null && (arguments[0] === top || arguments[0].contains(top));`,
      element,
    );
    if (!uncovered) throw new Error(`${step.press} is out of view or covered where the press would land`);
  }
  const resolved = [];
  for (const step of steps) {
    if (step.press === undefined) {
      resolved.push(step);
      continue;
    }
    // xdotool has already waited a key's delay after the key before.
    const more = Math.max(0, pressGapMs - handMs);
    if (resolved.length > 0 && more > 0) resolved.push({ sleep: more });
    resolved.push({ args: await x.clickOn(found.get(step)) });
  }
  return keyScript(resolved, { handMs });
}

// ---------------------------------------------------------------- replies held back

/**
 * Page script: lays, once a page, a hold on the page's road to the core. From then on the reply to
 * a command named in `window.__lateReplies` (name → milliseconds) reaches the page that much later,
 * and `window.__lateLog` keeps when each held reply was asked for and when it was let through.
 * Answers whether the road now goes through the hold.
 */
const LATE_REPLIES = `
  const ipc = window.webkit.messageHandlers.ipc;
  const road = Object.getPrototypeOf(ipc);
  if (!road.__late) {
    const post = road.postMessage;
    road.__late = true;
    window.__lateReplies = {};
    window.__lateLog = [];
    road.postMessage = function (message) {
      const reply = post.call(this, message);
      const named = /"kind":"command","name":"([a-z_]+)"/.exec(String(message));
      const ms = named === null ? undefined : window.__lateReplies?.[named[1]];
      if (!ms) return reply;
      const held = { name: named[1], from: performance.now(), to: null };
      window.__lateLog.push(held);
      return reply.then((value) => new Promise((resolve) => setTimeout(() => {
        held.to = performance.now();
        resolve(value);
      }, ms)));
    };
  }
  return typeof road.postMessage === 'function' && road.__late === true;`;

/** Lays the hold on the page now loaded (again after a reload); answers whether it is in place. */
export const holdRepliesOn = (driver) => driver.executeScript(LATE_REPLIES);

/**
 * From now on the replies to `late` (command name → milliseconds) come that much later; the log
 * of held replies starts afresh.
 */
export const holdReplies = (driver, late) =>
  driver.executeScript("window.__lateReplies = arguments[0]; window.__lateLog = [];", late);

/** Replies asked for from now on come at once; those held back already still come late, and stay in the log. */
export const letRepliesThrough = (driver) => driver.executeScript("window.__lateReplies = {};");

// ---------------------------------------------------------------- what the page heard, and when

/**
 * Page script: from now on, each key the page hears first (whether a listener of the page stops
 * it or not) with when it was pressed, and each stretch of time a dialog stood over the page.
 */
const WATCH = `
  window.__keyWatch?.stop();
  const watch = { presses: [], dialogs: [], openSince: null };
  const seen = new WeakSet();
  // A key stopped before this watcher's own listener hears it is one the page kept back.
  const record = (event, kept) => {
    if (!event.isTrusted || event.type !== 'keydown' || seen.has(event)) return;
    seen.add(event);
    watch.presses.push({ key: event.key, at: event.timeStamp, heardAt: performance.now(), kept });
  };
  const note = (event) => record(event, false);
  const look = () => {
    const open = document.querySelector('[role=dialog],[role=alertdialog]') !== null;
    if (open && watch.openSince === null) watch.openSince = performance.now();
    if (!open && watch.openSince !== null) {
      watch.dialogs.push({ from: watch.openSince, to: performance.now() });
      watch.openSince = null;
    }
  };
  look();
  const observer = new MutationObserver(look);
  observer.observe(document.body, { childList: true, subtree: true });
  ${heardWhenStopped("__keyWatch")}
  window.addEventListener('keydown', note, true);
  watch.note = (event) => record(event, true);
  watch.stop = () => {
    watch.note = null;
    observer.disconnect();
    window.removeEventListener('keydown', note, true);
  };
  window.__keyWatch = watch;`;

export const watchKeys = (driver) => driver.executeScript(WATCH);

/**
 * What the page heard since `watchKeys`: the keys pressed, each once however often it was handed
 * round (a key is known by its name and when it was pressed), and the stretches of time something
 * stood that keys wait behind: a reply held back, a dialog; with `opensPage`, the page the first
 * key opened, until the last reply held back came (a page is open once its lists are in).
 */
export async function heardSoFar(driver, { opensPage = false } = {}) {
  const { presses, dialogs, openSince, late, now } = await driver.executeScript(`
    const w = window.__keyWatch;
    return { presses: w.presses, dialogs: w.dialogs, openSince: w.openSince, late: window.__lateLog ?? [], now: performance.now() };`);
  const once = new Map();
  for (const p of presses) once.set(`${p.key}@${Math.round(p.at)}`, p);
  const pressed = [...once.values()].sort((a, b) => a.at - b.at);
  const first = pressed[0];
  const lastReply = Math.max(...late.map((held) => held.to ?? now));
  const holds = [
    ...(opensPage && first !== undefined && late.length > 0 ? [{ what: "the page opening", from: first.at, to: lastReply }] : []),
    ...late.map((held) => ({ what: `the reply to ${held.name}`, from: held.from, to: held.to ?? now })),
    ...dialogs.map((d) => ({ what: "a dialog", ...d })),
    ...(openSince === null ? [] : [{ what: "a dialog", from: openSince, to: now }]),
  ];
  return { presses: pressed, holds };
}

/** The keys pressed while something stood that keys wait behind, by what stood. */
export function pressedDuringHolds({ presses, holds }) {
  const during = presses.filter((p) => holds.some((hold) => p.at > hold.from && p.at < hold.to));
  const what = [...new Set(holds.filter((hold) => during.some((p) => p.at > hold.from && p.at < hold.to)).map((hold) => hold.what))];
  return { keys: during.map((p) => p.key), what };
}

// ---------------------------------------------------------------- a read that waits

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/**
 * Reads `read()` until it answers `expected`, or until the page has finished and that is what it
 * made: nothing it answers or hears changed for `stillMs`. A busy machine hands the page its keys
 * late and one at a time: while `heard()` (the keys the page heard so far) is short of `sent`, a
 * stretch without change must last `stuckMs` before it counts. Answers the last read.
 */
export async function settledRead(read, expected, { heard = async () => 0, sent = 0, stillMs = 1_500, stuckMs = 5_000, maxMs = 20_000 } = {}) {
  const started = Date.now();
  let last = await read();
  let count = await heard();
  let changedAt = Date.now();
  const done = () => Date.now() - changedAt >= (count >= sent ? stillMs : stuckMs) || Date.now() - started >= maxMs;
  while (!isDeepStrictEqual(last, expected) && !done()) {
    await sleep(100);
    const now = await read();
    const nowCount = await heard();
    if (!isDeepStrictEqual(now, last) || nowCount !== count) changedAt = Date.now();
    last = now;
    count = nowCount;
  }
  return last;
}

/**
 * How many keys the page hears at least when `steps` are typed: each character (a capital with its
 * Shift), each key of a chord ("ctrl+s" is Control and s), a code's characters and its Return, a
 * held key once (the X server repeats it as long as it is held).
 */
export function keysIn(steps) {
  let count = 0;
  for (const step of steps) {
    if (step.type !== undefined) count += [...step.type].reduce((sum, char) => sum + (/[A-Z]/.test(char) ? 2 : 1), 0);
    else if (step.key !== undefined) count += step.key.split("+").length;
    else if (step.code !== undefined) count += step.code.length + 1;
    else if (step.args?.[0] === "keydown") count += 1;
  }
  return count;
}

/** How many keys the page has heard since `watchKeys`, each once. */
export const keysHeard = async (driver) => (await heardSoFar(driver)).presses.length;
