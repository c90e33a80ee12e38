import type { ReactNode, Ref } from "react";
import { cx } from "../../lib/cx";
import { formatMoney } from "../../lib/format";

/** The balance line of a voucher being edited, as its totals card shows it. */
export type TotalBarBalance = { label: string; amount: number; tone: "caution" | "success" };

/**
 * The bill's total and balance at the foot of the window, below the part of the editor that
 * scrolls: a cashier scanning item after item reads the running total without scrolling down to
 * the totals card, and the bar covers nothing, so a line or a field the focus moves to is never
 * under it.
 */
export function VoucherTotalBar({ total, balance }: { total: number; balance: TotalBarBalance | null }) {
  return (
    <div
      data-testid="total-bar"
      role="group"
      aria-label="Bill total"
      className="fv-backdrop flex shrink-0 flex-wrap items-center justify-end gap-x-6 gap-y-1 rounded-lg border border-stroke bg-surface px-4 py-1.5 shadow-[0_-2px_8px_rgb(0_0_0/0.06)]"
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
        <span data-testid="total-bar-total" className="text-[1.125rem] font-bold tabular-nums">
          {formatMoney(total)}
        </span>
      </span>
    </div>
  );
}

/**
 * A voucher editor filling the page: its header, fields, lines and totals scroll in `children`,
 * above the total bar; `overlays` are its dialogs.
 */
export function VoucherEditorLayout({
  rootRef,
  testId,
  total,
  balance,
  children,
  overlays,
}: {
  rootRef: Ref<HTMLDivElement>;
  testId: string;
  total: number;
  balance: TotalBarBalance | null;
  children: ReactNode;
  overlays: ReactNode;
}) {
  return (
    <div ref={rootRef} className="mx-auto flex h-full min-h-0 w-full max-w-[80rem] flex-col gap-2" data-testid={testId}>
      <div data-editor-body="" className="-mx-1 flex min-h-0 flex-1 flex-col gap-4 overflow-y-auto px-1 pb-1">
        {children}
      </div>
      <VoucherTotalBar total={total} balance={balance} />
      {overlays}
    </div>
  );
}
