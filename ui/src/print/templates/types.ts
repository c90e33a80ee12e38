// What the templates read of a voucher, a payment, the company and the party. Every member may be
// missing: a template prints a fall-back for what it does not get.
import type { DiscountKind, DiscountStep } from "../../lib/billing/types";

export type PrintLine = {
  id?: number;
  product_name?: string | null;
  hsn_code?: string | null;
  quantity?: number | null;
  unit_symbol?: string | null;
  rate?: number | null;
  discount_kind?: DiscountKind | null;
  discount_percent?: number | null;
  discount_amount?: number | null;
  taxable_value?: number | null;
  tax_rate?: number | null;
  cgst_amount?: number | null;
  sgst_amount?: number | null;
  igst_amount?: number | null;
  line_total?: number | null;
};

export type PrintVoucher = {
  id?: number;
  doc_type?: string | null;
  status?: string | null;
  invoice_no?: string | null;
  voucher_no?: string | null;
  doc_date?: string | null;
  customer_id?: number | null;
  supplier_id?: number | null;
  customer_name?: string | null;
  supplier_name?: string | null;
  is_interstate?: boolean | null;
  /** The state code a sale was billed for; absent on vouchers saved before it was kept. */
  place_of_supply_state?: string | null;
  /** A sale's buyer's GSTIN as it was made for; null when the buyer had none. */
  buyer_gstin?: string | null;
  price_tier?: string | null;
  original_invoice_no?: string | null;
  original_voucher_no?: string | null;
  original_doc_date?: string | null;
  subtotal?: number | null;
  discount_amount?: number | null;
  bill_discount_amount?: number | null;
  bill_discount_kind?: DiscountKind | null;
  bill_discount_percent?: number | null;
  bill_discount_steps?: readonly DiscountStep[] | null;
  cgst_amount?: number | null;
  sgst_amount?: number | null;
  igst_amount?: number | null;
  round_off?: number | null;
  total?: number | null;
  paid_amount?: number | null;
  payment_mode?: string | null;
  notes?: string | null;
  items?: PrintLine[] | null;
};

export type PrintPayment = {
  id?: number;
  direction?: string | null;
  customer_id?: number | null;
  supplier_id?: number | null;
  party_name?: string | null;
  voucher_no?: string | null;
  doc_date?: string | null;
  amount?: number | null;
  mode?: string | null;
  reference_no?: string | null;
  notes?: string | null;
  settles?: string | null;
};

export type PrintCompany = {
  name?: string | null;
  legal_name?: string | null;
  address_line1?: string | null;
  address_line2?: string | null;
  city?: string | null;
  pincode?: string | null;
  state?: string | null;
  state_code?: string | null;
  phone?: string | null;
  email?: string | null;
  gstin?: string | null;
  gst_registration?: string | null;
  bank_name?: string | null;
  bank_account?: string | null;
  bank_ifsc?: string | null;
  upi_id?: string | null;
  invoice_terms?: string | null;
};

export type PrintParty = {
  name?: string | null;
  company_name?: string | null;
  address_line1?: string | null;
  address_line2?: string | null;
  city?: string | null;
  pincode?: string | null;
  state?: string | null;
  state_code?: string | null;
  phone?: string | null;
  gstin?: string | null;
};
