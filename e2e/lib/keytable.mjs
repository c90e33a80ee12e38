// What a table of key scripts needs to make a wait certain and to tell afterwards that it stood:
// the page's replies to chosen commands held back on the page's own road to the core, the keys the
// page heard with when each was pressed, when a dialog stood, and a read of what was stored that
// waits for the page to finish. A script is written as steps (see keyScript in xkeys.mjs) with
// presses of the pointer among them, aimed at elements found when the script is sent.
import { isDeepStrictEqual } from "node:util";

import { WINDOW_MARK, heardWhenStopped } from "./counter.mjs";
import { keyScript } from "./xkeys.mjs";

/**
 * A key the window hands the page again carries the press time of the key the X server sent, as
 * WebKit works it out anew: within a millisecond or so of the first.
 */
const SAME_PRESS_MS = 1.5;

// ---------------------------------------------------------------- the steps of a script

export const typed = (text) => ({ type: text });
export const key = (name) => ({ key: name });
/** A press of the pointer on what `find()` answers (an element), in its turn among the keys. */
export const press = (what, find) => ({ press: what, find });
/** A key held down for `ms` (the X server repeats it as a held key does), then let go. */
export const heldDown = (name, ms) => ({ args: ["keydown", name, "sleep", String(ms / 1000), "keyup", name] });
/** A scanner's code: its characters 2 ms apart, then Return. */
export const code = (barcode) => ({ code: barcode });
/**
 * The key of a row that must wait: typed while the row's hold stands, kept back by the page and
 * handed back to it later. A key step, or a typed text of one character.
 */
export const waits = (step) => ({ ...step, underTest: "waits" });
/**
 * The key of a row typed into a dialog over an editor, where nothing holds a hand's keys: the page
 * watches each for a scanner's code and lets it through as it comes. It must come while the dialog
 * stands, and go straight on.
 */
export const goesOn = (step) => ({ ...step, underTest: "goes on" });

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
 * a command named in `window.__lateReplies` reaches the page later: a number of milliseconds later,
 * or, for "gate", once the gate (`window.__lateGate`, see holdRepliesUntilHeard) opens. A reply the
 * core gives after the gate opened comes at once. `window.__lateLog` keeps when each held reply was
 * asked for and when it was let through. Answers whether the road now goes through the hold.
 */
