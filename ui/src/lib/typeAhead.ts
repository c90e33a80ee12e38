/**
 * One ordered path for the keyboard. A fast hand or a scanner keeps typing while the page is still
 * busy with what an earlier key started: a product search not answered yet, a choice whose cursor
 * has not moved on, a save running and the page moving on, another page opening. A key typed then
 * waits here, in order with every key after it, and is delivered once the page has settled, to
 * where the focus then is: where a slow hand's key would have gone. Keys typed while nothing waits
 * reach the page at once, untouched.
 *
 * A key that waited is handed back to WebKit by the window, the very event the keyboard sent, so
 * it does exactly what it does when typed live (lib/keyWindow); the page imitates no key. A press
 * of the mouse waits in the window behind the keys typed before it.
 *
 * One exception, on purpose: a scanned code never answers a question and never creates a record.
 * While a question or a dialog stands over an editor, a hand's keys reach it at once, as with no
 * editor behind it; characters that came at a scanner's pace and end in Enter are a code: they are
 * taken back from where they landed, exactly as that was, the Enter goes nowhere, and the code is
 * typed into the editor's scan box once the question has gone ("Leave" drops it with the page).
 * While the ribbon's key tips show, whose letters act at once, a burst is held until it is told
 * from a hand's.
 */
import { isModalOpen, subscribeDialogs } from "./dialogStack";
import {
  changesNothing,
  dispatchStroke,
  isCharacterKey as isCharacter,
  isPlainEnterKey as isPlainEnter,
  selection,
  setValue,
  typableBox,
  type KeyStroke,
} from "./keyFallback";
import { attachKeyWindow, isWindowMark, windowHandBack, type KeyWindow } from "./keyWindow";

