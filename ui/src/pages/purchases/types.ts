// Purchase vouchers as the purchase commands answer them: money in paise, quantities in
// thousandths, rates and percentages in hundredths of a percent.
import type { DiscountStep } from "../../lib/billing/types";
import type { VoucherHeaderFigures, VoucherItemInput, VoucherLineFigures, VoucherLinesInput } from "../../lib/voucher/types";

export type PurchaseDocType = "purchase" | "purchase_return";
export type PurchasePaymentMode = "cash" | "upi" | "card" | "cheque" | "bank";

/** One voucher as `purchases_list`, `purchase_returns_list` and the head of `purchases_get` give it. */
export type PurchaseHeader = VoucherHeaderFigures & {
  doc_type: PurchaseDocType;
  supplier_id: number | null;
  supplier_name: string | null;
  voucher_no: string | null;
  supplier_invoice_no: string | null;
  bill_discount_steps: DiscountStep[];
  payment_mode: string | null;
  original_purchase_id: number | null;
  original_voucher_no: string | null;
};

/** One stored line of a voucher. */
export type PurchaseItemRow = VoucherLineFigures & { purchase_id: number };

/** `purchases_get`: the voucher and its lines, or null when there is no such live voucher. */
export type PurchaseDetail = PurchaseHeader & { items: PurchaseItemRow[] };

export type PurchaseItemInput = VoucherItemInput;

/** What the editor sends to `purchases_create`, `purchase_returns_create` and `purchases_revise`. */
export type PurchaseInput = {
  supplier_id: number | null;
  doc_date: string;
  supplier_invoice_no: string | null;
  paid_amount: number;
  payment_mode: PurchasePaymentMode;
  original_id: number | null;
} & VoucherLinesInput;
