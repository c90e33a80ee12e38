/**
 * The program's window, as the keyboard's path (lib/typeAhead) sees it. Only WebKit can do what a
 * key does: a key event the page dispatches itself has no default action (no typing, no caret
 * move, no select box letter, no focus move). So the window keeps every key and press it hands the
 * page; the page tells it, in order, each one it has heard (with its own count, and whether keys
 * now wait), and a key that waited is named by that count and handed to WebKit again, the very
 * event the X server sent. WebKit then does with it whatever it does with a key typed live.
 *
 * The window also holds a press of the mouse until the page has heard every key typed before it
 * and has no key waiting: WebKit hands the page a click at once but keys one at a time.
 */

export type KeyWindow = {
  /**
   * Tells the window the page heard a live event (`n` counts the page's keys); answers whether the
   * window keeps it (it does every key the keyboard sent).
   */
  heard: (event: KeyboardEvent | MouseEvent, n: number, busy: boolean) => Promise<boolean>;
  /** Tells the window whether keys now wait on the page. */
  busy: (busy: boolean) => void;
  /** Has the window hand WebKit the key counted `n` again; answers whether it could. */
  replay: (n: number) => Promise<boolean>;
};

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
  return {
    heard: (event, n, busy) => {
      const key = event instanceof KeyboardEvent ? event.key : "";
      const button = event instanceof MouseEvent ? event.button : 0;
      return post(keys, { op: "seen", type: event.type, key, button, ts: event.timeStamp, n, busy }).then((kept) => kept === true);
    },
    busy: (busy) => {
      void post(keys, { op: "busy", busy });
    },
    replay: async (n) => (await post(keys, { op: "replay", n })) === true,
  };
}
