// A sale invoice, credit note, purchase bill or debit note on a cut sheet (A4 or A5).
import { formatDate, formatMoney, formatPercent, formatQuantity } from "../../lib/format";
import { againstOriginal, COMPOSITION_DECLARATION, discountBreakdown, formatLineDiscount, partyGstin, placeOfSupply, voucherTitle } from "../../lib/voucher/labels";
import { adjustedLabel, settledPayment, type NoteFigures } from "../../lib/voucher/noteSettlement";
import { amountInWords } from "../../lib/words";
import { addressLines, documentNumber, hsnSummary, MetaRow, plain, TotalRow, voucherPartyName, type HsnSummary } from "./pieces";
import type { PrintCompany, PrintParty, PrintVoucher } from "./types";

export function HsnSummaryTable({ summary, interstate }: { summary: HsnSummary; interstate: boolean }) {
  if (summary.groups.length === 0) {
    return null;
  }
  return (
    <table className="print-hsn" style={{ fontSize: "9px" }}>
      <thead>
        <tr className="border-y border-slate-900">
          <th className="text-left">HSN</th>
          <th className="num">Taxable</th>
          {interstate ? <th className="num">IGST</th> : (
            <>
              <th className="num">CGST</th>
              <th className="num">SGST</th>
            </>
          )}
        </tr>
      </thead>
      <tbody>
        {summary.groups.map((g) => (
          <tr key={`${g.hsn}@${g.rate}`}>
            <td>
              {g.hsn} <span className="text-slate-500">@{formatPercent(g.rate)}</span>
            </td>
            <td className="num">{plain(g.taxable)}</td>
            {interstate ? <td className="num">{plain(g.igst)}</td> : (
              <>
                <td className="num">{plain(g.cgst)}</td>
                <td className="num">{plain(g.sgst)}</td>
              </>
            )}
          </tr>
        ))}
        <tr className="border-t border-slate-900 font-bold">
          <td>Total</td>
          <td className="num">{plain(summary.total.taxable)}</td>
          {interstate ? <td className="num">{plain(summary.total.igst)}</td> : (
            <>
              <td className="num">{plain(summary.total.cgst)}</td>
              <td className="num">{plain(summary.total.sgst)}</td>
            </>
          )}
        </tr>
      </tbody>
    </table>
  );
}

export type InvoiceTemplateProps = {
  voucher: PrintVoucher;
  company: PrintCompany | null;
  party: PrintParty | null;
  logo: string | null;
  /** The credit notes that may settle part of the voucher, as its view counts them; none when none can. */
  notes?: readonly NoteFigures[] | null | undefined;
};

