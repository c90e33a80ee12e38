// What a voucher's sheet holds: the receipt on a roll, the invoice layout on A4 and A5.
import type { NoteFigures } from "../../lib/voucher/noteSettlement";
import type { PaperId } from "../paper";
import { InvoiceTemplate } from "./InvoiceTemplate";
import { ThermalReceipt } from "./ThermalReceipt";
import type { PrintCompany, PrintParty, PrintVoucher } from "./types";

export type DocumentTemplateProps = {
  paper: PaperId;
  voucher: PrintVoucher;
  company: PrintCompany | null;
  party: PrintParty | null;
  logo: string | null;
  /** The credit notes that may settle part of the voucher (`useSettlingNotes`), on every paper. */
  notes?: readonly NoteFigures[] | null | undefined;
};

export function DocumentTemplate({ paper, voucher, company, party, logo, notes }: DocumentTemplateProps) {
  if (paper === "80mm" || paper === "58mm") {
    return <ThermalReceipt voucher={voucher} company={company} party={party} narrow={paper === "58mm"} notes={notes} />;
  }
  return <InvoiceTemplate voucher={voucher} company={company} party={party} logo={logo} notes={notes} />;
}
