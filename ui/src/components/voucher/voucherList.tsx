import { useCallback, useMemo, useState, type ReactNode } from "react";
import { useNavigate } from "@tanstack/react-router";
import { keepPreviousData } from "@tanstack/react-query";
import { Plus } from "lucide-react";
import { Button } from "../Button";
import { DataGrid, type GridColumn } from "../DataGrid";
import { Badge, EmptyState } from "../display";
import type { IconType } from "../icon";
import { ListLayout } from "../ListLayout";
import { SearchField, WithShortcut } from "../SearchField";
import { useShortcuts } from "../ShortcutProvider";
import { useCommandRows } from "../../lib/commandQuery";
import { formatDate, formatMoney } from "../../lib/format";
import type { VoucherKind } from "../../lib/voucher/types";
import { deleteColumn } from "./deleteColumn";
import { DeleteVoucherDialog, type DeletableVoucher } from "./DeleteVoucher";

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

/** A text column of a list: its row member, its header, and what a row shows in it. */
export type TextColumn<R> = { key: string; header: string; text: (row: R) => string };

/**
 * A voucher list's columns: the number (sortable) and the date, the customer or supplier taking
 * the free width, the list's `own` columns, then status, total and, where money is taken with the
 * voucher, what was paid. A cancelled row's number, party and total are struck through.
 */
export function voucherColumns<R extends ListedVoucher & { doc_date: string }>(args: {
  number: TextColumn<R>;
  party: TextColumn<R>;
  own?: ReadonlyArray<GridColumn<R>>;
  paid: boolean;
}): Array<GridColumn<R>> {
  const { number, party } = args;
  return [
    { key: number.key, header: number.header, width: NUMBER_WIDTH, sortable: true, render: (row) => struck(row, number.text(row)) },
    { key: "doc_date", header: "Date", width: DATE_WIDTH, sortable: true, render: (row) => formatDate(row.doc_date) },
    { key: party.key, header: party.header, width: "minmax(160px,1fr)", render: (row) => struck(row, party.text(row)) },
    ...(args.own ?? []),
    statusColumn<R>(),
    totalColumn<R>(true),
    ...(args.paid ? [paidColumn<R>()] : []),
  ];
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
  // A year of invoices is drawn from its first rows while the rest crosses; the grid is busy until
  // the list is whole. Each keystroke asks again; the rows on screen stay until the answer replaces them.
  const list = useCommandRows<R>(setup.command, voucherSearchArgs(search), { placeholderData: keepPreviousData });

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
    rows: list.rows ?? [],
    isLoading: list.query.isPending && list.query.fetchStatus !== "idle" && !list.crossing,
    busy: list.query.isFetching,
    columns,
    newButton,
    empty: <EmptyState icon={setup.emptyIcon} title={setup.emptyTitle} description={setup.emptyText} action={newButton} />,
    deleting,
    closeDelete: () => setDeleting(null),
  };
}

/**
 * A voucher list page: the search and the new voucher's button, the rows, and the question before
 * one is deleted. `onOpen` opens an activated row; `children` are the page's own dialogs.
 */
export function VoucherListPage<R extends ListedVoucher>({
  setup,
  kind,
  onOpen,
  children,
}: {
  setup: VoucherListSetup<R>;
  kind: VoucherKind;
  onOpen: (row: R) => void;
  children?: ReactNode;
}) {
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
        busy={list.busy}
        onRowActivate={onOpen}
        empty={list.empty}
      />
      {children}
      <DeleteVoucherDialog kind={kind} voucher={list.deleting} onClose={list.closeDelete} />
    </ListLayout>
  );
}
