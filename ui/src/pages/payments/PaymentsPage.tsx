import { useCallback, useMemo, useState } from "react";
import { useNavigate, useRouter, useRouterState } from "@tanstack/react-router";
import { keepPreviousData } from "@tanstack/react-query";
import { Download, HandCoins, Plus, Printer } from "lucide-react";
import { Button } from "../../components/Button";
import { DataGrid, type GridColumn } from "../../components/DataGrid";
import { Badge, EmptyState } from "../../components/display";
import { ListLayout } from "../../components/ListLayout";
import { MessageBar } from "../../components/MessageBar";
import { useShortcuts } from "../../components/ShortcutProvider";
import { Tooltip } from "../../components/Tooltip";
import { isDesktopShell } from "../../lib/bridge";
import { useCheckedCommandQuery } from "../../lib/commandQuery";
import { errorText } from "../../lib/errorText";
import { useExport } from "../../lib/exportFile";
import { formatDate, formatMoney } from "../../lib/format";
import { paymentModeLabel } from "../../lib/voucher/paymentStatus";
import { PaymentFilterBar } from "./PaymentFilterBar";
import {
  activeFilterCount,
  DEFAULT_FY_START_MONTH,
  hasNarrowingFilter,
  periodText,
  readPaymentFilters,
  toHistoryFilter,
  writePaymentFilters,
  type PaymentFilters,
} from "./paymentFilters";
import { PaymentForm } from "./PaymentForm";
import { PaymentSummary } from "./PaymentSummary";
import { paymentTotals } from "./paymentTotals";
import { PaymentViewDialog } from "./PaymentViewDialog";
import { companyFySchema, historySchema, partyListSchema, type HistoryRow, type PaymentRow } from "./types";
import { WithShortcut } from "../../components/SearchField";

type FormState = { payment: PaymentRow | null } | null;

const HISTORY_EXPORT = "payment_history";

function moneyColumn(header: string, direction: "in" | "out"): GridColumn<HistoryRow> {
  const amount = (row: HistoryRow) => ((row.direction === "in") === (direction === "in") ? row.amount : null);
  return {
    key: direction === "in" ? "money_in" : "money_out",
    header,
    width: "120px",
    align: "right",
    sortable: true,
    render: (row) => {
      const value = amount(row);
      return value === null ? "" : <span className="tabular-nums">{formatMoney(value)}</span>;
    },
    sortValue: amount,
  };
}

const COLUMNS: ReadonlyArray<GridColumn<HistoryRow>> = [
  { key: "doc_date", header: "Date", width: "110px", sortable: true, render: (row) => formatDate(row.doc_date) },
  { key: "voucher_no", header: "Voucher", width: "140px", sortable: true, render: (row) => row.voucher_no ?? "—" },
  {
    key: "kind",
    header: "Type",
    width: "160px",
    sortable: true,
    render: (row) => <Badge tone={row.direction === "in" ? "success" : "caution"}>{row.kind}</Badge>,
  },
  { key: "party_name", header: "Party", width: "minmax(160px,1fr)", sortable: true },
  { key: "mode", header: "Mode", width: "130px", sortable: true, render: (row) => paymentModeLabel(row.mode), sortValue: (row) => paymentModeLabel(row.mode) },
  {
    key: "reference",
    header: "Reference / bill",
    width: "minmax(140px,1fr)",
    render: (row) => {
      const text = [row.reference_no, row.against].filter((part) => part !== null && part !== "").join(" · ");
      return text === "" ? <span className="text-muted">—</span> : text;
    },
  },
  moneyColumn("Money in", "in"),
  moneyColumn("Money out", "out"),
];

