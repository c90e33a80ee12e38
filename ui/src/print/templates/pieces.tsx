// What several templates share: the derived texts (party name, address lines, number, the HSN
// summary, a payment's title) and the small row pieces.
import type { ReactNode } from "react";
import { formatMoney } from "../../lib/format";
import type { PrintLine, PrintParty, PrintPayment, PrintVoucher } from "./types";

function filled(value: string | null | undefined): string | null {
  return value === null || value === undefined || value.trim() === "" ? null : value;
}

type AddressRecord = Pick<PrintParty, "address_line1" | "address_line2" | "city" | "pincode" | "state">;

/** Up to four lines: the two address lines, city and pincode, state; blank lines left out. */
export function addressLines(record: AddressRecord | null | undefined): string[] {
  if (record === null || record === undefined) {
    return [];
  }
  const cityLine = [filled(record.city), filled(record.pincode)].filter((v) => v !== null).join(" ");
  return [record.address_line1, record.address_line2, cityLine, record.state].filter((v): v is string => filled(v) !== null);
}

/** The name a voucher is made out to; "Cash" when it names no one (the sheet layouts). */
export function voucherPartyName(voucher: PrintVoucher, party: PrintParty | null | undefined): string {
  return filled(party?.company_name) ?? filled(party?.name) ?? filled(voucher.customer_name) ?? filled(voucher.supplier_name) ?? "Cash";
}

/** The receipt's "To:" name, none for a walk-in sale. */
export function receiptPartyName(voucher: PrintVoucher, party: PrintParty | null | undefined): string | null {
  return filled(party?.company_name) ?? filled(party?.name) ?? filled(voucher.customer_name);
}

export function paymentPartyName(payment: PrintPayment, party: PrintParty | null | undefined): string {
  return filled(party?.company_name) ?? filled(party?.name) ?? payment.party_name ?? "";
}

export function documentNumber(voucher: Pick<PrintVoucher, "invoice_no" | "voucher_no">): string {
  return filled(voucher.invoice_no) ?? filled(voucher.voucher_no) ?? "—";
}

/** A payment's own title: who the money came from or went to decides it. */
export function paymentVoucherTitle(payment: Pick<PrintPayment, "direction" | "customer_id" | "supplier_id">): string {
  const hasCustomer = payment.customer_id !== null && payment.customer_id !== undefined;
  const hasSupplier = payment.supplier_id !== null && payment.supplier_id !== undefined;
  if (payment.direction === "in") {
    return hasCustomer ? "Receipt" : "Refund Receipt";
  }
  return hasSupplier ? "Payment Voucher" : "Refund Voucher";
}

export type HsnGroup = { hsn: string; rate: number; taxable: number; cgst: number; sgst: number; igst: number };
export type HsnSummary = { groups: HsnGroup[]; total: Omit<HsnGroup, "hsn" | "rate"> };

/** Lines grouped by HSN code and rate, by rate ascending; a rate's groups in order of first line. */
export function hsnSummary(items: readonly PrintLine[]): HsnSummary {
  const groups: HsnGroup[] = [];
  for (const line of items) {
    const hsn = filled(line.hsn_code) ?? "—";
    const rate = line.tax_rate ?? 0;
    let group = groups.find((g) => g.hsn === hsn && g.rate === rate);
    if (group === undefined) {
      group = { hsn, rate, taxable: 0, cgst: 0, sgst: 0, igst: 0 };
      groups.push(group);
    }
    group.taxable += line.taxable_value ?? 0;
    group.cgst += line.cgst_amount ?? 0;
    group.sgst += line.sgst_amount ?? 0;
    group.igst += line.igst_amount ?? 0;
  }
  // A stable sort keeps the first-line order within a rate.
  groups.sort((a, b) => a.rate - b.rate);
  const total = { taxable: 0, cgst: 0, sgst: 0, igst: 0 };
  for (const g of groups) {
    total.taxable += g.taxable;
    total.cgst += g.cgst;
    total.sgst += g.sgst;
    total.igst += g.igst;
  }
  return { groups, total };
}

export function plain(paise: number | null | undefined): string {
  return formatMoney(paise, { withSymbol: false });
}

export function MetaRow({ label, value }: { label: string; value: ReactNode }) {
  return (
    <tr>
      <td className="text-right text-slate-500">{label}</td>
      <td className="font-bold">{value}</td>
    </tr>
  );
}

export function TotalRow({ label, amount, bold = false, className }: { label: string; amount: number; bold?: boolean; className?: string }) {
  return (
    <tr className={className} style={bold ? { fontWeight: 700 } : undefined}>
      <td>{label}</td>
      <td>{formatMoney(amount)}</td>
    </tr>
  );
}

export function ReceiptRow({ label, amount, className }: { label: ReactNode; amount: number | string; className?: string }) {
  return (
    <tr className={className}>
      <td>{label}</td>
      <td>{typeof amount === "number" ? plain(amount) : amount}</td>
    </tr>
  );
}

export function DashedRule() {
  return <div className="my-1.5 border-t border-dashed border-slate-900" />;
}
