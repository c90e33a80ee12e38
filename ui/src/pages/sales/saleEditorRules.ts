// The sale editor's rules, apart from React: its state and how each action changes it, the live
// figures it derives (tax rate of a row, stock warning, MRP check, credit limit), the checks of a
// save in their order, and the input the core receives. Money is in paise and quantities in
// thousandths throughout, as the commands carry them.
import { checkChain } from "../../lib/billing/billDiscountChain";
import { checkLine } from "../../lib/billing/discountChecks";
import {
  discountFields,
  extraDiscountSteps,
  firstBillDiscount,
  extraDiscountsFromVoucher,
  lineDiscountToEditor,
  switchLineDiscountKind,
  type EditorDiscount,
  type EditorLine,
} from "../../lib/billing/discounts";
import type { DiscountKind } from "../../lib/billing/types";
import type { VoucherTotals } from "../../lib/billing/voucherTotals";
import { checkDate, checkMoney } from "../../lib/checks";
import { formatDate, formatMoney, formatQuantity, todayIso } from "../../lib/format";
import { parseMoney, parseQuantity, readMoney, readQuantity } from "../../lib/parse";
import type { Product } from "../products/types";
import type { PaymentMode, PriceTier, SaleDetail, SaleHeader, SaleInput, SaleLine } from "./types";

export type SaleEditorKind = "sale" | "return";

/** What the page writes: a new sale or return, or the correction of a saved one. */
export type SaleEditorMode = { kind: SaleEditorKind; correcting: boolean };

/** One row of the grid. `key` is the page-wide counter's number as text. */
export type EditorRow = EditorLine & { productId: number | null; unitId: number | null };

/**
 * A product the page has met. A provisional one stands in for the product of a stored line until
 * its record arrives; `deleted` marks one the core no longer has.
 */
export type KnownProduct = Product & { provisional?: boolean; deleted?: boolean };

export type KnownProducts = ReadonlyMap<number, KnownProduct>;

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
// Numbers as the fields show them

/** Paise, thousandths or hundredths back to the text a user would have typed. */
function scaledText(value: number, scale: number): string {
  return String(value / scale);
}

export function rupeesText(paise: number): string {
  return scaledText(paise, 100);
}

export function quantityText(thousandths: number): string {
  return scaledText(thousandths, 1000);
}

// ---------------------------------------------------------------------------------------------
// Products and prices

/** The price of a tier: wholesale falls back to the sale price; none when the product has neither. */
export function tierPrice(product: Pick<Product, "sale_price" | "wholesale_price">, tier: PriceTier): number | null {
  return tier === "wholesale" ? (product.wholesale_price ?? product.sale_price) : product.sale_price;
}

function tierRateText(product: Product, tier: PriceTier): string {
  const price = tierPrice(product, tier);
  return price === null ? "" : rupeesText(price);
}

/** Stands in for the product of a stored line until `products_get` answers. */
export function provisionalProduct(line: Pick<SaleLine, "product_id" | "product_name" | "tax_rate" | "unit_id" | "unit_symbol">): KnownProduct {
  return {
    id: line.product_id,
    uuid: "",
    name: line.product_name ?? "Unknown item",
    sku: null,
    barcode: null,
    hsn_code: null,
    category_id: null,
    category_name: null,
    brand_id: null,
    brand_name: null,
    base_unit_id: line.unit_id,
    base_unit_name: null,
    base_unit_symbol: line.unit_symbol,
    secondary_unit_id: null,
    conversion_factor: null,
    tax_rate_id: null,
    tax_rate: line.tax_rate,
    tax_rate_name: null,
    mrp: null,
    purchase_price: null,
    sale_price: null,
    wholesale_price: null,
    reorder_level: 0,
    rack: null,
    is_service: false,
    is_active: true,
    image_path: null,
    notes: null,
    quantity_on_hand: 0,
    average_cost: 0,
    stock_value: 0,
    created_at: 0,
    updated_at: 0,
    provisional: true,
  };
}

/** The products the page knows: those it remembers, with the current search's copies winning. */
export function knownProducts(remembered: KnownProducts, searched: readonly Product[] | undefined): Map<number, KnownProduct> {
  const known = new Map(remembered);
  for (const product of searched ?? []) known.set(product.id, product);
  return known;
}

