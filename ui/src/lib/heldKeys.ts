/**
 * Keys that arrive while the page cannot take them where they were meant to go: a scanner or a
 * fast hand keeps typing while an Enter waits for its answer or a question stands in the way. They
 * are held, in order, and typed into the box that has the focus once the page is ready for them,
 * as the keyboard would have typed them there.
 */

/** A key worth holding: one character typed without Ctrl, Alt or Meta, or Enter. */
export function holdableKey(event: Pick<KeyboardEvent, "key" | "ctrlKey" | "altKey" | "metaKey" | "isComposing">): string | null {
  if (event.ctrlKey || event.altKey || event.metaKey || event.isComposing) return null;
  if (event.key === "Enter") return "Enter";
  return event.key.length === 1 ? event.key : null;
}

function typableBox(element: Element | null): HTMLInputElement | HTMLTextAreaElement | null {
  if (element instanceof HTMLTextAreaElement) return element.disabled || element.readOnly ? null : element;
  if (!(element instanceof HTMLInputElement) || element.disabled || element.readOnly) return null;
  return ["checkbox", "radio", "button", "submit", "reset", "file", "range", "color", "image", "hidden"].includes(element.type) ? null : element;
}

function insertText(box: HTMLInputElement | HTMLTextAreaElement, text: string): void {
  // The browser's own typing keeps a number box's selection rules and tells the page as a key would.
  try {
    if (document.execCommand("insertText", false, text)) return;
  } catch {
    // Not every document has editing commands (a test's, for one): type it by hand below.
  }
  let start: number | null = null;
  let end: number | null = null;
  try {
    start = box.selectionStart;
    end = box.selectionEnd;
  } catch {
    // A number box has no selection to read.
  }
  const value = box.value;
  const next = start === null || end === null ? value + text : value.slice(0, start) + text + value.slice(end);
  // The native setter, so a controlled box's page sees a change from the value it last set.
  const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(box) as object, "value")?.set;
  if (setter === undefined) box.value = next;
  else setter.call(box, next);
  if (start !== null) {
    try {
      box.setSelectionRange(start + text.length, start + text.length);
    } catch {
      // As above.
    }
  }
  box.dispatchEvent(new InputEvent("input", { bubbles: true, data: text, inputType: "insertText" }));
}

/** Types one held key into whatever box has the focus now; a key that finds no box is dropped, as the keyboard would have dropped it. */
function typeKey(key: string): void {
  const box = typableBox(document.activeElement);
  if (box === null) return;
  if (key === "Enter") {
    box.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", code: "Enter", bubbles: true, cancelable: true }));
    box.dispatchEvent(new KeyboardEvent("keyup", { key: "Enter", code: "Enter", bubbles: true }));
  } else {
    insertText(box, key);
  }
}

const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));
// A window out of sight draws no frames: the keys go on all the same.
const nextFrame = () =>
  new Promise<void>((resolve) => {
    requestAnimationFrame(() => resolve());
    setTimeout(resolve, 50);
  });

/**
 * Which keys a hold keeps: "all" of them, or only a scanned code's ("codes"), whose Enter is held
 * only when it ends characters held before it, so that an Enter or a space on its own still
 * reaches what has the focus (the answer of a question).
 */
export type HoldMode = "all" | "codes";

export type KeyHold = {
  /**
   * Once the page has drawn what took the focus, types the held keys where it now is, each in a
   * task of its own so the page takes one before the next (an Enter can move the focus, and the
   * keys after it follow). Keys arriving meanwhile join the end of the line, so nothing overtakes
   * what was held; the hold ends when the line is empty.
   */
  release: () => Promise<void>;
  /** Ends the hold and forgets what it held. */
  drop: () => void;
};

/** Holds the keyboard's characters (and Enter, by `mode`) from now on, before anything on the page sees them. */
export function holdKeys(mode: HoldMode): KeyHold {
  const keys: string[] = [];
  let typing = false;
  let ended = false;
  const onKeyDown = (event: KeyboardEvent) => {
    if (typing) return;
    const key = holdableKey(event);
    if (key === null) return;
    // Between codes, Enter and a space are the user's own, for what has the focus.
    if (mode === "codes" && (key === "Enter" || key === " ") && (keys.length === 0 || keys.at(-1) === "Enter")) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    keys.push(key);
  };
  window.addEventListener("keydown", onKeyDown, true);
  const end = () => {
    ended = true;
    window.removeEventListener("keydown", onKeyDown, true);
  };
  return {
    release: async () => {
      if (ended) return;
      // Nothing held: the keyboard goes straight to the page again.
      if (keys.length === 0) {
        end();
        return;
      }
      await nextFrame();
      await nextFrame();
      while (!ended && keys.length > 0) {
        const key = keys.shift()!;
        typing = true;
        try {
          typeKey(key);
        } finally {
          typing = false;
        }
        await nextTask();
      }
      end();
    },
    drop: () => {
      keys.length = 0;
      end();
    },
  };
}
