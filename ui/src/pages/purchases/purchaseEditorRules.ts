// The purchase editor's rules, apart from React: its state and how each action changes it, the
// supplier facts, the rate each row is taxed at, the checks of a save in their order, and the
// input the core receives. The rows grid is the voucher editors' shared one; money is in paise and
// quantities in thousandths, as the commands carry them.
import type { VoucherTotals } from "../../lib/billing/voucherTotals";
import { checkDate, checkMoney } from "../../lib/checks";
import { formatMoney, todayIso } from "../../lib/format";
import { parseMoney } from "../../lib/parse";
import {
  PAGE_ACTIONS,
  againstChoices,
  againstOption,
  initialVoucherForm,
  loadVoucher,
  voucherFormReducer,
  type AgainstSpec,
  type VoucherFormAction,
  type VoucherFormState,
} from "../../lib/voucher/editorForm";
import { correctedRates, invoiceRates, isRowAction, rowsReducer, rupeesText, type KnownProducts, type TaxRateContext } from "../../lib/voucher/editorRows";
import { firstLinesProblem, markingChanges, voucherLinesInput, type LinesSaveFocus } from "../../lib/voucher/editorSave";
import type { Party } from "../masters/types";
import type { Product } from "../products/types";
import type { PurchaseDetail, PurchaseHeader, PurchaseInput, PurchaseItemRow, PurchasePaymentMode } from "./types";

export type PurchaseEditorKind = "purchase" | "return";

/** What the page writes: a new bill or debit note, or the correction of a saved one. */
export type PurchaseEditorMode = { kind: PurchaseEditorKind; correcting: boolean };

export const PURCHASE_PAYMENT_MODES: ReadonlyArray<{ value: PurchasePaymentMode; label: string }> = [
  { value: "cash", label: "Cash" },
  { value: "upi", label: "UPI" },
  { value: "card", label: "Card" },
  { value: "cheque", label: "Cheque" },
  { value: "bank", label: "Bank" },
];

export const BILL_NO_MAX = 50;

/** A picked or scanned product brings its purchase price; without one the row keeps its rate. */
export function purchaseRateText(product: Pick<Product, "purchase_price">): string | null {
  return product.purchase_price === null ? null : rupeesText(product.purchase_price);
}

// ---------------------------------------------------------------------------------------------
// Editor state

export type PurchaseEditorState = VoucherFormState & {
  supplierId: number | null;
  billNo: string;
  /** On a debit note, the bill it is against. */
  againstId: number | null;
  paid: string;
  mode: PurchasePaymentMode;
};

export function initialPurchaseState(today: string = todayIso()): PurchaseEditorState {
  return { ...initialVoucherForm(today), supplierId: null, billNo: "", againstId: null, paid: "", mode: "cash" };
}

export type PurchaseEditorAction =
  | VoucherFormAction<PurchaseDetail, Pick<PurchaseHeader, "id" | "supplier_id">>
  | { type: "billNo"; billNo: string }
  | { type: "paid"; paid: string }
  | { type: "mode"; mode: PurchasePaymentMode };

const PAYMENT_MODE_VALUES: ReadonlySet<string> = new Set(PURCHASE_PAYMENT_MODES.map((mode) => mode.value));

export const purchaseEditorReducer = markingChanges(applyAction, PAGE_ACTIONS);

function applyAction(state: PurchaseEditorState, action: PurchaseEditorAction): PurchaseEditorState {
  if (isRowAction(action)) return rowsReducer(state, action, purchaseRateText);
  switch (action.type) {
    case "billNo":
      return { ...state, billNo: action.billNo };
    case "paid":
      return { ...state, paid: action.paid };
    case "mode":
      return { ...state, mode: action.mode };
    case "load": {
      const voucher = action.voucher;
      const paid = voucher.paid_amount === 0 ? "" : rupeesText(voucher.paid_amount);
      const mode = voucher.payment_mode !== null && PAYMENT_MODE_VALUES.has(voucher.payment_mode) ? (voucher.payment_mode as PurchasePaymentMode) : "cash";
      const billNo = voucher.supplier_invoice_no ?? "";
      return loadVoucher({ ...state, supplierId: voucher.supplier_id, billNo, paid, mode, againstId: voucher.original_purchase_id }, voucher);
    }
    default:
      return voucherFormReducer(state, action, BILL_AGAINST);
  }
}

// ---------------------------------------------------------------------------------------------
// Supplier facts

type SupplierFactsInput = Pick<Party, "gst_registration" | "state_code" | "gstin"> | null;

export type SupplierFacts = {
  chargesGst: boolean;
  interState: boolean;
  noGstinHint: boolean;
  /** The header's aside badge, when there is one. */
  badge: { tone: "caution" | "neutral"; text: string } | null;
};

export const NO_GSTIN_HINT = "No GSTIN on file — add it to the supplier to claim this GST as input credit";

export function supplierFacts(supplier: SupplierFactsInput, companyStateCode: string | null | undefined): SupplierFacts {
  const chargesGst = supplier === null || supplier.gst_registration === "regular";
  const interState = !!companyStateCode && !!supplier?.state_code && companyStateCode !== supplier.state_code;
  const noGstinHint = supplier !== null && chargesGst && (supplier.gstin ?? "").trim() === "";
  let badge: SupplierFacts["badge"] = null;
  if (chargesGst) {
    if (interState) badge = { tone: "caution", text: "Inter-state (IGST)" };
  } else {
    badge = {
      tone: "neutral",
      text: supplier?.gst_registration === "composition" ? "Composition supplier — no GST" : "Unregistered supplier — no GST",
    };
  }
  return { chargesGst, interState, noGstinHint, badge };
}

