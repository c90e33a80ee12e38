import { useId, type ReactNode } from "react";
import { cx } from "../lib/cx";

export type ToggleSwitchProps = {
  checked: boolean;
  onChange: (checked: boolean) => void;
  label?: ReactNode;
  onLabel?: string;
  offLabel?: string;
  disabled?: boolean;
  id?: string;
};

/** A switch that says "On" or "Off" before its track; a click flips it. */
export function ToggleSwitch({ checked, onChange, label, onLabel = "On", offLabel = "Off", disabled = false, id }: ToggleSwitchProps) {
  const generated = useId();
  const switchId = id ?? generated;
  return (
    <span className="inline-flex items-center gap-3">
      {label !== undefined && (
        <label htmlFor={switchId} className="text-[0.875rem]">
          {label}
        </label>
      )}
      <button
        id={switchId}
        type="button"
        role="switch"
        aria-checked={checked}
        disabled={disabled}
        onClick={() => onChange(!checked)}
        className="group inline-flex cursor-default items-center gap-2.5 rounded-[0.3125rem] py-1 text-[0.875rem] disabled:opacity-50"
      >
        <span className="min-w-[1.75rem] text-right text-muted">{checked ? onLabel : offLabel}</span>
        <span
          aria-hidden="true"
          className={cx(
            "fv-control relative inline-flex h-5 w-10 items-center rounded-full border transition-colors duration-(--fv-motion-2)",
            checked ? "border-accent bg-accent" : "border-stroke-strong bg-surface group-hover:bg-hover",
          )}
        >
          <span
            className={cx(
              "absolute size-3 rounded-full transition-[left,background-color] duration-(--fv-motion-2)",
              checked ? "left-[1.375rem] bg-accent-fg" : "left-1 bg-stroke-strong",
            )}
          />
        </span>
      </button>
    </span>
  );
}
