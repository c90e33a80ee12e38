import type { ReactNode } from "react";
import { useNavigate, useParams } from "@tanstack/react-router";
import { ArrowLeft, Ban, Pencil, Printer, Receipt } from "lucide-react";
import { Button } from "../../components/Button";
import { Card } from "../../components/display";
import { Spinner } from "../../components/Spinner";
import { Tooltip } from "../../components/Tooltip";
import { CancelVoucherButton } from "../../components/voucher/CancelVoucherButton";
import { DeleteVoucherButton } from "../../components/voucher/DeleteVoucher";
import { PaymentStatusBadge } from "../../components/voucher/PaymentStatusBadge";
import { VoucherTotalsList, voucherTotalRows } from "../../components/voucher/VoucherTotalsList";
import { commandQueryKey, useCheckedCommandQuery, useCommandQuery } from "../../lib/commandQuery";
import { cx } from "../../lib/cx";
import { formatDate, formatMoney, formatPercent, formatQuantity } from "../../lib/format";
import type { InvalidationList } from "../../lib/invalidation";
import { PRODUCT_NAME } from "../../lib/shop";
import { againstOriginal, formatLineDiscount, voucherTitle } from "../../lib/voucher/labels";
import { settledPayment, type NoteFigures } from "../../lib/voucher/noteSettlement";
import { useSettlingNotes } from "../../lib/voucher/useSettlingNotes";
import { z } from "../../lib/zod";
import type { SaleDetail, SaleLine } from "./types";

/** What cancelling a sale changes: the voucher and its lists, the stock it moved and the money it took. */
const CANCEL_REFRESHES: InvalidationList = [
  ["sales_get"],
  ["sales_list"],
  ["sale_returns_list"],
  ["stock_summary"],
  ["dashboard_summary"],
  ["customer_outstanding"],
  ["payments_list"],
  ["payments_history"],
];

const optionalText = z.string().nullish();

// Loose, and under a key of its own: other pages cache other shapes of the same reply.
const companySchema = z
  .looseObject({
    name: optionalText,
    address_line1: optionalText,
    city: optionalText,
    state: optionalText,
    pincode: optionalText,
    gstin: optionalText,
    phone: optionalText,
    gst_registration: optionalText,
  })
  .nullable();

type Company = z.output<typeof companySchema>;

const COMPANY_KEY = [...commandQueryKey("company_get"), "voucher"];

function present(text: string | null | undefined): string | null {
  const value = text?.trim() ?? "";
  return value === "" ? null : value;
}

/** The route's id as the core's record id; null for anything that cannot be one. */
function saleId(param: string | undefined): number | null {
  if (param === undefined || !/^\d+$/.test(param)) {
    return null;
  }
  const id = Number(param);
  return Number.isSafeInteger(id) ? id : null;
}

function shopName(company: Company | undefined): string {
  return present(company?.name) ?? PRODUCT_NAME;
}

function ShopBlock({ company }: { company: Company | undefined }) {
  const address = present(company?.address_line1);
  const place = [company?.city, company?.state, company?.pincode].map(present).filter((part) => part !== null).join(", ");
  const gstin = present(company?.gstin);
  const phone = present(company?.phone);
  return (
    <div data-testid="sale-shop" className="min-w-0 text-[0.8125rem] leading-relaxed text-muted">
      <h2 className="text-[1.25rem] font-bold leading-tight text-fg">{shopName(company)}</h2>
      {address !== null && <p>{address}</p>}
      {place !== "" && <p>{place}</p>}
      {gstin !== null && <p>GSTIN: {gstin}</p>}
      {phone !== null && <p>Ph: {phone}</p>}
    </div>
  );
}

const LINE_HEADERS: ReadonlyArray<readonly [string, boolean]> = [
  ["#", false],
  ["Item", false],
  ["HSN", false],
  ["Qty", true],
  ["Rate", true],
  ["Disc", true],
  ["Taxable", true],
  ["GST", true],
  ["Amount", true],
];

function quantityText(line: SaleLine): string {
  const unit = present(line.unit_symbol);
  return unit === null ? formatQuantity(line.quantity) : `${formatQuantity(line.quantity)} ${unit}`;
}

