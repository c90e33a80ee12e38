import { useState } from "react";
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
import { PurchaseViewDialog } from "./PurchaseViewDialog";
import type { PurchaseHeader } from "./types";

const voucherNo = (row: PurchaseHeader) => row.voucher_no ?? "—";
const supplier = (row: PurchaseHeader) => row.supplier_name ?? "—";
const date = (row: PurchaseHeader) => formatDate(row.doc_date);

const BILL_COLUMNS: ReadonlyArray<GridColumn<PurchaseHeader>> = [
  { key: "voucher_no", header: "Voucher", width: NUMBER_WIDTH, sortable: true, render: (row) => struck(row, voucherNo(row)) },
  { key: "doc_date", header: "Date", width: DATE_WIDTH, sortable: true, render: date },
  { key: "supplier_name", header: "Supplier", width: "minmax(160px,1fr)", render: (row) => struck(row, supplier(row)) },
  { key: "supplier_invoice_no", header: "Bill No", width: "120px", render: (row) => row.supplier_invoice_no ?? "—" },
  statusColumn(),
  totalColumn(true),
  paidColumn(),
];

// A cancelled debit note is marked as a bill is: its amount no longer counts anywhere.
const RETURN_COLUMNS: ReadonlyArray<GridColumn<PurchaseHeader>> = [
  { key: "voucher_no", header: "Debit Note", width: NUMBER_WIDTH, sortable: true, render: (row) => struck(row, voucherNo(row)) },
  { key: "doc_date", header: "Date", width: DATE_WIDTH, sortable: true, render: date },
  { key: "supplier_name", header: "Supplier", width: "minmax(160px,1fr)", render: (row) => struck(row, supplier(row)) },
  statusColumn(),
  totalColumn(true),
];

type PurchaseListSetup = VoucherListSetup<PurchaseHeader> & { command: "purchases_list" | "purchase_returns_list" };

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
  const [viewing, setViewing] = useState<number | null>(null);
  const list = useVoucherList(setup);

  return (
    <ListLayout
      title={setup.title}
      subtitle={setup.subtitle}
      actions={
        <>
          <SearchField label={setup.searchLabel} pageSearch={setup.pageSearch} hint placeholder={setup.searchPlaceholder} value={list.search} onChange={list.setSearch} />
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
        onRowActivate={(row) => setViewing(row.id)}
        empty={list.empty}
      />
      <PurchaseViewDialog id={viewing} onClose={() => setViewing(null)} />
      <DeleteVoucherDialog kind="purchase" voucher={list.deleting} onClose={list.closeDelete} />
    </ListLayout>
  );
}

/** Every purchase bill, newest first, cancelled ones included and marked. */
export function PurchasesPage() {
  return <PurchaseList setup={BILLS} />;
}

/** Every debit note, newest first, cancelled ones included and marked. */
export function PurchaseReturnsPage() {
  return <PurchaseList setup={RETURNS} />;
}
