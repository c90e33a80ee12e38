import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { Plus } from "lucide-react";
import { Button } from "../../components/Button";
import { Field, Select, TextArea, TextInput } from "../../components/form";
import { useCheckedCommandQuery, useCommandMutation } from "../../lib/commandQuery";
import { formatMoney } from "../../lib/format";
import { toast } from "../../lib/toast";
import { holdKeysUntil } from "../../lib/typeAhead";
import { FormActions } from "../masters/formParts";
import { ModeSelect, PastDateInput, RupeeInput } from "../payments/moneyFields";
import {
  categoryListSchema,
  EXPENSE_INVALIDATES,
  EXPENSE_MODES,
  expenseIssues,
  expenseValues,
  firstExpenseIssue,
  toExpenseInput,
  typedTotal,
  type ExpenseCategory,
  type ExpenseRow,
  type ExpenseValues,
} from "./expenseRules";

export type ExpenseFormProps = {
  expense?: ExpenseRow | null;
  onDone: () => void;
};

export function ExpenseForm({ expense = null, onDone }: ExpenseFormProps) {
  const [values, setValues] = useState<ExpenseValues>(() => expenseValues(expense));
  const [submitted, setSubmitted] = useState(false);
  const [newCategory, setNewCategory] = useState("");
  const amountRef = useRef<HTMLInputElement>(null);
  const categoryRef = useRef<HTMLSelectElement>(null);

  // A new expense starts from what it was for, the field filled first; one opened to be corrected
  // starts on its amount.
  useEffect(() => {
    (expense === null ? categoryRef : amountRef).current?.focus();
  }, []);

  const categories = useCheckedCommandQuery("expense_categories_list", categoryListSchema);
  // The category box picks by the letters typed on it: keys typed before its choices have come
  // wait for them, as a slow hand would have, however long they take. A list that cannot be read
  // is an answer too (reads are not retried): the keys then go on to the box as it is.
  const categoriesComing = categories.data === undefined && categories.isPending;
  useEffect(() => (categoriesComing ? holdKeysUntil("categories") : undefined), [categoriesComing]);
  const create = useCommandMutation("expenses_create", { invalidates: EXPENSE_INVALIDATES, successMessage: "Expense saved", onSuccess: onDone });
  const update = useCommandMutation("expenses_update", { invalidates: EXPENSE_INVALIDATES, successMessage: "Expense updated", onSuccess: onDone });
  const addCategory = useCommandMutation<ExpenseCategory>("expense_categories_create", {
    invalidates: ["expense_categories_list"],
    onSuccess: (category) => {
      setValues((current) => ({ ...current, category: String(category.id) }));
      setNewCategory("");
    },
  });
  const saving = create.isPending || update.isPending;

  const issues = expenseIssues(values);
  const shown = submitted ? issues : {};
  const set = (change: Partial<ExpenseValues>) => setValues((current) => ({ ...current, ...change }));
  const categoryList = categories.data ?? [];
  // A category deleted since the expense was filed is not offered, so the choice shows none.
  const shownCategory = categoryList.some((category) => String(category.id) === values.category) ? values.category : "";
  const typedCategory = newCategory.trim();

  const add = () => {
    if (typedCategory !== "" && !addCategory.isPending) {
      addCategory.mutate({ input: { name: typedCategory, description: null } });
    }
  };

  const save = () => {
    setSubmitted(true);
    const first = firstExpenseIssue(issues);
    if (first !== null) {
      toast.error(first);
      return;
    }
    const input = toExpenseInput(values);
    if (expense === null) {
      create.mutate({ input });
    } else {
      update.mutate({ id: expense.id, input });
    }
  };

  return (
    <form
      noValidate
      onSubmit={(event) => {
        event.preventDefault();
        save();
      }}
      className="flex flex-col gap-4"
    >
      <Field label="Category">
        <Select ref={categoryRef} value={shownCategory} onChange={(event) => set({ category: event.target.value })}>
          <option value="">— None —</option>
          {categoryList.map((category) => (
            <option key={category.id} value={String(category.id)}>
              {category.name}
            </option>
          ))}
        </Select>
      </Field>
      <Field label="Add category">
        <div className="flex gap-2">
          <TextInput
            maxLength={60}
            placeholder="New category name"
            value={newCategory}
            onChange={(event) => setNewCategory(event.target.value)}
            onKeyDown={(event: KeyboardEvent<HTMLInputElement>) => {
              if (event.key === "Enter") {
                event.preventDefault();
                add();
              }
            }}
          />
          <Button variant="standard" icon={Plus} disabled={typedCategory === "" || addCategory.isPending} onClick={add}>
            Add
          </Button>
        </div>
      </Field>
      <div className="grid grid-cols-2 gap-4">
        <Field label="Amount before GST (₹)" required error={shown.amount}>
          <RupeeInput ref={amountRef} value={values.amount} onChange={(amount) => set({ amount })} />
        </Field>
        <Field label="GST paid (₹)" error={shown.gst} hint={`Total ${formatMoney(typedTotal(values))}`}>
          <RupeeInput value={values.gst} onChange={(gst) => set({ gst })} />
        </Field>
        <Field label="Mode">
          <ModeSelect modes={EXPENSE_MODES} value={values.mode} onChange={(mode) => set({ mode })} />
        </Field>
        <Field label="Date" required error={shown.date}>
          <PastDateInput value={values.date} onChange={(date) => set({ date })} />
        </Field>
        <Field label="Payee">
          <TextInput maxLength={100} placeholder="Paid to" value={values.payee} onChange={(event) => set({ payee: event.target.value })} />
        </Field>
        <Field label="Bill / reference no.">
          <TextInput maxLength={50} placeholder="Optional" value={values.reference} onChange={(event) => set({ reference: event.target.value })} />
        </Field>
      </div>
      <Field label="Notes">
        <TextArea rows={2} maxLength={500} placeholder="Optional" value={values.notes} onChange={(event) => set({ notes: event.target.value })} />
      </Field>
      <FormActions submitting={saving} onCancel={onDone} />
    </form>
  );
}
