/**
 * The open dialogs, bottom to top. Escape closes only the topmost one, and the shortcut layer and
 * the ribbon's key tips stand aside while any is open.
 */

type Entry = { id: number; close: () => void };

const stack: Entry[] = [];
const listeners = new Set<() => void>();
let nextId = 1;

function notify(): void {
  for (const listener of listeners) {
    listener();
  }
}

// Runs after handlers inside the page (which see the key first and may keep it, as an open
// picker list does) and before the window-level shortcut layer.
function onKeyDown(event: KeyboardEvent): void {
  if (event.key !== "Escape" || event.defaultPrevented) {
    return;
  }
  const top = stack.at(-1);
  if (top !== undefined) {
    event.preventDefault();
    top.close();
  }
}

/** Puts a dialog on top of the stack; answers the function that takes it off again. */
export function pushDialog(close: () => void): { id: number; update: (close: () => void) => void; remove: () => void } {
  const entry: Entry = { id: nextId++, close };
  stack.push(entry);
  if (stack.length === 1) {
    document.addEventListener("keydown", onKeyDown);
  }
  notify();
  return {
    id: entry.id,
    update: (next) => {
      entry.close = next;
    },
    remove: () => {
      const index = stack.indexOf(entry);
      if (index >= 0) {
        stack.splice(index, 1);
        if (stack.length === 0) {
          document.removeEventListener("keydown", onKeyDown);
        }
        notify();
      }
    },
  };
}

export function isModalOpen(): boolean {
  return stack.length > 0;
}

export function isTopDialog(id: number): boolean {
  return stack.at(-1)?.id === id;
}

export function subscribeDialogs(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}