// ---------------------------------------------------------------------------------------------
// Editor state

export type EditorState = {
  /** The next row key; it only grows, so a key is never reused for another row. */
  nextKey: number;
  rows: EditorRow[];
  customerId: number | null;
  date: string;
  tier: PriceTier;
  received: string;
  mode: PaymentMode;
  defaultKind: DiscountKind;
  first: EditorDiscount;
  extras: EditorDiscount[];
  invoiceId: number | null;
  submitted: boolean;
  remembered: Map<number, KnownProduct>;
  /** The user has entered or changed something here, so leaving asks first. */
  changed: boolean;
};

function blankRow(key: number, kind: DiscountKind): EditorRow {
  return { key: String(key), productId: null, unitId: null, qty: "1", rate: "", discKind: kind, disc: "" };
}

export function initialEditorState(today: string = todayIso()): EditorState {
  return {
    nextKey: 2,
    rows: [blankRow(1, "percent")],
    customerId: null,
    date: today,
    tier: "retail",
    received: "",
    mode: "cash",
    defaultKind: "percent",
    first: { kind: "amount", value: "" },
    extras: [],
    invoiceId: null,
    submitted: false,
    remembered: new Map(),
    changed: false,
  };
}

/** A blank row stays at the end, so there is always somewhere to add the next item. */
function withTrailingBlank(state: EditorState, rows: EditorRow[]): Pick<EditorState, "rows" | "nextKey"> {
  const last = rows.at(-1);
  if (last !== undefined && last.productId === null) return { rows, nextKey: state.nextKey };
  return { rows: [...rows, blankRow(state.nextKey, state.defaultKind)], nextKey: state.nextKey + 1 };
}

function remember(map: ReadonlyMap<number, KnownProduct>, products: readonly KnownProduct[]): Map<number, KnownProduct> {
  const next = new Map(map);
  for (const product of products) next.set(product.id, product);
  return next;
}

/** The rows of a stored voucher's lines, then a blank row of the default kind. */
function rowsFromLines(state: EditorState, lines: readonly SaleLine[], kind: DiscountKind): Pick<EditorState, "rows" | "nextKey"> {
  let key = state.nextKey;
  const rows: EditorRow[] = lines.map((line) => ({
    key: String(key++),
    productId: line.product_id,
    unitId: line.unit_id,
    qty: quantityText(line.quantity),
    rate: rupeesText(line.rate),
    ...lineDiscountToEditor(line),
  }));
  rows.push(blankRow(key++, kind));
  return { rows, nextKey: key };
}

/** The discount kind every line of a voucher shares, else percent. */
export function sharedVoucherKind(lines: readonly Pick<SaleLine, "discount_kind">[]): DiscountKind {
  const first = lines[0]?.discount_kind;
  return first !== undefined && lines.every((line) => line.discount_kind === first) ? first : "percent";
}

/** A provisional product for each product of the lines that the page does not know yet. */
function provisionalsOf(remembered: ReadonlyMap<number, KnownProduct>, lines: readonly SaleLine[]): KnownProduct[] {
  const seen = new Set<number>();
  const out: KnownProduct[] = [];
  for (const line of lines) {
    if (seen.has(line.product_id) || remembered.has(line.product_id)) continue;
    seen.add(line.product_id);
    out.push(provisionalProduct(line));
  }
  return out;
}

export type EditorAction =
  | { type: "row"; key: string; patch: Partial<Pick<EditorRow, "qty" | "rate" | "disc" | "unitId">> }
  | { type: "rowKind"; key: string; kind: DiscountKind }
  | { type: "allKinds"; kind: DiscountKind }
  | { type: "pick"; key: string; product: Product }
  | { type: "scan"; product: Product }
  | { type: "remove"; key: string }
  | { type: "tier"; tier: PriceTier; products: KnownProducts }
  | { type: "customer"; customerId: number | null; invoiceCustomerId?: number | null | undefined }
  | { type: "invoice"; invoice: Pick<SaleHeader, "id" | "customer_id"> | null }
  | { type: "date"; date: string }
  | { type: "received"; received: string }
  | { type: "mode"; mode: PaymentMode }
  | { type: "first"; first: EditorDiscount }
  | { type: "extras"; extras: EditorDiscount[] }
  | { type: "submitted" }
  | { type: "load"; voucher: SaleDetail }
  | { type: "fillFromInvoice"; invoice: SaleDetail }
  | { type: "remember"; products: KnownProduct[] }
  | { type: "productRead"; id: number; product: Product | null };

