import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { keysWaiting } from "../../lib/typeAhead";
import { HAND_MS, sendKeys } from "../../test/keys";
import { stubLayout } from "../../test/layout";
import { renderWithProviders } from "../../test/render";
import { installFakeShell, removeFakeShell, type FakeHandler, type FakeReply } from "../../test/shell";
import { ExpenseCategoriesDialog } from "./ExpenseCategoriesDialog";
import { ExpenseForm } from "./ExpenseForm";
import { expenseIssues, expenseValues, firstExpenseIssue, toExpenseInput, typedTotal, type ExpenseRow } from "./expenseRules";
import { ExpensesPage } from "./ExpensesPage";

const RENT: ExpenseRow = {
  id: 4,
  category_id: 2,
  category_name: "Rent",
  doc_date: "2026-05-01",
  voucher_no: "EXP/26-27/0004",
  payee: "Landlord",
  amount: 100000,
  tax_amount: 18000,
  mode: "bank",
  reference_no: null,
  notes: null,
};
const TEA: ExpenseRow = { ...RENT, id: 5, category_id: null, category_name: null, voucher_no: "EXP/26-27/0005", payee: null, amount: 12350, tax_amount: 0, mode: "cash" };

beforeEach(() => stubLayout());
afterEach(() => removeFakeShell());

describe("the expense payload", () => {
  it("builds the input from what was typed", () => {
    const values = { ...expenseValues(), category: "7", amount: "1,000", gst: "", payee: "  Ravi ", reference: " ", notes: " fan repair ", date: "2026-05-02" };
    expect(toExpenseInput(values)).toEqual({
      category_id: 7,
      doc_date: "2026-05-02",
      payee: "Ravi",
      amount: 100000,
      tax_amount: 0,
      mode: "cash",
      reference_no: null,
      notes: "fan repair",
    });
    expect(toExpenseInput({ ...values, category: "", gst: "180.5" })).toMatchObject({ category_id: null, tax_amount: 18050 });
  });

  it("opens an expense with rupee text, GST 0 as an empty box, and keeps a deleted category on save", () => {
    const values = expenseValues(TEA);
    expect(values).toMatchObject({ category: "", amount: "123.5", gst: "", mode: "cash" });
    expect(toExpenseInput(values).tax_amount).toBe(0);
    expect(toExpenseInput(expenseValues({ ...RENT, category_id: 99 })).category_id).toBe(99);
  });

  it.each([
    [{ amount: "12.345" }, "Amount: at most 2 decimal places"],
    [{ amount: "0" }, "Amount must be more than 0"],
    [{ amount: "" }, "Amount is required"],
    [{ amount: "5", gst: "-1" }, "GST can't be negative"],
    [{ amount: "5", gst: "1.234" }, "GST: at most 2 decimal places"],
    [{ amount: "5", gst: "abc" }, "GST must be a number"],
    [{ amount: "5", date: "2999-12-31" }, "Date can't be in the future"],
    [{ amount: "5", date: "" }, "Date is required"],
    [{ amount: "5", date: "1999-12-31" }, "Enter a valid date"],
    [{ amount: "5", gst: "" }, null],
  ])("checks %j: %s", (change, message) => {
    expect(firstExpenseIssue(expenseIssues({ ...expenseValues(), ...change }))).toBe(message);
  });

  it("totals the typed amount and GST, an unreadable box counting as 0", () => {
    expect(typedTotal({ amount: "1000", gst: "180" })).toBe(118000);
    expect(typedTotal({ amount: "10", gst: "x" })).toBe(1000);
  });
});

function expenseShell(extra: Record<string, FakeHandler> = {}) {
  let categories = [
    { id: 2, name: "Rent", description: "Monthly" },
    { id: 3, name: "Tea", description: null },
  ];
  return installFakeShell({
    expenses_list: () => ({ ok: [RENT, TEA] }),
    expense_categories_list: () => ({ ok: categories }),
    expense_categories_create: ({ input }) => {
      const row = { id: 11, ...(input as { name: string; description: null }) };
      categories = [...categories, row];
      return { ok: row };
    },
    expense_categories_update: ({ id, input }) => {
      categories = categories.map((c) => (c.id === id ? { ...c, ...(input as object) } : c));
      return { ok: categories.find((c) => c.id === id) };
    },
    expense_categories_delete: () => ({ err: { code: "MESSAGE", message: "Expenses are filed under this category, so it can't be deleted. Rename it instead." } }),
    expenses_create: ({ input }) => ({ ok: { ...TEA, ...(input as object), id: 12 } }),
    expenses_delete: () => ({ ok: null }),
    ...extra,
  });
}

describe("the expenses page", () => {
  it("shows GST and gross amounts, totals them, and deletes after the confirmation", async () => {
    const user = userEvent.setup();
    const fake = expenseShell();
    renderWithProviders(<ExpensesPage />);
    expect(await screen.findByText("Total: ₹1,303.50")).toBeTruthy();
    const grid = screen.getByRole("grid", { name: "Expenses" });
    expect(within(grid).getByText("₹180.00")).toBeTruthy();
    expect(within(grid).getByText("₹1,180.00")).toBeTruthy();
    expect(within(grid).getAllByText("—").length).toBeGreaterThanOrEqual(3);
    expect(fake.callsOf("expenses_list")[0]?.args).toEqual({ search: null });

    await user.click(within(grid).getAllByRole("button", { name: "Delete" })[0] as HTMLElement);
    expect(screen.getByRole("alertdialog", { name: "Delete expense" })).toBeTruthy();
    expect(screen.queryByRole("heading", { name: /Edit/ })).toBeNull();
    await user.click(within(screen.getByRole("alertdialog")).getByRole("button", { name: "Delete" }));
    await waitFor(() => expect(screen.queryByRole("alertdialog")).toBeNull());
    expect(fake.callsOf("expenses_delete")[0]?.args).toEqual({ id: 4 });
  });

  it("sends the search as typed", async () => {
    const user = userEvent.setup();
    const fake = expenseShell();
    renderWithProviders(<ExpensesPage />);
    await user.type(screen.getByRole("searchbox", { name: "Search expenses" }), " te");
    await waitFor(() => expect(fake.callsOf("expenses_list").at(-1)?.args).toEqual({ search: " te" }));
  });
});

