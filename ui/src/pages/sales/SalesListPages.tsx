import { useNavigate } from "@tanstack/react-router";
import { ShoppingCart, Undo2 } from "lucide-react";
import { DataGrid, type GridColumn } from "../../components/DataGrid";
import { ListLayout } from "../../components/ListLayout";
import { SearchField, WithShortcut } from "../../components/SearchField";
import { DeleteVoucherDialog } from "../../components/voucher/DeleteVoucher";
import {
  DATE_WIDTH,
  NUMBER_WIDTH,
  paidColumn,
  statusColumn,
  struck,
  totalColumn,
  useVoucherList,
  type VoucherListSetup,
} from "../../components/voucher/voucherList";
import { formatDate } from "../../lib/format";
import type { SaleHeader } from "./types";

const invoiceNo = (row: SaleHeader) => row.invoice_no ?? "—";
const customer = (row: SaleHeader) => row.customer_name ?? "Walk-in";

const SALE_COLUMNS: ReadonlyArray<GridColumn<SaleHeader>> = [
  { key: "invoice_no", header: "Invoice", width: NUMBER_WIDTH, sortable: true, render: (row) => struck(row, invoiceNo(row)) },
  { key: "doc_date", header: "Date", width: DATE_WIDTH, sortable: true, render: (row) => formatDate(row.doc_date) },
  { key: "customer_name", header: "Customer", width: "minmax(160px,1fr)", render: (row) => struck(row, customer(row)) },
  statusColumn(),
  totalColumn(true),
  paidColumn(),
];

// A cancelled credit note is marked as an invoice is: its amount no longer counts anywhere.
const RETURN_COLUMNS: ReadonlyArray<GridColumn<SaleHeader>> = [
  { key: "invoice_no", header: "Credit Note", width: NUMBER_WIDTH, sortable: true, render: (row) => struck(row, invoiceNo(row)) },
  { key: "doc_date", header: "Date", width: DATE_WIDTH, sortable: true, render: (row) => formatDate(row.doc_date) },
  { key: "customer_name", header: "Customer", width: "minmax(160px,1fr)", render: (row) => struck(row, customer(row)) },
  statusColumn(),
  totalColumn(true),
];

type SaleListSetup = VoucherListSetup<SaleHeader> & { command: "sales_list" | "sale_returns_list" };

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
  const list = useVoucherList(setup);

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
            value={list.search}
            onChange={list.setSearch}
          />
          <WithShortcut keys="Ctrl+N">{list.newButton}</WithShortcut>
        </>
      }
    >
      <DataGrid
        label={setup.title}
        className="flex-1"
        columns={list.columns}
        rows={list.rows}
        isLoading={list.isLoading}
        onRowActivate={(row) => void navigate({ to: "/sales/$id", params: { id: String(row.id) } })}
        empty={list.empty}
      />
      <DeleteVoucherDialog kind="sale" voucher={list.deleting} onClose={list.closeDelete} />
    </ListLayout>
  );
}

/** Every sale invoice, newest first, cancelled ones included and marked. */
export function SalesListPage() {
  return <SaleList setup={SALES} />;
}

/** Every credit note, newest first, cancelled ones included and marked. */
export function SaleReturnsListPage() {
  return <SaleList setup={RETURNS} />;
}
