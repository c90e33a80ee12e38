/**
 * One ordered path for the keyboard. A fast hand or a scanner keeps typing while the page is still
 * busy with what an earlier key started: a product search not answered yet, a choice whose cursor
 * has not moved on, a save running and the page moving on, another page opening. A key typed then
 * waits here, in order with every key after it, and is delivered once the page has settled, to
 * where the focus then is: where a slow hand's key would have gone. Keys typed while nothing waits
 * reach the page at once, untouched.
 *
 * One exception, on purpose: a scanned code never answers a question and never creates a record.
 * While a question or a dialog stands over an editor (or the ribbon's key tips show), characters
 * that come at a scanner's pace and end in Enter are held as a code, and typed into the editor's
 * scan box once the question has gone; "Leave" drops them with the page. A hand's keys meet the
 * question as they would any dialog.
 */
import { isModalOpen, subscribeDialogs } from "./dialogStack";

/** A key as it was pressed (or let go), with when. */
type Stroke = {
  type: "keydown" | "keyup";
  key: string;
  code: string;
  ctrlKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
  metaKey: boolean;
  at: number;
  /** A held code's key: typed into the scan box, wherever the focus is. */
  toScanBox?: boolean;
  /** Once delivered: whether it changed nothing (a character at a button that nothing kept). */
  idle?: boolean;
};

/**
 * Two keys of one code come at most this far apart. A scanner sends a code's characters a few
 * milliseconds apart; the quickest hands leave 40 ms and more between keys.
 */
export const SCAN_GAP_MS = 30;
/** The fewest characters a code has: shorter bursts are a hand's. */
export const CODE_MIN_CHARS = 4;

const queue: Stroke[] = [];
let nextToken = 1;
// What every key waits for, and what only the keys that are not typing wait for (a save waiting
// for the codes still coming takes them, but not a key that leaves the editor).
const gates = new Map<number, string>();
const barriers = new Map<number, string>();
let replaying: Stroke | null = null;
let draining = false;
let drainAsked = false;
// Once something the page started has settled, its own renders and focus moves come first.
let settleFirst = false;

// Codes held while a question stands: the keys of a burst not yet known to be a code, and whole
// codes waiting for the question to go.
let burst: Stroke[] = [];
let burstTimer: ReturnType<typeof setTimeout> | null = null;
const heldCodes: Stroke[] = [];
const scanBoxes: Array<() => HTMLInputElement | null> = [];
const questions = new Map<number, () => void>();

// The run of characters just heard, to tell a scanner's Enter from a hand's.
let runChars = 0;
let runLastAt = Number.NEGATIVE_INFINITY;
let lastEnterScanned = false;
// When the key the page is handling now was pressed.
let pressedAt = Number.NEGATIVE_INFINITY;

const listeners = new Set<() => void>();

function notify(): void {
  for (const listener of listeners) listener();
}

function strokeOf(event: KeyboardEvent): Stroke {
  return {
    type: event.type === "keyup" ? "keyup" : "keydown",
    key: event.key,
    code: event.code,
    ctrlKey: event.ctrlKey,
    shiftKey: event.shiftKey,
    altKey: event.altKey,
    metaKey: event.metaKey,
    at: event.timeStamp > 0 ? event.timeStamp : performance.now(),
  };
}

function isCharacter(stroke: Stroke): boolean {
  return stroke.key.length === 1 && !stroke.ctrlKey && !stroke.altKey && !stroke.metaKey;
}

function isPlainEnter(stroke: Stroke): boolean {
  return stroke.key === "Enter" && !stroke.ctrlKey && !stroke.altKey && !stroke.metaKey;
}

/** A key that types into the bill: a character, Enter, a correction, or Shift for a capital. */
function isTyping(stroke: Stroke): boolean {
  if (stroke.type === "keyup") return true;
  return isCharacter(stroke) || isPlainEnter(stroke) || stroke.key === "Backspace" || stroke.key === "Shift";
}

function noteRun(stroke: Stroke): void {
  if (stroke.type !== "keydown" || stroke.key === "Shift") return;
  if (isCharacter(stroke)) {
    runChars = stroke.at - runLastAt <= SCAN_GAP_MS ? runChars + 1 : 1;
    runLastAt = stroke.at;
    lastEnterScanned = false;
    return;
  }
  lastEnterScanned = isPlainEnter(stroke) && runChars >= CODE_MIN_CHARS && stroke.at - runLastAt <= SCAN_GAP_MS;
  runChars = 0;
  runLastAt = Number.NEGATIVE_INFINITY;
}

