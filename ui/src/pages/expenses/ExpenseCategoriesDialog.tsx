import { useState } from "react";
import { Check, Trash2 } from "lucide-react";
import { IconButton } from "../../components/Button";
import { Dialog } from "../../components/Dialog";
import { TextInput } from "../../components/form";
import { useCheckedCommandQuery, useCommandMutation } from "../../lib/commandQuery";
import { categoryListSchema, type ExpenseCategory } from "./expenseRules";

// A rename or a delete shows in the form's choices and in the list's category column.
const CATEGORY_INVALIDATES = ["expense_categories_list", "expenses_list"] as const;

export type ExpenseCategoriesDialogProps = {
  open: boolean;
  onClose: () => void;
};

function CategoryLine({ category, renaming, deleting, onRename, onDelete }: {
  category: ExpenseCategory;
  renaming: boolean;
  deleting: boolean;
  onRename: (name: string) => void;
  onDelete: () => void;
}) {
  const [name, setName] = useState(category.name);
  const trimmed = name.trim();
  const changed = trimmed !== "" && trimmed !== category.name;
  return (
    <li className="flex items-center gap-2 py-1.5">
      <TextInput maxLength={60} aria-label={`Name of ${category.name}`} value={name} onChange={(event) => setName(event.target.value)} />
      <IconButton icon={Check} title="Save name" disabled={!changed || renaming} onClick={() => onRename(trimmed)} />
      <IconButton icon={Trash2} title="Delete category" className="hover:text-critical" disabled={deleting} onClick={onDelete} />
    </li>
  );
}

export function ExpenseCategoriesDialog({ open, onClose }: ExpenseCategoriesDialogProps) {
  const categories = useCheckedCommandQuery("expense_categories_list", categoryListSchema, undefined, { enabled: open });
  const rename = useCommandMutation("expense_categories_update", { invalidates: CATEGORY_INVALIDATES, successMessage: "Renamed" });
  const remove = useCommandMutation("expense_categories_delete", { invalidates: CATEGORY_INVALIDATES, successMessage: "Deleted" });
  return (
    <Dialog open={open} onClose={onClose} title="Expense categories" size="sm">
      <ul className="max-h-[60vh] overflow-y-auto pr-1">
        {(categories.data ?? []).map((category) => (
          // Keyed by name too, so a line shows the stored name again once a rename has landed.
          <CategoryLine
            key={`${category.id}:${category.name}`}
            category={category}
            renaming={rename.isPending}
            deleting={remove.isPending}
            onRename={(name) => rename.mutate({ id: category.id, input: { name, description: category.description } })}
            onDelete={() => remove.mutate({ id: category.id })}
          />
        ))}
      </ul>
    </Dialog>
  );
}
