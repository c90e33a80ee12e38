import { useEffect, useState } from "react";
import { onToastComing } from "../lib/toast";

/**
 * Where the toasts stand. They rest in a lower corner, above the status bar; but a form's Save, a
 * dialog's buttons or the print panel's actions can lie in that corner, at 1008 × 600 most of all,
 * and a toast in front of them hides the very button the message is about. So the corner is chosen
 * where the toasts cover no action bar (and, among those, the fewest other controls), looked at
 * again whenever a toast appears and while the page scrolls or the window changes size.
 */

export type ToastPosition = "bottom-right" | "bottom-left" | "top-right" | "top-left";

export type ToastOffset = { top: number; right: number; bottom: number; left: number };

export type ToastPlacement = { position: ToastPosition; offset: ToastOffset };

export type Box = { left: number; top: number; right: number; bottom: number };

/** In order of preference: the lower corners first, where a notice is looked for. */
export const TOAST_POSITIONS: readonly ToastPosition[] = ["bottom-right", "bottom-left", "top-right", "top-left"];

/** The toasts' width (the library's own) and the gap they keep from the window's edges. */
export const TOAST_WIDTH = 356;
const EDGE = 16;
/** Above the status bar, which shows the backup state. */
const ABOVE_STATUS_BAR = 52;
/** A toast not yet drawn is taken to be this tall. */
const TOAST_GUESS = 64;
/** How far each toast stacked behind the front one shows. */
const STACK_STEP = 14;

/** Clicking one of these is what a form or a dialog is for: no toast may lie over them. */
const ACTIONS = '[data-action-bar] button, [data-action-bar] a[href], button[type="submit"]';
/** The rest of what can be clicked or typed into; covering it is avoided where it can be. */
const CONTROLS = 'button, a[href], input:not([type="hidden"]), select, textarea, [role="button"], [role="tab"]';
const TOASTER = "[data-sonner-toaster]";

export const DEFAULT_PLACEMENT: ToastPlacement = {
  position: "bottom-right",
  offset: { top: EDGE, right: EDGE, bottom: ABOVE_STATUS_BAR, left: EDGE },
};

/** The box the toasts take at a position. */
export function toastBox(position: ToastPosition, offset: ToastOffset, height: number, viewport: { width: number; height: number }): Box {
  const left = position.endsWith("left") ? offset.left : viewport.width - offset.right - TOAST_WIDTH;
  const top = position.startsWith("top") ? offset.top : viewport.height - offset.bottom - height;
  return { left, top, right: left + TOAST_WIDTH, bottom: top + height };
}

