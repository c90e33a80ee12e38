// The sale editor's rules, apart from React: its state and how each action changes it, the live
// figures it derives (tax rate of a row, stock warning, MRP check, credit limit), the checks of a
// save in their order, and the input the core receives. Money is in paise and quantities in
// thousandths throughout, as the commands carry them. The rows grid is the voucher editors'
// shared one.
import type { VoucherTotals } from "../../lib/billing/voucherTotals";
import { checkDate, checkMoney } from "../../lib/checks";
import { formatMoney, formatQuantity, todayIso } from "../../lib/format";
import { readMoney, readQuantity } from "../../lib/parse";
import { PAGE_ACTIONS, initialVoucherForm, loadVoucher, voucherFormReducer, type AgainstSpec, type VoucherFormAction, type VoucherFormState } from "../../lib/voucher/editorForm";
import { filledRate, isRowAction, rowsReducer, rupeesText, type EditorRow, type KnownProduct, type KnownProducts } from "../../lib/voucher/editorRows";
import { firstLinesProblem, markingChanges, voucherLinesInput, type LinesSaveFocus } from "../../lib/voucher/editorSave";
import type { Product } from "../products/types";
import type { PaymentMode, PriceTier, SaleDetail, SaleHeader, SaleInput, SaleLine } from "./types";

export {
  correctedRates,
  deletedProductMessage,
  invoiceRates,
  knownProducts,
  provisionalProduct,
  quantityText,
  rowTaxRate,
  rupeesText,
  sharedRowKind,
  sharedVoucherKind,
  type EditorRow,
  type KnownProduct,
  type KnownProducts,
  type TaxRateContext,
} from "../../lib/voucher/editorRows";

export type SaleEditorKind = "sale" | "return";

/** What the page writes: a new sale or return, or the correction of a saved one. */
export type SaleEditorMode = { kind: SaleEditorKind; correcting: boolean };


export const PAYMENT_MODES: readonly PaymentMode[] = ["cash", "upi", "card", "cheque", "bank", "credit"];

const MODE_LABELS: Readonly<Record<PaymentMode, string>> = {
  cash: "Cash",
  upi: "UPI",
  card: "Card",
  cheque: "Cheque",
  bank: "Bank",
  credit: "Credit",
};

/** On a return, "credit" means the refund goes against the customer's balance. */
export function paymentModeOptions(kind: SaleEditorKind): Array<{ value: PaymentMode; label: string }> {
  return PAYMENT_MODES.map((value) => ({ value, label: value === "credit" && kind === "return" ? "Adjust" : MODE_LABELS[value] }));
}

// ---------------------------------------------------------------------------------------------
// Prices

/** The price of a tier: wholesale falls back to the sale price; none when the product has neither. */
export function tierPrice(product: Pick<Product, "sale_price" | "wholesale_price">, tier: PriceTier): number | null {
  return tier === "wholesale" ? (product.wholesale_price ?? product.sale_price) : product.sale_price;
}

function tierRateText(product: Product, tier: PriceTier): string {
  const price = tierPrice(product, tier);
  return price === null ? "" : rupeesText(price);
}

// ---------------------------------------------------------------------------------------------
// Editor state

export type EditorState = VoucherFormState & {
  customerId: number | null;
  tier: PriceTier;
  received: string;
  mode: PaymentMode;
  invoiceId: number | null;
};

export function initialEditorState(today: string = todayIso()): EditorState {
  return { ...initialVoucherForm(today), customerId: null, tier: "retail", received: "", mode: "cash", invoiceId: null };
}

export type EditorAction =
  | VoucherFormAction<SaleDetail, Pick<SaleHeader, "id" | "customer_id">>
  | { type: "tier"; tier: PriceTier; products: KnownProducts }
  | { type: "received"; received: string }
  | { type: "mode"; mode: PaymentMode };

export const editorReducer = markingChanges(applyAction, PAGE_ACTIONS);

function applyAction(state: EditorState, action: EditorAction): EditorState {
  if (isRowAction(action)) return rowsReducer(state, action, (product) => tierRateText(product, state.tier));
  switch (action.type) {
    case "tier":
      return { ...state, tier: action.tier, rows: repriceRows(state.rows, action.products, action.tier) };
    case "received":
      return { ...state, received: action.received };
    case "mode":
      return { ...state, mode: action.mode, received: action.mode === "credit" ? "" : state.received };
    case "load": {
      const voucher = action.voucher;
      const received = voucher.payment_mode === "credit" ? "" : rupeesText(voucher.paid_amount);
      const tier = voucher.price_tier ?? "retail";
      return loadVoucher(
        { ...state, customerId: voucher.customer_id, tier, received, mode: voucher.payment_mode ?? "cash", invoiceId: voucher.original_sale_id },
        voucher,
      );
    }
    default:
      return voucherFormReducer(state, action, INVOICE_AGAINST);
  }
}

