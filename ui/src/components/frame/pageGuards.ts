import { isTextEntry, matchesKeys } from "../../lib/shortcuts";

const SWALLOWED = ["Ctrl+R", "Ctrl+F5", "Alt+ArrowLeft", "Alt+ArrowRight"];
const HISTORY_KEYS = new Set(["BrowserBack", "BrowserForward"]);

/** Keys that would reload the page or move through its history, which a desktop program never does. */
export function isSwallowedKey(event: KeyboardEvent): boolean {
  return HISTORY_KEYS.has(event.key) || SWALLOWED.some((keys) => matchesKeys(keys, event));
}

/**
 * Installed once, before any other handler: swallows the reload and history keys (marking them
 * handled, so no shortcut runs either), and keeps the browser's context menu out of everything but
 * text boxes.
 */
export function installPageGuards(target: Window = window): () => void {
  const onKeyDown = (event: KeyboardEvent) => {
    if (isSwallowedKey(event)) {
      event.preventDefault();
    }
  };
  const onContextMenu = (event: MouseEvent) => {
    if (!isTextEntry(event.target)) {
      event.preventDefault();
    }
  };
  target.addEventListener("keydown", onKeyDown, true);
  target.addEventListener("contextmenu", onContextMenu, true);
  return () => {
    target.removeEventListener("keydown", onKeyDown, true);
    target.removeEventListener("contextmenu", onContextMenu, true);
  };
}
