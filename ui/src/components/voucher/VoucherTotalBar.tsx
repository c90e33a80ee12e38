import { cx } from "../../lib/cx";
import { formatMoney } from "../../lib/format";

/**
 * For the page the bar sits in: a field the focus moves to (Tab, Enter down the lines) is scrolled
 * clear of the bar, not under it.
 */
export const CLEAR_OF_TOTAL_BAR = "[&_input]:scroll-mb-20 [&_select]:scroll-mb-20 [&_button]:scroll-mb-20";

/** The balance line of a voucher being edited, as its totals card shows it. */
export type TotalBarBalance = { label: string; amount: number; tone: "caution" | "success" };

/**
 * The bill's total and balance, held at the foot of the window while the lines grow past it: a
 * cashier scanning item after item reads the running total without scrolling down to the totals
 * card. At the end of the page it rests under that card.
 */
export function VoucherTotalBar({ total, balance }: { total: number; balance: TotalBarBalance | null }) {
  return (
    <div
      data-testid="total-bar"
      role="status"
      aria-label="Bill total"
      className="fv-backdrop sticky bottom-0 z-10 -mt-2 flex flex-wrap items-center justify-end gap-x-6 gap-y-1 rounded-lg border border-stroke bg-surface/95 px-4 py-2 shadow-[0_-2px_8px_rgb(0_0_0/0.08)]"
    >
      {balance !== null && (
        <span
          data-testid="total-bar-balance"
          className={cx("flex items-baseline gap-2 text-[0.875rem] font-semibold", balance.tone === "caution" ? "text-caution" : "text-success")}
        >
          <span>{balance.label}</span>
          <span className="tabular-nums">{formatMoney(balance.amount)}</span>
        </span>
      )}
      <span className="flex items-baseline gap-2">
        <span className="text-[0.875rem] font-semibold text-muted">Total</span>
        <span data-testid="total-bar-total" className="text-[1.25rem] font-bold tabular-nums">
          {formatMoney(total)}
        </span>
      </span>
    </div>
  );
}
