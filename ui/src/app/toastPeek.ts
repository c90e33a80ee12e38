import { useEffect } from "react";

const TOAST = "[data-sonner-toast]";

/** Whether a point lies inside a box. */
function inside(rect: DOMRect, x: number, y: number): boolean {
  return x >= rect.left && x <= rect.right && y >= rect.top && y <= rect.bottom;
}

/**
 * Toasts let clicks through to the page (the style sheet gives them no pointer events but for
 * their own buttons), so a click meant for Save lands on Save. This makes that visible too: while
 * the pointer is over a toast, away from its buttons, the toast fades and shows what lies beneath.
 */
export function useToastPeek(): void {
  useEffect(() => {
    let frame = 0;
    let x = 0;
    let y = 0;
    const update = () => {
      frame = 0;
      const over = typeof document.elementFromPoint === "function" ? document.elementFromPoint(x, y) : null;
      const onOwnButton = over?.closest(`${TOAST} button, ${TOAST} a`) != null;
      for (const toast of document.querySelectorAll<HTMLElement>(TOAST)) {
        const peek = !onOwnButton && inside(toast.getBoundingClientRect(), x, y);
        if (peek) {
          toast.dataset.peek = "";
        } else {
          delete toast.dataset.peek;
        }
      }
    };
    const onMove = (event: MouseEvent) => {
      x = event.clientX;
      y = event.clientY;
      if (frame === 0) {
        frame = requestAnimationFrame(update);
      }
    };
    window.addEventListener("mousemove", onMove, { passive: true });
    return () => {
      window.removeEventListener("mousemove", onMove);
      if (frame !== 0) {
        cancelAnimationFrame(frame);
      }
    };
  }, []);
}
