// The texts a voucher shows about itself: its number and title, its discounts, its place of supply
// and the invoice a return was raised against. Every figure is the saved one; nothing is worked
// out again here.
import { DISCOUNT_ON_TOTAL_LABEL } from "../billing/billDiscountChain";
import type { DiscountStep } from "../billing/types";
import { formatDate, formatMoney, formatPercent } from "../format";
import { stateName } from "../gst/states";
import type { CompanyRecord, PartyRecord, VoucherLineRecord, VoucherRecord } from "./types";

function text(value: string | null | undefined): string | null {
  return value === null || value === undefined || value === "" ? null : value;
}

/** A sale's invoice number or a purchase's voucher number; null before the voucher has one. */
export function voucherNumber(voucher: Pick<VoucherRecord, "invoice_no" | "voucher_no">): string | null {
  return text(voucher.invoice_no) ?? text(voucher.voucher_no);
}

export function isReturn(voucher: Pick<VoucherRecord, "doc_type">): boolean {
  return (voucher.doc_type ?? "sale").endsWith("_return");
}

export function formatStep(step: DiscountStep): string {
  return step.kind === "percent" ? formatPercent(step.percent ?? 0) : formatMoney(step.amount ?? 0);
}

/** A saved line's own discount as it was entered, or "—" when the line has none. */
export function formatLineDiscount(line: VoucherLineRecord): string {
  if (line.discount_kind === "amount") {
    const amount = line.discount_amount ?? 0;
    return amount === 0 ? "—" : formatMoney(amount);
  }
  const percent = line.discount_percent ?? 0;
  return percent === 0 ? "—" : formatPercent(percent);
}

/**
 * A chain of discounts names every step as entered (10% + 5% + ₹20.00). A voucher with a single
 * discount keeps no chain, so its percentage comes from the row's own columns; a single rupee
 * discount needs no brackets, as the figure beside the label already says it.
 */
export function billDiscountLabel(voucher: VoucherRecord): string {
  const steps = voucher.bill_discount_steps ?? [];
  if (steps.length >= 2) {
    return `${DISCOUNT_ON_TOTAL_LABEL} (${steps.map(formatStep).join(" + ")})`;
  }
  const percent = voucher.bill_discount_percent ?? 0;
  if (voucher.bill_discount_kind === "percent" && percent !== 0) {
    return `${DISCOUNT_ON_TOTAL_LABEL} (${formatPercent(percent)})`;
  }
  return DISCOUNT_ON_TOTAL_LABEL;
}

export type DiscountBreakdown = {
  /** Before any discount: the taxable value with every discount added back. */
  gross: number;
  /** The lines' own discounts. */
  item: number;
  /** What the discounts on the total came to. */
  bill: number;
  billLabel: string;
  total: number;
};

export function discountBreakdown(voucher: VoucherRecord): DiscountBreakdown {
  const discount = voucher.discount_amount ?? 0;
  const bill = voucher.bill_discount_amount ?? 0;
  return {
    gross: (voucher.subtotal ?? 0) + discount,
    item: discount - bill,
    bill,
    billLabel: billDiscountLabel(voucher),
    total: discount,
  };
}

/** A sale invoice is titled by what the shop may charge: only a regular registrant issues a tax invoice. */
export function voucherTitle(
  voucher: Pick<VoucherRecord, "doc_type">,
  company: Pick<CompanyRecord, "gst_registration"> | null | undefined,
): string {
  switch (voucher.doc_type) {
    case "sale_return":
      return "Credit Note";
    case "purchase":
      return "Purchase Bill";
    case "purchase_return":
      return "Debit Note";
    default:
      break;
  }
  switch (company?.gst_registration) {
    case "composition":
      return "Bill of Supply";
    case "unregistered":
      return "Invoice";
    default:
      return "Tax Invoice";
  }
}

export const COMPOSITION_DECLARATION = "Composition taxable person, not eligible to collect tax on supplies";

/**
 * The state a voucher was billed for when it keeps one: a party who moves later does not move the
 * vouchers made before. Otherwise goods bought arrive at the shop, so a purchase bill's place of
 * supply is the shop's own state; anything else goes to the party's state when it is known.
 */
export function placeOfSupply(
  voucher: Pick<VoucherRecord, "doc_type"> & { place_of_supply_state?: string | null },
  party: PartyRecord | null | undefined,
  company: Pick<CompanyRecord, "state_code"> | null | undefined,
): string | null {
  const own = text(company?.state_code);
  const code = text(voucher.place_of_supply_state) ?? (voucher.doc_type === "purchase" ? own : (text(party?.state_code) ?? own));
  if (code === null) {
    return null;
  }
  const name = stateName(code);
  return name === null ? code : `${code} - ${name}`;
}

/**
 * The GSTIN a voucher names its party by. A sale answers the buyer's GSTIN it was made for (null
 * when the buyer had none), so a customer who registers or changes GSTIN later does not change the
 * copy of an old invoice; a voucher that carries none (a purchase) names its party's.
 */
export function partyGstin(
  voucher: { buyer_gstin?: string | null },
  party: { gstin?: string | null } | null | undefined,
): string | null {
  const gstin = voucher.buyer_gstin === undefined ? party?.gstin : voucher.buyer_gstin;
  const value = gstin?.trim() ?? "";
  return value === "" ? null : value;
}

/** "Against INV/26-27/0001 dated 01 Apr 2026" for a return; null for anything else. */
export function againstOriginal(voucher: VoucherRecord): string | null {
  if (!isReturn(voucher)) {
    return null;
  }
  const number = text(voucher.original_invoice_no) ?? text(voucher.original_voucher_no);
  if (number === null) {
    return null;
  }
  // formatDate answers "—" for a date it cannot read, which is no date to print.
  const date = formatDate(voucher.original_doc_date);
  return date === "—" ? `Against ${number}` : `Against ${number} dated ${date}`;
}
