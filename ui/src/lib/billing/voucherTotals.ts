// A voucher's live totals while it is typed: the same figures the core will store, worked from
// the editor's text fields.
import { readMoney, readQuantity } from "../parse";
import { computeBill, lineInput, ownLine } from "./arithmetic";
import { toDiscountStep, type EditorLine } from "./discounts";
import type { AppliedStep, BilledLine, BillLineInput, DiscountStep } from "./types";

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

type LineFigures = {
  qty: string;
  rate: string;
  discKind: EditorLine["discKind"];
  disc: string;
  taxRate: number;
  interState: boolean;
  input: BillLineInput;
  own: BilledLine | null;
};

// A long bill is re-totalled on every keystroke, while only the line being typed in changes:
// each line's parsed figures are kept with the line and worked out again only when what they
// come from differs.
const lineCache = new WeakMap<object, LineFigures>();

function lineFigures(line: EditorLine, taxRate: number, interState: boolean): LineFigures {
  const cached = lineCache.get(line);
  if (
    cached !== undefined &&
    cached.qty === line.qty &&
    cached.rate === line.rate &&
    cached.discKind === line.discKind &&
    cached.disc === line.disc &&
    cached.taxRate === taxRate &&
    cached.interState === interState
  ) {
    return cached;
  }
  const input = lineInput(readQuantity(line.qty) ?? 0, readMoney(line.rate) ?? 0, toDiscountStep(line.discKind, line.disc), taxRate);
  const figures: LineFigures = {
    qty: line.qty,
    rate: line.rate,
    discKind: line.discKind,
    disc: line.disc,
    taxRate,
    interState,
    input,
    own: ownLine(input, interState),
  };
  lineCache.set(line, figures);
  return figures;
}

// Lines whose item is not chosen yet (taxRateOf gives nothing) are left out of every total: the
// core never receives such lines.
export function voucherTotals<L extends EditorLine>(
  lines: readonly L[],
  taxRateOf: (line: L) => number | null | undefined,
  steps: readonly DiscountStep[],
  interState: boolean,
): VoucherTotals {
  const kept: { key: string; input: BillLineInput }[] = [];
  const own: Record<string, BilledLine | null> = {};
  for (const line of lines) {
    const taxRate = taxRateOf(line);
    if (taxRate === null || taxRate === undefined) continue;
    const figures = lineFigures(line, taxRate, interState);
    kept.push({ key: line.key, input: figures.input });
    own[line.key] = figures.own;
  }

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
