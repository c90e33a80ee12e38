// The payment history as the payments page filtered it, on the print panel's papers.
import { useMemo, useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { useRouterState } from "@tanstack/react-router";
import { Spinner } from "../components/Spinner";
import { useCheckedCommandQuery, useCommandMutation, useCommandQuery } from "../lib/commandQuery";
import { errorText } from "../lib/errorText";
import { formatDate, formatMoney } from "../lib/format";
import { paymentModeLabel } from "../lib/voucher/paymentStatus";
import { DEFAULT_FY_START_MONTH, periodText, readPaymentFilters, scopeText, toHistoryFilter } from "../pages/payments/paymentFilters";
import { paymentTotals } from "../pages/payments/paymentTotals";
import { companyFySchema, historySchema } from "../pages/payments/types";
import { choosePaper, STATEMENT_PAPER_SETTING, type PaperId, type Settings } from "./paper";
import { PrintPanel } from "./PrintPanel";
import type { PrintParty } from "./templates/types";

export function PaymentHistoryPrintPage() {
  const searchStr = useRouterState({ select: (s) => s.location.searchStr });
  const queryClient = useQueryClient();
  const company = useCheckedCommandQuery("company_get", companyFySchema);
  const fyStartMonth = company.data?.financial_year_start_month ?? DEFAULT_FY_START_MONTH;
  const filters = useMemo(() => readPaymentFilters(searchStr, fyStartMonth), [searchStr, fyStartMonth]);
  const history = useCheckedCommandQuery("payments_history", historySchema, { filter: toHistoryFilter(filters) });
  const settings = useCommandQuery<Settings>("get_settings");
  const partyId = filters.party.startsWith("c:") || filters.party.startsWith("s:") ? Number(filters.party.slice(2)) : null;
  const party = useCommandQuery<PrintParty | null>(filters.party.startsWith("s:") ? "suppliers_get" : "customers_get", { id: partyId ?? 0 }, { enabled: partyId !== null });

  const [picked, setPicked] = useState<PaperId | null>(null);
  const savePaper = useCommandMutation<unknown, { key: string; value: string }>("set_setting", {
    onSuccess: () => void queryClient.invalidateQueries({ queryKey: ["get_settings"] }),
  });
  const size = choosePaper(picked, null, settings.data?.[STATEMENT_PAPER_SETTING]);
  const rows = history.data ?? [];
  const totals = useMemo(() => paymentTotals(rows), [rows]);

  if (history.isPending || company.isPending) {
    return (
      <div className="flex h-full items-center justify-center">
        <Spinner size={36} />
      </div>
    );
  }
  if (history.isError) {
    return <div className="flex h-full items-center justify-center">{errorText(history.error)}</div>;
  }
  const shop = typeof company.data?.name === "string" ? company.data.name : "—";
  const period = periodText(filters.from, filters.to);
  const scope = scopeText(filters, party.data?.company_name ?? party.data?.name ?? null);

  return (
    <PrintPanel
      size={size}
      onSizeChange={(next) => {
        setPicked(next);
        savePaper.mutate({ key: STATEMENT_PAPER_SETTING, value: next });
      }}
      title="Print payment history"
      documentTitle="Payment history"
      pdfName="payment-history"
      focusPrint={false}
    >
      <div className="payment-history">
        <header className="border-b-2 border-slate-900 pb-2">
          <div className="font-bold" style={{ fontSize: "1.125rem" }}>{shop}</div>
          <div className="font-bold uppercase">Payment history</div>
          <div>{period}</div>
          <div>{scope}</div>
        </header>
        <table className="print-items">
          <thead>
            <tr>
              <th>Date</th>
              <th>No.</th>
              <th>Party</th>
              <th>Kind</th>
              <th>Mode</th>
              <th className="num">In</th>
              <th className="num">Out</th>
            </tr>
          </thead>
          <tbody>
            {rows.map((r) => (
              <tr key={`${r.source}-${r.id}`}>
                <td>{formatDate(r.doc_date)}</td>
                <td>{r.voucher_no ?? "—"}</td>
                <td>{r.party_name}</td>
                <td>{r.kind}</td>
                <td>{paymentModeLabel(r.mode)}</td>
                <td className="num">{r.direction === "in" ? formatMoney(r.amount, { withSymbol: false }) : ""}</td>
                <td className="num">{r.direction === "out" ? formatMoney(r.amount, { withSymbol: false }) : ""}</td>
              </tr>
            ))}
          </tbody>
        </table>
        <table className="print-totals print-avoid-break mt-3 ml-auto">
          <tbody>
            <tr>
              <td>Money in</td>
              <td>{formatMoney(totals.moneyIn)}</td>
            </tr>
            <tr>
              <td>Money out</td>
              <td>{formatMoney(totals.moneyOut)}</td>
            </tr>
            <tr className="border-t-2 border-slate-900 font-bold">
              <td>Net</td>
              <td>{formatMoney(totals.net)}</td>
            </tr>
          </tbody>
        </table>
      </div>
    </PrintPanel>
  );
}
