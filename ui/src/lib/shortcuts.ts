/**
 * Keyboard shortcuts as texts ("F8", "Ctrl+N", "Ctrl+Shift+F6", "Esc") and how a key event is
 * matched against them. The provider in components/shortcuts holds the lists; this is the logic.
 */

export type Shortcut = {
  id: string;
  keys: string;
  label: string;
  onRun: () => void;
  /** Also runs while a dialog is open. */
  inModal?: boolean;
  /** Also runs on the key's auto-repeat. */
  repeat?: boolean;
  /** Not listed in the status bar. */
  hidden?: boolean;
  /**
   * Asked at the key press: while it answers false the shortcut stands aside, and a later one with
   * the same keys may run instead.
   */
  when?: () => boolean;
};

/** The parts of a key event the matching reads; a DOM KeyboardEvent has them all. */
export type KeyEventLike = {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
};

const MODIFIERS = new Set(["ctrl", "control", "shift", "alt", "meta"]);

const KEY_ALIASES: Readonly<Record<string, string>> = {
  esc: "escape",
  del: "delete",
  ins: "insert",
  pgup: "pageup",
  pgdn: "pagedown",
  space: " ",
  enter: "enter",
  return: "enter",
};

type ParsedKeys = { key: string; ctrl: boolean; shift: boolean; alt: boolean };

function parseKeys(keys: string): ParsedKeys | undefined {
  const parts = keys.split("+").map((part) => part.trim().toLowerCase());
  const last = parts.at(-1);
  if (last === undefined || last === "" || MODIFIERS.has(last)) {
    return undefined;
  }
  const named = new Set(parts.slice(0, -1));
  return {
    key: KEY_ALIASES[last] ?? last,
    ctrl: named.has("ctrl") || named.has("control"),
    shift: named.has("shift"),
    alt: named.has("alt"),
  };
}

/** Ctrl is satisfied by the Ctrl key or the Windows/Command key; each modifier exactly as named. */
export function matchesKeys(keys: string, event: KeyEventLike): boolean {
  const parsed = parseKeys(keys);
  if (parsed === undefined) {
    return false;
  }
  return (
    parsed.ctrl === (event.ctrlKey || event.metaKey) &&
    parsed.shift === event.shiftKey &&
    parsed.alt === event.altKey &&
    event.key.toLowerCase() === parsed.key
  );
}

/** Keys that belong to the shortcut layer even while the user types in a box. */
export function worksWhileTyping(keys: string): boolean {
  const parts = keys.split("+").map((part) => part.trim().toLowerCase());
  const last = parts.at(-1) ?? "";
  return (
    parts.includes("ctrl") ||
    parts.includes("control") ||
    parts.includes("alt") ||
    /^f\d+$/.test(last) ||
    last === "esc" ||
    last === "escape"
  );
}

/** Text boxes, text areas, drop-down lists and editable elements keep plain keys to themselves. */
export function isTextEntry(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) {
    return false;
  }
  if (target.isContentEditable || target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement) {
    return true;
  }
  if (target instanceof HTMLInputElement) {
    return !["button", "checkbox", "radio", "submit", "reset", "range", "color", "file", "image"].includes(target.type);
  }
  return false;
}

export type MatchContext = {
  modalOpen: boolean;
  inTextEntry: boolean;
};

/** The first shortcut of the lists, in order, that this event runs; undefined when none. */
export function findShortcut(
  lists: ReadonlyArray<readonly Shortcut[]>,
  event: KeyEventLike,
  context: MatchContext,
): Shortcut | undefined {
  for (const list of lists) {
    for (const shortcut of list) {
      if (context.modalOpen && shortcut.inModal !== true) {
        continue;
      }
      if (context.inTextEntry && !worksWhileTyping(shortcut.keys)) {
        continue;
      }
      if (matchesKeys(shortcut.keys, event) && (shortcut.when === undefined || shortcut.when())) {
        return shortcut;
      }
    }
  }
  return undefined;
}

/** The open modal dialog on top of the others: the last one in the document, as each opens at its end. */
function topModal(): Element | null {
  const modals = document.querySelectorAll('[aria-modal="true"]');
  return modals.item(modals.length - 1);
}

/**
 * The form's own Save, when Ctrl+S may press it: the form is on the page and, while a dialog is
 * open, inside the topmost one (a form behind a dialog is out of reach, as it is for the mouse);
 * and the button is there and not waiting on an earlier save.
 */
export function reachableSave(form: HTMLFormElement | null | undefined): HTMLButtonElement | null {
  if (!reachableForm(form)) {
    return null;
  }
  const save = form.querySelector<HTMLButtonElement>('button[type="submit"]');
  return save !== null && !save.disabled ? save : null;
}

/** The form is on the page and, while a dialog is open, inside the topmost one. */
function reachableForm(form: HTMLFormElement | null | undefined): form is HTMLFormElement {
  if (form === null || form === undefined || !form.isConnected) {
    return false;
  }
  const modal = topModal();
  return modal === null || modal.contains(form);
}

/**
 * Ctrl+S on a form with a Save button, as the voucher editors have it: it presses that Save, with
 * the form's own checks, and does nothing while the form has no Save to press.
 *
 * A form in steps shows its Save on the last step only, and its other steps would leave Ctrl+S
 * silent: given `busy`, the shortcut submits the form from whichever step shows, with the same
 * checks as Save, unless `busy` says a save is under way.
 */
export function formSaveShortcut(
  id: string,
  form: () => HTMLFormElement | null | undefined,
  hidden = false,
  busy?: () => boolean,
): Shortcut {
  const anyStep = busy !== undefined;
  return {
    id,
    keys: "Ctrl+S",
    label: "Save",
    inModal: true,
    hidden,
    when: () => (anyStep ? reachableForm(form()) && !busy() : reachableSave(form()) !== null),
    onRun: () => {
      const target = form();
      if (!reachableForm(target)) return;
      if (anyStep) {
        target.requestSubmit();
        return;
      }
      const save = reachableSave(target);
      if (save !== null) {
        target.requestSubmit(save);
      }
    },
  };
}