function mapRow(rows: EditorRow[], key: string, change: (row: EditorRow) => EditorRow): EditorRow[] {
  return rows.map((row) => (row.key === key ? change(row) : row));
}

function takeProduct(row: EditorRow, product: Product, tier: PriceTier): EditorRow {
  return { ...row, productId: product.id, unitId: product.base_unit_id, rate: tierRateText(product, tier) };
}

/**
 * The scan rule: a row holding the product counts one more; else the first empty row takes it at
 * quantity 1, or a new row does.
 */
function scanInto(state: EditorState, product: Product): Pick<EditorState, "rows" | "nextKey"> {
  const holding = state.rows.find((row) => row.productId === product.id);
  if (holding !== undefined) {
    const qty = quantityText((readQuantity(holding.qty) ?? 0) + 1000);
    return withTrailingBlank(state, mapRow(state.rows, holding.key, (row) => ({ ...row, qty })));
  }
  const empty = state.rows.find((row) => row.productId === null);
  if (empty !== undefined) {
    return withTrailingBlank(
      state,
      mapRow(state.rows, empty.key, (row) => ({ ...takeProduct(row, product, state.tier), qty: "1" })),
    );
  }
  const added = { ...takeProduct(blankRow(state.nextKey, state.defaultKind), product, state.tier), qty: "1" };
  return withTrailingBlank({ ...state, nextKey: state.nextKey + 1 }, [...state.rows, added]);
}

// What the page does by itself (loading the voucher, reading products, marking a save attempt)
// is not the user's work, so it does not make leaving ask.
const NOT_EDITS: ReadonlySet<EditorAction["type"]> = new Set(["submitted", "load", "fillFromInvoice", "remember", "productRead"]);

export function editorReducer(state: EditorState, action: EditorAction): EditorState {
  const next = applyAction(state, action);
  if (next === state || next.changed || NOT_EDITS.has(action.type)) return next;
  return { ...next, changed: true };
}

function applyAction(state: EditorState, action: EditorAction): EditorState {
  switch (action.type) {
    case "row":
      return { ...state, rows: mapRow(state.rows, action.key, (row) => ({ ...row, ...action.patch })) };
    case "rowKind":
      return { ...state, rows: mapRow(state.rows, action.key, (row) => switchLineDiscountKind(row, action.kind)) };
    case "allKinds":
      return { ...state, defaultKind: action.kind, rows: state.rows.map((row) => switchLineDiscountKind(row, action.kind)) };
    case "pick":
      return {
        ...state,
        remembered: remember(state.remembered, [action.product]),
        ...withTrailingBlank(state, mapRow(state.rows, action.key, (row) => takeProduct(row, action.product, state.tier))),
      };
    case "scan":
      return { ...state, remembered: remember(state.remembered, [action.product]), ...scanInto(state, action.product) };
    case "remove": {
      const rows = state.rows.filter((row) => row.key !== action.key);
      return rows.length > 0
        ? { ...state, rows }
        : { ...state, rows: [blankRow(state.nextKey, state.defaultKind)], nextKey: state.nextKey + 1 };
    }
    case "tier":
      return { ...state, tier: action.tier, rows: repriceRows(state.rows, action.products, action.tier) };
    case "customer": {
      // A return can only be against the chosen customer's own invoice.
      const keepsInvoice = action.invoiceCustomerId === undefined || action.invoiceCustomerId === action.customerId;
      return { ...state, customerId: action.customerId, invoiceId: keepsInvoice ? state.invoiceId : null };
    }
    case "invoice":
      return action.invoice === null
        ? { ...state, invoiceId: null }
        : { ...state, invoiceId: action.invoice.id, customerId: action.invoice.customer_id };
    case "date":
      return { ...state, date: action.date };
    case "received":
      return { ...state, received: action.received };
    case "mode":
      return { ...state, mode: action.mode, received: action.mode === "credit" ? "" : state.received };
    case "first":
      return { ...state, first: action.first };
    case "extras":
      return { ...state, extras: action.extras };
    case "submitted":
      return state.submitted ? state : { ...state, submitted: true };
    case "load": {
      const voucher = action.voucher;
      const kind = sharedVoucherKind(voucher.items);
      return {
        ...state,
        customerId: voucher.customer_id,
        date: voucher.doc_date,
        tier: voucher.price_tier ?? "retail",
        received: voucher.payment_mode === "credit" ? "" : rupeesText(voucher.paid_amount),
        mode: voucher.payment_mode ?? "cash",
        invoiceId: voucher.original_sale_id,
        defaultKind: kind,
        first: firstBillDiscount(voucher),
        extras: extraDiscountsFromVoucher(voucher),
        remembered: remember(state.remembered, provisionalsOf(state.remembered, voucher.items)),
        ...rowsFromLines(state, voucher.items, kind),
      };
    }
    case "fillFromInvoice":
      if (state.rows.some((row) => row.productId !== null)) return state;
      return {
        ...state,
        remembered: remember(state.remembered, provisionalsOf(state.remembered, action.invoice.items)),
        ...rowsFromLines(state, action.invoice.items, state.defaultKind),
      };
    case "remember":
      return { ...state, remembered: remember(state.remembered, action.products) };
    case "productRead": {
      const current = state.remembered.get(action.id);
      if (action.product !== null) return { ...state, remembered: remember(state.remembered, [action.product]) };
      if (current === undefined || current.deleted === true) return state;
      return { ...state, remembered: remember(state.remembered, [{ ...current, deleted: true }]) };
    }
    default:
      return state;
  }
}

