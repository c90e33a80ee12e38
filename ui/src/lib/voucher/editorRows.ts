// The rows grid both voucher editors share, apart from React: the row model, how each grid action
// changes the rows, the products the editor has met, the tax rate a row is previewed at, and the
// checks of one line. What differs between a sale and a purchase (the rate a picked product
// brings) is handed in by the page.
import { checkLine } from "../billing/discountChecks";
import { lineDiscountToEditor, switchLineDiscountKind, type EditorLine } from "../billing/discounts";
import type { DiscountKind } from "../billing/types";
import { readMoney, readQuantity } from "../parse";
import type { Product } from "../../pages/products/types";

/**
 * One row of the grid. `key` is the page-wide counter's number as text. `rateFilled` marks a rate
 * the page put there from the product's price (and has kept per the row's unit since); a rate the
 * user typed, or one read from a stored voucher, is theirs and no unit change touches it.
 */
export type EditorRow = EditorLine & { productId: number | null; unitId: number | null; rateFilled?: boolean };

/**
 * A product the page has met. A provisional one stands in for the product of a stored line until
 * its record arrives; `deleted` marks one the core no longer has.
 */
export type KnownProduct = Product & { provisional?: boolean; deleted?: boolean };

export type KnownProducts = ReadonlyMap<number, KnownProduct>;

/** What the grid reads of a stored voucher line, sale or purchase. */
export type StoredLine = {
  product_id: number;
  product_name: string | null;
  tax_rate: number;
  unit_id: number;
  unit_symbol: string | null;
  quantity: number;
  rate: number;
  discount_kind: DiscountKind;
  discount_percent: number;
  discount_amount: number;
};

/**
 * The rate text a product brings onto a row: a sale's tier price, a purchase's purchase price;
 * null keeps the rate the row already has.
 */
export type RateOf = (product: Product) => string | null;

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

/**
 * A price per base unit as the price of the row's unit: a secondary unit holds `conversion_factor`
 * thousandths of the base unit, so a ₹10.50 piece is a ₹126.00 box of 12 (halves round up).
 */
export function unitPrice(
  paise: number,
  product: Pick<Product, "secondary_unit_id" | "conversion_factor">,
  unitId: number | null,
): number {
  const factor = product.conversion_factor;
  if (unitId === null || unitId !== product.secondary_unit_id || factor === null || factor <= 0) return paise;
  return Math.round((paise * factor) / 1000);
}

/** The rate text of a product's price (`rateOf`, per base unit) in the row's unit; null without a price. */
export function filledRate(product: Product, unitId: number | null, rateOf: RateOf): string | null {
  const text = rateOf(product);
  const paise = text === null ? null : readMoney(text);
  return paise === null ? null : rupeesText(unitPrice(paise, product, unitId));
}

// ---------------------------------------------------------------------------------------------
// Products