function overlaps(a: Box, b: Box): boolean {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

export type PlacementInput = {
  /** The boxes of the action-bar buttons on screen. */
  actions: readonly Box[];
  /** The boxes of the other controls on screen. */
  controls: readonly Box[];
  offset: ToastOffset;
  stackHeight: number;
  viewport: { width: number; height: number };
  current: ToastPosition;
  /**
   * Toasts are on screen already: they move only to uncover an action, not for a corner that
   * covers fewer other controls, so that a message being read does not jump about.
   */
  shown?: boolean;
};

/**
 * The position whose toasts cover the fewest action buttons, then the fewest other controls; the
 * current one while it is as good as any (toasts do not hop between equal corners), else the first
 * in order of preference.
 */
export function choosePosition({ actions, controls, offset, stackHeight, viewport, current, shown = false }: PlacementInput): ToastPosition {
  const covered = (position: ToastPosition, boxes: readonly Box[]) => {
    const box = toastBox(position, offset, stackHeight, viewport);
    return boxes.filter((other) => overlaps(box, other)).length;
  };
  if (shown && covered(current, actions) === 0) {
    return current;
  }
  // Any number of other controls weighs less than one action.
  const costs = new Map(TOAST_POSITIONS.map((position) => [position, covered(position, actions) * 100_000 + covered(position, controls)]));
  const least = Math.min(...costs.values());
  if (costs.get(current) === least) {
    return current;
  }
  return TOAST_POSITIONS.find((position) => costs.get(position) === least) ?? current;
}

// ---------------------------------------------------------------------------------------------
// Reading the window

function boxOf(element: Element): Box | null {
  const rect = element.getBoundingClientRect();
  return rect.width > 0 && rect.height > 0 ? { left: rect.left, top: rect.top, right: rect.right, bottom: rect.bottom } : null;
}

/** The boxes of the elements under `root` that match, drawn and inside the window, leaving out the toasts' own. */
function boxesIn(root: ParentNode, selector: string, viewport: Box, skip?: ReadonlySet<Element>): Box[] {
  const boxes: Box[] = [];
  for (const element of root.querySelectorAll(selector)) {
    if (skip?.has(element) || element.closest(TOASTER) !== null) {
      continue;
    }
    const box = boxOf(element);
    if (box !== null && overlaps(box, viewport)) {
      boxes.push(box);
    }
  }
  return boxes;
}

/**
 * How tall the stack of toasts on screen is (the front one and a strip of each behind it), with
 * `coming` more about to be drawn.
 */
function stackHeight(coming: number): number {
  const heights = [...document.querySelectorAll(`${TOASTER} [data-sonner-toast]`)].map((toast) => toast.getBoundingClientRect().height);
  const front = Math.max(TOAST_GUESS, ...heights);
  return front + Math.min(Math.max(heights.length + coming - 1, 0), 2) * STACK_STEP;
}

/** The gaps from the window's edges: on top, below the ribbon (or the print pages' bar). */
function currentOffset(): ToastOffset {
  const bar = document.querySelector('[data-pane="ribbon"], [data-testid="full-window-bar"]');
  const below = bar === null ? 0 : bar.getBoundingClientRect().bottom;
  return { ...DEFAULT_PLACEMENT.offset, top: Math.max(EDGE, below + 8) };
}

/**
 * The placement for the window as it is now: for a toast about to be drawn (`coming` 1), the best
 * corner; for toasts on screen, a move only to uncover an action.
 */
export function measurePlacement(current: ToastPosition, coming = 0): ToastPlacement {
  const viewport = { width: window.innerWidth, height: window.innerHeight };
  const screenBox = { left: 0, top: 0, right: viewport.width, bottom: viewport.height };
  const offset = currentOffset();
  // While a dialog is open only it can be used: its buttons are its actions.
  const modals = document.querySelectorAll('[aria-modal="true"]');
  const modal = modals.item(modals.length - 1);
  let actions: Box[];
  let controls: Box[];
  if (modal !== null) {
    actions = boxesIn(modal, "button", screenBox);
    controls = boxesIn(modal, CONTROLS, screenBox, new Set(modal.querySelectorAll("button")));
  } else {
    const actionElements = new Set(document.querySelectorAll(ACTIONS));
    actions = boxesIn(document, ACTIONS, screenBox);
    controls = boxesIn(document, CONTROLS, screenBox, actionElements);
  }
  const position = choosePosition({ actions, controls, offset, stackHeight: stackHeight(coming), viewport, current, shown: coming === 0 });
  return { position, offset };
}

function samePlacement(a: ToastPlacement, b: ToastPlacement): boolean {
  return (
    a.position === b.position &&
    a.offset.top === b.offset.top &&
    a.offset.right === b.offset.right &&
    a.offset.bottom === b.offset.bottom &&
    a.offset.left === b.offset.left
  );
}

/**
 * The toasts' placement, looked at again when a toast comes or goes and, while any is shown, as
 * the page scrolls and the window changes size (once a frame at most).
 */
export function useToastPlacement(): ToastPlacement {
  const [placement, setPlacement] = useState<ToastPlacement>(DEFAULT_PLACEMENT);

  useEffect(() => {
    let frame = 0;
    let current = DEFAULT_PLACEMENT;
    const apply = (next: ToastPlacement) => {
      if (!samePlacement(next, current)) {
        current = next;
        setPlacement(next);
      }
    };
    const update = () => {
      frame = 0;
      if (document.querySelector(`${TOASTER} [data-sonner-toast]`) !== null) {
        apply(measurePlacement(current.position));
      }
    };
    // Chosen before the toast is drawn, so it does not appear in one corner and move to another.
    const stopComing = onToastComing(() => apply(measurePlacement(current.position, 1)));
    const schedule = () => {
      if (frame === 0) {
        frame = requestAnimationFrame(update);
      }
    };
    // A toast coming or going changes the list under the notification region.
    const region = document.querySelector('section[aria-label^="Notifications"]') ?? document.body;
    const observer = new MutationObserver((mutations) => {
      if (mutations.some((mutation) => mutation.type === "childList")) {
        schedule();
      }
    });
    observer.observe(region, { childList: true, subtree: true });
    window.addEventListener("scroll", schedule, { capture: true, passive: true });
    window.addEventListener("resize", schedule);
    return () => {
      stopComing();
      observer.disconnect();
      window.removeEventListener("scroll", schedule, { capture: true });
      window.removeEventListener("resize", schedule);
      if (frame !== 0) {
        cancelAnimationFrame(frame);
      }
    };
  }, []);

  return placement;
}
