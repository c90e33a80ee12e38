// A voucher's live totals while it is typed: the same figures the core will store, worked from
// the editor's text fields.
import { parseMoney, parseQuantity } from "../parse";
import { computeBill, lineInput, ownLine } from "./arithmetic";
import { toDiscountStep, type EditorLine } from "./discounts";
import type { AppliedStep, BilledLine, DiscountStep } from "./types";

type Figures = {
  gross: number;
  itemDiscount: number;
  net: number;
  billDiscount: number;
  billSteps: AppliedStep[];
  discount: number;
  taxable: number;
  cgst: number;
  sgst: number;
  igst: number;
  total: number;
  roundOff: number;
};

export type VoucherTotals =
  // `own`: each line before the bill discount (with tax), shown in the line's "Amount" column and
  // compared with the MRP; null for a line whose own figures could not be recorded. `lines`: each
  // line with its share of the bill discount. Both by the line's key.
  | ({ ok: true; own: Record<string, BilledLine | null>; lines: Record<string, BilledLine> } & Figures)
  | { ok: false; message: string; own: Record<string, BilledLine | null> };

// Lines whose item is not chosen yet (taxRateOf gives nothing) are left out of every total: the
// core never receives such lines.
export function voucherTotals<L extends EditorLine>(
  lines: readonly L[],
  taxRateOf: (line: L) => number | null | undefined,
  steps: readonly DiscountStep[],
  interState: boolean,
): VoucherTotals {
  const kept: { key: string; input: ReturnType<typeof lineInput> }[] = [];
  for (const line of lines) {
    const taxRate = taxRateOf(line);
    if (taxRate === null || taxRate === undefined) continue;
    const input = lineInput(
      parseQuantity(line.qty) ?? 0,
      parseMoney(line.rate) ?? 0,
      toDiscountStep(line.discKind, line.disc),
      taxRate,
    );
    kept.push({ key: line.key, input });
  }
  const own: Record<string, BilledLine | null> = {};
  for (const { key, input } of kept) own[key] = ownLine(input, interState);

  const bill = computeBill(
    kept.map((k) => k.input),
    steps,
    interState,
  );
  if (!bill.ok) return { ok: false, message: bill.message, own };
  const billed: Record<string, BilledLine> = {};
  bill.lines.forEach((line, i) => {
    const key = kept[i]?.key;
    if (key !== undefined) billed[key] = line;
  });
  const t = bill.totals;
  return {
    ok: true,
    own,
    lines: billed,
    gross: t.gross,
    itemDiscount: t.discount,
    net: t.net,
    billDiscount: t.billDiscount,
    billSteps: bill.billSteps,
    discount: t.discountTotal,
    taxable: t.taxable,
    cgst: t.cgst,
    sgst: t.sgst,
    igst: t.igst,
    total: t.total,
    roundOff: t.roundOff,
  };
}
