import { useCallback, useMemo, useState, type ReactNode } from "react";
import { useNavigate } from "@tanstack/react-router";
import { keepPreviousData } from "@tanstack/react-query";
import { Plus, ShoppingCart, Undo2 } from "lucide-react";
import { Button } from "../../components/Button";
import { DataGrid, type GridColumn } from "../../components/DataGrid";
import { Badge, EmptyState, PageHeader } from "../../components/display";
import type { IconType } from "../../components/icon";
import { SearchField, WithShortcut } from "../../components/SearchField";
import { useShortcuts } from "../../components/ShortcutProvider";
import { deleteColumn } from "../../components/voucher/deleteColumn";
import { DeleteVoucherDialog } from "../../components/voucher/DeleteVoucher";
import { useCommandQuery } from "../../lib/commandQuery";
import { formatDate, formatMoney } from "../../lib/format";
import { PurchaseViewDialog } from "./PurchaseViewDialog";
import type { PurchaseHeader } from "./types";

/** The list's search as the command takes it: exactly as typed, or null for an empty field. */
function searchArgs(search: string): { search: string | null } {
  return { search: search === "" ? null : search };
}

/** A cancelled bill keeps its row, struck through, so its number is not mistaken for a gap. */
function struck(row: PurchaseHeader, text: ReactNode): ReactNode {
  return row.status === "cancelled" ? <s className="text-muted">{text}</s> : text;
}

const voucherNo = (row: PurchaseHeader) => row.voucher_no ?? "—";
const supplier = (row: PurchaseHeader) => row.supplier_name ?? "—";
const date = (row: PurchaseHeader) => formatDate(row.doc_date);

const BILL_COLUMNS: ReadonlyArray<GridColumn<PurchaseHeader>> = [
  { key: "voucher_no", header: "Voucher", width: "130px", sortable: true, render: (row) => struck(row, voucherNo(row)) },
  { key: "doc_date", header: "Date", width: "120px", sortable: true, render: date },
  { key: "supplier_name", header: "Supplier", width: "minmax(160px,1fr)", render: (row) => struck(row, supplier(row)) },
  { key: "supplier_invoice_no", header: "Bill No", width: "120px", render: (row) => row.supplier_invoice_no ?? "—" },
  { key: "status", header: "Status", width: "110px", render: (row) => (row.status === "cancelled" ? <Badge tone="danger">Cancelled</Badge> : null) },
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

// A debit note's own state is read in its view; the list keeps to what went back and for how much.
const RETURN_COLUMNS: ReadonlyArray<GridColumn<PurchaseHeader>> = [
  { key: "voucher_no", header: "Debit Note", width: "140px", sortable: true, render: voucherNo },
  { key: "doc_date", header: "Date", width: "120px", sortable: true, render: date },
  { key: "supplier_name", header: "Supplier", width: "minmax(160px,1fr)", render: supplier },
  { key: "total", header: "Total", width: "120px", align: "right", sortable: true, render: (row) => formatMoney(row.total), sortValue: (row) => row.total },
];

type PurchaseListSetup = {
  id: string;
  command: "purchases_list" | "purchase_returns_list";
  title: string;
  subtitle: string;
  searchLabel: string;
  searchPlaceholder: string;
  pageSearch: boolean;
  newLabel: string;
  newRoute: string;
  columns: ReadonlyArray<GridColumn<PurchaseHeader>>;
  emptyIcon: IconType;
  emptyTitle: string;
  emptyText: string;
};

const BILLS: PurchaseListSetup = {
  id: "purchases",
  command: "purchases_list",
  title: "Purchases",
  subtitle: "Purchase vouchers",
  searchLabel: "Search purchases",
  searchPlaceholder: "Search voucher, supplier, bill…",
  pageSearch: true,
  newLabel: "New Purchase",
  newRoute: "/purchases/new",
  columns: BILL_COLUMNS,
  emptyIcon: ShoppingCart,
  emptyTitle: "No purchases yet",
  emptyText: "Record your first purchase voucher.",
};

const RETURNS: PurchaseListSetup = {
  id: "purchase-returns",
  command: "purchase_returns_list",
  title: "Purchase Returns",
  subtitle: "Debit notes to suppliers",
  searchLabel: "Search purchase returns",
  searchPlaceholder: "Search…",
  pageSearch: false,
  newLabel: "New Return",
  newRoute: "/purchases/returns/new",
  columns: RETURN_COLUMNS,
  emptyIcon: Undo2,
  emptyTitle: "No purchase returns yet",
  emptyText: "Record a debit note when returning goods to a supplier.",
};

function PurchaseList({ setup }: { setup: PurchaseListSetup }) {
  const navigate = useNavigate();
  const [search, setSearch] = useState("");
  const [viewing, setViewing] = useState<number | null>(null);
  const [deleting, setDeleting] = useState<PurchaseHeader | null>(null);
  const list = useCommandQuery<PurchaseHeader[]>(setup.command, searchArgs(search), {
    // Each keystroke asks again; the rows on screen stay until the answer replaces them.
    placeholderData: keepPreviousData,
  });

  const openNew = useCallback(() => void navigate({ to: setup.newRoute }), [navigate, setup.newRoute]);
  useShortcuts([{ id: `${setup.id}:new`, keys: "Ctrl+N", label: setup.newLabel, onRun: openNew }], [setup.id, setup.newLabel, openNew]);

  const columns = useMemo(() => [...setup.columns, deleteColumn<PurchaseHeader>(setDeleting)], [setup.columns]);

  const newButton = (
    <Button variant="accent" icon={Plus} onClick={openNew}>
      {setup.newLabel}
    </Button>
  );

  return (
    <div className="flex h-full min-h-0 flex-col">
      <PageHeader title={setup.title} subtitle={setup.subtitle}>
        <SearchField label={setup.searchLabel} pageSearch={setup.pageSearch} hint placeholder={setup.searchPlaceholder} value={search} onChange={setSearch} />
        <WithShortcut keys="Ctrl+N">{newButton}</WithShortcut>
      </PageHeader>
      <DataGrid
        label={setup.title}
        className="flex-1"
        columns={columns}
        rows={list.data ?? []}
        isLoading={list.isPending && list.fetchStatus !== "idle"}
        onRowActivate={(row) => setViewing(row.id)}
        empty={<EmptyState icon={setup.emptyIcon} title={setup.emptyTitle} description={setup.emptyText} action={newButton} />}
      />
      <PurchaseViewDialog id={viewing} onClose={() => setViewing(null)} />
      <DeleteVoucherDialog kind="purchase" voucher={deleting} onClose={() => setDeleting(null)} />
    </div>
  );
}

/** Every purchase bill, newest first, cancelled ones included and marked. */
export function PurchasesPage() {
  return <PurchaseList setup={BILLS} />;
}

/** Every debit note, newest first. */
export function PurchaseReturnsPage() {
  return <PurchaseList setup={RETURNS} />;
}