/**
 * Every row whose product is known and priced for the tier takes that price, in the row's unit;
 * the rest keep theirs.
 */
export function repriceRows(rows: EditorRow[], products: KnownProducts, tier: PriceTier): EditorRow[] {
  return rows.map((row) => {
    const product = row.productId === null ? undefined : products.get(row.productId);
    const rate = product === undefined ? null : filledRate(product, row.unitId, (p) => tierRateText(p, tier));
    return rate === null ? row : { ...row, rate, rateFilled: true };
  });
}


// ---------------------------------------------------------------------------------------------
// Figures derived from the state

export function isRegular(gstRegistration: string | null | undefined): boolean {
  return gstRegistration === null || gstRegistration === undefined || gstRegistration === "regular";
}

export function isInterState(companyState: string | null | undefined, customerState: string | null | undefined): boolean {
  return !!companyState && !!customerState && companyState !== customerState;
}

/**
 * paid: nothing on credit, else what the field reads (0 when unreadable); a blank field is the
 * whole total, less what the voucher settles on account first (`owed`, a credit note's invoice
 * balance), never below 0.
 */
export function paidAmount(credit: boolean, received: string, total: number, owed = 0): number {
  if (credit) return 0;
  if (received.trim() === "") return Math.max(0, total - Math.max(0, owed));
  return readMoney(received) ?? 0;
}

type InvoiceFigures = Pick<SaleHeader, "id" | "customer_id" | "total" | "paid_amount">;
type NoteFigures = Pick<SaleHeader, "id" | "original_sale_id" | "customer_id" | "status" | "total" | "paid_amount">;

/**
 * What the invoice a credit note is against still owes, which the note takes off before anything
 * is refunded: its total less what was paid with it and less what its other live credit notes
 * left on the customer's account (the one being corrected is being replaced). Money the customer
 * paid on account since is not tied to any invoice, so what they owe in all (their outstanding,
 * without the note being corrected) caps it. A walk-in invoice was paid in full: it owes nothing.
 * While the notes or the outstanding are unknown, they are not counted.
 */
export function invoiceStillOwes(args: {
  invoice: InvoiceFigures | null;
  returns: readonly NoteFigures[] | undefined;
  outstanding: number | null | undefined;
  corrected: NoteFigures | null;
}): number {
  const { invoice, corrected } = args;
  if (invoice === null || invoice.customer_id === null) return 0;
  let owes = invoice.total - invoice.paid_amount;
  for (const note of args.returns ?? []) {
    if (note.original_sale_id !== invoice.id || note.status === "cancelled" || note.id === corrected?.id) continue;
    owes -= note.total - note.paid_amount;
  }
  if (args.outstanding !== null && args.outstanding !== undefined) {
    const replaced =
      corrected !== null && corrected.status !== "cancelled" && corrected.customer_id === invoice.customer_id ? corrected.total - corrected.paid_amount : 0;
    owes = Math.min(owes, args.outstanding + replaced);
  }
  return Math.max(0, owes);
}

/** The hint under a return's refund while it is blank and part of the note settles the invoice. */
export function refundHint(total: number, owed: number): string | null {
  if (!(owed > 0) || !(total > 0)) return null;
  return owed >= total
    ? "Leave blank to take it all off what the invoice still owes — nothing is refunded"
    : `Leave blank to take ${formatMoney(owed)} off what the invoice still owes and refund the rest`;
}

/**
 * The quantity a row takes in the product's base unit, for the stock warning only: the core
 * truncates the same product when it stores a line, the page rounds it.
 */
export function pageBaseQuantity(row: Pick<EditorRow, "qty" | "unitId">, product: Pick<Product, "secondary_unit_id" | "conversion_factor">): number {
  const quantity = readQuantity(row.qty) ?? 0;
  const factor = product.conversion_factor;
  if (row.unitId !== null && row.unitId === product.secondary_unit_id && factor !== null && factor !== 0) {
    return Math.round((quantity * factor) / 1000);
  }
  return quantity;
}

/** The base quantities a voucher's lines took, by product. */
export function takenByProduct(lines: readonly Pick<SaleLine, "product_id" | "base_quantity">[]): Map<number, number> {
  const taken = new Map<number, number>();
  for (const line of lines) taken.set(line.product_id, (taken.get(line.product_id) ?? 0) + line.base_quantity);
  return taken;
}

/**
 * The warning beside a row that would take more than the shop holds, counting the other rows of
 * the same product and, on a correction, what the corrected voucher took. Sales only.
 */