/** A key as it was pressed (or let go), with when. */
type Stroke = KeyStroke & {
  at: number;
  /** The event's own time stamp, as the page heard it. */
  ts: number;
  /** The page's count of the live key, by which the window hands it back (none outside it). */
  n?: number;
  /** Whether the window keeps that key (one WebKit's own driver typed it does not). */
  known?: Promise<boolean>;
  /** A held code's key: typed into the scan box, wherever the focus is. */
  toScanBox?: boolean;
  /** Once delivered: whether it changed nothing (a character at a button that nothing kept). */
  idle?: boolean;
  /** Whether the window has handed it back before (it is then taken back, and goes again). */
  handedBack?: boolean;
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
// What only a press of the mouse waits for (codes still looking up): the keys go on meanwhile.
const clickHolds = new Map<number, string>();
let replaying: Stroke | null = null;
let draining = false;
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
// When the latest key the keyboard sent that the page has heard was pressed, taken on or waiting.
let heardPressedUpTo = Number.NEGATIVE_INFINITY;
// The window holds a press of the mouse until the page has the keys before it and is not busy: from
// its answer to a mark until the press reaches the page. And the presses heard so far.
let pressHeld = false;
let pressesHeard = 0;

const listeners = new Set<() => void>();

function notify(): void {
  tellWindow();
  for (const listener of listeners) listener();
}

/**
 * Whether keys wait on the page now, as the window needs it to hold a click behind them. Codes held
 * behind a question do not count: a click answers that question.
 */
function keysQueued(): boolean {
  return queue.length > 0 || inFlight.length > 0 || burst.length > 0 || clickHolds.size > 0;
}

function tellWindow(): void {
  if (keyWindow === null || keysQueued() === windowBusy) return;
  windowBusy = !windowBusy;
  keyWindow.busy(windowBusy);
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
    ts: event.timeStamp,
  };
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

// The window, once the path is installed in it; null outside it.
let keyWindow: KeyWindow | null = null;
// Live keys the page has heard, counted as the window counts them.
let heardCount = 0;
// Keys asked back from the window and not come yet, in the order they will come; those that came
// while a wait had begun, to go back to the head of the queue once the rest have come; and what the
// drain waits on meanwhile.
const inFlight: Stroke[] = [];
let cameTooSoon: Stroke[] = [];
let inFlightMoved: (() => void) | null = null;
// Whether the window is handing back keys now: set by its word before them, cleared by its word
// before the next key typed live.
let handingBack = false;
let windowBusy = false;
/**
 * How many keys are asked back at once. WebKit hands them over one at a time, each in a task of its
 * own, as it does live keys; the page asks for more as they come.
 */
const MAX_IN_FLIGHT = 8;

/** Once every key asked back has come, those that came too soon go back to the head of the queue. */
function requeueCameTooSoon(): void {
  if (inFlight.length === 0 && cameTooSoon.length > 0) queue.unshift(...cameTooSoon.splice(0));
}

function movedInFlight(): void {
  const wake = inFlightMoved;
  inFlightMoved = null;
  wake?.();
}

/**
 * Resolves when a key asked back comes, or when the window says it no longer has it. The window
 * hands it straight to the web view, which hands keys to the page in order: it comes.
 */
function inFlightMoves(): Promise<void> {
  return new Promise((resolve) => {
    inFlightMoved = resolve;
  });
}

/** A key asked back came: it goes on as a live one, or waits again if a wait began before it. */
function cameBack(event: KeyboardEvent, stroke: Stroke): void {
  inFlight.shift();
  if (cameTooSoon.length > 0 || blockedBy(stroke) || settleFirst) {
    // The key before it started a wait (a search, a save) or ended one whose page has not settled
    // yet: it waits again, in its place at the head of the queue.
    keep(event);
    cameTooSoon.push(stroke);
  } else {
    // A key that waited meets a dialog as a live one does; a held code is already one.
    if (dialogWatch() && stroke.toScanBox !== true) watchLive(event, stroke);
    replayArrived(stroke);
  }
  requeueCameTooSoon();
  movedInFlight();
  notify();
}

function isReplayOf(event: KeyboardEvent, stroke: Stroke): boolean {
  return handingBack && event.isTrusted && event.type === stroke.type && event.key === stroke.key && event.code === stroke.code;
}

/** The key handed back has come: WebKit does the rest, as with a key typed live. */
function replayArrived(stroke: Stroke): void {
  if (stroke.type === "keydown") pressedAt = stroke.at;
  noteRun(stroke);
  stroke.idle = changesNothing(document.activeElement ?? document.body, stroke);
}

/** The scan box a held code goes to, with the focus put there; null when the editor has gone. */
function focusScanBox(): HTMLInputElement | null {
  const box = scanBoxes.at(-1)?.() ?? null;
  if (box !== null && document.activeElement !== box) box.focus({ preventScroll: true });
  return box;
}

/** Outside the window, or for a key the window does not keep: the page hands it on itself. */
function deliverByPage(stroke: Stroke): void {
  if (stroke.toScanBox === true && focusScanBox() === null) return;
  const target = document.activeElement ?? document.body;
  replaying = stroke;
  let kept: boolean;
  try {
    kept = dispatchStroke(target, stroke);
  } finally {
    replaying = null;
  }
  stroke.idle = !kept && changesNothing(target, stroke);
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
// A window out of sight, or one that draws nothing new, gets no frame: the keys go on after one
// frame's time all the same.
const nextFrame = () =>
  new Promise<void>((resolve) => {
    requestAnimationFrame(() => resolve());
    setTimeout(resolve, 17);
  });

function drainSoon(): void {
  // A drain under way reads the queue afresh at each turn.
  if (draining) return;
  draining = true;
  void drain();
}

/**
 * Tells the window of the keys next to be handed back, a few at once: a key asked back then needs
 * no answer of the window's first, and none waits for the one before it to be told. The window is
 * told of a key only once it is at the head of the queue or close behind it.
 */
function tellAhead(path: KeyWindow): void {
  const ahead = Math.min(queue.length, MAX_IN_FLIGHT);
  for (let i = 0; i < ahead; i++) {
    const stroke = queue[i]!;
    if (stroke.known !== undefined) continue;
    stroke.n = ++heardCount;
    stroke.known = path.heard(stroke, stroke.n);
  }
}

async function drain(): Promise<void> {
  // Never inside the listener that queued the key: the key being handled comes first.
  await Promise.resolve();
  try {
    for (;;) {
      const stroke = queue[0];
      if (stroke === undefined || blockedBy(stroke)) {
        // Keys asked back still come (and wait again if the queue is held).
        if (inFlight.length === 0) break;
        await inFlightMoves();
        continue;
      }
      if (settleFirst && inFlight.length === 0) {
        settleFirst = false;
        // What was waited for has drawn what it brought (a line, a page) and moved the cursor.
        await nextFrame();
        await nextTask();
        continue;
      }
      if (keyWindow !== null) tellAhead(keyWindow);
      const byWindow = keyWindow !== null && stroke.known !== undefined && (await stroke.known);
      if (queue[0] !== stroke) continue;
      // A key the page hands on itself, or a code's, which puts the focus on the scan box first,
      // waits for the keys asked back before it; and no more than a few are out at once.
      const focusMoves = stroke.toScanBox === true && document.activeElement !== (scanBoxes.at(-1)?.() ?? null);
      if (inFlight.length > 0 && (!byWindow || focusMoves || settleFirst || inFlight.length >= MAX_IN_FLIGHT)) {
        await inFlightMoves();
        continue;
      }
      queue.shift();
      if (keyWindow !== null && byWindow && stroke.n !== undefined) {
        if (stroke.toScanBox === true && focusScanBox() === null) continue;
        inFlight.push(stroke);
        const n = stroke.n;
        const again = stroke.handedBack === true;
        stroke.handedBack = true;
        void keyWindow.replay(n, again).then((handed) => {
          const at = inFlight.indexOf(stroke);
          if (handed || at < 0) return;
          // The window no longer has it: it is gone.
          inFlight.splice(at, 1);
          requeueCameTooSoon();
          movedInFlight();
        });
        continue;
      }
      deliverByPage(stroke);
      // The page takes the key, and renders what it started, before the next one. (Letting a key
      // go starts nothing.)
      if (stroke.type === "keydown") await nextTask();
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
 * on once everything waited for has ended and the page has drawn it. Only its end lets them go,
 * however long that takes: a key let go early lands where the page has not yet moved on from (a
 * code on the bill being saved, a key on the page being left). A page whose wait may be long says
 * so on the page.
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

/**
 * Holds a press of the mouse (in the window) until the function answered is called, while keys go
 * on: a code still looking up brings its line and the cursor back to the scan box, and a click a
 * slow hand makes after it lands on the bill as it is then.
 */
export function holdClicksUntil(reason: string): () => void {
  const token = nextToken++;
  clickHolds.set(token, reason);
  notify();
  return () => {
    if (clickHolds.delete(token)) notify();
  };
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
 * Holds the keys typed after the key being handled until the page has drawn what it started and
 * moved the cursor: an Enter that takes its row at once, a question being asked.
 */
export function holdKeysForAFrame(reason: string): void {
  const release = holdKeysUntil(reason);
  setTimeout(release, 0);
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

/**
 * Asks the window whether the page has every key pressed so far (`KeyWindow.caughtUp`): resolves
 * with the time on the page's clock up to which it has, or null when the window cannot tell yet;
 * null at once outside the program's window.
 */
export function windowCaughtUp(): Promise<number | null> | null {
  return keyWindow === null ? null : keyWindow.caughtUp();
}

/**
 * When the latest key the page has heard from the keyboard was pressed, on the page's clock, or
 * -Infinity. Keys reach the page in the order they were pressed, so every key pressed before it
 * has been heard too.
 */
export function keysHeardUpTo(): number {
  return heardPressedUpTo;
}

/**
 * Whether the window holds a press of the mouse that has yet to reach the page: the page should not
 * move under the pointer before it lands (tell changes with `onTypeAheadChange`).
 */
export function pressWaiting(): boolean {
  return pressHeld;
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
 * Keys typed while another page opens (F8 from a saved bill, Esc back to a list) wait for it: they
 * were typed for that page, and go to where it puts the cursor. Every way a navigation ends comes
 * to `onResolved`: a page whose data or code fails to load shows its error, an address that
 * matches nothing shows the page that says so, and a redirect or a navigation overtaken by another
 * begins the next one (another `onBeforeNavigate`), whose end lets them go. A navigation the leave
 * question stops never begins here.
 */
export function holdKeysWhileRouting(router: RouteEvents): () => void {
  let release: (() => void) | null = null;
  const end = () => {
    const ending = release;
    release = null;
    ending?.();
  };
  const offStart = router.subscribe("onBeforeNavigate", () => {
    release ??= holdKeysUntil("route");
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

/** The ribbon's key tips over an editor, with no dialog: their letters act at once. */
function tipsWatch(): boolean {
  return scanBoxes.length > 0 && questions.size > 0 && !isModalOpen();
}

/** A dialog over an editor: a hand's keys reach it at once. */
function dialogWatch(): boolean {
  return scanBoxes.length > 0 && isModalOpen();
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
  if (isModalOpen() || questions.size > 0) return;
  // A code still coming when the question went (a click answered it while the window was still
  // handing the page the code's keys): its first characters are taken back from the question and
  // go on, with the rest, to where the focus is now. A hand's lone key stays where it went.
  let live = liveBurst;
  liveBurst = null;
  if (live !== null && live.chars < 2) {
    // One character alone: the next key's press time tells whether a code goes on.
    loneAfterQuestion = live;
    live = null;
  }
  if (live !== null) {
    for (const landing of [...live.landings.values()].reverse()) {
      if (landing !== null) restore(landing);
    }
  }
  if (heldCodes.length === 0 && burst.length === 0 && live === null) return;
  // The question has gone: the codes held behind it go to the scan box, and a burst still coming
  // to where the focus is; all in the order they were pressed, with the keys queued meanwhile.
  const codes = heldCodes.splice(0).map((stroke) => ({ ...stroke, toScanBox: true }));
  if (burstTimer !== null) clearTimeout(burstTimer);
  burstTimer = null;
  queue.push(...codes, ...burst, ...(live?.strokes ?? []));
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

// ---- codes under a dialog

/** Where the characters of a burst landed, as it was before the first of them. */
type Landing =
  | { kind: "box"; box: HTMLInputElement | HTMLTextAreaElement; value: string; range: [number, number] | null }
  | { kind: "select"; select: HTMLSelectElement; index: number };
type LiveBurst = { strokes: Stroke[]; chars: number; lastAt: number; landings: Map<Element, Landing | null> };
// The characters just typed at a scanner's pace under a dialog, already where they landed.
let liveBurst: LiveBurst | null = null;
// The one character a dialog had when it went: the start of a code if the next key follows it at a
// scanner's pace.
let loneAfterQuestion: LiveBurst | null = null;

/** Takes back the character a dialog had when it went, when `stroke` shows it began a code. */
function retakeLone(stroke: Stroke): void {
  const lone = loneAfterQuestion;
  if (lone === null || stroke.type !== "keydown" || stroke.key === "Shift") return;
  loneAfterQuestion = null;
  if (!(isCharacter(stroke) || isPlainEnter(stroke)) || stroke.at - lone.lastAt > SCAN_GAP_MS) return;
  for (const landing of [...lone.landings.values()].reverse()) {
    if (landing !== null) restore(landing);
  }
  queue.push(...lone.strokes);
  notify();
  drainSoon();
}

function landingOf(target: Element): Landing | null {
  if (target instanceof HTMLSelectElement) return { kind: "select", select: target, index: target.selectedIndex };
  const box = typableBox(target);
  return box === null ? null : { kind: "box", box, value: box.value, range: selection(box) };
}

function restore(landing: Landing): void {
  if (landing.kind === "select") {
    if (landing.select.selectedIndex === landing.index) return;
    landing.select.selectedIndex = landing.index;
    landing.select.dispatchEvent(new Event("input", { bubbles: true }));
    landing.select.dispatchEvent(new Event("change", { bubbles: true }));
    return;
  }
  if (landing.box.value !== landing.value) setValue(landing.box, landing.value, landing.range, null, "historyUndo");
}

/**
 * Watches a key that reached a dialog over an editor (or that follows a burst begun under one):
 * answers true when it was the Enter of a scanned code, which is then taken back from where its
 * characters landed and held for the scan box.
 */
function watchLive(event: KeyboardEvent, stroke: Stroke): boolean {
  if (stroke.type === "keyup" || stroke.key === "Shift") {
    if (liveBurst !== null) liveBurst.strokes.push(stroke);
    else if (stroke.type === "keyup" && stroke.key === "Enter" && heldCodes.at(-1)?.key === "Enter" && heldCodes.at(-1)?.type === "keydown") heldCodes.push(stroke);
    return false;
  }
  if (isCharacter(stroke)) {
    if (liveBurst === null || stroke.at - liveBurst.lastAt > SCAN_GAP_MS) {
      liveBurst = dialogWatch() ? { strokes: [], chars: 0, lastAt: stroke.at, landings: new Map() } : null;
      if (liveBurst === null) return false;
    }
    const target = document.activeElement ?? document.body;
    if (!liveBurst.landings.has(target)) liveBurst.landings.set(target, landingOf(target));
    liveBurst.strokes.push(stroke);
    liveBurst.chars += 1;
    liveBurst.lastAt = stroke.at;
    return false;
  }
  const code = liveBurst;
  liveBurst = null;
  if (code === null || !isPlainEnter(stroke) || code.chars < CODE_MIN_CHARS || stroke.at - code.lastAt > SCAN_GAP_MS) return false;
  // A code answers nothing: its characters go back to where they landed, exactly as that was.
  keep(event);
  for (const landing of [...code.landings.values()].reverse()) {
    if (landing !== null) restore(landing);
  }
  runChars = 0;
  runLastAt = Number.NEGATIVE_INFINITY;
  heldCodes.push(...code.strokes, stroke);
  codeHeld();
  return true;
}

// ---- the listener

/** A box in a dialog that is there for a code (a new item's barcode): a code scanned into it stays. */
function takesCodes(element: Element | null): boolean {
  return element instanceof HTMLElement && element.dataset["takesCodes"] !== undefined;
}

function onKey(event: KeyboardEvent): void {
  if (keyWindow !== null && isWindowMark(event)) {
    // The window's own key, telling where the page stands: nobody typed it.
    keep(event);
    if (event.type === "keydown") {
      const presses = pressesHeard;
      void keyWindow.markHeard(event, keysQueued()).then((held) => {
        // A press heard since the mark was told of is the one the window held.
        if (!held || pressHeld || pressesHeard !== presses) return;
        pressHeld = true;
        notify();
      });
    }
    return;
  }
  const handBack = keyWindow === null ? null : windowHandBack(event);
  if (handBack !== null) {
    keep(event);
    handingBack = handBack === "start";
    return;
  }

  if (replaying !== null) {
    // The page's own hand-on, outside the window.
    if (event.type === "keydown") pressedAt = replaying.at;
    noteRun(replaying);
    if (dialogWatch() && replaying.toScanBox !== true) watchLive(event, replaying);
    return;
  }
  const back = inFlight[0];
  if (back !== undefined && isReplayOf(event, back)) {
    cameBack(event, back);
    return;
  }
  // An event the page dispatched itself is none of the keyboard's.
  if (keyWindow !== null && !event.isTrusted) return;
  const stroke = strokeOf(event);
  if (event.type === "keydown") {
    pressedAt = stroke.at;
    heardPressedUpTo = Math.max(heardPressedUpTo, eventTime(stroke.at));
  }
  if (keyWindow === null) {
    take(event, stroke);
    return;
  }
  take(event, stroke);
  tellWindow();
}

function queueKey(event: KeyboardEvent, stroke: Stroke): void {
  keep(event);
  queue.push(stroke);
  notify();
  drainSoon();
}

/** Decides what becomes of a live key: it goes on at once, waits in the queue, or is a code. */
function take(event: KeyboardEvent, stroke: Stroke): void {
  retakeLone(stroke);
  const waiting = queue.length > 0 || inFlight.length > 0 || blockedBy(stroke);
  if (stroke.type === "keydown" && watchingForCodes() && takesCodes(document.activeElement)) {
    noteRun(stroke);
    // The code stays in its box; its Enter sends nothing on, so it never creates a record.
    if (lastEnterScanned) {
      keep(event);
      return;
    }
    if (!waiting) return;
  } else if (stroke.type === "keydown" && tipsWatch()) {
    if (watchForCode(event, stroke)) return;
  } else if (!waiting && (dialogWatch() || liveBurst !== null)) {
    if (stroke.type === "keydown") noteRun(stroke);
    watchLive(event, stroke);
    return;
  }
  if (stroke.type === "keydown" && handedOn.length > 0 && !watchingForCodes() && retakeHandedOn(stroke)) {
    queueKey(event, stroke);
    return;
  }
  if (stroke.type === "keyup") {
    // A key let go after its press waited goes after it, so an Alt tap stays a tap. (Under key tips
    // the keys a burst holds are let go as they come: only their presses matter.)
    if ((queue.length > 0 || inFlight.length > 0) && !tipsWatch()) {
      keep(event);
      queue.push(stroke);
    }
    return;
  }
  if (waiting) {
    queueKey(event, stroke);
    return;
  }
  noteRun(stroke);
}

/**
 * A press or release of a mouse button the page heard: the window holds the keys typed after a
 * click until then. A disabled control hears only the pointer events, a second button only the
 * mouse events: both are told, and the window takes the first.
 */
function onPointer(event: MouseEvent): void {
  if (keyWindow === null || !event.isTrusted) return;
  if (event.type === "pointerdown" || event.type === "mousedown") {
    pressesHeard += 1;
    if (pressHeld) {
      pressHeld = false;
      notify();
    }
  }
  keyWindow.clicked(event);
}

let installed = 0;
const POINTER_TYPES = ["pointerdown", "mousedown", "pointerup", "mouseup"] as const;

/**
 * Puts the path in front of every other key listener of the page; installed once, before the page
 * draws. Answers the function that takes it away again (for tests).
 */
export function installTypeAhead(target: Window = window): () => void {
  installed += 1;
  target.addEventListener("keydown", onKey, true);
  target.addEventListener("keyup", onKey, true);
  for (const type of POINTER_TYPES) target.addEventListener(type, onPointer as EventListener, true);
  heardCount = 0;
  windowBusy = false;
  keyWindow = attachKeyWindow();
  const unsubscribe = subscribeDialogs(questionsChanged);
  return () => {
    installed -= 1;
    target.removeEventListener("keydown", onKey, true);
    target.removeEventListener("keyup", onKey, true);
    for (const type of POINTER_TYPES) target.removeEventListener(type, onPointer as EventListener, true);
    unsubscribe();
    resetTypeAhead();
    keyWindow = null;
  };
}

/** Forgets everything waiting (between tests). */
export function resetTypeAhead(): void {
  queue.length = 0;
  gates.clear();
  barriers.clear();
  clickHolds.clear();
  heldCodes.length = 0;
  burst = [];
  handedOn = [];
  if (burstTimer !== null) clearTimeout(burstTimer);
  burstTimer = null;
  scanBoxes.length = 0;
  questions.clear();
  settleFirst = false;
  inFlight.length = 0;
  cameTooSoon = [];
  inFlightMoved = null;
  handingBack = false;
  liveBurst = null;
  loneAfterQuestion = null;
  runChars = 0;
  runLastAt = Number.NEGATIVE_INFINITY;
  lastEnterScanned = false;
  heardPressedUpTo = Number.NEGATIVE_INFINITY;
  pressHeld = false;
}

/** Resolves once no key waits and nothing holds them (for tests and benches). */
export function whenKeysDelivered(): Promise<void> {
  return new Promise((resolve) => {
    const check = () => {
      if (queue.length === 0 && !draining && inFlight.length === 0 && gates.size === 0 && burst.length === 0) {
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
