import { lineInput, ownLine } from "../../lib/billing/arithmetic";
import { checkDate, checkLength, checkMoney, checkQuantity } from "../../lib/checks";
import { formatMoney, todayIso } from "../../lib/format";
import { checkHsn } from "../../lib/gst/fieldChecks";
import { tidy } from "../../lib/gst/tidy";
import { parseMoney, parseQuantity, readMoney, readQuantity, trimToNull } from "../../lib/parse";
import { firstIssue, onlyIssues, requiredText, tooLong, type FieldIssues } from "../masters/formIssues";
import { idOrNull, idText, rupeesText, unitsText } from "../masters/valueText";
import type { Product, ProductInput } from "./types";

/** What the product form holds: texts as typed, and the two flags. */
export type ProductValues = {
  name: string;
  sku: string;
  barcode: string;
  hsn_code: string;
  category_id: string;
  brand_id: string;
  base_unit_id: string;
  secondary_unit_id: string;
  conversion_factor: string;
  tax_rate_id: string;
  mrp: string;
  purchase_price: string;
  sale_price: string;
  wholesale_price: string;
  reorder_level: string;
  rack: string;
  is_service: boolean;
  is_active: boolean;
  notes: string;
  opening_stock: string;
  opening_stock_rate: string;
  opening_stock_date: string;
};

export type StockFigures = { quantity_on_hand: number; average_cost: number; stock_value: number };

/** The form's starting point; an edit also brings the stock the product holds, to show. */
export type ProductFormValues = ProductValues & { current_stock?: StockFigures };

export type ProductMode = "create" | "edit";

type FieldName = Extract<keyof ProductValues, string>;

export type ProductStep = { id: string; label: string; fields: readonly FieldName[] };

export const PRODUCT_STEPS: readonly ProductStep[] = [
  {
    id: "general",
    label: "General",
    fields: ["name", "sku", "barcode", "hsn_code", "category_id", "brand_id", "rack", "is_service", "is_active", "notes"],
  },
  { id: "pricing", label: "Pricing", fields: ["mrp", "purchase_price", "sale_price", "wholesale_price"] },
  { id: "units", label: "Units & Tax", fields: ["base_unit_id", "tax_rate_id", "secondary_unit_id", "conversion_factor"] },
  { id: "stock", label: "Stock", fields: ["reorder_level", "opening_stock", "opening_stock_rate", "opening_stock_date"] },
];

/** The index of the first step holding one of the failing fields, or null when none fails. */
export function firstFailingStep(failing: readonly string[]): number | null {
  const index = PRODUCT_STEPS.findIndex((step) => step.fields.some((field) => failing.includes(field)));
  return index === -1 ? null : index;
}

export function emptyProductValues(): ProductValues {
  return {
    name: "",
    sku: "",
    barcode: "",
    hsn_code: "",
    category_id: "",
    brand_id: "",
    base_unit_id: "",
    secondary_unit_id: "",
    conversion_factor: "",
    tax_rate_id: "",
    mrp: "",
    purchase_price: "",
    sale_price: "",
    wholesale_price: "",
    reorder_level: "",
    rack: "",
    is_service: false,
    is_active: true,
    notes: "",
    opening_stock: "",
    opening_stock_rate: "",
    opening_stock_date: todayIso(),
  };
}

export function productValues(product: Product): ProductFormValues {
  return {
    name: product.name,
    sku: product.sku ?? "",
    barcode: product.barcode ?? "",
    hsn_code: product.hsn_code ?? "",
    category_id: idText(product.category_id),
    brand_id: idText(product.brand_id),
    base_unit_id: idText(product.base_unit_id),
    secondary_unit_id: idText(product.secondary_unit_id),
    conversion_factor: unitsText(product.conversion_factor, true),
    tax_rate_id: idText(product.tax_rate_id),
    mrp: rupeesText(product.mrp),
    purchase_price: rupeesText(product.purchase_price),
    sale_price: rupeesText(product.sale_price),
    wholesale_price: rupeesText(product.wholesale_price),
    reorder_level: unitsText(product.reorder_level, true),
    rack: product.rack ?? "",
    is_service: product.is_service,
    is_active: product.is_active,
    notes: product.notes ?? "",
    opening_stock: "",
    opening_stock_rate: "",
    opening_stock_date: "",
    current_stock: {
      quantity_on_hand: product.quantity_on_hand,
      average_cost: product.average_cost,
      stock_value: product.stock_value,
    },
  };
}

/** A price above a positive MRP; an MRP of 0 or none sets no ceiling. */
function overMrp(label: string, price: string, mrp: number | null): string | null {
  const paise = readMoney(price);
  return mrp !== null && mrp > 0 && paise !== null && paise > mrp ? `${label} can't be more than the MRP (${formatMoney(mrp)})` : null;
}

/**
 * One base unit at this price with the GST of the rate, worked out as the counter works out a
 * bill line before any discount. Null when the figure could not be recorded.
 */
export function priceWithGst(price: number, taxRate: number): number | null {
  return ownLine(lineInput(1000, price, { kind: "amount", amount: 0 }, taxRate), false)?.total ?? null;
}