/** Every row whose product is known and priced for the tier takes that price; the rest keep theirs. */
export function repriceRows(rows: EditorRow[], products: KnownProducts, tier: PriceTier): EditorRow[] {
  return rows.map((row) => {
    const product = row.productId === null ? undefined : products.get(row.productId);
    const price = product === undefined ? null : tierPrice(product, tier);
    return price === null ? row : { ...row, rate: rupeesText(price) };
  });
}

/** What the grid header's kind toggle shows: the kind all product rows share, none when they differ. */
export function sharedRowKind(rows: readonly EditorRow[], defaultKind: DiscountKind): DiscountKind | null {
  const kinds = new Set(rows.filter((row) => row.productId !== null).map((row) => row.discKind));
  if (kinds.size === 0) return defaultKind;
  return kinds.size === 1 ? [...kinds][0]! : null;
}

// ---------------------------------------------------------------------------------------------
// Figures derived from the state

export function isRegular(gstRegistration: string | null | undefined): boolean {
  return gstRegistration === null || gstRegistration === undefined || gstRegistration === "regular";
}

export function isInterState(companyState: string | null | undefined, customerState: string | null | undefined): boolean {
  return !!companyState && !!customerState && companyState !== customerState;
}

/** The tax rate each product's LAST line carries: what the corrected voucher charged. */
export function correctedRates(lines: readonly Pick<SaleLine, "product_id" | "tax_rate">[]): Map<number, number> {
  const rates = new Map<number, number>();
  for (const line of lines) rates.set(line.product_id, line.tax_rate);
  return rates;
}

/** The tax rate of each product's FIRST line on an invoice: what the core charges a return against it. */
export function invoiceRates(lines: readonly Pick<SaleLine, "product_id" | "tax_rate">[]): Map<number, number> {
  const rates = new Map<number, number>();
  for (const line of lines) if (!rates.has(line.product_id)) rates.set(line.product_id, line.tax_rate);
  return rates;
}

export type TaxRateContext = {
  regular: boolean;
  /** The corrected voucher's rates, in correction mode. */
  corrected: ReadonlyMap<number, number> | null;
  /** The chosen invoice's rates, on a return once its lines have arrived. */
  invoice: ReadonlyMap<number, number> | null;
};

/**
 * The rate a row is taxed at in the live totals, the same the core will charge: nothing for a row
 * without a known product (it is left out), the corrected voucher's rate, else the invoice's, else
 * the product's own.
 */
export function rowTaxRate(row: Pick<EditorRow, "productId">, products: KnownProducts, context: TaxRateContext): number | null {
  const product = row.productId === null ? undefined : products.get(row.productId);
  if (product === undefined) return null;
  if (!context.regular) return 0;
  return context.corrected?.get(product.id) ?? context.invoice?.get(product.id) ?? product.tax_rate ?? 0;
}

