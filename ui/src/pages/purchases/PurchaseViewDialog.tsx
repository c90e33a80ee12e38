import { useNavigate } from "@tanstack/react-router";
import { Ban, Pencil, Printer } from "lucide-react";
import { Button } from "../../components/Button";
import { Dialog } from "../../components/Dialog";
import { Spinner } from "../../components/Spinner";
import { CancelVoucherButton } from "../../components/voucher/CancelVoucherButton";
import { DeleteVoucherButton } from "../../components/voucher/DeleteVoucher";
import { PaymentStatusBadge } from "../../components/voucher/PaymentStatusBadge";
import { VoucherTotalsList, voucherTotalRows } from "../../components/voucher/VoucherTotalsList";
import { useCommandQuery } from "../../lib/commandQuery";
import { cx } from "../../lib/cx";
import { formatDate, formatMoney, formatQuantity } from "../../lib/format";
import type { InvalidationList } from "../../lib/invalidation";
import { againstOriginal, formatLineDiscount, voucherTitle } from "../../lib/voucher/labels";
import { paymentStatus } from "../../lib/voucher/paymentStatus";
import type { PurchaseDetail, PurchaseItemRow } from "./types";

/** What cancelling a purchase changes: the voucher and its lists, the stock it moved and the money it paid. */
export const PURCHASE_CANCEL_REFRESHES: InvalidationList = [
  ["purchases_get"],
  ["purchases_list"],
  ["purchase_returns_list"],
  ["supplier_outstanding"],
  ["payments_list"],
  ["payments_history"],
  ["stock_summary"],
  ["dashboard_summary"],
];

/** "Purchase Bill PUR/26-27/0001"; "Purchase" until the voucher arrives. */
export function purchaseViewTitle(voucher: Pick<PurchaseDetail, "doc_type" | "voucher_no"> | null | undefined): string {
  if (voucher === null || voucher === undefined) return "Purchase";
  return `${voucherTitle(voucher, null)} ${voucher.voucher_no ?? ""}`.trim();
}

/** The first line: who the goods came from, their bill, and for a debit note the bill it is against. */
export function purchaseFirstLine(voucher: PurchaseDetail): string {
  let text = voucher.supplier_name ?? "Cash purchase";
  if (voucher.supplier_invoice_no !== null && voucher.supplier_invoice_no !== "") text += ` · bill ${voucher.supplier_invoice_no}`;
  const against = againstOriginal(voucher);
  if (against !== null) text += ` · ${against}`;
  return text;
}

export function cancelledBannerText(reason: string | null): string {
  const trimmed = reason?.trim() ?? "";
  return `Cancelled${trimmed === "" ? "" : ` — ${trimmed}`}. Not counted in stock, GST or balances.`;
}

function quantityText(line: PurchaseItemRow): string {
  const unit = line.unit_symbol?.trim() ?? "";
  return unit === "" ? formatQuantity(line.quantity) : `${formatQuantity(line.quantity)} ${unit}`;
}

const LINE_HEADERS: ReadonlyArray<readonly [string, boolean]> = [
  ["Item", false],
  ["Qty", true],
  ["Rate", true],
  ["Disc", true],
  ["Amount", true],
];