/**
 * The counter refuses a line whose price with GST is above the MRP, in these words. The form holds
 * the price of one unit to the MRP itself (the counter lets a line's rounding pass it by a paisa
 * per unit), so that no whole number of units sold at the price is ever refused.
 */
function gstOverMrp(price: string, taxRate: number | null, mrp: number | null): string | null {
  const paise = readMoney(price);
  if (mrp === null || mrp <= 0 || paise === null || taxRate === null) {
    return null;
  }
  const withGst = priceWithGst(paise, taxRate);
  return withGst !== null && withGst > mrp ? `Price with GST ${formatMoney(withGst)} is above the MRP ${formatMoney(mrp)}` : null;
}

/** The GST rate (hundredths of a percent) of a tax-rate id as the form holds it, or null when none is known. */
export type TaxRateOf = (taxRateId: string) => number | null;

const NO_RATES: TaxRateOf = () => null;

export function productIssues(values: ProductValues, taxRateOf: TaxRateOf = NO_RATES): FieldIssues<ProductValues> {
  const secondaryChosen = values.secondary_unit_id !== "";
  const mrp = checkMoney(values.mrp) === null ? readMoney(values.mrp) : null;
  // A product without a rate sells at the price itself.
  const taxRate = values.tax_rate_id === "" ? 0 : taxRateOf(values.tax_rate_id);
  const openingStock = readQuantity(values.opening_stock);
  const needsDate = !values.is_service && openingStock !== null && openingStock > 0;
  return onlyIssues<ProductValues>({
    name: firstIssue(requiredText(values.name, "Name is required"), tooLong(values.name, 150)),
    sku: firstIssue(checkLength(50)(values.sku)),
    barcode: firstIssue(checkLength(50)(values.barcode)),
    hsn_code: firstIssue(checkHsn(values.hsn_code)),
    base_unit_id: firstIssue(values.base_unit_id === "" ? "Base unit is required" : null),
    secondary_unit_id: firstIssue(
      secondaryChosen && values.secondary_unit_id === values.base_unit_id ? "Must be different from the base unit" : null,
    ),
    conversion_factor: firstIssue(
      checkQuantity(values.conversion_factor, { label: "Conversion factor", min: null, above: 0 }),
      secondaryChosen && values.conversion_factor.trim() === "" ? "How many base units make one secondary unit?" : null,
    ),
    mrp: firstIssue(checkMoney(values.mrp, { label: "MRP" })),
    purchase_price: firstIssue(checkMoney(values.purchase_price, { label: "Purchase price" })),
    sale_price: firstIssue(
      checkMoney(values.sale_price, { label: "Sale price" }),
      overMrp("Sale price", values.sale_price, mrp),
      gstOverMrp(values.sale_price, taxRate, mrp),
    ),
    wholesale_price: firstIssue(
      checkMoney(values.wholesale_price, { label: "Wholesale price" }),
      overMrp("Wholesale price", values.wholesale_price, mrp),
      gstOverMrp(values.wholesale_price, taxRate, mrp),
    ),
    reorder_level: firstIssue(checkQuantity(values.reorder_level, { label: "Reorder level" })),
    opening_stock: firstIssue(checkQuantity(values.opening_stock, { label: "Opening stock" })),
    opening_stock_rate: firstIssue(checkMoney(values.opening_stock_rate, { label: "Opening rate" })),
    opening_stock_date: firstIssue(needsDate ? checkDate(values.opening_stock_date.trim(), { label: "As on date" }) : null),
    rack: firstIssue(checkLength(30)(values.rack)),
    notes: firstIssue(checkLength(500)(values.notes)),
  });
}

export function toProductInput(values: ProductValues, mode: ProductMode): ProductInput {
  const secondaryUnit = idOrNull(values.secondary_unit_id);
  // The stock of an existing product moves only through the ledger, so only a new item brings any.
  const opening = mode === "create" && !values.is_service;
  return {
    name: values.name.trim(),
    sku: trimToNull(values.sku),
    barcode: trimToNull(values.barcode),
    hsn_code: tidy.hsn(values.hsn_code),
    category_id: idOrNull(values.category_id),
    brand_id: idOrNull(values.brand_id),
    base_unit_id: Number(values.base_unit_id),
    secondary_unit_id: secondaryUnit,
    conversion_factor: secondaryUnit !== null && values.conversion_factor.trim() !== "" ? parseQuantity(values.conversion_factor) : null,
    tax_rate_id: idOrNull(values.tax_rate_id),
    mrp: parseMoney(values.mrp),
    purchase_price: parseMoney(values.purchase_price),
    sale_price: parseMoney(values.sale_price),
    wholesale_price: parseMoney(values.wholesale_price),
    reorder_level: values.is_service ? 0 : (parseQuantity(values.reorder_level) ?? 0),
    rack: trimToNull(values.rack),
    is_service: values.is_service,
    is_active: values.is_active,
    notes: trimToNull(values.notes),
    opening_stock: opening ? parseQuantity(values.opening_stock) : null,
    opening_stock_rate: opening ? parseMoney(values.opening_stock_rate) : null,
    opening_stock_date: opening ? trimToNull(values.opening_stock_date) : null,
  };
}
