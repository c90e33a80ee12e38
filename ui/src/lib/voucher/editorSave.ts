// What the voucher editors share when a voucher is saved: the checks of its lines and bill
// discounts, the discount and line members of the input the core takes, and the mark that makes
// leaving the page ask first. Money is in paise and quantities in thousandths, as the commands carry
// them.
import { checkChain } from "../billing/billDiscountChain";
import { discountFields, extraDiscountSteps, type EditorDiscount } from "../billing/discounts";
import type { VoucherTotals } from "../billing/voucherTotals";
import { parseMoney, parseQuantity } from "../parse";
import { lineProblem, type EditorRow, type KnownProduct, type KnownProducts, type LineField } from "./editorRows";
import type { VoucherLinesInput } from "./types";

/** Where the cursor goes when a line or a bill discount stops a save. */
export type LinesSaveFocus = { field: "step"; index: number } | { field: LineField; key: string };

/**
 * The first problem of the lines, then of the bill discounts, in the order the user is told about
 * them: no line at all, each line's own fields (and `lineCheck`, a further one of the caller), the
 * totals, the chain of bill discounts.
 */
export function firstLinesProblem(args: {
  state: { rows: readonly EditorRow[]; first: EditorDiscount; extras: readonly EditorDiscount[] };
  products: KnownProducts;
  totals: VoucherTotals;
  lineCheck?: (row: EditorRow, product: KnownProduct | undefined) => string | null;
}): { message: string; focus: LinesSaveFocus } | null {
  const { state, products, totals, lineCheck } = args;
  const firstKey = state.rows[0]?.key ?? "";
  if (!state.rows.some((row) => row.productId !== null)) return { message: "Add at least one item", focus: { field: "product", key: firstKey } };

  for (const [index, row] of state.rows.entries()) {
    if (row.productId === null) continue;
    const n = index + 1;
    const line = lineProblem(row, n, products);
    if (line !== null) return { message: line.message, focus: { field: line.field, key: row.key } };
    const further = lineCheck === undefined ? null : lineCheck(row, products.get(row.productId));
    if (further !== null) return { message: `Line ${n}: ${further}`, focus: { field: "rate", key: row.key } };
  }

  if (!totals.ok) return { message: totals.message, focus: { field: "product", key: firstKey } };
  const step = checkChain(state.first, state.extras, totals.net, totals.billSteps);
  if (step !== null) return { message: step.message, focus: { field: "step", index: step.index } };
  return null;
}

/** The bill discounts and the lines as the core takes them; blank rows are left out. */
export function voucherLinesInput(
  state: { rows: readonly EditorRow[]; first: EditorDiscount; extras: readonly EditorDiscount[] },
  products: KnownProducts,
): VoucherLinesInput {
  const bill = discountFields(state.first.kind, state.first.value, "bill_discount");
  return {
    bill_discount_kind: bill.bill_discount_kind,
    bill_discount_percent: bill.bill_discount_percent,
    bill_discount_amount: bill.bill_discount_amount,
    extra_discounts: extraDiscountSteps(state.extras),
    items: state.rows.flatMap((row) => {
      if (row.productId === null) return [];
      const discount = discountFields(row.discKind, row.disc);
      return [
        {
          product_id: row.productId,
          unit_id: row.unitId ?? products.get(row.productId)?.base_unit_id ?? 0,
          quantity: parseQuantity(row.qty) ?? 0,
          rate: parseMoney(row.rate) ?? 0,
          discount_kind: discount.discount_kind,
          discount_percent: discount.discount_percent,
          discount_amount: discount.discount_amount,
        },
      ];
    }),
  };
}

/**
 * An editor's reducer that marks the voucher changed on the user's own actions; the ones in
 * `notEdits` are what the page does by itself (loading, reading products, a save attempt), so they
 * do not make leaving ask.
 */
export function markingChanges<S extends { changed: boolean }, A extends { type: string }>(
  apply: (state: S, action: A) => S,
  notEdits: ReadonlySet<A["type"]>,
): (state: S, action: A) => S {
  return (state, action) => {
    const next = apply(state, action);
    if (next === state || next.changed || notEdits.has(action.type)) return next;
    return { ...next, changed: true };
  };
}
