// One payment as a receipt or payment voucher: a narrow slip on a roll, a sheet on A4 and A5.
import { formatDate, formatMoney } from "../../lib/format";
import { amountInWords } from "../../lib/words";
import type { PaperId } from "../paper";
import { addressLines, DashedRule, paymentPartyName, paymentVoucherTitle } from "./pieces";
import type { PrintCompany, PrintParty, PrintPayment } from "./types";

export type PaymentVoucherTemplateProps = {
  paper: PaperId;
  payment: PrintPayment;
  company: PrintCompany | null;
  party: PrintParty | null;
};

export function PaymentVoucherTemplate({ paper, payment, company, party }: PaymentVoucherTemplateProps) {
  const title = paymentVoucherTitle(payment);
  const name = paymentPartyName(payment, party);
  const incoming = payment.direction === "in";
  const mode = (payment.mode ?? "").toUpperCase();

  if (paper === "80mm" || paper === "58mm") {
    return (
      <div className="payment-slip">
        <div className="text-center">
          <div className="font-bold uppercase" style={{ fontSize: "13px" }}>{company?.name ?? ""}</div>
          {company?.phone ? <div>Ph: {company.phone}</div> : null}
        </div>
        <DashedRule />
        <div className="text-center font-bold uppercase">{title}</div>
        <div>No: {payment.voucher_no ?? "—"}</div>
        <div>Date: {formatDate(payment.doc_date, "DD/MM/YYYY")}</div>
        <div>
          {incoming ? "From" : "To"}: {name}
        </div>
        <div>Mode: {mode}</div>
        {payment.reference_no ? <div>Ref: {payment.reference_no}</div> : null}
        {payment.settles ? <div>Against: {payment.settles}</div> : null}
        <DashedRule />
        <div className="font-bold" style={{ fontSize: "13px" }}>{formatMoney(payment.amount)}</div>
        <div style={{ fontSize: "10px" }}>{amountInWords(payment.amount)}</div>
        <div style={{ marginTop: "2rem" }}>Signature</div>
      </div>
    );
  }

  return (
    <div className="payment-voucher" style={{ fontSize: "11px" }}>
      <header className="flex items-start justify-between gap-4 border-b-2 border-slate-900 pb-2">
        <div>
          <div className="font-bold" style={{ fontSize: "1.125rem" }}>{company?.name ?? "—"}</div>
          {addressLines(company).map((l) => <div key={l}>{l}</div>)}
          {company?.phone ? <div>Phone: {company.phone}</div> : null}
          {company?.gstin ? <div>GSTIN: {company.gstin}</div> : null}
        </div>
        <div className="text-right">
          <div className="font-bold uppercase" style={{ fontSize: "1rem", letterSpacing: "0.025em" }}>{title}</div>
          <div>No. {payment.voucher_no ?? "—"}</div>
          <div>Date {formatDate(payment.doc_date)}</div>
        </div>
      </header>
      <p className="my-3">
        {incoming ? "Received with thanks from" : "Paid to"} <b>{name}</b>
        {party?.gstin ? ` (GSTIN ${party.gstin})` : ""} the sum of <b>{amountInWords(payment.amount)}</b>
        {payment.settles ? `, against ${payment.settles}` : ""}.
      </p>
      <table className="mb-4">
        <tbody>
          <tr>
            <td className="text-slate-500">Mode</td>
            <td>{mode}</td>
          </tr>
          {payment.reference_no ? (
            <tr>
              <td className="text-slate-500">Reference</td>
              <td>{payment.reference_no}</td>
            </tr>
          ) : null}
          {payment.notes ? (
            <tr>
              <td className="text-slate-500">Notes</td>
              <td>{payment.notes}</td>
            </tr>
          ) : null}
        </tbody>
      </table>
      <div className="flex items-end justify-between gap-4">
        <div className="border-2 border-slate-900 px-3 py-1 font-bold" style={{ fontSize: "1rem", borderRadius: "0.25rem" }}>
          {formatMoney(payment.amount)}
        </div>
        <div className="text-center">
          <div>For {company?.name ?? "—"}</div>
          <div style={{ height: "2rem" }} />
          <div className="border-t border-slate-900 px-4">Authorised Signatory</div>
        </div>
      </div>
    </div>
  );
}
