import { useMemo, useState, type ComponentType } from "react";
import { ArrowLeft, Pencil, Plus, Trash2 } from "lucide-react";
import { errorText } from "../lib/errorText";
import { useResource } from "../lib/useResource";
import { Button, IconButton } from "./Button";
import { ConfirmDialog } from "./ConfirmDialog";
import { DataGrid, type GridColumn } from "./DataGrid";
import { Card, EmptyState } from "./display";
import type { IconType } from "./icon";
import { ListLayout } from "./ListLayout";
import { MessageBar } from "./MessageBar";
import { useShortcuts } from "./ShortcutProvider";
import { useLeaveGuard } from "./useLeaveGuard";
import { SearchField, WithShortcut } from "./SearchField";

export type FormComponentProps<I, V> = {
  mode: "create" | "edit";
  defaultValues?: V | undefined;
  submitting: boolean;
  onCancel: () => void;
  onSubmit: (input: I) => void;
  /** Told whether the form holds changes, so leaving it can ask first. */
  onDirtyChange?: ((dirty: boolean) => void) | undefined;
};

export type ListPageProps<R extends { id: number }, I, V> = {
  title: string;
  subtitle?: string;
  /** The resource whose `_list`, `_create`, `_update` and `_delete` commands the page uses. */
  resource: string;
  columns: ReadonlyArray<GridColumn<R>>;
  getRowId?: (row: R) => string | number;
  /** The name the delete confirmation quotes; the row's `name` by default. */
  getRowName?: (row: R) => string;
  searchPlaceholder?: string;
  emptyIcon?: IconType;
  newLabel?: string;
  formTitle?: string;
  formSize?: "sm" | "md" | "lg" | "xl";
  FormComponent: ComponentType<FormComponentProps<I, V>>;
  toFormValues: (row: R) => V;
};

const FORM_WIDTHS = { sm: "max-w-[28rem]", md: "max-w-[42rem]", lg: "max-w-[48rem]", xl: "max-w-[56rem]" } as const;

type FormState<R> = { mode: "create" } | { mode: "edit"; row: R } | null;

function rowName(row: unknown): string {
  const name = typeof row === "object" && row !== null ? (row as Record<string, unknown>).name : undefined;
  return typeof name === "string" ? name : "";
}

/** A complete page for one master resource: a searchable list, a form for new and edited records, and deletion. */
export function ListPage<R extends { id: number }, I, V>({
  title,
  subtitle,
  resource,
  columns,
  getRowId,
  getRowName = rowName,
  searchPlaceholder = "Search…",
  emptyIcon,
  newLabel = "New",
  formTitle,
  formSize = "md",
  FormComponent,
  toFormValues,
}: ListPageProps<R, I, V>) {
  const [search, setSearch] = useState("");
  const [form, setForm] = useState<FormState<R>>(null);
  const [deleting, setDeleting] = useState<R | null>(null);
  const { list, create, update, remove } = useResource<R, I>(resource, search);
  const [formDirty, setFormDirty] = useState(false);
  const guard = useLeaveGuard(form !== null && formDirty);

  const openCreate = () => setForm({ mode: "create" });
  const closeForm = () => {
    setForm(null);
    setFormDirty(false);
  };
  // Back and Esc ask before they drop what was typed; Cancel and a save leave at once.
  const back = () => guard.confirmLeave(closeForm);

  useShortcuts(
    form === null
      ? [{ id: `${resource}:new`, keys: "Ctrl+N", label: newLabel, onRun: openCreate }]
      : [{ id: `${resource}:back`, keys: "Esc", label: "Back", onRun: back }],
    [form === null, newLabel, resource],
  );

  const allColumns = useMemo<Array<GridColumn<R>>>(
    () => [
      ...columns,
      {
        key: "__actions",
        header: "",
        width: "104px",
        align: "right",
        interactive: true,
        render: (row) => (
          <span className="inline-flex gap-1">
            <IconButton icon={Pencil} title="Edit" size="sm" onClick={() => setForm({ mode: "edit", row })} />
            <IconButton icon={Trash2} title="Delete" size="sm" onClick={() => setDeleting(row)} />
          </span>
        ),
      },
    ],
    [columns],
  );

  if (form !== null) {
    const heading = `${form.mode === "create" ? "New" : "Edit"} ${formTitle ?? title}`;
    const submitting = create.isPending || update.isPending;
    const onSubmit = (input: I) => {
      if (form.mode === "create") {
        create.mutate({ input }, { onSuccess: closeForm });
      } else {
        update.mutate({ id: form.row.id, input }, { onSuccess: closeForm });
      }
    };
    return (
      <div className={`mx-auto w-full ${FORM_WIDTHS[formSize]}`}>
        <Button variant="subtle" size="sm" icon={ArrowLeft} onClick={back} className="-ml-2 mb-2">
          Back
        </Button>
        <h1 className="mb-4 text-[1.375rem] font-bold">{heading}</h1>
        <Card className="p-5">
          <FormComponent
            mode={form.mode}
            defaultValues={form.mode === "edit" ? toFormValues(form.row) : undefined}
            submitting={submitting}
            onCancel={closeForm}
            onSubmit={onSubmit}
            onDirtyChange={setFormDirty}
          />
        </Card>
        {guard.dialog}
      </div>
    );
  }

  const newButton = (
    <Button variant="accent" icon={Plus} onClick={openCreate}>
      {newLabel}
    </Button>
  );

  return (
    <ListLayout
      title={title}
      {...(subtitle !== undefined ? { subtitle } : {})}
      actions={
        <>
          <SearchField label="Search this list" pageSearch hint placeholder={searchPlaceholder} value={search} onChange={setSearch} />
          <WithShortcut keys="Ctrl+N">{newButton}</WithShortcut>
        </>
      }
      notice={
        list.isError && (
          <MessageBar severity="critical" title="The list could not be read." className="mb-3">
            {errorText(list.error)}
          </MessageBar>
        )
      }
    >
      <DataGrid
        label={title}
        className="flex-1"
        columns={allColumns}
        rows={list.data ?? []}
        {...(getRowId !== undefined ? { getRowId } : {})}
        isLoading={list.isPending && list.fetchStatus !== "idle"}
        onRowActivate={(row) => setForm({ mode: "edit", row })}
        empty={
          <EmptyState
            {...(emptyIcon !== undefined ? { icon: emptyIcon } : {})}
            title={`No ${title.toLowerCase()} yet`}
            description="Create your first record to get started."
            action={newButton}
          />
        }
      />
      <ConfirmDialog
        open={deleting !== null}
        danger
        title={`Delete “${deleting === null ? "" : getRowName(deleting)}”?`}
        message="It stops appearing in lists and pickers. Existing vouchers that use it are not changed, and it can be restored from the database."
        confirmLabel="Delete"
        cancelLabel="Keep it"
        loading={remove.isPending}
        onClose={() => setDeleting(null)}
        onConfirm={() => {
          if (deleting !== null) {
            remove.mutate({ id: deleting.id }, { onSuccess: () => setDeleting(null) });
          }
        }}
      />
    </ListLayout>
  );
}
