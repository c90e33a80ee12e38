import { useState } from "react";
import { ShoppingCart, Undo2 } from "lucide-react";
import { VoucherListPage, voucherColumns, type TextColumn, type VoucherListSetup } from "../../components/voucher/voucherList";
import { PurchaseViewDialog } from "./PurchaseViewDialog";
import type { PurchaseHeader } from "./types";

const SUPPLIER: TextColumn<PurchaseHeader> = { key: "supplier_name", header: "Supplier", text: (row) => row.supplier_name ?? "—" };
const voucherNo = (row: PurchaseHeader) => row.voucher_no ?? "—";

const BILL_COLUMNS = voucherColumns<PurchaseHeader>({
  number: { key: "voucher_no", header: "Voucher", text: voucherNo },
  party: SUPPLIER,
  own: [{ key: "supplier_invoice_no", header: "Bill No", width: "120px", render: (row) => row.supplier_invoice_no ?? "—" }],
  paid: true,
});

// A cancelled debit note is marked as a bill is: its amount no longer counts anywhere.
const RETURN_COLUMNS = voucherColumns<PurchaseHeader>({ number: { key: "voucher_no", header: "Debit Note", text: voucherNo }, party: SUPPLIER, paid: false });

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

// A purchase has no page of its own: an activated row opens it over the list.
function PurchaseList({ setup }: { setup: PurchaseListSetup }) {
  const [viewing, setViewing] = useState<number | null>(null);
  return (
    <VoucherListPage setup={setup} kind="purchase" onOpen={(row) => setViewing(row.id)}>
      <PurchaseViewDialog id={viewing} onClose={() => setViewing(null)} />
    </VoucherListPage>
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
