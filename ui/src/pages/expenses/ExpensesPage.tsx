import { useCallback, useMemo, useState } from "react";
import { keepPreviousData } from "@tanstack/react-query";
import { Plus, Tags, Wallet } from "lucide-react";
import { Button } from "../../components/Button";
import { ConfirmDialog } from "../../components/ConfirmDialog";
import { DataGrid, type GridColumn } from "../../components/DataGrid";
import { Card, EmptyState } from "../../components/display";
import { ListLayout } from "../../components/ListLayout";
import { cx } from "../../lib/cx";
import { MessageBar } from "../../components/MessageBar";
import { useShortcuts } from "../../components/ShortcutProvider";
import { deleteColumn } from "../../components/voucher/deleteColumn";
import { useCheckedCommandQuery, useCommandMutation } from "../../lib/commandQuery";
import { errorText } from "../../lib/errorText";
import { formatDate, formatMoney } from "../../lib/format";
import { FormFrame } from "../payments/moneyFields";
import { ExpenseCategoriesDialog } from "./ExpenseCategoriesDialog";
import { ExpenseForm } from "./ExpenseForm";
import { EXPENSE_INVALIDATES, expenseListSchema, type ExpenseRow } from "./expenseRules";
import { SearchField, WithShortcut } from "../../components/SearchField";

type FormState = { expense: ExpenseRow | null } | null;

const gross = (row: ExpenseRow) => row.amount + row.tax_amount;

const BASE_COLUMNS: ReadonlyArray<GridColumn<ExpenseRow>> = [
  { key: "voucher_no", header: "Voucher", width: "140px", sortable: true, render: (row) => row.voucher_no ?? "—" },
  { key: "doc_date", header: "Date", width: "120px", sortable: true, render: (row) => formatDate(row.doc_date) },
  { key: "category_name", header: "Category", width: "minmax(140px,1fr)", render: (row) => row.category_name ?? "—" },
  { key: "payee", header: "Payee", width: "minmax(140px,1fr)", render: (row) => row.payee ?? "—" },
  {
    key: "tax_amount",
    header: "GST",
    width: "100px",
    align: "right",
    render: (row) => (row.tax_amount === 0 ? "—" : <span className="tabular-nums">{formatMoney(row.tax_amount)}</span>),
  },
  {
    key: "amount",
    header: "Amount",
    width: "120px",
    align: "right",
    sortable: true,
    sortValue: gross,
    render: (row) => <span className="tabular-nums font-semibold">{formatMoney(gross(row))}</span>,
  },
];

export function ExpensesPage() {
  const [search, setSearch] = useState("");
  const [form, setForm] = useState<FormState>(null);
  const [deleting, setDeleting] = useState<ExpenseRow | null>(null);
  const [categoriesOpen, setCategoriesOpen] = useState(false);

  const list = useCheckedCommandQuery("expenses_list", expenseListSchema, { search: search === "" ? null : search }, { placeholderData: keepPreviousData });
  const remove = useCommandMutation("expenses_delete", {
    invalidates: EXPENSE_INVALIDATES,
    successMessage: "Deleted",
    onSuccess: () => setDeleting(null),
  });

  const rows = useMemo(() => list.data ?? [], [list.data]);
  const total = useMemo(() => rows.reduce((sum, row) => sum + gross(row), 0), [rows]);
  const columns = useMemo(() => [...BASE_COLUMNS, deleteColumn<ExpenseRow>(setDeleting)], []);

  const openNew = useCallback(() => {
    if (deleting === null && !categoriesOpen) {
      setForm({ expense: null });
    }
  }, [deleting, categoriesOpen]);
  const back = useCallback(() => setForm(null), []);

  useShortcuts(
    form === null
      ? [{ id: "expenses:new", keys: "Ctrl+N", label: "New Expense", onRun: openNew }]
      : [{ id: "expenses:back", keys: "Esc", label: "Back", onRun: back }],
    [form === null, openNew, back],
  );

  if (form !== null) {
    const expense = form.expense;
    return (
      <FormFrame heading={expense === null ? "New Expense" : `Edit ${expense.voucher_no ?? "expense"}`} onBack={back}>
        <ExpenseForm expense={expense} onDone={back} />
      </FormFrame>
    );
  }

  const newButton = (
    <Button variant="accent" icon={Plus} onClick={() => setForm({ expense: null })}>
      New Expense
    </Button>
  );

  return (
    <ListLayout
      title="Expenses"
      subtitle="Shop running expenses"
      actions={
        <>
          <SearchField label="Search expenses" placeholder="Search…" value={search} onChange={setSearch} />
          <Button variant="standard" icon={Tags} onClick={() => setCategoriesOpen(true)}>
            Categories
          </Button>
          <WithShortcut keys="Ctrl+N">{newButton}</WithShortcut>
        </>
      }
      summary={(compact) => (
        <Card className={cx("mb-3 flex items-center gap-2 px-4", compact ? "py-1.5" : "py-3")}>
          <Wallet size={18} aria-hidden={true} className="text-accent-text" />
          <span className="text-[1rem] font-bold tabular-nums" data-testid="expenses-total">{`Total: ${formatMoney(total)}`}</span>
        </Card>
      )}
      notice={
        list.isError && (
          <MessageBar severity="critical" title="The list could not be read." className="mb-3">
            {errorText(list.error)}
          </MessageBar>
        )
      }
    >
      <DataGrid
        label="Expenses"
        className="flex-1"
        columns={columns}
        rows={rows}
        isLoading={list.isPending && list.fetchStatus !== "idle"}
        onRowActivate={(expense) => setForm({ expense })}
        empty={<EmptyState icon={Wallet} title="No expenses yet" description="Record your shop expenses." action={newButton} />}
      />
      <ConfirmDialog
        open={deleting !== null}
        danger
        title="Delete expense"
        message="Delete this expense entry?"
        confirmLabel="Delete"
        loading={remove.isPending}
        onClose={() => setDeleting(null)}
        onConfirm={() => {
          if (deleting !== null) {
            remove.mutate({ id: deleting.id });
          }
        }}
      />
      <ExpenseCategoriesDialog open={categoriesOpen} onClose={() => setCategoriesOpen(false)} />
    </ListLayout>
  );
}