describe("the expense form", () => {
  it("adds a category, selects it at once, and saves with it", async () => {
    const user = userEvent.setup();
    const fake = expenseShell();
    let done = false;
    renderWithProviders(<ExpenseForm onDone={() => (done = true)} />);
    await screen.findByRole("option", { name: "Tea" });
    await user.type(screen.getByPlaceholderText("New category name"), "  Electricity {Enter}");
    await waitFor(() => expect((screen.getByLabelText("Category") as HTMLSelectElement).value).toBe("11"));
    expect(fake.callsOf("expense_categories_create")[0]?.args).toEqual({ input: { name: "Electricity", description: null } });
    expect((screen.getByPlaceholderText("New category name") as HTMLInputElement).value).toBe("");

    await user.type(screen.getByLabelText(/Amount before GST/), "1000");
    await user.type(screen.getByLabelText(/GST paid/), "180");
    expect(screen.getByText("Total ₹1,180.00")).toBeTruthy();
    await user.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(done).toBe(true));
    expect(fake.callsOf("expenses_create")[0]?.args).toMatchObject({ input: { category_id: 11, amount: 100000, tax_amount: 18000, mode: "cash" } });
  });

  it.each([
    ["come", { ok: [{ id: 3, name: "Tea", description: null }] }],
    ["cannot be read", { err: { code: "MESSAGE", message: "The books could not be read" } }],
  ] as Array<[string, FakeReply]>)("keeps the keys typed before the categories %s waiting however long that takes, and lets them go then", async (_, reply) => {
    let answer: () => void = () => undefined;
    expenseShell({ expense_categories_list: () => new Promise<FakeReply>((resolve) => (answer = () => resolve(reply))) });
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    try {
      renderWithProviders(<ExpenseForm onDone={() => undefined} />);
      await vi.advanceTimersByTimeAsync(100);
      const box = screen.getByPlaceholderText("New category name") as HTMLInputElement;
      box.focus();
      sendKeys("ab", HAND_MS);
      await vi.advanceTimersByTimeAsync(10 * 60_000);
    } finally {
      vi.useRealTimers();
    }
    const box = screen.getByPlaceholderText("New category name") as HTMLInputElement;
    expect(box.value).toBe("");
    expect(keysWaiting()).toBe(true);
    answer();
    await waitFor(() => expect(box.value).toBe("ab"));
    expect(keysWaiting()).toBe(false);
  });

  it("opens a new expense on its category, and an expense being corrected on its amount", async () => {
    expenseShell();
    const { unmount } = renderWithProviders(<ExpenseForm onDone={() => undefined} />);
    await waitFor(() => expect(document.activeElement).toBe(screen.getByLabelText("Category")));
    unmount();
    renderWithProviders(<ExpenseForm expense={RENT} onDone={() => undefined} />);
    await waitFor(() => expect(document.activeElement).toBe(screen.getByLabelText(/Amount before GST/)));
  });

  it("refuses a zero amount before sending anything", async () => {
    const user = userEvent.setup();
    const fake = expenseShell();
    renderWithProviders(<ExpenseForm onDone={() => undefined} />);
    await user.type(screen.getByLabelText(/Amount before GST/), "0");
    await user.click(screen.getByRole("button", { name: "Save" }));
    expect(await screen.findAllByText("Amount must be more than 0")).not.toHaveLength(0);
    expect(fake.callsOf("expenses_create")).toHaveLength(0);
  });
});

describe("the categories dialog", () => {
  it("renames with the stored description, and only on a real change", async () => {
    const user = userEvent.setup();
    const fake = expenseShell();
    renderWithProviders(<ExpenseCategoriesDialog open onClose={() => undefined} />);
    const name = await screen.findByRole("textbox", { name: "Name of Rent" });
    const saveButtons = () => screen.getAllByRole("button", { name: "Save name" }) as HTMLButtonElement[];
    await user.type(name, "  ");
    expect(saveButtons()[0]?.disabled).toBe(true);
    await user.clear(name);
    await user.type(name, "RENT");
    expect(saveButtons()[0]?.disabled).toBe(false);
    await user.click(saveButtons()[0] as HTMLElement);
    await waitFor(() => expect(fake.callsOf("expense_categories_update")).toHaveLength(1));
    expect(fake.callsOf("expense_categories_update")[0]?.args).toEqual({ id: 2, input: { name: "RENT", description: "Monthly" } });
    expect(await screen.findByText("Renamed")).toBeTruthy();
    expect(await screen.findByRole("textbox", { name: "Name of RENT" })).toBeTruthy();
  });

  it("deletes at once and shows the core's refusal", async () => {
    const user = userEvent.setup();
    const fake = expenseShell();
    renderWithProviders(<ExpenseCategoriesDialog open onClose={() => undefined} />);
    await screen.findByRole("textbox", { name: "Name of Tea" });
    await user.click(screen.getAllByRole("button", { name: "Delete category" })[1] as HTMLElement);
    expect(await screen.findByText("Expenses are filed under this category, so it can't be deleted. Rename it instead.")).toBeTruthy();
    expect(fake.callsOf("expense_categories_delete")[0]?.args).toEqual({ id: 3 });
  });
});