/**
 * When an event happened, on the page's clock (performance.now()): a key's or a click's own time is
 * when it was pressed, however late the page gets to it. An event with no such time is taken as now.
 */
export function eventTime(timeStamp: number): number {
  const now = performance.now();
  return timeStamp > 0 && timeStamp <= now ? timeStamp : now;
}

/** When the key the page is handling now was pressed (for a shortcut, which is not handed its event). */
export function keyPressedAt(): number {
  return eventTime(pressedAt);
}

/**
 * Whether the Enter being handled ends a scanner's code: characters at a scanner's pace, the Enter
 * right after them. A picker never creates a record from one.
 */
export function endsScannedCode(): boolean {
  return lastEnterScanned;
}

function keep(event: KeyboardEvent): void {
  event.preventDefault();
  event.stopImmediatePropagation();
}

function blockedBy(stroke: Stroke): boolean {
  return gates.size > 0 || (barriers.size > 0 && !isTyping(stroke));
}

// ---- delivering a key

function typableBox(element: Element | null): HTMLInputElement | HTMLTextAreaElement | null {
  if (element instanceof HTMLTextAreaElement) return element.disabled || element.readOnly ? null : element;
  if (!(element instanceof HTMLInputElement) || element.disabled || element.readOnly) return null;
  return ["checkbox", "radio", "button", "submit", "reset", "file", "range", "color", "image", "hidden"].includes(element.type) ? null : element;
}

function selection(box: HTMLInputElement | HTMLTextAreaElement): [number, number] | null {
  try {
    const { selectionStart, selectionEnd } = box;
    return selectionStart === null || selectionEnd === null ? null : [selectionStart, selectionEnd];
  } catch {
    // A number box has no selection to read.
    return null;
  }
}

function setValue(box: HTMLInputElement | HTMLTextAreaElement, next: string, caret: number | null, data: string | null, inputType: string): void {
  // The native setter, so a controlled box's page sees a change from the value it last set.
  const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(box) as object, "value")?.set;
  if (setter === undefined) box.value = next;
  else setter.call(box, next);
  if (caret !== null) {
    try {
      box.setSelectionRange(caret, caret);
    } catch {
      // As above.
    }
  }
  box.dispatchEvent(new InputEvent("input", { bubbles: true, data, inputType }));
}

/** What the keyboard itself does with a key nothing on the page kept. */
function keyDefault(target: Element, stroke: Stroke): void {
  const box = typableBox(target);
  if (box !== null) {
    if (isCharacter(stroke)) {
      // The browser's own typing keeps a box's selection rules and tells the page as a key would.
      try {
        if (document.execCommand("insertText", false, stroke.key)) return;
      } catch {
        // Not every document has editing commands (a test's, for one): type it by hand below.
      }
      const range = selection(box);
      const value = box.value;
      if (range === null) setValue(box, value + stroke.key, null, stroke.key, "insertText");
      else setValue(box, value.slice(0, range[0]) + stroke.key + value.slice(range[1]), range[0] + 1, stroke.key, "insertText");
      return;
    }
    if (stroke.key === "Backspace" && !stroke.ctrlKey && !stroke.altKey) {
      try {
        if (document.execCommand("delete")) return;
      } catch {
        // As above.
      }
      const range = selection(box);
      const value = box.value;
      if (range === null) setValue(box, value.slice(0, -1), null, null, "deleteContentBackward");
      else {
        const from = range[0] === range[1] ? Math.max(0, range[0] - 1) : range[0];
        setValue(box, value.slice(0, from) + value.slice(range[1]), from, null, "deleteContentBackward");
      }
      return;
    }
  }
  if (stroke.key === "Tab" && !stroke.ctrlKey && !stroke.altKey && !stroke.metaKey) {
    moveFocus(target, stroke.shiftKey ? -1 : 1);
    return;
  }
  // Enter in a form's text box sends the form, as the keyboard would: through its default button,
  // or on its own when the box is its only one.
  if (isPlainEnter(stroke) && box instanceof HTMLInputElement && box.form !== null) {
    const form = box.form;
    const button = form.querySelector<HTMLButtonElement | HTMLInputElement>('button[type="submit"], input[type="submit"]');
    if (button !== null) {
      if (!button.disabled) button.click();
    } else if ([...form.elements].filter((element) => typableBox(element) !== null).length === 1) {
      form.requestSubmit();
    }
    return;
  }
  // Enter or a space on a button presses it, as the keyboard would.
  const pressable = target instanceof HTMLButtonElement || (target instanceof HTMLInputElement && ["checkbox", "radio", "button", "submit"].includes(target.type));
  if (pressable && (isPlainEnter(stroke) || (stroke.key === " " && isCharacter(stroke)))) {
    (target as HTMLElement).click();
  }
}

