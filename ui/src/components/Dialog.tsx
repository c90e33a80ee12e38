import { useEffect, useId, useRef, useState, type KeyboardEvent, type ReactNode, type RefObject } from "react";
import { createPortal } from "react-dom";
import { TriangleAlert, X } from "lucide-react";
import { cx } from "../lib/cx";
import { pushDialog } from "../lib/dialogStack";
import type { IconType } from "./icon";

export type DialogSize = "sm" | "md" | "lg" | "xl";

const WIDTHS: Readonly<Record<DialogSize, number>> = { sm: 400, md: 548, lg: 720, xl: 960 };

export type DialogProps = {
  open: boolean;
  onClose: () => void;
  title: ReactNode;
  size?: DialogSize;
  footer?: ReactNode;
  tone?: "default" | "critical";
  icon?: IconType;
  initialFocusRef?: RefObject<HTMLElement | null>;
  children?: ReactNode;
};

const FOCUSABLE =
  'a[href], button:not([disabled]), input:not([disabled]):not([type="hidden"]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"]), [contenteditable="true"]';

function visibleFocusables(root: HTMLElement): HTMLElement[] {
  return Array.from(root.querySelectorAll<HTMLElement>(FOCUSABLE)).filter(
    (element) => element.getClientRects().length > 0 && !element.closest("[hidden]"),
  );
}

/** The first focusable element, ignoring whether it has a layout box (for the initial focus). */
function firstFocusable(root: HTMLElement | null): HTMLElement | null {
  return root?.querySelector<HTMLElement>(FOCUSABLE) ?? null;
}

/**
 * A modal window over a dimmed backdrop. Open dialogs form a stack: Escape closes the topmost, the
 * focus stays inside with Tab wrapping, and it goes back where it was when the dialog closes. A
 * click on the backdrop does nothing, so half-typed input is never lost to a stray click.
 */
export function Dialog(props: DialogProps) {
  return props.open ? <OpenDialog {...props} /> : null;
}

function OpenDialog({ onClose, title, size = "md", footer, tone = "default", icon, initialFocusRef, children }: DialogProps) {
  const titleId = useId();
  const panel = useRef<HTMLDivElement>(null);
  const body = useRef<HTMLDivElement>(null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  // Where the focus was, taken as the dialog is first drawn: by the time its effects run, a box in
  // it that takes the focus on its own (autoFocus) already has it, and would be "where it was".
  const [previous] = useState(() => (document.activeElement instanceof HTMLElement ? document.activeElement : null));

  useEffect(() => {
    const entry = pushDialog(() => closeRef.current());
    const frame = window.requestAnimationFrame(() => {
      const root = panel.current;
      if (root === null || root.contains(document.activeElement)) {
        return;
      }
      const target =
        initialFocusRef?.current ??
        root.querySelector<HTMLElement>("[autofocus], [data-autofocus]") ??
        firstFocusable(body.current) ??
        root;
      target.focus();
    });
    return () => {
      window.cancelAnimationFrame(frame);
      entry.remove();
      if (previous !== null && previous.isConnected) {
        previous.focus();
      }
    };
    // The dialog's focus and stack place belong to its whole open life, not to each render.
  }, []);

  const trapTab = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key !== "Tab" || panel.current === null) {
      return;
    }
    const focusables = visibleFocusables(panel.current);
    const first = focusables[0];
    const last = focusables.at(-1);
    if (first === undefined || last === undefined) {
      event.preventDefault();
      return;
    }
    if (event.shiftKey && (document.activeElement === first || document.activeElement === panel.current)) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && document.activeElement === last) {
      event.preventDefault();
      first.focus();
    }
  };

  const critical = tone === "critical";
  const Icon = icon ?? (critical ? TriangleAlert : undefined);

  return createPortal(
    <div className="fv-fade-in fixed inset-0 z-[800] flex items-center justify-center bg-[rgb(20_12_8/0.42)] p-6">
      <div
        ref={panel}
        role={critical ? "alertdialog" : "dialog"}
        aria-modal="true"
        aria-labelledby={titleId}
        tabIndex={-1}
        onKeyDown={trapTab}
        data-tone={tone}
        className="fv-pop-in flex max-h-full min-w-[320px] flex-col overflow-hidden rounded-lg border border-stroke bg-surface text-fg shadow-(--fv-shadow) outline-none"
        style={{ width: `min(${WIDTHS[size]}px, 100%)` }}
      >
        <div className={cx("flex items-center gap-2.5 px-5 pt-4 pb-3", critical && "border-b border-critical/25 bg-critical-soft pb-4")}>
          {Icon !== undefined && <Icon size={20} aria-hidden={true} className={cx("shrink-0", critical ? "text-critical" : "text-accent-text")} />}
          <h2 id={titleId} className="min-w-0 flex-1 truncate text-[1.0625rem] font-bold">
            {title}
          </h2>
          <button
            type="button"
            title="Close"
            aria-label="Close"
            onClick={() => closeRef.current()}
            className="fv-control -mr-2 inline-flex size-8 shrink-0 cursor-default items-center justify-center rounded-[0.3125rem] text-muted hover:bg-hover hover:text-fg"
          >
            <X size={16} aria-hidden={true} />
          </button>
        </div>
        <div ref={body} className="min-h-0 flex-1 overflow-y-auto px-5 py-3 text-[0.875rem]">
          {children}
        </div>
        {footer !== undefined && (
          <div className="flex justify-end gap-2 border-t border-stroke bg-surface-2 px-5 py-3.5 [&>button]:min-w-[7.5rem]">{footer}</div>
        )}
      </div>
    </div>,
    document.body,
  );
}