export function stockWarning(
  row: EditorRow,
  rows: readonly EditorRow[],
  products: KnownProducts,
  kind: SaleEditorKind,
  taken: ReadonlyMap<number, number> | null,
): string | null {
  if (kind !== "sale" || row.productId === null) return null;
  const product = products.get(row.productId);
  if (product === undefined || product.provisional === true || product.is_service) return null;
  let others = 0;
  for (const other of rows) {
    if (other.key !== row.key && other.productId === product.id) others += pageBaseQuantity(other, product);
  }
  const available = product.quantity_on_hand + (taken?.get(product.id) ?? 0) - others;
  if (pageBaseQuantity(row, product) <= available) return null;
  return shortStockText(available, product.base_unit_symbol);
}

/**
 * The stock warning of every row at once, by row key: the same figures as `stockWarning`, with
 * each product's rows added up once, so a long bill of one item costs no more than a short one.
 */
export function stockWarnings(
  rows: readonly EditorRow[],
  products: KnownProducts,
  kind: SaleEditorKind,
  taken: ReadonlyMap<number, number> | null,
): Map<string, string> {
  const warnings = new Map<string, string>();
  if (kind !== "sale") return warnings;
  const own = new Map<string, number>();
  const sums = new Map<number, number>();
  for (const row of rows) {
    const product = row.productId === null ? undefined : products.get(row.productId);
    if (product === undefined || product.provisional === true || product.is_service) continue;
    const base = pageBaseQuantity(row, product);
    own.set(row.key, base);
    sums.set(product.id, (sums.get(product.id) ?? 0) + base);
  }
  for (const row of rows) {
    const base = own.get(row.key);
    if (base === undefined || row.productId === null) continue;
    const product = products.get(row.productId)!;
    const available = product.quantity_on_hand + (taken?.get(product.id) ?? 0) - ((sums.get(product.id) ?? 0) - base);
    if (base > available) warnings.set(row.key, shortStockText(available, product.base_unit_symbol));
  }
  return warnings;
}

function shortStockText(available: number, unit: string | null): string {
  return `Only ${formatQuantity(Math.max(available, 0))}${unit === null || unit === "" ? "" : ` ${unit}`} in stock — stock will go below zero`;
}

/** The MRP of one unit of the row: a secondary unit's is the base MRP times the factor. */
export function mrpPerUnit(row: Pick<EditorRow, "unitId">, product: Pick<Product, "mrp" | "secondary_unit_id" | "conversion_factor">): number {
  const mrp = product.mrp ?? 0;
  const factor = product.conversion_factor;
  if (row.unitId !== null && row.unitId === product.secondary_unit_id && factor !== null && factor !== 0) {
    return Math.round((mrp * factor) / 1000);
  }
  return mrp;
}

/**
 * A sale row priced, with GST and before the bill discount, more than a paisa above the MRP per
 * unit. `ownTotal` is the row's own total from the live totals.
 */
export function mrpProblem(
  row: EditorRow,
  product: KnownProduct | undefined,
  ownTotal: number | null | undefined,
  kind: SaleEditorKind,
): string | null {
  if (kind !== "sale" || product === undefined || ownTotal === null || ownTotal === undefined) return null;
  if (product.mrp === null || product.mrp === 0) return null;
  const quantity = readQuantity(row.qty) ?? 0;
  if (!(quantity > 0)) return null;
  const mrp = mrpPerUnit(row, product);
  if (ownTotal * 1000 <= (mrp + 1) * quantity) return null;
  return `price with GST ${formatMoney(Math.round((ownTotal * 1000) / quantity))} is above the MRP ${formatMoney(mrp)}`;
}

export type CreditCustomer = { id: number; name: string; credit_limit: number };

export type CreditExcess = { wouldOwe: number; limit: number };

/**
 * What the customer would owe after this bill, when that passes their credit limit. A correction
 * of the same customer's voucher first takes back what the old voucher left owing.
 */
export function creditExcess(args: {
  kind: SaleEditorKind;
  customer: CreditCustomer | null;
  outstanding: number | null | undefined;
  corrected: Pick<SaleHeader, "customer_id" | "total" | "paid_amount"> | null;
  balance: number;
}): CreditExcess | null {
  const { kind, customer, corrected } = args;
  if (kind !== "sale" || customer === null || !(customer.credit_limit > 0)) return null;
  const replaced = corrected !== null && corrected.customer_id === customer.id ? corrected.total - corrected.paid_amount : 0;
  const wouldOwe = (args.outstanding ?? 0) - replaced + args.balance;
  return wouldOwe > customer.credit_limit ? { wouldOwe, limit: customer.credit_limit } : null;
}