const TABBABLE = 'a[href], button, input, select, textarea, [tabindex]:not([tabindex="-1"]), [contenteditable="true"]';

function moveFocus(from: Element, step: 1 | -1): void {
  const modal = [...document.querySelectorAll<HTMLElement>('[aria-modal="true"]')].at(-1);
  const scope: ParentNode = modal ?? document;
  const stops = [...scope.querySelectorAll<HTMLElement>(TABBABLE)].filter(
    (element) => element.tabIndex >= 0 && !(element as HTMLInputElement).disabled && element.getClientRects().length > 0,
  );
  if (stops.length === 0) return;
  const at = stops.indexOf(from as HTMLElement);
  const next = at === -1 ? stops[0] : stops[(at + step + stops.length) % stops.length];
  next?.focus();
}

function deliver(stroke: Stroke): void {
  if (stroke.toScanBox === true) {
    const box = scanBoxes.at(-1)?.() ?? null;
    if (box === null) return;
    if (document.activeElement !== box) box.focus({ preventScroll: true });
  }
  const target = document.activeElement ?? document.body;
  const init: KeyboardEventInit = {
    key: stroke.key,
    code: stroke.code,
    ctrlKey: stroke.ctrlKey,
    shiftKey: stroke.shiftKey,
    altKey: stroke.altKey,
    metaKey: stroke.metaKey,
    bubbles: true,
    cancelable: true,
    composed: true,
  };
  replaying = stroke;
  let kept: boolean;
  try {
    kept = !target.dispatchEvent(new KeyboardEvent(stroke.type, init));
  } finally {
    replaying = null;
  }
  if (stroke.type === "keydown" && !kept) keyDefault(target, stroke);
  stroke.idle = !kept && changesNothing(target, stroke);
}

/** Whether the keyboard itself does nothing with `stroke` at `target`: a character at a button, say. */
function changesNothing(target: Element, stroke: Stroke): boolean {
  if (!isCharacter(stroke) || stroke.key === " ") return false;
  return typableBox(target) === null && !(target instanceof HTMLElement && target.isContentEditable);
}

// ---- the queue

// A task of its own, without the few milliseconds a chain of zero timeouts is held to.
const taskChannel = typeof MessageChannel === "undefined" ? null : new MessageChannel();
const taskQueue: Array<() => void> = [];
if (taskChannel !== null) taskChannel.port1.onmessage = () => taskQueue.shift()?.();
const nextTask = () =>
  new Promise<void>((resolve) => {
    if (taskChannel === null) {
      setTimeout(resolve, 0);
      return;
    }
    taskQueue.push(resolve);
    taskChannel.port2.postMessage(null);
  });
// A window out of sight draws no frames: the keys go on all the same.
const nextFrame = () =>
  new Promise<void>((resolve) => {
    requestAnimationFrame(() => resolve());
    setTimeout(resolve, 50);
  });

function drainSoon(): void {
  drainAsked = true;
  if (draining) return;
  draining = true;
  void drain();
}

async function drain(): Promise<void> {
  // Never inside the listener that queued the key: the key being handled comes first.
  await Promise.resolve();
  try {
    while (drainAsked) {
      drainAsked = false;
      while (queue.length > 0) {
        if (settleFirst) {
          settleFirst = false;
          // What was waited for has drawn what it brought (a line, a page) and moved the cursor.
          await nextFrame();
          await nextTask();
          continue;
        }
        const stroke = queue[0]!;
        if (blockedBy(stroke)) break;
        queue.shift();
        deliver(stroke);
        // The page takes the key, and renders what it started, before the next one. (Letting a
        // key go starts nothing.)
        if (stroke.type === "keydown") await nextTask();
      }
    }
  } finally {
    draining = false;
    notify();
  }
}

