import { checkDate, checkMoney, checkQuantity } from "../../lib/checks";
import { formatQuantity } from "../../lib/format";
import { INVALIDATE, mergeInvalidations } from "../../lib/invalidation";
import { parseMoney, parseQuantity, trimToNull } from "../../lib/parse";
import { firstIssue, onlyIssues, type FieldIssues } from "../masters/formIssues";
import type { StockAdjustInput, StockDirection, StockProduct, StockSummaryRow } from "./types";

/** What a manual adjustment or its reversal makes stale: every figure and ledger it shows up in. */
export const ADJUST_INVALIDATES = mergeInvalidations(INVALIDATE.stock, [["stock_ledger"], ["products_get"]]);
export const REVERSE_INVALIDATES = mergeInvalidations(INVALIDATE.stock, [["stock_ledger"]]);

const MOVEMENT_LABELS: Readonly<Record<string, string>> = {
  opening: "Opening",
  purchase: "Purchase",
  sale: "Sale",
  purchase_return: "Purchase Return",
  sale_return: "Sale Return",
  adjustment: "Adjustment",
  opening_balance: "Opening balance",
};

/** The ledger's word for a movement; a kind it does not know shows as stored. */
export function movementLabel(type: string): string {
  return Object.hasOwn(MOVEMENT_LABELS, type) ? (MOVEMENT_LABELS[type] ?? type) : type;
}

/** A quantity followed by its unit's symbol, or the bare quantity for a product without one. */
export function quantityWithUnit(thousandths: number, unitSymbol: string | null | undefined): string {
  return `${formatQuantity(thousandths)} ${unitSymbol ?? ""}`.trim();
}

/** The worth of what is on the shelves: stock that has run below zero is not a negative asset. */
export function totalStockValue(rows: readonly StockSummaryRow[]): number {
  return rows.reduce((total, row) => (row.quantity_on_hand > 0 ? total + row.stock_value : total), 0);
}

/** The arguments of `stock_summary`: the search exactly as typed, none for an empty box. */
export function summaryArgs(search: string): { search: string | null } {
  return { search: search === "" ? null : search };
}

/** The arguments of `stock_ledger`; an empty date leaves that end of the period open. */
export function ledgerArgs(productId: number, from: string, to: string) {
  return { product_id: productId, from: from === "" ? null : from, to: to === "" ? null : to };
}

export type AdjustmentValues = {
  product: StockProduct | null;
  direction: StockDirection;
  quantity: string;
  cost: string;
  date: string;
  reason: string;
};

export type AdjustmentIssues = FieldIssues<Pick<AdjustmentValues, "product" | "quantity" | "cost" | "date">>;

/** The order the form reports its problems in; the first is the one the toast names. */
const CHECKED_FIELDS = ["product", "quantity", "cost", "date"] as const;

/**
 * A decrease may not take more than the list said was on hand when the product was chosen. The
 * core would post it and leave the stock negative, so this page is where it is stopped.
 */
function beyondOnHand(values: AdjustmentValues): string | null {
  const { product } = values;
  const quantity = parseQuantity(values.quantity);
  if (values.direction !== "out" || product === null || quantity === null || quantity <= product.quantity_on_hand) {
    return null;
  }
  return `Only ${quantityWithUnit(product.quantity_on_hand, product.base_unit_symbol)} on hand`;
}

export function adjustmentIssues(values: AdjustmentValues): AdjustmentIssues {
  const quantityCheck = checkQuantity(values.quantity, { label: "Quantity", required: true, min: null, above: 0 });
  return onlyIssues<Pick<AdjustmentValues, "product" | "quantity" | "cost" | "date">>({
    product: firstIssue(values.product === null ? "Select a product" : null),
    quantity: firstIssue(quantityCheck, quantityCheck === null ? beyondOnHand(values) : null),
    cost: firstIssue(values.direction === "in" ? checkMoney(values.cost, { label: "Cost" }) : null),
    date: firstIssue(checkDate(values.date)),
  });
}

export function firstAdjustmentIssue(issues: AdjustmentIssues): string | undefined {
  return firstIssue(...CHECKED_FIELDS.map((field) => issues[field]));
}

/** The `input` of `stock_adjust` for a form that passed its checks. */
export function toAdjustInput(values: AdjustmentValues, product: StockProduct): StockAdjustInput {
  return {
    product_id: product.id,
    doc_date: values.date,
    direction: values.direction,
    quantity: parseQuantity(values.quantity) ?? 0,
    // A decrease goes out at the running average, so a cost typed before switching is not sent.
    rate: values.direction === "in" ? parseMoney(values.cost) : null,
    notes: trimToNull(values.reason),
  };
}
