// Sale vouchers as the sale commands answer them: money in paise, quantities in thousandths, rates
// and percentages in hundredths of a percent.
import type { DiscountStep } from "../../lib/billing/types";
import type { VoucherHeaderFigures, VoucherItemInput, VoucherLineFigures, VoucherLinesInput } from "../../lib/voucher/types";

export type SaleDocType = "sale" | "sale_return";
export type SaleStatus = "confirmed" | "cancelled" | string;
export type PaymentMode = "cash" | "upi" | "card" | "cheque" | "bank" | "credit";
export type PriceTier = "retail" | "wholesale";

/** One voucher as `sales_list`, `sale_returns_list` and the head of `sales_get` give it. */
export type SaleHeader = VoucherHeaderFigures & {
  doc_type: SaleDocType;
  customer_id: number | null;
  customer_name: string | null;
  invoice_no: string | null;
  price_tier: PriceTier | null;
  bill_discount_steps?: DiscountStep[] | null;
  payment_mode: PaymentMode | null;
  original_sale_id: number | null;
  original_invoice_no: string | null;
};

/** One stored line of a voucher. */
export type SaleLine = VoucherLineFigures & {
  sale_id: number;
  hsn_code: string | null;
  mrp: number | null;
  cost_price: number;
};

/** `sales_get`: the voucher and its lines, or null when there is no such voucher. */
export type SaleDetail = SaleHeader & { items: SaleLine[] };

/** What the editor sends to `sales_create`, `sale_returns_create` and `sales_revise`. */
export type SaleItemInput = VoucherItemInput;

export type SaleInput = {
  customer_id: number | null;
  doc_date: string;
  price_tier: PriceTier;
  paid_amount: number;
  payment_mode: PaymentMode;
  original_id: number | null;
} & VoucherLinesInput;