export function overLimitMessage(name: string | null | undefined, excess: CreditExcess): string {
  return `${name ?? "This customer"} would owe ${formatMoney(excess.wouldOwe)}, past their limit of ${formatMoney(excess.limit)}. Save the bill anyway?`;
}

/** Who may leave a balance: only a chosen customer, never a walk-in. */
export function customerRule(args: {
  kind: SaleEditorKind;
  credit: boolean;
  customerId: number | null;
  paid: number;
  total: number;
  productLines: number;
}): string | null {
  if (args.customerId !== null) return null;
  const sale = args.kind === "sale";
  if (args.credit) return sale ? "Select a customer to sell on credit" : "Select a customer to adjust their balance";
  if (args.paid < args.total && args.productLines > 0) {
    return sale
      ? "A walk-in pays in full — select a customer to leave a balance due"
      : "A walk-in is refunded in full — select a customer to leave a balance";
  }
  return null;
}

export function receivedLabel(kind: SaleEditorKind): string {
  return kind === "return" ? "Refunded" : "Received";
}
// ---------------------------------------------------------------------------------------------
// Saving

/** Where the cursor goes after a refused save. */
export type SaveFocus = { field: "date" } | { field: "customer" } | { field: "received" } | LinesSaveFocus;

export type SaveProblem = { message: string; focus: SaveFocus };

export type SaveContext = {
  kind: SaleEditorKind;
  state: Pick<EditorState, "rows" | "date" | "customerId" | "received" | "mode" | "first" | "extras">;
  products: KnownProducts;
  totals: VoucherTotals;
  /** What a credit note settles on account before it refunds (`invoiceStillOwes`). */
  owed?: number;
};

/** The first reason the voucher cannot be sent, in the order the user is told about them. */
export function firstSaveProblem({ kind, state, products, totals, owed = 0 }: SaveContext): SaveProblem | null {
  const date = checkDate(state.date, { label: "Invoice date" });
  if (date !== null) return { message: date, focus: { field: "date" } };

  const total = totals.ok ? totals.total : 0;
  const credit = state.mode === "credit";
  const productRows = state.rows.filter((row) => row.productId !== null);
  const rule = customerRule({
    kind,
    credit,
    customerId: state.customerId,
    paid: paidAmount(credit, state.received, total, owed),
    total,
    productLines: productRows.length,
  });
  if (rule !== null) return { message: rule, focus: { field: "customer" } };

  const lines = firstLinesProblem({
    state,
    products,
    totals,
    lineCheck: (row, product) => mrpProblem(row, product, totals.own[row.key]?.total, kind),
  });
  if (lines !== null) return lines;

  const received = checkMoney(state.received, { label: receivedLabel(kind) });
  if (received !== null) return { message: received, focus: { field: "received" } };
  return null;
}

/** The voucher as the core takes it, keys in the order the commands read them; notes are never sent. */
export function buildSaleInput(args: {
  kind: SaleEditorKind;
  state: Pick<EditorState, "rows" | "date" | "customerId" | "received" | "mode" | "tier" | "first" | "extras" | "invoiceId">;
  products: KnownProducts;
  total: number;
  owed?: number;
}): SaleInput {
  const { kind, state, products } = args;
  return {
    customer_id: state.customerId,
    doc_date: state.date,
    price_tier: state.tier,
    paid_amount: paidAmount(state.mode === "credit", state.received, args.total, args.owed ?? 0),
    payment_mode: state.mode,
    original_id: kind === "return" ? state.invoiceId : null,
    ...voucherLinesInput(state, products),
  };
}

// ---------------------------------------------------------------------------------------------
// Against an invoice

/** A sale return is against one of the customer's invoices; a walk-in's says so under it. */
export const INVOICE_AGAINST: AgainstSpec<EditorState, Pick<SaleHeader, "id" | "customer_id">, SaleHeader> = {
  party: "customerId",
  against: "invoiceId",
  partyOf: (invoice) => invoice.customer_id,
  sublabel: (invoice) => invoice.customer_name ?? "Walk-in",
};

export function editorTitle(mode: SaleEditorMode, voucher: Pick<SaleHeader, "invoice_no"> | null | undefined): string {
  if (mode.correcting) return `Correcting ${voucher?.invoice_no ?? "voucher"}`;
  return mode.kind === "return" ? "New Sale Return" : "New Sale";
}

/** The banner under the totals when the money taken differs from the total. */
export function balanceBanner(kind: SaleEditorKind, paid: number, total: number): { label: string; amount: number } | null {
  if (!(paid > 0) || paid === total) return null;
  const label =
    kind === "return" ? (paid < total ? "Left on their balance" : "Refunded over the return") : paid < total ? "Balance due" : "Change to return";
  return { label, amount: Math.abs(total - paid) };
}