function opened(): void {
  settleFirst = true;
  drainSoon();
}

/**
 * Something the page started that every key typed from now on waits for (a search an Enter waits
 * on, a save being written, a page opening). Answers the function that ends the wait; the keys go
 * on once everything waited for has ended and the page has drawn it.
 */
export function holdKeysUntil(reason: string): () => void {
  return holdIn(gates, reason);
}

/**
 * Like `holdKeysUntil`, but characters and Enter still reach the page (the codes a save waits for):
 * a key that is not typing (a function key, Escape, a shortcut) waits, and every key after it.
 */
export function holdShortcutsUntil(reason: string): () => void {
  return holdIn(barriers, reason);
}

function holdIn(holds: Map<number, string>, reason: string): () => void {
  const token = nextToken++;
  holds.set(token, reason);
  notify();
  return () => {
    if (holds.delete(token)) {
      opened();
      notify();
    }
  };
}

/**
 * Whether keys for the bill are still on their way: a code held behind a question, a burst not yet
 * told from a hand's, or typing waiting in the queue. A save waits for them; a key waiting behind
 * that save does not count.
 */
export function typingPending(): boolean {
  if (heldCodes.length > 0 || burst.length > 0) return true;
  const head = queue[0];
  return head !== undefined && (isTyping(head) || gates.size > 0);
}

/** Whether any key waits. */
export function keysWaiting(): boolean {
  return queue.length > 0 || heldCodes.length > 0 || burst.length > 0;
}

/** Tells when what waits changes (a key queued or delivered, a hold begun or ended). */
export function onTypeAheadChange(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

/** A router's events, as far as the keyboard's path follows them. */
export type RouteEvents = { subscribe: (event: "onBeforeNavigate" | "onResolved", listener: () => void) => () => void };

/**
 * How long a page may take to open before the keys typed meanwhile go on all the same: one that
 * never finishes must not keep the keyboard for good.
 */
const ROUTE_HOLD_MAX_MS = 5000;

/**
 * Keys typed while another page opens (F8 from a saved bill, Esc back to a list) wait for it: they
 * were typed for that page, and go to where it puts the cursor.
 */
export function holdKeysWhileRouting(router: RouteEvents): () => void {
  let release: (() => void) | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  const end = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
    const ending = release;
    release = null;
    ending?.();
  };
  const offStart = router.subscribe("onBeforeNavigate", () => {
    if (release === null) release = holdKeysUntil("route");
    if (timer !== null) clearTimeout(timer);
    timer = setTimeout(end, ROUTE_HOLD_MAX_MS);
  });
  const offEnd = router.subscribe("onResolved", end);
  return () => {
    offStart();
    offEnd();
    end();
  };
}

// ---- codes and questions

/** The scan box of the editor now shown: where codes held behind a question go. */
export function registerScanBox(box: () => HTMLInputElement | null): () => void {
  scanBoxes.push(box);
  return () => {
    const at = scanBoxes.lastIndexOf(box);
    if (at >= 0) scanBoxes.splice(at, 1);
    // The editor went, and what it was scanning into went with it.
    if (scanBoxes.length === 0) dropHeldCodes();
  };
}

/**
 * A question that is not a dialog (the ribbon's key tips): while it shows, a code is watched for,
 * and a code puts it away (`dismiss`) and goes on to the scan box at once.
 */
export function raiseQuestion(dismiss: () => void): () => void {
  const token = nextToken++;
  questions.set(token, dismiss);
  return () => {
    questions.delete(token);
    questionsChanged();
  };
}

/** Forgets the codes held behind a question: the page they were for is being left. */
export function dropHeldCodes(): void {
  heldCodes.length = 0;
  handedOn = [];
  notify();
}

function watchingForCodes(): boolean {
  return scanBoxes.length > 0 && (isModalOpen() || questions.size > 0);
}

/**
 * How long a burst nothing followed waits before it is taken for a hand's. A key's own time is
 * when it was pressed, whenever the page gets to it, so bursts are told apart by those times; but
 * while the page is held up (drawing the question that just opened) the next key may be pressed
 * and not yet handed to it, so the wait is long enough to outlast that.
 */
const HAND_WAIT_MS = 200;

