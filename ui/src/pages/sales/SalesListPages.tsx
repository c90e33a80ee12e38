import { useCallback, useMemo, useState, type ReactNode } from "react";
import { useNavigate } from "@tanstack/react-router";
import { keepPreviousData } from "@tanstack/react-query";
import { Plus, ShoppingCart, Undo2 } from "lucide-react";
import { Button } from "../../components/Button";
import { DataGrid, type GridColumn } from "../../components/DataGrid";
import { Badge, EmptyState } from "../../components/display";
import { ListLayout } from "../../components/ListLayout";
import type { IconType } from "../../components/icon";
import { useShortcuts } from "../../components/ShortcutProvider";
import { deleteColumn } from "../../components/voucher/deleteColumn";
import { DeleteVoucherDialog } from "../../components/voucher/DeleteVoucher";
import { useCommandQuery } from "../../lib/commandQuery";
import { formatDate, formatMoney } from "../../lib/format";
import type { SaleHeader } from "./types";
import { SearchField, WithShortcut } from "../../components/SearchField";

/** The list's search as the command takes it: exactly as typed, or null for an empty field. */
function saleSearchArgs(search: string): { search: string | null } {
  return { search: search === "" ? null : search };
}

function isCancelled(row: SaleHeader): boolean {
  return row.status === "cancelled";
}

/** A cancelled invoice keeps its row, struck through, so its number is not mistaken for a gap. */
function struck(row: SaleHeader, text: ReactNode): ReactNode {
  return isCancelled(row) ? <s className="text-muted">{text}</s> : text;
}

const invoiceNo = (row: SaleHeader) => row.invoice_no ?? "—";
const customer = (row: SaleHeader) => row.customer_name ?? "Walk-in";

const SALE_COLUMNS: ReadonlyArray<GridColumn<SaleHeader>> = [
  { key: "invoice_no", header: "Invoice", width: "130px", sortable: true, render: (row) => struck(row, invoiceNo(row)) },
  { key: "doc_date", header: "Date", width: "120px", sortable: true, render: (row) => formatDate(row.doc_date) },
  { key: "customer_name", header: "Customer", width: "minmax(160px,1fr)", render: (row) => struck(row, customer(row)) },
  {
    key: "status",
    header: "Status",
    width: "110px",
    render: (row) => (isCancelled(row) ? <Badge tone="danger">Cancelled</Badge> : null),
  },
  {
    key: "total",
    header: "Total",
    width: "120px",
    align: "right",
    sortable: true,
    render: (row) => struck(row, formatMoney(row.total)),
    sortValue: (row) => row.total,
  },
  { key: "paid_amount", header: "Paid", width: "120px", align: "right", render: (row) => formatMoney(row.paid_amount) },
];

// A credit note's own state is read on its view; the list keeps to what was returned and for how much.
const RETURN_COLUMNS: ReadonlyArray<GridColumn<SaleHeader>> = [
  { key: "invoice_no", header: "Credit Note", width: "140px", sortable: true, render: invoiceNo },
  { key: "doc_date", header: "Date", width: "120px", sortable: true, render: (row) => formatDate(row.doc_date) },
  { key: "customer_name", header: "Customer", width: "minmax(160px,1fr)", render: customer },
  {
    key: "total",
    header: "Total",
    width: "120px",
    align: "right",
    sortable: true,
    render: (row) => formatMoney(row.total),
    sortValue: (row) => row.total,
  },
];

type SaleListSetup = {
  id: string;
  command: "sales_list" | "sale_returns_list";
  title: string;
  subtitle: string;
  searchLabel: string;
  searchPlaceholder: string;
  /** Whether Ctrl+F reaches this page's search field. */
  pageSearch: boolean;
  newLabel: string;
  newRoute: string;
  columns: ReadonlyArray<GridColumn<SaleHeader>>;
  emptyIcon: IconType;
  emptyTitle: string;
  emptyText: string;
};

const SALES: SaleListSetup = {
  id: "sales",
  command: "sales_list",
  title: "Sales",
  subtitle: "Sales invoices",
  searchLabel: "Search sales",
  searchPlaceholder: "Search invoice or customer…",
  pageSearch: true,
  newLabel: "New Sale",
  newRoute: "/sales/new",
  columns: SALE_COLUMNS,
  emptyIcon: ShoppingCart,
  emptyTitle: "No sales yet",
  emptyText: "Create your first sales invoice.",
};

const RETURNS: SaleListSetup = {
  id: "sale-returns",
  command: "sale_returns_list",
  title: "Sale Returns",
  subtitle: "Credit notes to customers",
  searchLabel: "Search sale returns",
  searchPlaceholder: "Search…",
  pageSearch: false,
  newLabel: "New Return",
  newRoute: "/sales/returns/new",
  columns: RETURN_COLUMNS,
  emptyIcon: Undo2,
  emptyTitle: "No sale returns yet",
  emptyText: "Record a credit note when a customer returns goods.",
};

function SaleList({ setup }: { setup: SaleListSetup }) {
  const navigate = useNavigate();
  const [search, setSearch] = useState("");
  const [deleting, setDeleting] = useState<SaleHeader | null>(null);
  const list = useCommandQuery<SaleHeader[]>(setup.command, saleSearchArgs(search), {
    // Each keystroke asks again; the rows on screen stay until the answer replaces them.
    placeholderData: keepPreviousData,
  });

  const openNew = useCallback(() => void navigate({ to: setup.newRoute }), [navigate, setup.newRoute]);
  useShortcuts([{ id: `${setup.id}:new`, keys: "Ctrl+N", label: setup.newLabel, onRun: openNew }], [setup.id, setup.newLabel, openNew]);

  const columns = useMemo(() => [...setup.columns, deleteColumn<SaleHeader>(setDeleting)], [setup.columns]);

  const newButton = (
    <Button variant="accent" icon={Plus} onClick={openNew}>
      {setup.newLabel}
    </Button>
  );

  return (
    <ListLayout
      title={setup.title}
      subtitle={setup.subtitle}
      actions={
        <>
          <SearchField
            label={setup.searchLabel}
            pageSearch={setup.pageSearch}
            hint
            placeholder={setup.searchPlaceholder}
            value={search}
            onChange={setSearch}
          />
          <WithShortcut keys="Ctrl+N">{newButton}</WithShortcut>
        </>
      }
    >
      <DataGrid
        label={setup.title}
        className="flex-1"
        columns={columns}
        rows={list.data ?? []}
        isLoading={list.isPending && list.fetchStatus !== "idle"}
        onRowActivate={(row) => void navigate({ to: "/sales/$id", params: { id: String(row.id) } })}
        empty={<EmptyState icon={setup.emptyIcon} title={setup.emptyTitle} description={setup.emptyText} action={newButton} />}
      />
      <DeleteVoucherDialog kind="sale" voucher={deleting} onClose={() => setDeleting(null)} />
    </ListLayout>
  );
}

/** Every sale invoice, newest first, cancelled ones included and marked. */
export function SalesListPage() {
  return <SaleList setup={SALES} />;
}

/** Every credit note, newest first. */
export function SaleReturnsListPage() {
  return <SaleList setup={RETURNS} />;
}
