import { useCallback, useMemo, useState, type ReactNode } from "react";
import { useNavigate } from "@tanstack/react-router";
import { keepPreviousData } from "@tanstack/react-query";
import { Plus } from "lucide-react";
import { Button } from "../Button";
import type { GridColumn } from "../DataGrid";
import { Badge, EmptyState } from "../display";
import type { IconType } from "../icon";
import { useShortcuts } from "../ShortcutProvider";
import { useCommandQuery } from "../../lib/commandQuery";
import { formatMoney } from "../../lib/format";
import { deleteColumn } from "./deleteColumn";
import type { DeletableVoucher } from "./DeleteVoucher";

/** What the sale and purchase lists read of every row. */
export type ListedVoucher = DeletableVoucher & { status: string; total: number; paid_amount: number };

/**
 * A voucher number column is as wide as the longest number the series write ("PUR/26-27/00001",
 * past the four digits of their padding) so it is never cut, even in the narrowest window.
 */
export const NUMBER_WIDTH = "150px";
export const DATE_WIDTH = "112px";

/** The list's search as the command takes it: exactly as typed, or null for an empty field. */
export function voucherSearchArgs(search: string): { search: string | null } {
  return { search: search === "" ? null : search };
}

/** A cancelled voucher keeps its row, struck through, so its number is not mistaken for a gap. */
export function struck(row: Pick<ListedVoucher, "status">, text: ReactNode): ReactNode {
  return row.status === "cancelled" ? <s className="text-muted">{text}</s> : text;
}

export function statusColumn<R extends ListedVoucher>(): GridColumn<R> {
  return { key: "status", header: "Status", width: "110px", render: (row) => (row.status === "cancelled" ? <Badge tone="danger">Cancelled</Badge> : null) };
}

/** The total, sortable; struck through on a cancelled row where the list keeps cancelled ones. */
export function totalColumn<R extends ListedVoucher>(strikeCancelled: boolean): GridColumn<R> {
  return {
    key: "total",
    header: "Total",
    width: "120px",
    align: "right",
    sortable: true,
    render: (row) => (strikeCancelled ? struck(row, formatMoney(row.total)) : formatMoney(row.total)),
    sortValue: (row) => row.total,
  };
}

export function paidColumn<R extends ListedVoucher>(): GridColumn<R> {
  return { key: "paid_amount", header: "Paid", width: "120px", align: "right", render: (row) => formatMoney(row.paid_amount) };
}

/** One list page of vouchers: where its rows come from, its words, and its columns. */
export type VoucherListSetup<R> = {
  id: string;
  command: string;
  title: string;
  subtitle: string;
  searchLabel: string;
  searchPlaceholder: string;
  /** Whether Ctrl+F reaches this page's search field. */
  pageSearch: boolean;
  newLabel: string;
  newRoute: string;
  columns: ReadonlyArray<GridColumn<R>>;
  emptyIcon: IconType;
  emptyTitle: string;
  emptyText: string;
};

/**
 * The working of a voucher list: the search and the rows it brings, Ctrl+N and the button for a new
 * voucher, what an empty list says, and the delete column with the voucher it asks about.
 */
export function useVoucherList<R extends ListedVoucher>(setup: VoucherListSetup<R>) {
  const navigate = useNavigate();
  const [search, setSearch] = useState("");
  const [deleting, setDeleting] = useState<R | null>(null);
  const list = useCommandQuery<R[]>(setup.command, voucherSearchArgs(search), {
    // Each keystroke asks again; the rows on screen stay until the answer replaces them.
    placeholderData: keepPreviousData,
  });

  const openNew = useCallback(() => void navigate({ to: setup.newRoute }), [navigate, setup.newRoute]);
  useShortcuts([{ id: `${setup.id}:new`, keys: "Ctrl+N", label: setup.newLabel, onRun: openNew }], [setup.id, setup.newLabel, openNew]);

  const columns = useMemo(() => [...setup.columns, deleteColumn<R>(setDeleting)], [setup.columns]);

  const newButton = (
    <Button variant="accent" icon={Plus} onClick={openNew}>
      {setup.newLabel}
    </Button>
  );

  return {
    search,
    setSearch,
    rows: list.data ?? [],
    isLoading: list.isPending && list.fetchStatus !== "idle",
    columns,
    newButton,
    empty: <EmptyState icon={setup.emptyIcon} title={setup.emptyTitle} description={setup.emptyText} action={newButton} />,
    deleting,
    closeDelete: () => setDeleting(null),
  };
}