function LinesTable({ lines }: { lines: readonly SaleLine[] }) {
  const bare = (paise: number) => formatMoney(paise, { withSymbol: false });
  return (
    <table data-testid="sale-lines" className="w-full border-collapse text-[0.8125rem]">
      <thead>
        <tr className="border-y border-stroke bg-surface-2 print:bg-transparent">
          {LINE_HEADERS.map(([header, right]) => (
            <th key={header} scope="col" className={cx("px-2 py-2 font-semibold", right ? "text-right" : "text-left")}>
              {header}
            </th>
          ))}
        </tr>
      </thead>
      <tbody>
        {lines.map((line, index) => {
          const cells: ReadonlyArray<readonly [string, boolean]> = [
            [String(index + 1), false],
            [line.product_name ?? "—", false],
            [line.hsn_code ?? "—", false],
            [quantityText(line), true],
            [bare(line.rate), true],
            [formatLineDiscount(line), true],
            [bare(line.taxable_value), true],
            [formatPercent(line.tax_rate), true],
            [bare(line.line_total), true],
          ];
          return (
            <tr key={line.id} className="border-b border-stroke/70">
              {cells.map(([text, right], cell) => (
                <td key={cell} className={cx("px-2 py-1.5", right && "text-right tabular-nums")}>
                  {text}
                </td>
              ))}
            </tr>
          );
        })}
      </tbody>
    </table>
  );
}

function Watermark() {
  return (
    <div data-testid="watermark" className="pointer-events-none absolute inset-0 flex items-center justify-center overflow-hidden">
      <span className="-rotate-[24deg] select-none whitespace-nowrap text-[7rem] font-black uppercase tracking-[0.08em] text-critical/30">
        Cancelled
      </span>
    </div>
  );
}

function SaleDocument({ sale, company, notes }: { sale: SaleDetail; company: Company | undefined; notes: readonly NoteFigures[] | undefined }) {
  const cancelled = sale.status === "cancelled";
  // A cancelled voucher settled nothing, so what it once took is not shown as paid.
  const payment = cancelled ? null : settledPayment(sale, notes);
  const against = againstOriginal(sale);
  const name = shopName(company);

  return (
    <Card
      data-testid="sale-document"
      data-cancelled={cancelled || undefined}
      className={cx("relative overflow-hidden p-8 print:rounded-none print:border-0 print:p-0 print:shadow-none", cancelled && "opacity-60")}
    >
      {cancelled && <Watermark />}
      <div className="flex flex-wrap items-start justify-between gap-6 border-b border-stroke pb-5">
        <ShopBlock company={company} />
        <div data-testid="sale-heading" className="text-right text-[0.8125rem] leading-relaxed">
          <h1 className="text-[1.25rem] font-bold tracking-[0.06em]">{voucherTitle(sale, { gst_registration: company?.gst_registration ?? null }).toUpperCase()}</h1>
          <p>
            <span className="text-muted">No: </span>
            <span className="font-semibold">{sale.invoice_no ?? "—"}</span>
          </p>
          <p>
            <span className="text-muted">Date: </span>
            {formatDate(sale.doc_date)}
          </p>
          {against !== null && <p>{against}</p>}
          {payment !== null && (
            <div className="mt-1 flex items-center justify-end gap-2">
              <span>
                <span className="text-muted">Payment: </span>
                {payment.method}
              </span>
              <PaymentStatusBadge doc={sale} status={payment} />
            </div>
          )}
        </div>
      </div>

      <div data-testid="sale-bill-to" className="py-4">
        <p className="text-[0.6875rem] font-bold uppercase tracking-[0.08em] text-muted">Bill To</p>
        <p className="text-[0.9375rem] font-semibold">{sale.customer_name ?? "Walk-in customer"}</p>
      </div>

      <LinesTable lines={sale.items} />

      <div className="mt-5 flex flex-col items-end gap-3">
        <VoucherTotalsList rows={voucherTotalRows(sale, payment, "Taxable value")} testId="sale-totals" totalTestId="sale-total" />
        {payment !== null && (
          <p data-testid="sale-payment-summary" className="text-[0.8125rem]">
            <strong>Payment: </strong>
            {payment.summary}
          </p>
        )}
      </div>

      <footer className="mt-10 flex flex-wrap items-end justify-between gap-6 text-[0.8125rem]">
        <p className="text-muted">Thank you for your business.</p>
        <div className="text-right">
          <p className="mb-10">For {name}</p>
          <p className="border-t border-stroke-strong pt-1 text-muted">Authorised Signatory</p>
        </div>
      </footer>
    </Card>
  );
}

