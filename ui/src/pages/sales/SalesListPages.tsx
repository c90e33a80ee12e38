import { useNavigate } from "@tanstack/react-router";
import { ShoppingCart, Undo2 } from "lucide-react";
import { VoucherListPage, voucherColumns, type TextColumn, type VoucherListSetup } from "../../components/voucher/voucherList";
import type { SaleHeader } from "./types";

const CUSTOMER: TextColumn<SaleHeader> = { key: "customer_name", header: "Customer", text: (row) => row.customer_name ?? "Walk-in" };
const invoiceNo = (row: SaleHeader) => row.invoice_no ?? "—";

const SALE_COLUMNS = voucherColumns<SaleHeader>({ number: { key: "invoice_no", header: "Invoice", text: invoiceNo }, party: CUSTOMER, paid: true });

// A cancelled credit note is marked as an invoice is: its amount no longer counts anywhere.
const RETURN_COLUMNS = voucherColumns<SaleHeader>({ number: { key: "invoice_no", header: "Credit Note", text: invoiceNo }, party: CUSTOMER, paid: false });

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

// A sale opens on its own page.
function SaleList({ setup }: { setup: SaleListSetup }) {
  const navigate = useNavigate();
  return <VoucherListPage setup={setup} kind="sale" onOpen={(row) => void navigate({ to: "/sales/$id", params: { id: String(row.id) } })} />;
}

/** Every sale invoice, newest first, cancelled ones included and marked. */
export function SalesListPage() {
  return <SaleList setup={SALES} />;
}

/** Every credit note, newest first, cancelled ones included and marked. */
export function SaleReturnsListPage() {
  return <SaleList setup={RETURNS} />;
}
