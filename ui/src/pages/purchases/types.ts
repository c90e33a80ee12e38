// Purchase vouchers as the purchase commands answer them: money in paise, quantities in
// thousandths, rates and percentages in hundredths of a percent.
import type { DiscountKind, DiscountStep } from "../../lib/billing/types";

export type PurchaseDocType = "purchase" | "purchase_return";
export type PurchasePaymentMode = "cash" | "upi" | "card" | "cheque" | "bank";

/** One voucher as `purchases_list`, `purchase_returns_list` and the head of `purchases_get` give it. */
export type PurchaseHeader = {
  id: number;
  uuid: string;
  doc_type: PurchaseDocType;
  supplier_id: number | null;
  supplier_name: string | null;
  voucher_no: string | null;
  supplier_invoice_no: string | null;
  doc_date: string;
  is_interstate: boolean;
  subtotal: number;
  discount_amount: number;
  bill_discount_kind: DiscountKind;
  bill_discount_percent: number;
  bill_discount_amount: number;
  bill_discount_steps: DiscountStep[];
  cgst_amount: number;
  sgst_amount: number;
  igst_amount: number;
  round_off: number;
  total: number;
  paid_amount: number;
  payment_mode: string | null;
  status: "confirmed" | "cancelled" | string;
  cancel_reason: string | null;
  revised_from_id: number | null;
  original_purchase_id: number | null;
  original_voucher_no: string | null;
  original_doc_date: string | null;
  notes: string | null;
  created_at: number;
  updated_at: number;
};

/** One stored line of a voucher. */
export type PurchaseItemRow = {
  id: number;
  purchase_id: number;
  product_id: number;
  product_name: string | null;
  unit_id: number;
  unit_symbol: string | null;
  quantity: number;
  base_quantity: number;
  rate: number;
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

/** `purchases_get`: the voucher and its lines, or null when there is no such live voucher. */
export type PurchaseDetail = PurchaseHeader & { items: PurchaseItemRow[] };

export type PurchaseItemInput = {
  product_id: number;
  unit_id: number;
  quantity: number;
  rate: number;
  discount_kind: DiscountKind;
  discount_percent: number;
  discount_amount: number;
};

/** What the editor sends to `purchases_create`, `purchase_returns_create` and `purchases_revise`. */
export type PurchaseInput = {
  supplier_id: number | null;
  doc_date: string;
  supplier_invoice_no: string | null;
  paid_amount: number;
  payment_mode: PurchasePaymentMode;
  original_id: number | null;
  bill_discount_kind: DiscountKind;
  bill_discount_percent: number;
  bill_discount_amount: number;
  extra_discounts: DiscountStep[];
  items: PurchaseItemInput[];
};
