/** Moving the keyboard focus between the frame's panes: ribbon, content and status bar. */

const FOCUS_TARGETS =
  'input:not([disabled]):not([type="hidden"]), textarea:not([disabled]), select:not([disabled]), button:not([disabled])';

function visible(element: HTMLElement): boolean {
  return element.getClientRects().length > 0;
}

function focusInside(pane: HTMLElement): void {
  const tab = pane.querySelector<HTMLElement>('[role="tab"][aria-selected="true"]');
  if (tab !== null) {
    tab.focus();
    return;
  }
  const control = Array.from(pane.querySelectorAll<HTMLElement>(FOCUS_TARGETS)).find(
    (element) => element.tabIndex >= 0 && visible(element),
  );
  (control ?? pane).focus();
}

/** Focuses the next (1) or previous (-1) visible pane after the one holding the focus, wrapping. */
export function cyclePane(step: 1 | -1, root: ParentNode = document): void {
  const panes = Array.from(root.querySelectorAll<HTMLElement>("[data-pane]")).filter(visible);
  if (panes.length === 0) {
    return;
  }
  const active = document.activeElement;
  const holding = panes.findIndex((pane) => active !== null && pane.contains(active));
  // With no pane holding the focus, "next" is the first and "previous" the last.
  const from = holding === -1 ? (step === 1 ? -1 : panes.length) : holding;
  const next = panes[(from + step + panes.length) % panes.length];
  if (next !== undefined) {
    focusInside(next);
  }
}

/** Focuses the page's search box and selects what is in it. */
export function focusPageSearch(root: ParentNode = document): void {
  const box = root.querySelector<HTMLElement>("[data-page-search]");
  if (box === null) {
    return;
  }
  box.focus();
  if (box instanceof HTMLInputElement || box instanceof HTMLTextAreaElement) {
    box.select();
  }
}
