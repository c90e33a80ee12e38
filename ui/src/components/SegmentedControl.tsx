import { useRef, type KeyboardEvent } from "react";
import { cx } from "../lib/cx";
import type { IconType } from "./icon";

export type SegmentOption<V extends string> = {
  value: V;
  label: string;
  icon?: IconType;
  title?: string;
};

export type SegmentedControlProps<V extends string> = {
  value: V;
  onChange: (value: V) => void;
  options: ReadonlyArray<SegmentOption<V>>;
  size?: "md" | "sm";
  /** The group's accessible name. */
  label?: string;
};

/**
 * Mutually exclusive buttons in a row. Only the selected one is in the tab order; the arrow keys
 * move the selection, wrapping at both ends, and the focus follows it.
 */
export function SegmentedControl<V extends string>({ value, onChange, options, size = "md", label }: SegmentedControlProps<V>) {
  const buttons = useRef<Array<HTMLButtonElement | null>>([]);
  const selectedIndex = Math.max(
    0,
    options.findIndex((option) => option.value === value),
  );

  const move = (event: KeyboardEvent<HTMLDivElement>) => {
    const step = event.key === "ArrowRight" || event.key === "ArrowDown" ? 1 : event.key === "ArrowLeft" || event.key === "ArrowUp" ? -1 : 0;
    if (step === 0 || options.length === 0) {
      return;
    }
    event.preventDefault();
    const next = (selectedIndex + step + options.length) % options.length;
    const option = options[next];
    if (option !== undefined) {
      onChange(option.value);
      buttons.current[next]?.focus();
    }
  };

  return (
    <div
      role="radiogroup"
      aria-label={label}
      onKeyDown={move}
      className="fv-control inline-flex rounded-[0.375rem] border border-stroke bg-surface-2 p-0.5"
    >
      {options.map((option, index) => {
        const selected = index === selectedIndex;
        const Icon = option.icon;
        return (
          <button
            key={option.value}
            ref={(element) => {
              buttons.current[index] = element;
            }}
            type="button"
            role="radio"
            aria-checked={option.value === value}
            tabIndex={selected ? 0 : -1}
            title={option.title}
            onClick={() => onChange(option.value)}
            className={cx(
              "inline-flex cursor-default items-center justify-center gap-1.5 rounded-[0.25rem] font-semibold transition-colors duration-(--fv-motion-1)",
              size === "sm" ? "h-7 px-2.5 text-[0.75rem]" : "h-[calc(var(--fv-control-h)-0.375rem)] px-3.5 text-[0.8125rem]",
              option.value === value ? "bg-surface text-fg shadow-[0_1px_2px_rgb(0_0_0/0.12)] ring-1 ring-stroke" : "text-muted hover:text-fg",
            )}
          >
            {Icon !== undefined && <Icon size={14} aria-hidden={true} />}
            {option.label}
          </button>
        );
      })}
    </div>
  );
}