function CancelledNotice({ sale }: { sale: SaleDetail }) {
  const noun = sale.doc_type === "sale_return" ? "credit note" : "invoice";
  const reason = present(sale.cancel_reason);
  return (
    <div
      data-testid="cancelled-notice"
      role="status"
      className="no-print mb-4 flex items-center gap-2 rounded-lg border border-critical/40 bg-critical-soft px-4 py-2.5 text-[0.875rem] text-critical"
    >
      <Ban size={16} aria-hidden={true} className="shrink-0" />
      <span>{`This ${noun} was cancelled${reason === null ? "" : ` — ${reason}`}. It no longer counts towards stock, GST or balances.`}</span>
    </div>
  );
}

function Centred({ children }: { children: ReactNode }) {
  return <div className="flex h-full min-h-60 items-center justify-center">{children}</div>;
}

/** One saved invoice or credit note, as it will print, with what can still be done to it. */
export function SaleViewPage() {
  const params: Record<string, string | undefined> = useParams({ strict: false });
  const id = saleId(params.id);
  const navigate = useNavigate();
  const sale = useCommandQuery<SaleDetail | null>("sales_get", { id }, { enabled: id !== null });
  const company = useCheckedCommandQuery("company_get", companySchema, undefined, { queryKey: COMPANY_KEY });
  // The credit notes raised against an invoice it still owes on, to take what they left on the
  // customer's account off its balance, as its prints do.
  const notes = useSettlingNotes(sale.data);

  const waiting = (sale.isPending && sale.fetchStatus !== "idle") || notes.waiting;
  if (waiting) {
    return (
      <Centred>
        <Spinner size={40} />
      </Centred>
    );
  }
  const detail = sale.data;
  if (id === null || sale.isError || detail === null || detail === undefined) {
    return (
      <Centred>
        <p className="text-[0.9375rem] text-muted">Invoice not found.</p>
      </Centred>
    );
  }

  const cancelled = detail.status === "cancelled";
  const creditNote = detail.doc_type === "sale_return";
  const listRoute = creditNote ? "/sales/returns" : "/sales";
  const toList = () => void navigate({ to: listRoute });

  return (
    <div className="mx-auto w-full max-w-[60rem] pb-8">
      <div data-testid="sale-toolbar" className="no-print mb-4 flex flex-wrap items-center gap-2">
        <Button variant="ghost" icon={ArrowLeft} onClick={toList} className="-ml-2">
          Back
        </Button>
        <div className="ml-auto flex flex-wrap items-center gap-2">
          {!cancelled && (
            <>
              <Button
                variant="standard"
                icon={Pencil}
                onClick={() => void navigate({ to: creditNote ? `/sales/returns/${detail.id}/edit` : `/sales/${detail.id}/edit` })}
              >
                Correct
              </Button>
              <CancelVoucherButton command="sales_cancel" id={detail.id} invalidates={CANCEL_REFRESHES} />
            </>
          )}
          <DeleteVoucherButton kind="sale" voucher={detail} onDeleted={toList} />
          <Tooltip content="Counter receipt on roll paper">
            <Button variant="standard" icon={Receipt} onClick={() => void navigate({ href: `/print/sale/${detail.id}?size=80mm&auto=1` })}>
              Receipt
            </Button>
          </Tooltip>
          <Button variant="primary" icon={Printer} onClick={() => void navigate({ to: `/print/sale/${detail.id}` })}>
            Print invoice
          </Button>
        </div>
      </div>
      {cancelled && <CancelledNotice sale={detail} />}
      <SaleDocument sale={detail} company={company.data} notes={notes.notes} />
    </div>
  );
}
