import { useId, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { cx } from "../lib/cx";

export type TabItem = { id: string; label: ReactNode; content: ReactNode };

export type TabsProps = {
  tabs: readonly TabItem[];
  /** The tab shown first when the strip keeps its own state. */
  initial?: string;
  value?: string;
  onChange?: (id: string) => void;
  label?: string;
};

/** A tab strip. Panels not shown stay mounted, so what was typed in them survives a switch. */
export function Tabs({ tabs, initial, value, onChange, label }: TabsProps) {
  const base = useId();
  const [own, setOwn] = useState(initial ?? tabs[0]?.id ?? "");
  const selected = value ?? own;
  const buttons = useRef<Array<HTMLButtonElement | null>>([]);

  const select = (index: number) => {
    const tab = tabs[index];
    if (tab === undefined) {
      return;
    }
    setOwn(tab.id);
    onChange?.(tab.id);
    buttons.current[index]?.focus();
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const current = Math.max(
      0,
      tabs.findIndex((tab) => tab.id === selected),
    );
    const last = tabs.length - 1;
    const target =
      event.key === "ArrowRight"
        ? current === last ? 0 : current + 1
        : event.key === "ArrowLeft"
          ? current === 0 ? last : current - 1
          : event.key === "Home"
            ? 0
            : event.key === "End"
              ? last
              : undefined;
    if (target !== undefined) {
      event.preventDefault();
      select(target);
    }
  };

  return (
    <div className="flex min-h-0 flex-col">
      <div role="tablist" aria-label={label} onKeyDown={onKeyDown} className="flex gap-1 border-b border-stroke">
        {tabs.map((tab, index) => {
          const isSelected = tab.id === selected;
          return (
            <button
              key={tab.id}
              ref={(element) => {
                buttons.current[index] = element;
              }}
              id={`${base}-tab-${tab.id}`}
              type="button"
              role="tab"
              aria-selected={isSelected}
              aria-controls={`${base}-panel-${tab.id}`}
              tabIndex={isSelected ? 0 : -1}
              onClick={() => select(index)}
              className={cx(
                "relative -mb-px h-9 cursor-default px-3 text-[0.875rem] font-semibold transition-colors duration-(--fv-motion-1)",
                isSelected
                  ? "text-fg after:absolute after:inset-x-3 after:bottom-0 after:h-[3px] after:rounded-full after:bg-accent"
                  : "text-muted hover:text-fg",
              )}
            >
              {tab.label}
            </button>
          );
        })}
      </div>
      {tabs.map((tab) => (
        <div
          key={tab.id}
          id={`${base}-panel-${tab.id}`}
          role="tabpanel"
          aria-labelledby={`${base}-tab-${tab.id}`}
          hidden={tab.id !== selected}
          className="pt-4"
        >
          {tab.content}
        </div>
      ))}
    </div>
  );
}
