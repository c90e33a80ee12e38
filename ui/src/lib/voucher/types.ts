// What the shared voucher functions read of a saved voucher, a party and the company profile. Sale
// and purchase vouchers differ in a few names (a sale's `invoice_no`, a purchase's `voucher_no`), so
// every member is optional and the functions say what an absent one means. Last, the part of a
// voucher's input that sales and purchases send alike.
import type { SavedBillDiscount, SavedLineDiscount } from "../billing/discounts";
import type { DiscountKind, DiscountStep } from "../billing/types";

export type VoucherKind = "sale" | "purchase";

export type VoucherRecord = SavedBillDiscount & {
  id?: number;
  doc_type?: string | null;
  invoice_no?: string | null;
  voucher_no?: string | null;
  status?: string | null;
  subtotal?: number | null;
  discount_amount?: number | null;
  total?: number | null;
  paid_amount?: number | null;
  payment_mode?: string | null;
  original_invoice_no?: string | null;
  original_voucher_no?: string | null;
  original_doc_date?: string | null;
};

export type VoucherLineRecord = SavedLineDiscount;

export type GstRegistration = "regular" | "composition" | "unregistered";

export type CompanyRecord = {
  gst_registration?: GstRegistration | string | null;
  state_code?: string | null;
};

export type PartyRecord = {
  state_code?: string | null;
};

/** One line of a voucher as the editors send it to the core. */
export type VoucherItemInput = {
  product_id: number;
  unit_id: number;
  quantity: number;
  rate: number;
  discount_kind: DiscountKind;
  discount_percent: number;
  discount_amount: number;
};

/** The bill discounts and the lines of a voucher's input, the same for a sale and a purchase. */
export type VoucherLinesInput = {
  bill_discount_kind: DiscountKind;
  bill_discount_percent: number;
  bill_discount_amount: number;
  extra_discounts: DiscountStep[];
  items: VoucherItemInput[];
};
