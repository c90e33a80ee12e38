/**
 * The program's window, as the keyboard's path (lib/typeAhead) sees it. Only WebKit can do what a
 * key does: a key event the page dispatches itself has no default action (no typing, no caret
 * move, no select box letter, no focus move). So the window keeps every key it hands the page; the
 * page tells it of a key that waited (with a count of its own) and whether keys wait, and a key
 * that waited is named by that count and handed to WebKit again, the very event the X server sent.
 * WebKit then does with it whatever it does with a key typed live.
 *
 * The window pairs a report with its key by the key and its press time, on the X server's clock;
 * it learns how the page's clock stands against that one from a key of its own, a mark, which it
 * sends the page when the page starts listening. It sends another mark behind the keys typed before
 * a press of the mouse, and holds the press until the page has heard that mark and has no key
 * waiting: WebKit hands the page a click at once but keys one at a time. Keys it hands back come
 * between two more keys of its own, so the page never takes one typed live for one handed back.
 */

/** A key the page heard, as the window pairs it with its own copy. */
export type HeardKey = { type: string; key: string; ts: number };

export type KeyWindow = {
  /**
   * Tells the window the page heard a key that is to be handed back, counted `n`; answers whether
   * the window has it (it has every key the keyboard sent, none WebKit's own driver typed). Only a
   * key that waits is told: one that went on at once needs nothing of the window.
   */
  heard: (key: HeardKey, n: number) => Promise<boolean>;
  /** Tells the window the page heard a press or release of a mouse button. */
  clicked: (event: MouseEvent) => void;
  /** Tells the window whether keys now wait on the page. */
  busy: (busy: boolean) => void;
  /**
   * Tells the window the page heard one of its marks; answers whether the window still holds a
   * press of the mouse behind keys the page has had (it waits for what the page is busy with).
   */
  markHeard: (event: KeyboardEvent, busy: boolean) => Promise<boolean>;
  /**
   * Has the window hand WebKit the key counted `n` again; answers whether it could. The window hands
   * a key back once, unless `again` says the page took back what it did the last time (a code's
   * characters taken back from a question, to go to the scan box).
   */
  replay: (n: number, again: boolean) => Promise<boolean>;
  /**
   * Resolves once the page has heard every key the window had when asked (a key pressed until
   * then reaches the page before this answer, unless it waits behind a press the page has not
   * had), with the time on the page's clock from which that holds; null when the window cannot
   * tell (it does not know the page's clock yet, or the page went before the mark reached it).
   */
  caughtUp: () => Promise<number | null>;
};

/** The place of the window's own key `event` is on (Ctrl+Alt+Shift, which no hand sends with these keys), or null. */
function windowKeyAt(event: KeyboardEvent): string | null {
  return event.isTrusted && event.ctrlKey && event.altKey && event.shiftKey && !event.metaKey ? event.code : null;
}

/**
 * Whether `event` is one of the window's marks: Ctrl+Alt+Shift on the F24 key with no key name, which
 * no keyboard sends; never the page's.
 */
export function isWindowMark(event: KeyboardEvent): boolean {
  return windowKeyAt(event) === "F24" && event.key === "Unidentified";
}

/**
 * Whether `event` is the window's word that keys handed back follow ("start", Ctrl+Alt+Shift on
 * F23) or that they have ended ("end", on F22); null for any other key. Between the two, every key
 * the page hears is one it asked back, in the order asked: a key's time stamp cannot tell, as
 * WebKit works it out afresh each time it hands the key over.
 */
export function windowHandBack(event: KeyboardEvent): "start" | "end" | null {
  const at = windowKeyAt(event);
  return at === "F23" ? "start" : at === "F22" ? "end" : null;
}

type Handler = { postMessage: (message: string) => Promise<unknown> };

function handler(): Handler | null {
  if (typeof window === "undefined") return null;
  const keys = window.webkit?.messageHandlers?.keys;
  return typeof keys?.postMessage === "function" ? keys : null;
}

// The window answers every message; a key heard's answer and a replay's are read.
function post(keys: Handler, message: object): Promise<unknown> {
  return keys.postMessage(JSON.stringify(message)).catch(() => false);
}

/**
 * The window's side of the path, told that the page listens now; null outside the program's window
 * (a test's document, the front end served on its own), where the page hands a key on itself.
 */
export function attachKeyWindow(): KeyWindow | null {
  const keys = handler();
  if (keys === null) return null;
  void post(keys, { op: "attach" });
  // Until the first mark has come the window cannot read the page's clock: what the page heard
  // before it is told right after it, in the order heard.
  let clockKnown: () => void = () => undefined;
  const clock = new Promise<void>((resolve) => {
    clockKnown = resolve;
  });
  let known = false;
  const tell = (message: object): Promise<unknown> => (known ? post(keys, message) : clock.then(() => post(keys, message)));
  return {
    heard: (key, n) => tell({ op: "seen", type: key.type, key: key.key, ts: key.ts, n }).then((kept) => kept === true),
    clicked: (event) => {
      void tell({ op: "seen", type: event.type, button: event.button, ts: event.timeStamp });
    },
    busy: (busy) => {
      void tell({ op: "busy", busy });
    },
    markHeard: (event, busy) => {
      const answer = post(keys, { op: "mark", ts: event.timeStamp, busy });
      if (!known) {
        known = true;
        clockKnown();
      }
      return answer.then((held) => held === true);
    },
    replay: async (n, again) => (await post(keys, { op: "replay", n, again })) === true,
    caughtUp: async () => {
      if (!known) return null;
      // The window answers once the page has told it of the mark it sent behind those keys.
      const at = await post(keys, { op: "caught_up" });
      return typeof at === "number" ? at : null;
    },
  };
}
