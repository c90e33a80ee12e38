import type { ComponentPropsWithRef } from "react";
import { ShieldCheck } from "lucide-react";
import { cx } from "../lib/cx";
import type { IconType } from "./icon";
import { Spinner } from "./Spinner";
import { Tooltip } from "./Tooltip";

export type ButtonVariant = "accent" | "standard" | "subtle" | "danger" | "primary" | "secondary" | "ghost";
export type ButtonSize = "sm" | "md" | "lg";

const VARIANT_NAMES: Readonly<Record<ButtonVariant, "accent" | "standard" | "subtle" | "danger">> = {
  accent: "accent",
  primary: "accent",
  standard: "standard",
  secondary: "standard",
  subtle: "subtle",
  ghost: "subtle",
  danger: "danger",
};

const VARIANT_CLASSES = {
  accent:
    "border border-transparent border-b-black/20 bg-accent text-accent-fg hover:bg-accent-hover active:brightness-95",
  standard:
    "border border-stroke bg-surface text-fg hover:bg-surface-2 hover:border-stroke-strong/60 active:bg-pressed",
  subtle: "border border-transparent bg-transparent text-fg hover:bg-hover active:bg-pressed",
  danger:
    "border border-critical/60 bg-surface text-critical hover:bg-critical-soft active:bg-critical-soft",
} as const;

const SIZE_CLASSES: Readonly<Record<ButtonSize, string>> = {
  sm: "h-8 gap-1.5 px-3 text-[0.8125rem]",
  md: "h-(--fv-control-h) gap-2 px-4 text-[0.875rem]",
  lg: "h-12 gap-2 px-5 text-[0.9375rem]",
};

const ICON_SIZES: Readonly<Record<ButtonSize, number>> = { sm: 14, md: 16, lg: 18 };

export type ButtonProps = Omit<ComponentPropsWithRef<"button">, "type"> & {
  variant?: ButtonVariant;
  size?: ButtonSize;
  icon?: IconType;
  /** Shows a shield in place of the icon, for actions that replace the books. */
  shield?: boolean;
  loading?: boolean;
  type?: "button" | "submit" | "reset";
};

export function Button({
  variant = "secondary",
  size = "md",
  icon: Icon,
  shield = false,
  loading = false,
  disabled = false,
  type = "button",
  className,
  children,
  ...rest
}: ButtonProps) {
  const kind = VARIANT_NAMES[variant];
  const iconSize = ICON_SIZES[size];
  let iconElement = null;
  if (loading) {
    iconElement = <Spinner size={iconSize} />;
  } else if (shield) {
    iconElement = <ShieldCheck size={iconSize} aria-hidden={true} />;
  } else if (Icon !== undefined) {
    iconElement = <Icon size={iconSize} aria-hidden={true} />;
  }
  return (
    <button
      type={type}
      disabled={disabled || loading}
      aria-busy={loading || undefined}
      data-variant={kind}
      className={cx(
        "fv-control inline-flex shrink-0 cursor-default select-none items-center justify-center whitespace-nowrap rounded-[0.3125rem] font-semibold leading-none transition-colors duration-(--fv-motion-1) disabled:pointer-events-none disabled:opacity-50",
        VARIANT_CLASSES[kind],
        SIZE_CLASSES[size],
        className,
      )}
      {...rest}
    >
      {iconElement}
      {children}
    </button>
  );
}

export type IconButtonProps = Omit<ComponentPropsWithRef<"button">, "type" | "title"> & {
  icon: IconType;
  /** The tooltip, and the button's accessible name. */
  title: string;
  /** A shortcut shown in the tooltip as a key cap. */
  shortcut?: string;
  tooltipPlacement?: "bottom" | "top";
  variant?: ButtonVariant;
  size?: ButtonSize;
  active?: boolean;
};

/**
 * A square button showing only an icon, as tall as a control. Its title shows in the app's own
 * tooltip rather than the platform's, so the two never stack.
 */
export function IconButton({
  icon: Icon,
  title,
  shortcut,
  tooltipPlacement = "bottom",
  variant = "subtle",
  size = "md",
  active,
  className,
  ...rest
}: IconButtonProps) {
  const kind = VARIANT_NAMES[variant];
  const square = size === "sm" ? "size-8" : size === "lg" ? "size-12" : "size-(--fv-control-h)";
  return (
    <Tooltip content={title} placement={tooltipPlacement} {...(shortcut !== undefined ? { shortcut } : {})}>
      <button
        type="button"
        aria-label={title}
        aria-pressed={active}
        className={cx(
          "fv-control inline-flex shrink-0 cursor-default items-center justify-center rounded-[0.3125rem] transition-colors duration-(--fv-motion-1) disabled:pointer-events-none disabled:opacity-50",
          VARIANT_CLASSES[kind],
          square,
          className,
        )}
        {...rest}
      >
        <Icon size={ICON_SIZES[size]} aria-hidden={true} />
      </button>
    </Tooltip>
  );
}
