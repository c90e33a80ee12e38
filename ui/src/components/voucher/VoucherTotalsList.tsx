import { cx } from "../../lib/cx";
import { formatMoney } from "../../lib/format";
import { discountBreakdown } from "../../lib/voucher/labels";
import { adjustedLabel, type NoteAdjustment } from "../../lib/voucher/noteSettlement";
import type { PaymentStatus } from "../../lib/voucher/paymentStatus";
import type { VoucherRecord } from "../../lib/voucher/types";

const MINUS = "\u2212";

export type TotalRow = { label: string; value: string; strong?: boolean; total?: boolean };

type SavedTotals = VoucherRecord & {
  subtotal: number;
  discount_amount: number;
  cgst_amount: number;
  sgst_amount: number;
  igst_amount: number;
  round_off: number;
  total: number;
};

/**
 * A saved voucher's totals as the views show them: the discounts only when there were any, the
 * tax rows by how it was split, then what was paid, what credit notes settled and what is left
 * when a payment is given.
 */
export function voucherTotalRows(
  voucher: SavedTotals,
  payment: (PaymentStatus & { adjustments?: readonly NoteAdjustment[] }) | null,
  taxableLabel: string,
): TotalRow[] {
  const rows: TotalRow[] = [];
  if (voucher.discount_amount > 0) {
    const discounts = discountBreakdown(voucher);
    rows.push({ label: "Subtotal", value: formatMoney(discounts.gross) });
    if (discounts.item > 0) {
      rows.push({ label: "Discount", value: `${MINUS}${formatMoney(discounts.item)}` });
    }
    if (discounts.bill > 0) {
      rows.push({ label: discounts.billLabel, value: `${MINUS}${formatMoney(discounts.bill)}` });
    }
  }
  rows.push({ label: taxableLabel, value: formatMoney(voucher.subtotal) });
  if (voucher.igst_amount > 0) {
    rows.push({ label: "IGST", value: formatMoney(voucher.igst_amount) });
  } else {
    rows.push({ label: "CGST", value: formatMoney(voucher.cgst_amount) }, { label: "SGST", value: formatMoney(voucher.sgst_amount) });
  }
  if (voucher.round_off !== 0) {
    rows.push({ label: "Round off", value: formatMoney(voucher.round_off) });
  }
  rows.push({ label: "Total", value: formatMoney(voucher.total), strong: true, total: true });
  if (payment !== null) {
    if (payment.paid > 0) {
      rows.push({ label: payment.paidLabel, value: formatMoney(payment.paid) });
    }
    for (const note of payment.adjustments ?? []) {
      rows.push({ label: adjustedLabel(note), value: formatMoney(note.amount) });
    }
    if (payment.balance > 0) {
      rows.push({ label: payment.balanceLabel, value: formatMoney(payment.balance), strong: true });
    }
  }
  return rows;
}

/** The rows as a right-hand list; the total's figure carries `totalTestId`. */
export function VoucherTotalsList({ rows, testId, totalTestId }: { rows: readonly TotalRow[]; testId: string; totalTestId: string }) {
  return (
    <dl data-testid={testId} className="ml-auto w-full max-w-[22rem] text-[0.875rem]">
      {rows.map((row) => (
        <div
          key={row.label}
          className={cx(
            "flex items-baseline justify-between gap-6 py-1",
            row.total === true && "mt-1 border-t border-stroke-strong pt-2 text-[1rem]",
            row.strong === true && "font-bold",
          )}
        >
          <dt className={cx(row.strong !== true && "text-muted")}>{row.label}</dt>
          <dd className="text-right tabular-nums" {...(row.total === true ? { "data-testid": totalTestId } : {})}>
            {row.value}
          </dd>
        </div>
      ))}
    </dl>
  );
}
