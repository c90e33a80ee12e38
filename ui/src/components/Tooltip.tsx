import { useEffect, useId, useRef, useState, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { KeyCap } from "./display";

export type TooltipProps = {
  content: ReactNode;
  shortcut?: string;
  placement?: "bottom" | "top";
  children: ReactNode;
};

const SHOW_DELAY_MS = 500;
const GAP_PX = 6;
const EDGE_PX = 96;

type Position = { x: number; y: number };

/**
 * A small flyout with a text and, when given, its shortcut. It waits half a second under the
 * pointer but shows at once for the keyboard, and any press, leave or Escape hides it.
 */
export function Tooltip({ content, shortcut, placement = "bottom", children }: TooltipProps) {
  const id = useId();
  const wrapper = useRef<HTMLSpanElement>(null);
  const timer = useRef<number | undefined>(undefined);
  const [position, setPosition] = useState<Position | null>(null);

  const clearTimer = () => {
    if (timer.current !== undefined) {
      window.clearTimeout(timer.current);
      timer.current = undefined;
    }
  };

  const show = () => {
    clearTimer();
    const target = wrapper.current?.firstElementChild;
    if (!(target instanceof HTMLElement)) {
      return;
    }
    const rect = target.getBoundingClientRect();
    const centre = rect.left + rect.width / 2;
    const x = Math.min(Math.max(centre, EDGE_PX), Math.max(EDGE_PX, window.innerWidth - EDGE_PX));
    const y = placement === "bottom" ? rect.bottom + GAP_PX : rect.top - GAP_PX;
    setPosition({ x, y });
  };

  const hide = () => {
    clearTimer();
    setPosition(null);
  };

  useEffect(() => {
    if (position === null) {
      return undefined;
    }
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === "Escape") {
        hide();
      }
    };
    window.addEventListener("keydown", onKeyDown, true);
    return () => window.removeEventListener("keydown", onKeyDown, true);
  }, [position]);

  useEffect(() => clearTimer, []);

  return (
    <span
      ref={wrapper}
      className="contents"
      onPointerEnter={() => {
        clearTimer();
        timer.current = window.setTimeout(show, SHOW_DELAY_MS);
      }}
      onPointerLeave={hide}
      onPointerDown={hide}
      onFocus={(event) => {
        if (event.target instanceof HTMLElement && event.target.matches(":focus-visible")) {
          show();
        }
      }}
      onBlur={hide}
    >
      {children}
      {position !== null &&
        createPortal(
          <div
            id={id}
            role="tooltip"
            className="fv-fade-in pointer-events-none fixed z-[1000] flex max-w-[180px] -translate-x-1/2 items-center gap-2 rounded-[0.3125rem] border border-stroke bg-surface px-2 py-1 text-[0.75rem] text-fg shadow-(--fv-shadow)"
            style={{
              left: position.x,
              top: position.y,
              transform: placement === "top" ? "translate(-50%, -100%)" : "translateX(-50%)",
            }}
          >
            <span>{content}</span>
            {shortcut !== undefined && <KeyCap>{shortcut}</KeyCap>}
          </div>,
          document.body,
        )}
    </span>
  );
}