/**
 * The rates the rows are previewed at, the ones the core will charge: none without GST; on a
 * correction the corrected voucher's last line of a product above 0 %; on a debit note the bill's
 * first line of the product once the bill's lines have arrived; else the product's own.
 */
export function purchaseTaxContext(args: {
  chargesGst: boolean;
  corrected: { items: readonly PurchaseItemRow[] } | null;
  bill: { items: readonly PurchaseItemRow[] } | null;
}): TaxRateContext {
  return {
    regular: args.chargesGst,
    corrected: args.corrected === null ? null : correctedRates(args.corrected.items, true),
    invoice: args.bill === null ? null : invoiceRates(args.bill.items),
  };
}

// ---------------------------------------------------------------------------------------------
// Money taken with the voucher

/** A blank paid field is nothing paid: the whole bill is owed. */
export function purchasePaid(text: string): number {
  return parseMoney(text) ?? 0;
}

export function paidLabel(kind: PurchaseEditorKind): string {
  return kind === "return" ? "Refund received" : "Paid amount";
}

/** The strip under the total when a paid amount is entered and differs from the total. */
export function balanceStrip(kind: PurchaseEditorKind, paid: number, total: number): { label: string; amount: number; tone: "caution" | "success" } | null {
  if (paid === 0 || paid === total) return null;
  const left = total - paid;
  if (left > 0) return { label: kind === "return" ? "Off what you owe them" : "Balance payable", amount: left, tone: "caution" };
  return { label: kind === "return" ? "Refunded over the return" : "Overpaid", amount: -left, tone: "success" };
}

// ---------------------------------------------------------------------------------------------
// Saving

export type PurchaseSaveFocus = { field: "supplier" } | { field: "date" } | { field: "paid" } | LinesSaveFocus;

export type PurchaseSaveProblem = { message: string; focus: PurchaseSaveFocus | null };

export const PURCHASE_DATE_LABEL = "Purchase date";

/** The first reason the voucher cannot be sent, in the order the user is told about them. */
export function firstPurchaseProblem(args: {
  kind: PurchaseEditorKind;
  state: Pick<PurchaseEditorState, "rows" | "date" | "supplierId" | "paid" | "first" | "extras">;
  products: KnownProducts;
  totals: VoucherTotals;
}): PurchaseSaveProblem | null {
  const { kind, state, products, totals } = args;
  if (state.supplierId === null) return { message: "Select a supplier", focus: { field: "supplier" } };
  const date = checkDate(state.date, { label: PURCHASE_DATE_LABEL });
  if (date !== null) return { message: date, focus: { field: "date" } };

  const lines = firstLinesProblem({ state, products, totals });
  if (lines !== null) return lines;

  const paidProblem = checkMoney(state.paid, { label: paidLabel(kind) });
  if (paidProblem !== null) return { message: paidProblem, focus: { field: "paid" } };
  if (totals.ok && purchasePaid(state.paid) > totals.total) {
    const message =
      kind === "return"
        ? `The refund can't be more than the return (${formatMoney(totals.total)})`
        : `Paid can't be more than the bill total (${formatMoney(totals.total)}) — record an advance under Payments`;
    return { message, focus: { field: "paid" } };
  }
  return null;
}

/** The voucher as the core takes it; notes are never sent. */
export function buildPurchaseInput(args: {
  kind: PurchaseEditorKind;
  state: Pick<PurchaseEditorState, "rows" | "date" | "supplierId" | "billNo" | "paid" | "mode" | "first" | "extras" | "againstId">;
  products: KnownProducts;
}): PurchaseInput {
  const { kind, state, products } = args;
  const billNo = state.billNo.trim();
  return {
    supplier_id: state.supplierId,
    doc_date: state.date,
    supplier_invoice_no: billNo === "" ? null : billNo,
    paid_amount: purchasePaid(state.paid),
    payment_mode: state.mode,
    original_id: kind === "return" ? state.againstId : null,
    ...voucherLinesInput(state, products),
  };
}

// ---------------------------------------------------------------------------------------------
// Against a bill

/** A debit note is against one of the supplier's bills, offered with the supplier and their bill number. */
export const BILL_AGAINST: AgainstSpec<PurchaseEditorState, Pick<PurchaseHeader, "id" | "supplier_id">, PurchaseHeader> = {
  party: "supplierId",
  against: "againstId",
  partyOf: (bill) => bill.supplier_id,
  sublabel: (bill) => {
    const parts = [bill.supplier_name ?? "", bill.supplier_invoice_no ? `bill ${bill.supplier_invoice_no}` : ""].filter((part) => part !== "");
    return parts.length === 0 ? undefined : parts.join(" · ");
  },
};

/** The bills a debit note may be against: live ones, only the chosen supplier's when there is one. */
export function billChoices(bills: readonly PurchaseHeader[], supplierId: number | null): PurchaseHeader[] {
  return againstChoices(bills, supplierId, BILL_AGAINST);
}

export function billOption(bill: PurchaseHeader): { value: number; label: string; sublabel?: string } {
  return againstOption(bill, BILL_AGAINST);
}

export function purchaseEditorTitle(mode: PurchaseEditorMode): string {
  if (mode.kind === "return") return mode.correcting ? "Correct Purchase Return" : "New Purchase Return";
  return mode.correcting ? "Correct Purchase" : "New Purchase";
}

export function purchaseListPath(kind: PurchaseEditorKind): "/purchases" | "/purchases/returns" {
  return kind === "return" ? "/purchases/returns" : "/purchases";
}