/** paid: nothing on credit, the whole total when the field is blank, else what it reads (0 when unreadable). */
export function paidAmount(credit: boolean, received: string, total: number): number {
  if (credit) return 0;
  if (received.trim() === "") return total;
  return readMoney(received) ?? 0;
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

export function deletedProductMessage(line: number, name: string): string {
  return `Line ${line}: "${name}" has been deleted from Items — remove the line or pick another item`;
}

// ---------------------------------------------------------------------------------------------
// Saving

/** Where the cursor goes after a refused save. */
export type SaveFocus =
  | { field: "date" }
  | { field: "customer" }
  | { field: "received" }
  | { field: "step"; index: number }
  | { field: "product" | "qty" | "rate" | "disc"; key: string };

export type SaveProblem = { message: string; focus: SaveFocus };

export type SaveContext = {
  kind: SaleEditorKind;
  state: Pick<EditorState, "rows" | "date" | "customerId" | "received" | "mode" | "first" | "extras">;
  products: KnownProducts;
  totals: VoucherTotals;
};

/** The first reason the voucher cannot be sent, in the order the user is told about them. */
export function firstSaveProblem({ kind, state, products, totals }: SaveContext): SaveProblem | null {
  const date = checkDate(state.date, { label: "Invoice date" });
  if (date !== null) return { message: date, focus: { field: "date" } };

  const total = totals.ok ? totals.total : 0;
  const credit = state.mode === "credit";
  const productRows = state.rows.filter((row) => row.productId !== null);
  const rule = customerRule({
    kind,
    credit,
    customerId: state.customerId,
    paid: paidAmount(credit, state.received, total),
    total,
    productLines: productRows.length,
  });
  if (rule !== null) return { message: rule, focus: { field: "customer" } };

  const firstKey = state.rows[0]?.key ?? "";
  if (productRows.length === 0) return { message: "Add at least one item", focus: { field: "product", key: firstKey } };

  for (const [index, row] of state.rows.entries()) {
    if (row.productId === null) continue;
    const n = index + 1;
    const product = products.get(row.productId);
    if (product?.deleted === true) {
      return { message: deletedProductMessage(n, product.name), focus: { field: "product", key: row.key } };
    }
    const problems = checkLine(row);
    for (const field of ["qty", "rate", "disc"] as const) {
      const message = problems[field];
      if (message !== undefined) return { message: `Line ${n}: ${message}`, focus: { field, key: row.key } };
    }
    const mrp = mrpProblem(row, product, totals.own[row.key]?.total, kind);
    if (mrp !== null) return { message: `Line ${n}: ${mrp}`, focus: { field: "rate", key: row.key } };
  }

  if (!totals.ok) return { message: totals.message, focus: { field: "product", key: firstKey } };
  const step = checkChain(state.first, state.extras, totals.net, totals.billSteps);
  if (step !== null) return { message: step.message, focus: { field: "step", index: step.index } };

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
}): SaleInput {
  const { kind, state, products } = args;
  const bill = discountFields(state.first.kind, state.first.value, "bill_discount");
  return {
    customer_id: state.customerId,
    doc_date: state.date,
    price_tier: state.tier,
    paid_amount: paidAmount(state.mode === "credit", state.received, args.total),
    payment_mode: state.mode,
    original_id: kind === "return" ? state.invoiceId : null,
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

// ---------------------------------------------------------------------------------------------
// Against an invoice

/** The invoices a return may be against: live sales, only the chosen customer's when there is one. */
export function invoiceChoices(sales: readonly SaleHeader[], customerId: number | null): SaleHeader[] {
  return sales.filter((sale) => sale.status !== "cancelled" && (customerId === null || sale.customer_id === customerId));
}

export function invoiceOptionLabel(sale: Pick<SaleHeader, "invoice_no" | "doc_date" | "total">): string {
  return `${sale.invoice_no ?? "—"} · ${formatDate(sale.doc_date)} · ${formatMoney(sale.total)}`;
}

export function chosenInvoiceLabel(sale: Pick<SaleHeader, "invoice_no" | "doc_date">): string {
  return `${sale.invoice_no ?? "—"} · ${formatDate(sale.doc_date)}`;
}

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