// The keys a burst last handed on as a hand's: a key that turns out to follow them at a scanner's
// pace takes them back while they still wait their turn, or once they reached where they changed
// nothing (a question's button). A burst is handed on by the clock, and the window may hold a
// scanner's next keys up for longer than that while the page itself is idle; their press times
// tell the truth once they come. The window hands the page a click as soon as it comes, ahead of
// keys pressed before it: the question may be answered before the rest of the code arrives, and
// the rest then takes them back to where it goes itself.
let handedOn: Stroke[] = [];

/** Waits for the burst to end; a timer that fires late found the page held up, and waits again. */
function awaitBurstEnd(): void {
  if (burstTimer !== null) clearTimeout(burstTimer);
  const due = performance.now() + HAND_WAIT_MS;
  burstTimer = setTimeout(() => {
    burstTimer = null;
    if (performance.now() - due > SCAN_GAP_MS) awaitBurstEnd();
    else flushBurst();
  }, HAND_WAIT_MS);
}

function flushBurst(): void {
  if (burstTimer !== null) clearTimeout(burstTimer);
  burstTimer = null;
  if (burst.length === 0) return;
  // A hand's keys: they go where the focus is, as typed.
  handedOn = burst;
  queue.push(...burst);
  burst = [];
  drainSoon();
}

/** Whether `stroke` follows the keys last handed on at a scanner's pace. */
function followsHandedOn(stroke: Stroke): boolean {
  const last = handedOn.at(-1);
  return last !== undefined && stroke.at - last.at <= SCAN_GAP_MS;
}

/**
 * Takes back the keys last handed on when `stroke` follows them at a scanner's pace, and each of
 * them either still waits its turn or changed nothing where it went.
 */
function takeBack(stroke: Stroke): void {
  if (!followsHandedOn(stroke)) return;
  const waiting = handedOn.filter((handed) => handed.idle === undefined);
  const delivered = handedOn.slice(0, handedOn.length - waiting.length);
  if (!delivered.every((handed) => handed.idle === true) || queue.length < waiting.length) return;
  const tail = queue.slice(queue.length - waiting.length);
  if (!tail.every((queued, index) => queued === waiting[index])) return;
  queue.length -= waiting.length;
  for (const handed of handedOn) delete handed.idle;
  burst = handedOn;
  handedOn = [];
}

/**
 * With no question left to hold a code: answers whether `stroke` follows the keys last handed on at
 * a scanner's pace, each of which changed nothing where it went; they are then queued again, ahead
 * of it, to go where it goes.
 */
function retakeHandedOn(stroke: Stroke): boolean {
  if (stroke.key === "Shift") return false;
  const follows = followsHandedOn(stroke) && (isCharacter(stroke) || isPlainEnter(stroke));
  const handed = handedOn;
  handedOn = [];
  if (!follows || !handed.every((key) => key.idle === true)) return false;
  for (const key of handed) delete key.idle;
  queue.push(...handed);
  return true;
}

function codeHeld(): void {
  notify();
  if (!isModalOpen()) {
    // Only key tips stand: they were not what the code was for.
    for (const dismiss of [...questions.values()]) dismiss();
  }
  questionsChanged();
}

function questionsChanged(): void {
  if (isModalOpen() || questions.size > 0 || (heldCodes.length === 0 && burst.length === 0)) return;
  // The question has gone: the codes held behind it go to the scan box, and a burst still coming
  // to where the focus is; all in the order they were pressed, with the keys queued meanwhile.
  const codes = heldCodes.splice(0).map((stroke) => ({ ...stroke, toScanBox: true }));
  if (burstTimer !== null) clearTimeout(burstTimer);
  burstTimer = null;
  queue.push(...codes, ...burst);
  burst = [];
  queue.sort((a, b) => a.at - b.at);
  opened();
}

