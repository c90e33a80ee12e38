/**
 * Outside the program's window (a test's document, the front end served on its own) there is no
 * window to hand a key that waited back to the browser, so the page hands it on itself: the event
 * again, and what the keyboard does with the few keys a test types (characters, Backspace, Tab,
 * Enter, space). In the window the real event goes back to WebKit instead (lib/keyWindow).
 */

/** A key as the path keeps it. */
export type KeyStroke = {
  type: "keydown" | "keyup";
  key: string;
  code: string;
  ctrlKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
  metaKey: boolean;
};

export function isCharacterKey(stroke: KeyStroke): boolean {
  return stroke.key.length === 1 && !stroke.ctrlKey && !stroke.altKey && !stroke.metaKey;
}

export function isPlainEnterKey(stroke: KeyStroke): boolean {
  return stroke.key === "Enter" && !stroke.ctrlKey && !stroke.altKey && !stroke.metaKey;
}

export function typableBox(element: Element | null): HTMLInputElement | HTMLTextAreaElement | null {
  if (element instanceof HTMLTextAreaElement) return element.disabled || element.readOnly ? null : element;
  if (!(element instanceof HTMLInputElement) || element.disabled || element.readOnly) return null;
  return ["checkbox", "radio", "button", "submit", "reset", "file", "range", "color", "image", "hidden"].includes(element.type) ? null : element;
}

export function selection(box: HTMLInputElement | HTMLTextAreaElement): [number, number] | null {
  try {
    const { selectionStart, selectionEnd } = box;
    return selectionStart === null || selectionEnd === null ? null : [selectionStart, selectionEnd];
  } catch {
    // A number box has no selection to read.
    return null;
  }
}

export function setValue(box: HTMLInputElement | HTMLTextAreaElement, next: string, caret: [number, number] | null, data: string | null, inputType: string): void {
  // The native setter, so a controlled box's page sees a change from the value it last set.
  const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(box) as object, "value")?.set;
  if (setter === undefined) box.value = next;
  else setter.call(box, next);
  if (caret !== null) {
    try {
      box.setSelectionRange(caret[0], caret[1]);
    } catch {
      // As above.
    }
  }
  box.dispatchEvent(new InputEvent("input", { bubbles: true, data, inputType }));
}

/** What the keyboard itself does with a key nothing on the page kept. */
function keyDefault(target: Element, stroke: KeyStroke): void {
  const box = typableBox(target);
  if (box !== null) {
    if (isCharacterKey(stroke)) {
      // The browser's own typing keeps a box's selection rules and tells the page as a key would.
      try {
        if (document.execCommand("insertText", false, stroke.key)) return;
      } catch {
        // Not every document has editing commands (a test's, for one): type it by hand below.
      }
      const range = selection(box);
      const value = box.value;
      if (range === null) setValue(box, value + stroke.key, null, stroke.key, "insertText");
      else setValue(box, value.slice(0, range[0]) + stroke.key + value.slice(range[1]), [range[0] + 1, range[0] + 1], stroke.key, "insertText");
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
        setValue(box, value.slice(0, from) + value.slice(range[1]), [from, from], null, "deleteContentBackward");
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
  if (isPlainEnterKey(stroke) && box instanceof HTMLInputElement && box.form !== null) {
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
  if (pressable && (isPlainEnterKey(stroke) || (stroke.key === " " && isCharacterKey(stroke)))) {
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

/**
 * Hands `stroke` to `target` as a key the page dispatches itself, then does what the keyboard
 * would; answers whether a listener kept it.
 */
export function dispatchStroke(target: Element, stroke: KeyStroke): boolean {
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
  const kept = !target.dispatchEvent(new KeyboardEvent(stroke.type, init));
  if (stroke.type === "keydown" && !kept) keyDefault(target, stroke);
  return kept;
}

/** Whether the keyboard itself does nothing with `stroke` at `target`: a character at a button, say. */
export function changesNothing(target: Element, stroke: KeyStroke): boolean {
  if (!isCharacterKey(stroke) || stroke.key === " ") return false;
  return typableBox(target) === null && !(target instanceof HTMLElement && target.isContentEditable);
}