export function PaymentsPage() {
  const router = useRouter();
  const navigate = useNavigate();
  const { pathname, searchStr } = useRouterState({ select: (state) => ({ pathname: state.location.pathname, searchStr: state.location.searchStr }) });
  const [form, setForm] = useState<FormState>(null);
  const [viewing, setViewing] = useState<number | null>(null);
  const exports = useExport();

  const company = useCheckedCommandQuery("company_get", companyFySchema, undefined, { enabled: isDesktopShell() });
  const fyStartMonth = company.data?.financial_year_start_month ?? DEFAULT_FY_START_MONTH;
  const filters = useMemo(() => readPaymentFilters(searchStr, fyStartMonth), [searchStr, fyStartMonth]);
  const historyFilter = useMemo(() => toHistoryFilter(filters), [filters]);
  const history = useCheckedCommandQuery("payments_history", historySchema, { filter: historyFilter }, { placeholderData: keepPreviousData });
  const customers = useCheckedCommandQuery("customers_list", partyListSchema, { search: null });
  const suppliers = useCheckedCommandQuery("suppliers_list", partyListSchema, { search: null });

  // The core answers oldest first; the page reads newest first.
  const rows = useMemo(() => [...(history.data ?? [])].reverse(), [history.data]);
  const totals = useMemo(() => paymentTotals(rows), [rows]);

  const query = writePaymentFilters(filters);
  const setFilters = (next: PaymentFilters) => {
    const text = writePaymentFilters(next);
    router.history.replace(text === "" ? pathname : `${pathname}?${text}`);
  };

  const openRecord = useCallback(() => setForm({ payment: null }), []);
  const printHistory = useCallback(() => router.history.push(query === "" ? "/print/payment-history" : `/print/payment-history?${query}`), [router, query]);
  const closeForm = useCallback(() => setForm(null), []);

  useShortcuts(
    form === null
      ? [
          { id: "payments:record", keys: "Ctrl+N", label: "Record", onRun: openRecord },
          { id: "payments:print", keys: "Ctrl+P", label: "Print", onRun: printHistory },
        ]
      : [{ id: "payments:back", keys: "Esc", label: "Back", onRun: closeForm }],
    [form === null, openRecord, printHistory, closeForm],
  );

  if (form !== null) {
    return <PaymentForm payment={form.payment} onDone={closeForm} />;
  }

  const activate = (row: HistoryRow) => {
    if (row.source === "payment") {
      setViewing(row.id);
    } else if (row.source === "sale") {
      void navigate({ to: "/sales/$id", params: { id: String(row.id) } });
    } else {
      void navigate({ to: "/purchases" });
    }
  };

  const recordButton = (
    <Button variant="accent" icon={Plus} onClick={openRecord}>
      Record
    </Button>
  );
  const filtered = hasNarrowingFilter(filters) || filters.period !== "all";

  return (
    <ListLayout
      title="Payments"
      subtitle="Money in and out — receipts, payments, refunds and counter sales"
      actions={
        <>
          <Button
            variant="standard"
            icon={Download}
            disabled={exports.isRunning(HISTORY_EXPORT) || rows.length === 0}
            onClick={() => void exports.run(HISTORY_EXPORT, "export_payment_history", { filter: historyFilter })}
          >
            {exports.label(HISTORY_EXPORT, "Export")}
          </Button>
          <Tooltip content="Print (Ctrl+P)">
            <Button variant="standard" icon={Printer} disabled={rows.length === 0} onClick={printHistory}>
              Print
            </Button>
          </Tooltip>
          <WithShortcut keys="Ctrl+N">{recordButton}</WithShortcut>
        </>
      }
      filters={
        <PaymentFilterBar
          filters={filters}
          fyStartMonth={fyStartMonth}
          customers={customers.data ?? []}
          suppliers={suppliers.data ?? []}
          onChange={setFilters}
        />
      }
      activeFilters={activeFilterCount(filters)}
      summary={(compact) => <PaymentSummary totals={totals} period={periodText(filters.from, filters.to)} compact={compact} />}
      notice={
        history.isError && (
          <MessageBar severity="critical" title="The list could not be read." className="mb-3">
            {errorText(history.error)}
          </MessageBar>
        )
      }
    >
      <DataGrid
        label="Payments"
        className="flex-1"
        columns={COLUMNS}
        rows={rows}
        getRowId={(row) => `${row.source}:${row.id}`}
        isLoading={history.isPending && history.fetchStatus !== "idle"}
        onRowActivate={activate}
        empty={
          filtered ? (
            <EmptyState icon={HandCoins} title="Nothing in this period" description="No money moved for this choice. Try a wider period or clear the filters." />
          ) : (
            <EmptyState icon={HandCoins} title="No payments yet" description="Record a receipt, a payment or a refund." action={recordButton} />
          )
        }
      />
      <PaymentViewDialog
        id={viewing}
        onClose={() => setViewing(null)}
        onEdit={(payment) => {
          setViewing(null);
          setForm({ payment });
        }}
        onPrint={(id) => void navigate({ to: "/print/$kind/$id", params: { kind: "payment", id: String(id) } })}
      />
    </ListLayout>
  );
}
