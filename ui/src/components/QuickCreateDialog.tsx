import { useState, type ComponentType } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { useCommandMutation } from "../lib/commandQuery";
import { Dialog, type DialogSize } from "./Dialog";
import type { FormComponentProps } from "./ListPage";

export type QuickCreateDialogProps<R, I, V> = {
  /** The master whose `{resource}_create` the form's submit calls. */
  resource: string;
  open: boolean;
  onClose: () => void;
  /** Called with the saved record once the lists of the resource show it, so the caller can select it. */
  onCreated: (record: R) => void;
  title: string;
  size?: DialogSize;
  successMessage?: string;
  form: ComponentType<FormComponentProps<I, V>>;
  /** What the form starts from, such as the name typed in a picker. */
  defaultValues?: V;
};

/** Adds one master record from inside another form, without leaving it. */
export function QuickCreateDialog<R, I, V>({
  resource,
  open,
  onClose,
  onCreated,
  title,
  size = "lg",
  successMessage = "Saved",
  form: Form,
  defaultValues,
}: QuickCreateDialogProps<R, I, V>) {
  const queryClient = useQueryClient();
  const create = useCommandMutation<R, { input: I }>(`${resource}_create`, { successMessage });
  const [refreshing, setRefreshing] = useState(false);

  const submit = async (input: I) => {
    let record: R;
    try {
      record = await create.mutateAsync({ input });
    } catch {
      // The refusal is already in the error toast; the dialog stays open with what was typed.
      return;
    }
    setRefreshing(true);
    try {
      // The caller selects the new record in a list read from the core: it must be there first.
      await queryClient.invalidateQueries({ queryKey: [`${resource}_list`] });
    } finally {
      setRefreshing(false);
    }
    onCreated(record);
    onClose();
  };

  return (
    <Dialog open={open} onClose={onClose} title={title} size={size}>
      {/* React carries a submit up through the portal; the form that opened this must not see it. */}
      <div className="pb-2" onSubmit={(event) => event.stopPropagation()}>
        <Form
          mode="create"
          defaultValues={defaultValues}
          submitting={create.isPending || refreshing}
          onCancel={onClose}
          onSubmit={(input) => void submit(input)}
        />
      </div>
    </Dialog>
  );
}
