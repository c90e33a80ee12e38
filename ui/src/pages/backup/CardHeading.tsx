import type { ReactNode } from "react";
import type { IconType } from "../../components/icon";

/** A backup card's icon, title (with an optional badge) and one line under it. */
export function CardHeading({ icon: Icon, title, line, aside }: { icon: IconType; title: string; line?: string; aside?: ReactNode }) {
  return (
    <div className="flex items-start gap-3">
      <span className="inline-flex size-9 shrink-0 items-center justify-center rounded-md bg-accent-soft text-accent-text">
        <Icon size={18} aria-hidden={true} />
      </span>
      <div className="min-w-0 flex-1">
        <div className="flex items-center gap-2">
          <h2 className="text-[1.0625rem] font-bold">{title}</h2>
          {aside}
        </div>
        {line !== undefined && <p className="text-[0.8125rem] text-muted">{line}</p>}
      </div>
    </div>
  );
}