export function InvoiceTemplate({ voucher, company, party, logo, notes }: InvoiceTemplateProps) {
  const cancelled = voucher.status === "cancelled";
  const interstate = voucher.is_interstate === true;
  const pay = cancelled ? null : settledPayment(voucher, notes);
  const discounts = discountBreakdown(voucher);
  const against = againstOriginal(voucher);
  const place = placeOfSupply(voucher, party, company);
  const gstin = partyGstin(voucher, party);
  const items = voucher.items ?? [];
  const companyName = company?.name ?? null;
  const legal = company?.legal_name;
  const composition = voucher.doc_type === "sale" && company?.gst_registration === "composition";
  const bankOrUpi = Boolean(company?.bank_name) || Boolean(company?.upi_id);

  return (
    <div className="invoice-template">
      {cancelled ? (
        <div className="print-avoid-break mb-2 border-2 border-red-600 text-center font-bold text-red-600 uppercase" style={{ fontSize: "0.875rem", letterSpacing: "0.1em" }}>
          Cancelled
        </div>
      ) : null}

      <header className="flex items-start justify-between gap-4 border-b-2 border-slate-900 pb-2">
        <div className="flex min-w-0 gap-3">
          {logo !== null ? <img src={logo} alt="" style={{ width: "18mm", height: "18mm", objectFit: "contain" }} /> : null}
          <div className="min-w-0">
            <div className="font-bold" style={{ fontSize: "1.125rem" }}>{companyName ?? "—"}</div>
            <div style={{ fontSize: "10px" }}>
              {legal && legal !== companyName ? <div className="text-slate-500">{legal}</div> : null}
              {addressLines(company).map((l) => <div key={l}>{l}</div>)}
              {company?.phone ? <div>Phone: {company.phone}</div> : null}
              {company?.email ? <div>{company.email}</div> : null}
            </div>
            {company?.gstin ? <div className="font-bold" style={{ fontSize: "11px" }}>GSTIN: {company.gstin}</div> : null}
          </div>
        </div>
        <div className="shrink-0 text-right">
          <div className="font-bold uppercase" style={{ fontSize: "1rem", letterSpacing: "0.025em" }}>{voucherTitle(voucher, company)}</div>
          <table className="ml-auto" style={{ fontSize: "10px" }}>
            <tbody>
              <MetaRow label="No." value={documentNumber(voucher)} />
              <MetaRow label="Date" value={formatDate(voucher.doc_date)} />
              {against !== null ? <MetaRow label="Ref." value={against.replace(/^Against /, "")} /> : null}
              {voucher.price_tier === "wholesale" ? <MetaRow label="Rate" value="Wholesale" /> : null}
              {pay !== null ? <MetaRow label="Payment" value={pay.method} /> : null}
            </tbody>
          </table>
        </div>
      </header>

      <section className="border-b border-slate-200 py-2">
        <div className="text-slate-500" style={{ fontSize: "10px" }}>{(voucher.doc_type ?? "").startsWith("purchase") ? "Supplier" : "Bill to"}</div>
        <div className="font-bold">{voucherPartyName(voucher, party)}</div>
        {addressLines(party).map((l) => <div key={l}>{l}</div>)}
        {party?.phone ? <div>Phone: {party.phone}</div> : null}
        {gstin !== null ? <div className="font-bold" style={{ fontSize: "11px" }}>GSTIN: {gstin}</div> : null}
        <div style={{ fontSize: "10px" }}>
          Place of supply: {place ?? "—"}
          {interstate ? " (IGST)" : ""}
        </div>
        {composition ? <div className="font-bold">{COMPOSITION_DECLARATION}</div> : null}
      </section>

      <table className="print-items">
        <thead>
          <tr>
            <th style={{ width: "5%" }}>#</th>
            <th>Description</th>
            <th style={{ width: "10%" }}>HSN</th>
            <th className="num" style={{ width: "10%" }}>Qty</th>
            <th className="num" style={{ width: "12%" }}>Rate</th>
            <th className="num" style={{ width: "8%" }}>Disc</th>
            <th className="num" style={{ width: "13%" }}>Taxable</th>
            <th className="num" style={{ width: "8%" }}>GST</th>
            <th className="num" style={{ width: "14%" }}>Amount</th>
          </tr>
        </thead>
        <tbody>
          {items.map((line, i) => (
            <tr key={line.id ?? i}>
              <td>{i + 1}</td>
              <td>{line.product_name ?? "—"}</td>
              <td>{line.hsn_code ?? "—"}</td>
              <td className="num">{`${formatQuantity(line.quantity)} ${line.unit_symbol ?? ""}`.trim()}</td>
              <td className="num">{plain(line.rate)}</td>
              <td className="num">{formatLineDiscount(line)}</td>
              <td className="num">{plain(line.taxable_value)}</td>
              <td className="num">{formatPercent(line.tax_rate)}</td>
              <td className="num">{plain(line.line_total)}</td>
            </tr>
          ))}
        </tbody>
      </table>

      <section className="print-avoid-break mt-3 flex items-start justify-between gap-4">
        <div>
          <HsnSummaryTable summary={hsnSummary(items)} interstate={interstate} />
        </div>
        {/* A note's number is not broken at its dashes: with one, the totals take the room they need. */}
        <table className="print-totals" style={{ fontSize: "11px", ...(pay !== null && pay.adjustments.length > 0 ? { width: "auto", minWidth: "62mm" } : {}) }}>
          <tbody>
            <TotalRow label="Subtotal" amount={discounts.gross} />
            {discounts.item > 0 ? <TotalRow label="Discount" amount={-discounts.item} /> : null}
            {discounts.bill > 0 ? <TotalRow label={discounts.billLabel} amount={-discounts.bill} /> : null}
            {(voucher.discount_amount ?? 0) > 0 ? <TotalRow label="Taxable value" amount={voucher.subtotal ?? 0} /> : null}
            {interstate ? (
              <TotalRow label="IGST" amount={voucher.igst_amount ?? 0} />
            ) : (
              <>
                <TotalRow label="CGST" amount={voucher.cgst_amount ?? 0} />
                <TotalRow label="SGST" amount={voucher.sgst_amount ?? 0} />
              </>
            )}
            {(voucher.round_off ?? 0) !== 0 ? <TotalRow label="Round off" amount={voucher.round_off ?? 0} /> : null}
            <tr className="print-total-row border-t-2 border-slate-900 font-bold" style={{ fontSize: "0.875rem" }}>
              <td>Total</td>
              <td>{formatMoney(voucher.total)}</td>
            </tr>
            {pay !== null && pay.paid > 0 ? <TotalRow label={pay.paidLabel} amount={pay.paid} /> : null}
            {pay?.adjustments.map((note) => <TotalRow key={note.id} label={adjustedLabel(note)} amount={note.amount} />)}
            {pay !== null && pay.balance > 0 ? <TotalRow label={pay.balanceLabel} amount={pay.balance} bold /> : null}
          </tbody>
        </table>
      </section>

      <section className="print-avoid-break mt-3 border-t border-slate-200 pt-2" style={{ fontSize: "10px" }}>
        <div>
          <b>Amount in words: </b>
          {amountInWords(voucher.total)}
        </div>
        {pay !== null ? (
          <div>
            <b>Payment: </b>
            {pay.summary}
          </div>
        ) : null}
      </section>

      <footer className="print-avoid-break mt-3 flex items-end justify-between gap-4 border-t border-slate-200 pt-2" style={{ fontSize: "10px" }}>
        <div className="min-w-0">
          {bankOrUpi ? (
            <div>
              <b>Payment details</b>
              {company?.bank_name ? <div>{company.bank_name}</div> : null}
              {company?.bank_account ? <div>A/c: {company.bank_account}</div> : null}
              {company?.bank_ifsc ? <div>IFSC: {company.bank_ifsc}</div> : null}
              {company?.upi_id ? <div>UPI: {company.upi_id}</div> : null}
            </div>
          ) : null}
          {company?.invoice_terms ? (
            <div className="mt-1">
              <b>Terms</b>
              <div className="whitespace-pre-line">{company.invoice_terms}</div>
            </div>
          ) : null}
          {voucher.notes ? <div className="mt-1">Note: {voucher.notes}</div> : null}
        </div>
        <div className="shrink-0 text-center">
          <div>For {companyName ?? "—"}</div>
          <div style={{ height: "3rem" }} />
          <div className="border-t border-slate-900 px-4">Authorised signatory</div>
        </div>
      </footer>
    </div>
  );
}
