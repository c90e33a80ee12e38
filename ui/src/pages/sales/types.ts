// Sale vouchers as the sale commands answer them: money in paise, quantities in thousandths, rates
// and percentages in hundredths of a percent.
import type { DiscountKind, DiscountStep } from "../../lib/billing/types";

export type SaleDocType = "sale" | "sale_return";
export type SaleStatus = "confirmed" | "cancelled" | string;
export type PaymentMode = "cash" | "upi" | "card" | "cheque" | "bank" | "credit";
export type PriceTier = "retail" | "wholesale";

/** One voucher as `sales_list`, `sale_returns_list` and the head of `sales_get` give it. */
export type SaleHeader = {
  id: number;
  uuid: string;
  doc_type: SaleDocType;
  customer_id: number | null;
  customer_name: string | null;
  invoice_no: string | null;
  doc_date: string;
  is_interstate: boolean;
  price_tier: PriceTier | null;
  subtotal: number;
  discount_amount: number;
  bill_discount_kind: DiscountKind;
  bill_discount_percent: number;
  bill_discount_amount: number;
  bill_discount_steps?: DiscountStep[] | null;
  cgst_amount: number;
  sgst_amount: number;
  igst_amount: number;
  round_off: number;
  total: number;
  paid_amount: number;
  payment_mode: PaymentMode | null;
  status: SaleStatus;
  cancel_reason: string | null;
  revised_from_id: number | null;
  original_sale_id: number | null;
  original_invoice_no: string | null;
  original_doc_date: string | null;
  notes: string | null;
  created_at: number;
  updated_at: number;
};

/** One stored line of a voucher. */
export type SaleLine = {
  id: number;
  sale_id: number;
  product_id: number;
  product_name: string | null;
  hsn_code: string | null;
  unit_id: number;
  unit_symbol: string | null;
  quantity: number;
  base_quantity: number;
  rate: number;
  mrp: number | null;
  cost_price: number;
  discount_kind: DiscountKind;
  discount_percent: number;
  discount_amount: number;
  bill_discount_amount: number;
  taxable_value: number;
  tax_rate: number;
  cgst_amount: number;
  sgst_amount: number;
  igst_amount: number;
  line_total: number;
};

/** `sales_get`: the voucher and its lines, or null when there is no such voucher. */
export type SaleDetail = SaleHeader & { items: SaleLine[] };

/** What the editor sends to `sales_create`, `sale_returns_create` and `sales_revise`. */
export type SaleItemInput = {
  product_id: number;
  unit_id: number;
  quantity: number;
  rate: number;
  discount_kind: DiscountKind;
  discount_percent: number;
  discount_amount: number;
};

export type SaleInput = {
  customer_id: number | null;
  doc_date: string;
  price_tier: PriceTier;
  paid_amount: number;
  payment_mode: PaymentMode;
  original_id: number | null;
  bill_discount_kind: DiscountKind;
  bill_discount_percent: number;
  bill_discount_amount: number;
  extra_discounts: DiscountStep[];
  items: SaleItemInput[];
};