/** Stands in for the product of a stored line until `products_get` answers. */
export function provisionalProduct(line: Pick<StoredLine, "product_id" | "product_name" | "tax_rate" | "unit_id" | "unit_symbol">): KnownProduct {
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

export function remember(map: ReadonlyMap<number, KnownProduct>, products: readonly KnownProduct[]): Map<number, KnownProduct> {
  const next = new Map(map);
  for (const product of products) next.set(product.id, product);
  return next;
}

/** A provisional product for each product of the lines that the page does not know yet. */
export function provisionalsOf(remembered: ReadonlyMap<number, KnownProduct>, lines: readonly StoredLine[]): KnownProduct[] {
  const seen = new Set<number>();
  const out: KnownProduct[] = [];
  for (const line of lines) {
    if (seen.has(line.product_id) || remembered.has(line.product_id)) continue;
    seen.add(line.product_id);
    out.push(provisionalProduct(line));
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Rows

/** What of an editor's state the grid owns. */
export type RowsState = {
  /** The next row key; it only grows, so a key is never reused for another row. */
  nextKey: number;
  rows: EditorRow[];
  defaultKind: DiscountKind;
  remembered: Map<number, KnownProduct>;
};

export function blankRow(key: number, kind: DiscountKind): EditorRow {
  return { key: String(key), productId: null, unitId: null, qty: "1", rate: "", discKind: kind, disc: "" };
}

export function initialRowsState(): RowsState {
  return { nextKey: 2, rows: [blankRow(1, "percent")], defaultKind: "percent", remembered: new Map() };
}

/** A blank row stays at the end, so there is always somewhere to add the next item. */
export function withTrailingBlank(state: Pick<RowsState, "nextKey" | "defaultKind">, rows: EditorRow[]): Pick<RowsState, "rows" | "nextKey"> {
  const last = rows.at(-1);
  if (last !== undefined && last.productId === null) return { rows, nextKey: state.nextKey };
  return { rows: [...rows, blankRow(state.nextKey, state.defaultKind)], nextKey: state.nextKey + 1 };
}

/** The rows of a stored voucher's lines, then a blank row of the given kind. */
export function rowsFromLines(state: Pick<RowsState, "nextKey">, lines: readonly StoredLine[], kind: DiscountKind): Pick<RowsState, "rows" | "nextKey"> {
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
export function sharedVoucherKind(lines: readonly Pick<StoredLine, "discount_kind">[]): DiscountKind {
  const first = lines[0]?.discount_kind;
  return first !== undefined && lines.every((line) => line.discount_kind === first) ? first : "percent";
}

/** What the grid header's kind toggle shows: the kind all product rows share, none when they differ. */
export function sharedRowKind(rows: readonly EditorRow[], defaultKind: DiscountKind): DiscountKind | null {
  const kinds = new Set(rows.filter((row) => row.productId !== null).map((row) => row.discKind));
  if (kinds.size === 0) return defaultKind;
  return kinds.size === 1 ? [...kinds][0]! : null;
}

export type RowAction =
  | { type: "row"; key: string; patch: Partial<Pick<EditorRow, "qty" | "rate" | "disc" | "unitId">> }
  | { type: "unit"; key: string; unitId: number; product: Product }
  | { type: "rowKind"; key: string; kind: DiscountKind }
  | { type: "allKinds"; kind: DiscountKind }
  | { type: "pick"; key: string; product: Product }
  | { type: "scan"; product: Product }
  | { type: "remove"; key: string }
  | { type: "remember"; products: KnownProduct[] }
  | { type: "productRead"; id: number; product: Product | null };

export const ROW_ACTIONS: ReadonlySet<string> = new Set<RowAction["type"]>(["row", "unit", "rowKind", "allKinds", "pick", "scan", "remove", "remember", "productRead"]);

export function isRowAction(action: { type: string }): action is RowAction {
  return ROW_ACTIONS.has(action.type);
}

export function mapRow(rows: EditorRow[], key: string, change: (row: EditorRow) => EditorRow): EditorRow[] {
  return rows.map((row) => (row.key === key ? change(row) : row));
}

function takeProduct(row: EditorRow, product: Product, rateOf: RateOf): EditorRow {
  const rate = rateOf(product);
  return { ...row, productId: product.id, unitId: product.base_unit_id, rate: rate ?? row.rate, rateFilled: rate !== null };
}

/** A unit change: a rate the page filled in follows the unit; one the user typed stays as typed. */
function changeUnit(row: EditorRow, unitId: number, product: Product, rateOf: RateOf): EditorRow {
  if (row.unitId === unitId) return row;
  const rate = row.rateFilled === true ? filledRate(product, unitId, rateOf) : null;
  return rate === null ? { ...row, unitId } : { ...row, unitId, rate };
}

/**
 * The scan rule: a row holding the product counts one more; else the first empty row takes it at
 * quantity 1, or a new row does.
 */
function scanInto(state: RowsState, product: Product, rateOf: RateOf): Pick<RowsState, "rows" | "nextKey"> {
  const holding = state.rows.find((row) => row.productId === product.id);
  if (holding !== undefined) {
    const qty = quantityText((readQuantity(holding.qty) ?? 0) + 1000);
    return withTrailingBlank(state, mapRow(state.rows, holding.key, (row) => ({ ...row, qty })));
  }
  const empty = state.rows.find((row) => row.productId === null);
  if (empty !== undefined) {
    return withTrailingBlank(
      state,
      mapRow(state.rows, empty.key, (row) => ({ ...takeProduct(row, product, rateOf), qty: "1" })),
    );
  }
  const added = { ...takeProduct(blankRow(state.nextKey, state.defaultKind), product, rateOf), qty: "1" };
  return withTrailingBlank({ ...state, nextKey: state.nextKey + 1 }, [...state.rows, added]);
}

/** How a grid action changes an editor's state; the rest of the state is the page's own. */
export function rowsReducer<S extends RowsState>(state: S, action: RowAction, rateOf: RateOf): S {
  switch (action.type) {
    case "row": {
      // A typed rate is the user's own from then on.
      const typed = action.patch.rate === undefined ? {} : { rateFilled: false };
      return { ...state, rows: mapRow(state.rows, action.key, (row) => ({ ...row, ...action.patch, ...typed })) };
    }
    case "unit":
      return { ...state, rows: mapRow(state.rows, action.key, (row) => changeUnit(row, action.unitId, action.product, rateOf)) };
    case "rowKind":
      return { ...state, rows: mapRow(state.rows, action.key, (row) => switchLineDiscountKind(row, action.kind)) };
    case "allKinds":
      return { ...state, defaultKind: action.kind, rows: state.rows.map((row) => switchLineDiscountKind(row, action.kind)) };
    case "pick":
      return {
        ...state,
        remembered: remember(state.remembered, [action.product]),
        ...withTrailingBlank(state, mapRow(state.rows, action.key, (row) => takeProduct(row, action.product, rateOf))),
      };
    case "scan":
      return { ...state, remembered: remember(state.remembered, [action.product]), ...scanInto(state, action.product, rateOf) };
    case "remove": {
      const rows = state.rows.filter((row) => row.key !== action.key);
      return rows.length > 0
        ? { ...state, rows }
        : { ...state, rows: [blankRow(state.nextKey, state.defaultKind)], nextKey: state.nextKey + 1 };
    }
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

/** A voucher's stored lines take over the grid: their rows, and stand-ins for unknown products. */
export function loadLines<S extends RowsState>(state: S, lines: readonly StoredLine[], kind: DiscountKind): S {
  return {
    ...state,
    remembered: remember(state.remembered, provisionalsOf(state.remembered, lines)),
    ...rowsFromLines(state, lines, kind),
  };
}

// ---------------------------------------------------------------------------------------------
// Tax rate of a row

/**
 * The tax rate each product's LAST line carries: what the corrected voucher charged. With
 * `skipZero` a 0 % line gives no rate, as the purchase core reads it.
 */
export function correctedRates(lines: readonly Pick<StoredLine, "product_id" | "tax_rate">[], skipZero = false): Map<number, number> {
  const rates = new Map<number, number>();
  for (const line of lines) if (!skipZero || line.tax_rate > 0) rates.set(line.product_id, line.tax_rate);
  return rates;
}

/** The tax rate of each product's FIRST line on an original voucher: what the core charges a return against it. */
export function invoiceRates(lines: readonly Pick<StoredLine, "product_id" | "tax_rate">[]): Map<number, number> {
  const rates = new Map<number, number>();
  for (const line of lines) if (!rates.has(line.product_id)) rates.set(line.product_id, line.tax_rate);
  return rates;
}

export type TaxRateContext = {
  regular: boolean;
  /** The corrected voucher's rates, in correction mode. */
  corrected: ReadonlyMap<number, number> | null;
  /** The original voucher's rates, on a return once its lines have arrived. */
  invoice: ReadonlyMap<number, number> | null;
};

/**
 * The rate a row is taxed at in the live totals, the same the core will charge: nothing for a row
 * without a known product (it is left out), the corrected voucher's rate, else the original's,
 * else the product's own.
 */
export function rowTaxRate(row: Pick<EditorRow, "productId">, products: KnownProducts, context: TaxRateContext): number | null {
  const product = row.productId === null ? undefined : products.get(row.productId);
  if (product === undefined) return null;
  if (!context.regular) return 0;
  return context.corrected?.get(product.id) ?? context.invoice?.get(product.id) ?? product.tax_rate ?? 0;
}

// ---------------------------------------------------------------------------------------------
// Line checks

export function deletedProductMessage(line: number, name: string): string {
  return `Line ${line}: "${name}" has been deleted from Items — remove the line or pick another item`;
}

export type LineField = "product" | "qty" | "rate" | "disc";

export type LineProblem = { message: string; field: LineField };

/** The first problem of row n (numbered from 1): a deleted product, else its first failing field. */
export function lineProblem(row: EditorRow, n: number, products: KnownProducts): LineProblem | null {
  if (row.productId === null) return null;
  const product = products.get(row.productId);
  if (product?.deleted === true) return { message: deletedProductMessage(n, product.name), field: "product" };
  const problems = checkLine(row);
  for (const field of ["qty", "rate", "disc"] as const) {
    const message = problems[field];
    if (message !== undefined) return { message: `Line ${n}: ${message}`, field };
  }
  return null;
}
