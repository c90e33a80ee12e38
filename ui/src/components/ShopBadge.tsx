import { isDesktopShell } from "../lib/bridge";
import { useCheckedCommandQuery } from "../lib/commandQuery";
import { shopInitials, useShopName } from "../lib/shop";
import { z } from "../lib/zod";

const logoSchema = z.string().nullable();

export type ShopBadgeProps = {
  /** Width and height in pixels. */
  size?: number;
  /** Corner radius in pixels; a quarter of the size by default. */
  rounding?: number;
  className?: string;
};

/** The shop's logo, or its initials on the accent colour while it has none. */
export function ShopBadge({ size = 24, rounding, className }: ShopBadgeProps) {
  const name = useShopName();
  // A logo changes only through the settings page, which refreshes it itself.
  const logo = useCheckedCommandQuery("company_logo", logoSchema, undefined, {
    enabled: isDesktopShell(),
    staleTime: Number.POSITIVE_INFINITY,
  });
  const radius = rounding ?? Math.round(size / 4);
  if (typeof logo.data === "string" && logo.data !== "") {
    return (
      <img
        src={logo.data}
        alt={`${name} logo`}
        width={size}
        height={size}
        className={className}
        style={{ width: size, height: size, borderRadius: radius, objectFit: "contain" }}
      />
    );
  }
  return (
    <span
      aria-hidden="true"
      data-testid="shop-initials"
      className={className}
      style={{
        width: size,
        height: size,
        borderRadius: radius,
        fontSize: Math.max(9, Math.round(0.42 * size)),
        background: "var(--fv-accent)",
        color: "var(--fv-accent-fg)",
        display: "inline-flex",
        alignItems: "center",
        justifyContent: "center",
        fontWeight: 800,
        lineHeight: 1,
        flexShrink: 0,
        letterSpacing: "-0.02em",
      }}
    >
      {shopInitials(name)}
    </span>
  );
}
