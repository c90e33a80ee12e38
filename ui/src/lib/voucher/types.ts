// What the shared voucher functions read of a saved voucher, a party and the company profile. Sale
// and purchase vouchers differ in a few names (a sale's `invoice_no`, a purchase's `voucher_no`), so
// every member is optional and the functions say what an absent one means. Last, what sale and
// purchase vouchers carry alike: the figures of a saved voucher and of its lines, and the part of
// the input the editors send.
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

/** The members a saved sale and a saved purchase share, as their commands answer them. */
export type VoucherHeaderFigures = {
  id: number;
  uuid: string;
  doc_date: string;
  is_interstate: boolean;
  subtotal: number;
  discount_amount: number;
  bill_discount_kind: DiscountKind;
  bill_discount_percent: number;
  bill_discount_amount: number;
  cgst_amount: number;
  sgst_amount: number;
  igst_amount: number;
  round_off: number;
  total: number;
  paid_amount: number;
  status: "confirmed" | "cancelled" | string;
  cancel_reason: string | null;
  revised_from_id: number | null;
  original_doc_date: string | null;
  notes: string | null;
  created_at: number;
  updated_at: number;
};

/** The members a stored sale line and a stored purchase line share. */
export type VoucherLineFigures = {
  id: number;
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
