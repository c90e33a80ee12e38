import type { ComponentPropsWithRef, ReactNode } from "react";
import { Inbox } from "lucide-react";
import { cx } from "../lib/cx";
import type { IconType } from "./icon";

export type BadgeTone = "neutral" | "primary" | "success" | "warning" | "caution" | "danger" | "critical";

const TONE_CLASSES: Readonly<Record<BadgeTone, string>> = {
  neutral: "bg-pressed text-fg",
  primary: "bg-accent-soft text-accent-text",
  success: "bg-success-soft text-success",
  warning: "bg-caution-soft text-caution",
  caution: "bg-caution-soft text-caution",
  danger: "bg-critical-soft text-critical",
  critical: "bg-critical-soft text-critical",
};

export function Badge({ tone = "neutral", className, children }: { tone?: BadgeTone; className?: string; children: ReactNode }) {
  return (
    <span
      data-tone={tone}
      className={cx(
        "inline-flex h-5 items-center gap-1 whitespace-nowrap rounded-full px-2 text-[0.75rem] font-semibold leading-none",
        TONE_CLASSES[tone],
        className,
      )}
    >
      {children}
    </span>
  );
}

/**
 * A bordered surface, with no shadow: without a GPU the window draws a box's shadow through a layer
 * of its own each time any part of the box is drawn, and a bill of sixty lines is one card redrawn
 * with every scan.
 */
export function Card({ className, children, ...rest }: ComponentPropsWithRef<"section">) {
  return (
    <section
      className={cx("fv-backdrop rounded-lg border border-stroke bg-surface", className)}
      {...rest}
    >
      {children}
    </section>
  );
}

export type PageHeaderProps = {
  title: ReactNode;
  subtitle?: ReactNode;
  /** Shown beside the title, such as a status badge. */
  aside?: ReactNode;
  /** No gap below. */
  flush?: boolean;
  /** The actions, on the right. */
  children?: ReactNode;
};

export function PageHeader({ title, subtitle, aside, flush = false, children }: PageHeaderProps) {
  return (
    <header className={cx("flex flex-wrap items-start justify-between gap-x-6 gap-y-3", !flush && "mb-5")}>
      <div className="min-w-0">
        <div className="flex items-center gap-3">
          <h1 className="truncate text-[1.5rem] font-bold leading-tight tracking-[-0.01em]">{title}</h1>
          {aside}
        </div>
        {subtitle !== undefined && <p className="mt-1 text-[0.875rem] text-muted">{subtitle}</p>}
      </div>
      {children !== undefined && <div className="flex shrink-0 flex-wrap items-center gap-2">{children}</div>}
    </header>
  );
}

/** A shortcut ("F8", "Ctrl+N") drawn as a keyboard key. */
export function KeyCap({ children, className }: { children: ReactNode; className?: string }) {
  return (
    <kbd
      className={cx(
        "inline-flex h-[1.125rem] min-w-[1.125rem] items-center justify-center rounded-[0.1875rem] border border-b-2 border-stroke bg-surface-2 px-1 font-sans text-[0.6875rem] font-semibold leading-none text-muted",
        className,
      )}
    >
      {children}
    </kbd>
  );
}

export type EmptyStateProps = {
  icon?: IconType;
  title: ReactNode;
  description?: ReactNode;
  action?: ReactNode;
};

export function EmptyState({ icon: Icon = Inbox, title, description, action }: EmptyStateProps) {
  return (
    <div className="flex h-full min-h-48 flex-col items-center justify-center gap-2 px-6 py-10 text-center">
      <span className="mb-1 inline-flex size-14 items-center justify-center rounded-full bg-accent-soft text-accent-text">
        <Icon size={26} aria-hidden={true} />
      </span>
      <h2 className="text-[1rem] font-bold">{title}</h2>
      {description !== undefined && <p className="max-w-sm text-[0.875rem] text-muted">{description}</p>}
      {action !== undefined && <div className="mt-3">{action}</div>}
    </div>
  );
}
