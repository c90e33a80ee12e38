import type { ReactNode } from "react";
import { CircleAlert, CircleCheck, Info, TriangleAlert, X } from "lucide-react";
import { cx } from "../lib/cx";
import type { IconType } from "./icon";

export type MessageSeverity = "info" | "success" | "caution" | "critical";

const SEVERITY: Readonly<Record<MessageSeverity, { icon: IconType; frame: string; iconColour: string }>> = {
  info: { icon: Info, frame: "bg-accent-soft border-accent/25", iconColour: "text-accent-text" },
  success: { icon: CircleCheck, frame: "bg-success-soft border-success/30", iconColour: "text-success" },
  caution: { icon: TriangleAlert, frame: "bg-caution-soft border-caution/35", iconColour: "text-caution" },
  critical: { icon: CircleAlert, frame: "bg-critical-soft border-critical/35", iconColour: "text-critical" },
};

export type MessageBarProps = {
  severity?: MessageSeverity;
  title?: ReactNode;
  children?: ReactNode;
  action?: ReactNode;
  onClose?: () => void;
  /** The close button's tooltip and accessible name. */
  closeLabel?: string;
  /** Spans the window with only a bottom border, as a banner above the ribbon. */
  docked?: boolean;
  icon?: IconType;
  className?: string;
};

/** A one-line notice; announced as an alert when it warns, as a status otherwise. */
export function MessageBar({
  severity = "info",
  title,
  children,
  action,
  onClose,
  closeLabel = "Close",
  docked = false,
  icon,
  className,
}: MessageBarProps) {
  const look = SEVERITY[severity];
  const Icon = icon ?? look.icon;
  const alert = severity === "caution" || severity === "critical";
  return (
    <div
      role={alert ? "alert" : "status"}
      data-severity={severity}
      data-docked={docked || undefined}
      className={cx(
        "flex min-h-10 items-center gap-3 px-3 py-1.5 text-[0.875rem]",
        look.frame,
        docked ? "w-full border-0 border-b" : "rounded-md border",
        className,
      )}
    >
      <Icon size={16} aria-hidden={true} className={cx("shrink-0", look.iconColour)} />
      <p className="min-w-0 flex-1 truncate">
        {title !== undefined && <strong className="mr-2 font-bold">{title}</strong>}
        {children}
      </p>
      {action !== undefined && <div className="flex shrink-0 items-center gap-2">{action}</div>}
      {onClose !== undefined && (
        <button
          type="button"
          title={closeLabel}
          aria-label={closeLabel}
          onClick={onClose}
          className="fv-control inline-flex size-7 shrink-0 cursor-default items-center justify-center rounded-[0.3125rem] text-muted hover:bg-hover hover:text-fg"
        >
          <X size={14} aria-hidden={true} />
        </button>
      )}
    </div>
  );
}

/** The same bar under the name the trade and update pages use. */
export const NoticeBar = MessageBar;
export type NoticeBarProps = MessageBarProps;