/** Answers true when the key was taken as (part of) a code. */
function watchForCode(event: KeyboardEvent, stroke: Stroke): boolean {
  if (stroke.type !== "keydown" || stroke.key === "Shift") return false;
  const last = burst.at(-1);
  if (isCharacter(stroke)) {
    if (last === undefined) takeBack(stroke);
    else if (stroke.at - last.at > SCAN_GAP_MS) flushBurst();
    keep(event);
    burst.push(stroke);
    awaitBurstEnd();
    notify();
    return true;
  }
  // A code whose first characters reached the page before the question did ends here too.
  if (burst.length === 0 && isPlainEnter(stroke)) takeBack(stroke);
  const first = burst[0];
  const runBefore = first === undefined || first.at - runLastAt <= SCAN_GAP_MS ? runChars : 0;
  const lastAt = burst.at(-1)?.at ?? runLastAt;
  if (isPlainEnter(stroke) && burst.length + runBefore >= CODE_MIN_CHARS && stroke.at - lastAt <= SCAN_GAP_MS) {
    keep(event);
    runChars = 0;
    runLastAt = Number.NEGATIVE_INFINITY;
    if (burstTimer !== null) clearTimeout(burstTimer);
    burstTimer = null;
    heldCodes.push(...burst, stroke);
    burst = [];
    codeHeld();
    return true;
  }
  flushBurst();
  // A key of its own comes after the keys handed on: they can no longer be part of a code.
  handedOn = [];
  return false;
}

// ---- the listener

/** A box in a dialog that is there for a code (a new item's barcode): a code scanned into it stays. */
function takesCodes(element: Element | null): boolean {
  return element instanceof HTMLElement && element.dataset["takesCodes"] !== undefined;
}

function onKey(event: KeyboardEvent): void {
  if (event.type === "keydown") pressedAt = replaying?.at ?? (event.timeStamp > 0 ? event.timeStamp : performance.now());
  if (replaying !== null) {
    noteRun(replaying);
    return;
  }
  const stroke = strokeOf(event);
  if (stroke.type === "keydown" && watchingForCodes()) {
    if (takesCodes(document.activeElement)) {
      noteRun(stroke);
      // The code stays in its box; its Enter sends nothing on, so it never creates a record.
      if (lastEnterScanned) {
        keep(event);
        return;
      }
      if (queue.length === 0 && !blockedBy(stroke)) return;
    } else if (watchForCode(event, stroke)) {
      return;
    }
  }
  if (stroke.type === "keydown" && handedOn.length > 0 && !watchingForCodes() && retakeHandedOn(stroke)) {
    keep(event);
    queue.push(stroke);
    notify();
    drainSoon();
    return;
  }
  if (stroke.type === "keyup") {
    // A key let go after its press waited goes after it, so an Alt tap stays a tap. (Under a
    // question the keys a burst holds are let go as they come: only their presses matter.)
    if (queue.length > 0 && !watchingForCodes()) {
      keep(event);
      queue.push(stroke);
    }
    return;
  }
  if (queue.length > 0 || blockedBy(stroke)) {
    keep(event);
    queue.push(stroke);
    notify();
    drainSoon();
    return;
  }
  noteRun(stroke);
}

let installed = 0;

/**
 * Puts the path in front of every other key listener of the page; installed once, before the page
 * draws. Answers the function that takes it away again (for tests).
 */
export function installTypeAhead(target: Window = window): () => void {
  installed += 1;
  target.addEventListener("keydown", onKey, true);
  target.addEventListener("keyup", onKey, true);
  const unsubscribe = subscribeDialogs(questionsChanged);
  return () => {
    installed -= 1;
    target.removeEventListener("keydown", onKey, true);
    target.removeEventListener("keyup", onKey, true);
    unsubscribe();
    resetTypeAhead();
  };
}

/** Forgets everything waiting (between tests). */
export function resetTypeAhead(): void {
  queue.length = 0;
  gates.clear();
  barriers.clear();
  heldCodes.length = 0;
  burst = [];
  handedOn = [];
  if (burstTimer !== null) clearTimeout(burstTimer);
  burstTimer = null;
  scanBoxes.length = 0;
  questions.clear();
  settleFirst = false;
  runChars = 0;
  runLastAt = Number.NEGATIVE_INFINITY;
  lastEnterScanned = false;
}

/** Resolves once no key waits and nothing holds them (for tests and benches). */
export function whenKeysDelivered(): Promise<void> {
  return new Promise((resolve) => {
    const check = () => {
      if (queue.length === 0 && !draining && gates.size === 0 && burst.length === 0) {
        unsubscribe();
        resolve();
      }
    };
    const unsubscribe = onTypeAheadChange(check);
    check();
  });
}

export function typeAheadInstalled(): boolean {
  return installed > 0;
}
