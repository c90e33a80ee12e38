// What the expense form checks and sends. Amounts are rupee text as typed; the core gets paise.
import { checkDate, checkMoney } from "../../lib/checks";
import { todayIso } from "../../lib/format";
import { parseMoney, readMoney, trimToNull } from "../../lib/parse";
import { z } from "../../lib/zod";
import { rupeesText } from "../masters/valueText";
import { PAYMENT_MODES } from "../payments/paymentFilters";

/** Expenses are paid the ways payments are. */
export const EXPENSE_MODES = PAYMENT_MODES;

/** The reads any expense write makes stale. */
export const EXPENSE_INVALIDATES = [["expenses_list"], ["report_daybook"]] as const;

export const expenseRowSchema = z.object({
  id: z.number(),
  category_id: z.number().nullable(),
  category_name: z.string().nullable(),
  doc_date: z.string(),
  voucher_no: z.string().nullable(),
  payee: z.string().nullable(),
  amount: z.number(),
  tax_amount: z.number(),
  mode: z.string(),
  reference_no: z.string().nullable(),
  notes: z.string().nullable(),
});
export type ExpenseRow = z.infer<typeof expenseRowSchema>;
export const expenseListSchema = z.array(expenseRowSchema);

export const categorySchema = z.object({ id: z.number(), name: z.string(), description: z.string().nullable() });
export type ExpenseCategory = z.infer<typeof categorySchema>;
export const categoryListSchema = z.array(categorySchema);

export type ExpenseInput = {
  category_id: number | null;
  doc_date: string;
  payee: string | null;
  amount: number;
  tax_amount: number;
  mode: string;
  reference_no: string | null;
  notes: string | null;
};

export type ExpenseValues = {
  /** The chosen category's id as text; "" for none. */
  category: string;
  amount: string;
  gst: string;
  mode: string;
  date: string;
  payee: string;
  reference: string;
  notes: string;
};

export function expenseValues(expense?: ExpenseRow | null): ExpenseValues {
  if (expense === undefined || expense === null) {
    return { category: "", amount: "", gst: "", mode: "cash", date: todayIso(), payee: "", reference: "", notes: "" };
  }
  return {
    category: expense.category_id === null ? "" : String(expense.category_id),
    amount: rupeesText(expense.amount),
    gst: rupeesText(expense.tax_amount, true),
    mode: expense.mode,
    date: expense.doc_date,
    payee: expense.payee ?? "",
    reference: expense.reference_no ?? "",
    notes: expense.notes ?? "",
  };
}

export type ExpenseIssues = { amount?: string; gst?: string; date?: string };

export function expenseIssues(values: ExpenseValues): ExpenseIssues {
  const issues: ExpenseIssues = {};
  const amount = checkMoney(values.amount, { label: "Amount", required: true, min: null, above: 0 });
  if (amount !== null) {
    issues.amount = amount;
  }
  const gst = checkMoney(values.gst, { label: "GST", min: 0 });
  if (gst !== null) {
    issues.gst = gst;
  }
  const date = checkDate(values.date);
  if (date !== null) {
    issues.date = date;
  }
  return issues;
}

export function firstExpenseIssue(issues: ExpenseIssues): string | null {
  return issues.amount ?? issues.gst ?? issues.date ?? null;
}

/** The sum shown under the GST box: what is typed, with an empty or unreadable box counting as 0. */
export function typedTotal(values: Pick<ExpenseValues, "amount" | "gst">): number {
  return (readMoney(values.amount) ?? 0) + (readMoney(values.gst) ?? 0);
}

/**
 * The input for the core; call it only on values that passed their checks. An expense whose
 * category was deleted still holds that id in `category` (the choice list shows none), so saving
 * without touching the choice keeps it.
 */
export function toExpenseInput(values: ExpenseValues): ExpenseInput {
  return {
    category_id: values.category === "" ? null : Number(values.category),
    doc_date: values.date,
    payee: trimToNull(values.payee),
    amount: parseMoney(values.amount) ?? 0,
    tax_amount: values.gst.trim() === "" ? 0 : (parseMoney(values.gst) ?? 0),
    mode: values.mode,
    reference_no: trimToNull(values.reference),
    notes: trimToNull(values.notes),
  };
}