const LATE_REPLIES = `
  const ipc = window.webkit.messageHandlers.ipc;
  const road = Object.getPrototypeOf(ipc);
  if (!road.__late) {
    const post = road.postMessage;
    road.__late = true;
    window.__lateReplies = {};
    window.__lateLog = [];
    window.__asked = 0;
    window.__answered = 0;
    road.postMessage = function (message) {
      // Counted when the page has the answer, held back or not (the test's own reads too).
      window.__asked += 1;
      const answered = (promise) => promise.finally(() => { window.__answered += 1; });
      return answered(hold(post.call(this, message), message));
    };
    const hold = (reply, message) => {
      const named = /"kind":"command","name":"([a-z_]+)"/.exec(String(message));
      const late = named === null ? undefined : window.__lateReplies?.[named[1]];
      if (!late) return reply;
      const gate = late === 'gate' ? window.__lateGate : null;
      const held = { name: named[1], from: performance.now(), to: null };
      window.__lateLog.push(held);
      return reply.then((value) => new Promise((resolve) => {
        const letGo = () => {
          held.to = performance.now();
          resolve(value);
        };
        if (gate === null) setTimeout(letGo, late);
        else if (gate.open) letGo();
        else gate.waiting.push(letGo);
      }));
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

/**
 * From now on the replies to `commands` are held until the page has heard `until` (see releaseKey:
 * a key by the name the page gives it, and which press of that name it is), however late the page
 * gets its keys: a hold of a fixed time ends too soon on a busy machine, before the keys it was
 * for came. The hold is heard by the key watcher (watchKeys), laid before it. It opens at the
 * latest after `limitMs`, so a key that never comes cannot keep the page's replies for good;
 * `gateOpened` says which it was. Once it opens, every reply comes at once.
 */
export const holdRepliesUntilHeard = (driver, commands, until, limitMs) =>
  driver.executeScript(
    `window.__lateGate?.openNow('replaced');
     const gate = { key: arguments[1], nth: arguments[2], presses: [], waiting: [], open: false, by: null, at: null };
     gate.openNow = (by) => {
       if (gate.open) return;
       gate.open = true;
       gate.by = by;
       gate.at = performance.now();
       clearTimeout(gate.timer);
       window.__lateReplies = {};
       for (const letGo of gate.waiting.splice(0)) letGo();
     };
     // A key handed back comes again with the same press time: it is one press.
     gate.hear = (event) => {
       if (gate.open || event.key !== gate.key || gate.presses.some((at) => Math.abs(at - event.timeStamp) < ${SAME_PRESS_MS})) return;
       gate.presses.push(event.timeStamp);
       if (gate.presses.length >= gate.nth) gate.openNow('key');
     };
     gate.timer = setTimeout(() => gate.openNow('time'), arguments[3]);
     window.__lateGate = gate;
     window.__lateReplies = Object.fromEntries(arguments[0].map((command) => [command, 'gate']));
     window.__lateLog = [];`,
    commands,
    until.key,
    until.nth,
    limitMs,
  );

/** Whether the gate of holdRepliesUntilHeard has opened: `by` "key" (the key came) or "time", and when. */
export const gateOpened = (driver) =>
  driver.executeScript("const g = window.__lateGate; return g ? { open: g.open, by: g.by, at: g.at } : { open: true, by: null, at: null }");

/** Lets every reply held by a gate through now (a script that failed). */
export const openGate = (driver) => driver.executeScript("window.__lateGate?.openNow('the script ended')");

/** Replies asked for from now on come at once; those held back already still come late, and stay in the log. */
export const letRepliesThrough = (driver) => driver.executeScript("window.__lateReplies = {};");

/**
 * Runs `send()` (a script of `steps`) with the replies to `late` (command name → milliseconds)
 * held back: each that fixed time when `fixed`, else until the page has heard the script's
 * releaseKey, waited for once the keys are sent, at most `limitMs`. Afterwards replies asked for
 * come at once. Answers the gate's state ({ open, by, at }, or null for a fixed hold or none),
 * the commands held and the key the hold lasted until.
 */
export async function sendWhileHeld(driver, { steps, late, fixed, send, limitMs }) {
  const held = Object.keys(late);
  const until = releaseKey(steps);
  const gated = !fixed && held.length > 0;
  if (gated) await holdRepliesUntilHeard(driver, held, until, limitMs);
  else await holdReplies(driver, late);
  let gate = null;
  try {
    await send();
    if (gated) {
      gate = await driver.wait(async () => {
        const state = await gateOpened(driver);
        return state.open ? state : null;
      }, limitMs + 5_000, `timed out waiting for the page to hear ${until.key} (press ${until.nth} of that key)`);
    }
  } finally {
    if (gated) await openGate(driver).catch(() => undefined);
    // Those held back a fixed time still come late.
    await letRepliesThrough(driver).catch(() => undefined);
  }
  return { gate, held, until };
}

// ---------------------------------------------------------------- the keys of a script, by the page's names

/** The page's name of an X keysym (KeyboardEvent.key), where it differs. */
const DOM_NAMES = {
  Return: "Enter",
  BackSpace: "Backspace",
  Left: "ArrowLeft",
  Right: "ArrowRight",
  Up: "ArrowUp",
  Down: "ArrowDown",
  space: " ",
  ctrl: "Control",
  shift: "Shift",
  alt: "Alt",
};
const domName = (sym) => DOM_NAMES[sym] ?? sym;
/**
 * The keys of a chord: "ctrl+s" is Control, then s. Shift with Tab is the X server's ISO_Left_Tab,
 * which WebKitGTK names "Unidentified".
 */
function chordKeys(chord) {
  const names = chord.split("+").map(domName);
  return names.at(-1) === "Tab" && names.includes("Shift") ? [...names.slice(0, -1), "Unidentified"] : names;
}
/** The keys a character is typed with: a capital with its Shift. */
const charKeys = (char) => (/[A-Z]/.test(char) ? ["Shift", char] : [char]);

/**
 * The keys the page hears when `steps` are typed, in order, each as { key, step } (the index of its
 * step): a chord's keys one after another ("ctrl+s" is Control, then s), a code's characters and its
 * Return, a held key once (its repeats come after it, by the same name).
 */
export function pageKeys(steps) {
  const keys = [];
  steps.forEach((step, index) => {
    const names = [];
    if (step.type !== undefined) for (const char of step.type) names.push(...charKeys(char));
    else if (step.key !== undefined) names.push(...chordKeys(step.key));
    else if (step.code !== undefined) names.push(...[...step.code].flatMap(charKeys), "Enter");
    else if (step.args?.[0] === "keydown") names.push(domName(step.args[1]));
    for (const key of names) keys.push({ key, step: index });
  });
  return keys;
}

/** Which press of its name the `at`-th key of `keys` is (1 for the first). */
const nthOfItsName = (keys, at) => keys.slice(0, at + 1).filter((k) => k.key === keys[at].key).length;

/**
 * The key of `steps` marked with `waits` or `goesOn`, as the page names it, which press of that
 * name it is (the last key of a chord: "ctrl+a" is the a), and whether it must wait.
 */
export function keyUnderTest(steps) {
  const marked = steps.findIndex((step) => step.underTest !== undefined);
  if (marked < 0 || steps.filter((step) => step.underTest !== undefined).length !== 1) throw new Error("a row names exactly one key under test (waits or goesOn)");
  const keys = pageKeys(steps);
  const at = keys.findLastIndex((k) => k.step === marked);
  if (at < 0) throw new Error(`the key under test is no key: ${JSON.stringify(steps[marked])}`);
  return { key: keys[at].key, nth: nthOfItsName(keys, at), spoken: spoken([steps[marked]]), waits: steps[marked].underTest === "waits" };
}

/**
 * The key a hold for `steps` lasts until: the last key the page can hear while a hold stands. The
 * window holds a press of the pointer while keys wait on the page, and every key after it, so that
 * is the last key before the first press after the key under test; else the script's last key.
 */
export function releaseKey(steps) {
  const marked = steps.findIndex((step) => step.underTest !== undefined);
  const press = steps.findIndex((step, index) => index > marked && step.press !== undefined);
  const keys = pageKeys(press < 0 ? steps : steps.slice(0, press));
  if (keys.length === 0) throw new Error("a hold needs a key to last until");
  return { key: keys.at(-1).key, nth: nthOfItsName(keys, keys.length - 1) };
}

// ---------------------------------------------------------------- what the page heard, and when

/**
 * Page script: from now on, each time the page hears a key (whether a listener of the page stops
 * it or not) with when it was pressed and whether the page kept it back, and each stretch of time
 * a dialog stood over the page. A key the page keeps back is heard when it is stopped; once its
 * turn comes the window hands it to the page again, the same key with the same press time, and it
 * is heard a second time.
 */
const WATCH = `
  window.__keyWatch?.stop();
  const watch = { presses: [], dialogs: [], openSince: null };
  const seen = new WeakSet();
  // A key stopped before this watcher's own listener hears it is one the page kept back.
  ${WINDOW_MARK}
  const record = (event, kept) => {
    if (!event.isTrusted || event.type !== 'keydown' || seen.has(event) || windowMark(event)) return;
    seen.add(event);
    watch.presses.push({ key: event.key, at: event.timeStamp, heardAt: performance.now(), kept });
    window.__lateGate?.hear(event);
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
 * Each key pressed, once, from the times the page heard it (in the order heard): `heardAt` when it
 * first came, `kept` whether the page kept it back then, and `backAt` when it came again handed back
 * and went on to the page's listeners (null if it never did). A key that waited was kept as it came
 * and came back later.
 */
function pressesFrom(hearings) {
  const presses = [];
  for (const h of hearings) {
    const press = presses.find((p) => p.key === h.key && Math.abs(p.at - h.at) < SAME_PRESS_MS);
    if (press === undefined) {
      presses.push({ key: h.key, at: h.at, heardAt: h.heardAt, kept: h.kept, backAt: null, heard: 1 });
      continue;
    }
    press.heard += 1;
    if (!h.kept && press.backAt === null) press.backAt = h.heardAt;
  }
  return presses.sort((a, b) => a.at - b.at).map((p) => ({ ...p, waited: p.kept && p.backAt !== null }));
}

/**
 * What the page heard since `watchKeys`: the keys pressed, each once however often it was handed
 * round (see pressesFrom), and the stretches of time something stood that keys wait behind: a
 * reply held back, a dialog; with `opensPage`, the page the first key opened, until the last reply
 * held back came (a page is open once its lists are in).
 */
export async function heardSoFar(driver, { opensPage = false } = {}) {
  const { presses, dialogs, openSince, late, now } = await driver.executeScript(`
    const w = window.__keyWatch;
    return { presses: w.presses, dialogs: w.dialogs, openSince: w.openSince, late: window.__lateLog ?? [], now: performance.now() };`);
  const pressed = pressesFrom(presses);
  const first = pressed[0];
  const lastReply = Math.max(...late.map((held) => held.to ?? now));
  const holds = [
    ...(opensPage && first !== undefined && late.length > 0 ? [{ what: "the page opening", from: first.at, to: lastReply }] : []),
    ...late.map((held) => ({ what: `the reply to ${held.name}`, from: held.from, to: held.to ?? now })),
    ...dialogs.map((d) => ({ what: "a dialog", ...d })),
    ...(openSince === null ? [] : [{ what: "a dialog", from: openSince, to: now }]),
  ];
  return { presses: pressed, holds, now };
}

/** The keys pressed while something stood that keys wait behind, by what stood. */
export function pressedDuringHolds({ presses, holds }) {
  const during = presses.filter((p) => holds.some((hold) => p.at > hold.from && p.at < hold.to));
  const what = [...new Set(holds.filter((hold) => during.some((p) => p.at > hold.from && p.at < hold.to)).map((hold) => hold.what))];
  return { keys: during.map((p) => p.key), what };
}

/**
 * What the page heard of a run's keys, in words: how many were pressed while something stood (a
 * busy page asks for a reply only once it gets to the key that wants it), how late the page got
 * them, how many it kept back and how many of those came back.
 */
export function heardInWords(heard) {
  const during = pressedDuringHolds(heard);
  const late = Math.max(0, ...heard.presses.map((p) => p.heardAt - p.at));
  const kept = heard.presses.filter((p) => p.kept);
  const replies = heard.holds.filter((hold) => hold.what.startsWith("the reply")).map((hold) => hold.what.replace("the reply to ", ""));
  return {
    during,
    words:
      `${during.keys.length} of its ${heard.presses.length} keys were pressed while ${during.what.join(" and ") || "nothing"} stood ` +
      `(replies held back: ${replies.join(", ") || "none"}); the page got a key at most ${Math.round(late)} ms after it was pressed, ` +
      `kept back ${kept.length} as they came, and ${kept.filter((p) => p.backAt !== null).length} of those came back`,
  };
}

/** The press of the key under test among what the page heard (see keyUnderTest), or undefined when it never came. */
export const pressUnderTest = ({ presses }, { key, nth }) => presses.filter((p) => p.key === key)[nth - 1];

/**
 * Whether the key under test did what its row needs of it: one that `waits` was kept back as it
 * came and handed back later; one that `goesOn` came while a dialog stood and went straight on.
 */
export function underTestHeld(heard, tested) {
  const press = pressUnderTest(heard, tested);
  if (press === undefined) return false;
  if (tested.waits) return press.waited;
  const dialogs = heard.holds.filter((hold) => hold.what === "a dialog");
  return !press.kept && dialogs.some((d) => press.heardAt >= d.from && press.heardAt <= d.to);
}

/** What became of a press, in words, its times from when it was pressed. */
export function pressInWords(press) {
  if (press === undefined) return "the page never heard it";
  const after = (t) => `${Math.round(t - press.at)} ms after it was pressed`;
  if (!press.kept) return `the page got it ${after(press.heardAt)} and let it through at once`;
  if (press.backAt === null) return `the page kept it back ${after(press.heardAt)}, and it never came back`;
  return `the page kept it back ${after(press.heardAt)}, and it came back ${after(press.backAt)}`;
}

// ---------------------------------------------------------------- a read that waits

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/**
 * Reads `read()` until it answers `expected`, or until the page has finished and that is what it
 * made: nothing it answers or hears changed for `stillMs`. A busy machine hands the page its keys
 * late and one at a time, and the window hands back the keys that waited one at a time too: while
 * `heard()` (the keys the page heard so far) is short of `sent`, or `busy()` (see pageBusy: keys the
 * page kept back and not yet handed back, and the page's own requests to the core not yet answered)
 * is not 0, a stretch without change must last `stuckMs` before it counts. Answers the last read.
 */
export async function settledRead(
  read,
  expected,
  { heard = async () => 0, sent = 0, busy = async () => 0, stillMs = 1_500, stuckMs = 5_000, maxMs = 20_000 } = {},
) {
  const started = Date.now();
  let last = await read();
  let count = await heard();
  let working = await busy();
  let changedAt = Date.now();
  const done = () => Date.now() - changedAt >= (count >= sent && working === 0 ? stillMs : stuckMs) || Date.now() - started >= maxMs;
  while (!isDeepStrictEqual(last, expected) && !done()) {
    await sleep(100);
    const now = await read();
    const nowCount = await heard();
    const nowWorking = await busy();
    if (!isDeepStrictEqual(now, last) || nowCount !== count || nowWorking !== working) changedAt = Date.now();
    last = now;
    count = nowCount;
    working = nowWorking;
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

/**
 * How much the page still has to do with what it was sent: the keys it kept back that the window
 * has not handed back yet, and its requests to the core not answered yet. (Read between the
 * test's own reads, none of which is then on its way.)
 */
export const pageBusy = async (driver) => {
  const { presses, asked, answered } = await driver.executeScript(
    "return { presses: window.__keyWatch?.presses ?? [], asked: window.__asked ?? 0, answered: window.__answered ?? 0 }",
  );
  return pressesFrom(presses).filter((p) => p.kept && p.backAt === null).length + (asked - answered);
};
