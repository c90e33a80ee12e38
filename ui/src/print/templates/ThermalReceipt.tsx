// The same vouchers as a counter receipt on an 80 mm or 58 mm roll: no logo, HSN, bank details,
// terms or notes; on 58 mm no Rate column. A sale to a registered buyer names their GSTIN and the
// place of supply, as the sheet does.
import { formatDate, formatMoney, formatQuantity } from "../../lib/format";
import { againstOriginal, COMPOSITION_DECLARATION, partyGstin, placeOfSupply, voucherTitle } from "../../lib/voucher/labels";
import { ADJUSTED_BY, settledPayment, type NoteFigures } from "../../lib/voucher/noteSettlement";
import { addressLines, DashedRule, documentNumber, plain, ReceiptRow, receiptPartyName } from "./pieces";
import type { PrintCompany, PrintParty, PrintVoucher } from "./types";

export type ThermalReceiptProps = {
  voucher: PrintVoucher;
  company: PrintCompany | null;
  party: PrintParty | null;
  narrow: boolean;
  /** The credit notes that may settle part of the voucher, as its view counts them; none when none can. */
  notes?: readonly NoteFigures[] | null | undefined;
};

export function ThermalReceipt({ voucher, company, party, narrow, notes }: ThermalReceiptProps) {
  const cancelled = voucher.status === "cancelled";
  const interstate = voucher.is_interstate === true;
  const pay = cancelled ? null : settledPayment(voucher, notes);
  const against = againstOriginal(voucher);
  const to = receiptPartyName(voucher, party);
  const items = voucher.items ?? [];
  const discount = voucher.discount_amount ?? 0;
  const composition = voucher.doc_type === "sale" && company?.gst_registration === "composition";
  // A registered buyer claims the tax from this paper, so it names them as the sheet does.
  const buyerGstin = (voucher.doc_type ?? "").startsWith("sale") ? (partyGstin(voucher, party) ?? "") : "";

  return (
    <div className="thermal-receipt">
      <div className="text-center">
        <div className="font-bold uppercase" style={{ fontSize: "13px" }}>{company?.name ?? ""}</div>
        {addressLines(company).map((l) => <div key={l}>{l}</div>)}
        {company?.phone ? <div>Ph: {company.phone}</div> : null}
        {company?.gstin ? <div>GSTIN: {company.gstin}</div> : null}
      </div>
      <DashedRule />
      <div className="text-center">
        <div className="font-bold uppercase">{voucherTitle(voucher, company)}</div>
        {composition ? <div>{COMPOSITION_DECLARATION}</div> : null}
        {against !== null ? <div>{against}</div> : null}
        {cancelled ? <div className="font-bold">** CANCELLED **</div> : null}
      </div>
      <div>No: {documentNumber(voucher)}</div>
      <div>Date: {formatDate(voucher.doc_date, "DD/MM/YYYY")}</div>
      {to !== null ? <div>To: {to}</div> : null}
      {buyerGstin !== "" ? (
        <>
          <div>GSTIN: {buyerGstin}</div>
          <div>
            Place of supply: {placeOfSupply(voucher, party, company) ?? "—"}
            {interstate ? " (IGST)" : ""}
          </div>
        </>
      ) : null}
      <DashedRule />
      <table className="print-items">
        <thead>
          <tr>
            <th>Item</th>
            <th className="num">Qty</th>
            {narrow ? null : <th className="num">Rate</th>}
            <th className="num">Amt</th>
          </tr>
        </thead>
        <tbody>
          {items.map((line, i) => (
            <tr key={line.id ?? i}>
              <td className="break-words">{line.product_name ?? "—"}</td>
              <td className="num">{formatQuantity(line.quantity)}</td>
              {narrow ? null : <td className="num">{plain(line.rate)}</td>}
              <td className="num">{plain(line.line_total)}</td>
            </tr>
          ))}
        </tbody>
      </table>
      <DashedRule />
      <table className="print-totals">
        <tbody>
          <ReceiptRow label="Subtotal" amount={(voucher.subtotal ?? 0) + discount} />
          {discount > 0 ? <ReceiptRow label="Discount" amount={-discount} /> : null}
          {interstate ? (
            <ReceiptRow label="IGST" amount={voucher.igst_amount ?? 0} />
          ) : (
            <ReceiptRow label="GST" amount={(voucher.cgst_amount ?? 0) + (voucher.sgst_amount ?? 0)} />
          )}
          {(voucher.round_off ?? 0) !== 0 ? <ReceiptRow label="Round off" amount={voucher.round_off ?? 0} /> : null}
          <tr className="font-bold" style={{ fontSize: "13px" }}>
            <td>TOTAL</td>
            <td>{formatMoney(voucher.total)}</td>
          </tr>
          {pay !== null && pay.paid > 0 ? <ReceiptRow label={pay.paidShort} amount={pay.paid} /> : null}
          {pay?.adjustments.map((note) => (
            // On a narrow roll the label wraps before the note's number, never inside it.
            <ReceiptRow key={note.id} label={<>{ADJUSTED_BY} <span className="whitespace-nowrap">{note.number}</span></>} amount={note.amount} />
          ))}
          {pay !== null && pay.balance > 0 ? <ReceiptRow label={pay.balanceLabel} amount={pay.balance} /> : null}
        </tbody>
      </table>
      {pay !== null ? (
        <div className="font-bold">{pay.paid > 0 ? `Payment mode: ${pay.mode ?? ""}` : `Payment: ${pay.method}`}</div>
      ) : null}
      <DashedRule />
      <div className="text-center">
        {company?.upi_id ? <div>Pay by UPI: {company.upi_id}</div> : null}
        <div>Thank you — please visit again!</div>
      </div>
      <div style={{ height: "1.5rem" }} />
    </div>
  );
}