function PurchaseLines({ lines }: { lines: readonly PurchaseItemRow[] }) {
  return (
    <table data-testid="purchase-lines" className="w-full border-collapse text-[0.8125rem]">
      <thead>
        <tr className="border-y border-stroke bg-surface-2">
          {LINE_HEADERS.map(([header, right]) => (
            <th key={header} scope="col" className={cx("px-2 py-2 font-semibold", right ? "text-right" : "text-left")}>
              {header}
            </th>
          ))}
        </tr>
      </thead>
      <tbody>
        {lines.map((line) => (
          <tr key={line.id} className="border-b border-stroke/70">
            <td className="px-2 py-1.5">{line.product_name ?? "—"}</td>
            <td className="px-2 py-1.5 text-right tabular-nums">{quantityText(line)}</td>
            <td className="px-2 py-1.5 text-right tabular-nums">{formatMoney(line.rate)}</td>
            <td className="px-2 py-1.5 text-right tabular-nums">{formatLineDiscount(line)}</td>
            <td className="px-2 py-1.5 text-right tabular-nums">{formatMoney(line.line_total)}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

function PurchaseBody({ voucher, onClose }: { voucher: PurchaseDetail; onClose: () => void }) {
  const navigate = useNavigate();
  const cancelled = voucher.status === "cancelled";
  const payment = cancelled ? null : paymentStatus(voucher);
  const isReturn = voucher.doc_type === "purchase_return";
  const correct = () =>
    void navigate(
      isReturn
        ? { to: "/purchases/returns/$id/edit", params: { id: String(voucher.id) } }
        : { to: "/purchases/$id/edit", params: { id: String(voucher.id) } },
    );
  return (
    <div className="flex flex-col gap-4" data-testid="purchase-view">
      <div className="flex flex-wrap items-center justify-between gap-3">
        <p data-testid="purchase-first-line" className="text-[0.9375rem] font-semibold">
          {purchaseFirstLine(voucher)}
        </p>
        <div className="flex flex-wrap items-center gap-2">
          <PaymentStatusBadge doc={voucher} />
          <span className="text-[0.8125rem] text-muted">{formatDate(voucher.doc_date)}</span>
          <Button size="sm" variant="standard" icon={Printer} onClick={() => void navigate({ to: "/print/$kind/$id", params: { kind: "purchase", id: String(voucher.id) } })}>
            Print
          </Button>
          {!cancelled && (
            <Button size="sm" variant="standard" icon={Pencil} onClick={correct}>
              Correct
            </Button>
          )}
          {!cancelled && (
            <CancelVoucherButton command="purchases_cancel" id={voucher.id} invalidates={PURCHASE_CANCEL_REFRESHES} label="Cancel" size="sm" onDone={onClose} />
          )}
          <DeleteVoucherButton kind="purchase" voucher={voucher} size="sm" onDeleted={onClose} />
        </div>
      </div>
      {cancelled && (
        <div
          role="status"
          data-testid="cancelled-banner"
          className="flex items-center gap-2 rounded-lg border border-critical/40 bg-critical-soft px-4 py-2.5 text-[0.875rem] text-critical"
        >
          <Ban size={16} aria-hidden={true} className="shrink-0" />
          <span>{cancelledBannerText(voucher.cancel_reason)}</span>
        </div>
      )}
      <PurchaseLines lines={voucher.items} />
      <div className="flex flex-col items-end gap-3">
        <VoucherTotalsList rows={voucherTotalRows(voucher, payment, "Taxable")} testId="purchase-totals" totalTestId="purchase-total" />
        {payment !== null && (
          <p data-testid="purchase-payment-summary" className="text-[0.8125rem]">
            {payment.summary}
          </p>
        )}
      </div>
    </div>
  );
}

/** One purchase bill or debit note, with what can still be done to it. */
export function PurchaseViewDialog({ id, onClose }: { id: number | null; onClose: () => void }) {
  const query = useCommandQuery<PurchaseDetail | null>("purchases_get", { id }, { enabled: id !== null });
  const voucher = id !== null && query.data?.id === id ? query.data : null;
  return (
    <Dialog open={id !== null} onClose={onClose} size="xl" title={purchaseViewTitle(voucher)}>
      {voucher === null ? (
        query.isPending || query.isFetching ? (
          <div className="flex min-h-40 items-center justify-center">
            <Spinner />
          </div>
        ) : (
          <p className="text-[0.875rem] text-muted">This voucher is no longer in your records.</p>
        )
      ) : (
        <PurchaseBody voucher={voucher} onClose={onClose} />
      )}
    </Dialog>
  );
}
