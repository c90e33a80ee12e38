import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { createQueryClient } from "../../lib/queryClient";
import { stubLayout } from "../../test/layout";
import { toast } from "../../lib/toast";
import { renderWithProviders } from "../../test/render";
import { installFakeShell, removeFakeShell, type FakeHandler } from "../../test/shell";
import { StockLedgerPage } from "./StockLedgerPage";
import type { StockLedgerRow, StockSummaryRow } from "./types";

const SUMMARY: StockSummaryRow[] = [
  {
    product_id: 1,
    name: "Brass Hinge",
    sku: "HNG-3",
    unit_symbol: "Pcs",
    quantity_on_hand: 3000,
    average_cost: 2000,
    stock_value: 6000,
    reorder_level: 5000,
    is_low: true,
    is_service: false,
  },
  {
    product_id: 2,
    name: "Fitting Labour",
    sku: null,
    unit_symbol: "Hrs",
    quantity_on_hand: 0,
    average_cost: 0,
    stock_value: 0,
    reorder_level: 0,
    is_low: false,
    is_service: true,
  },
  {
    product_id: 3,
    name: "PVC Pipe",
    sku: "PVC-1",
    unit_symbol: null,
    quantity_on_hand: -2000,
    average_cost: 2500,
    stock_value: -5000,
    reorder_level: 0,
    is_low: true,
    is_service: false,
  },
];

function line(overrides: Partial<StockLedgerRow>): StockLedgerRow {
  return {
    id: 10,
    product_id: 1,
    product_name: "Brass Hinge",
    movement_type: "adjustment",
    reference_table: null,
    reference_id: null,
    doc_date: "2026-04-05",
    quantity_in: 0,
    quantity_out: 0,
    balance_quantity: 0,
    rate: 0,
    value_in: 0,
    value_out: 0,
    average_cost_after: 0,
    notes: null,
    reversible: false,
    created_at: 1,
    ...overrides,
  };
}

const OPENING = line({ id: 0, product_name: null, movement_type: "opening_balance", balance_quantity: 10000, rate: 5210, created_at: 0 });
const PURCHASE = line({ id: 11, movement_type: "purchase", reference_table: "purchases", quantity_in: 10000, balance_quantity: 10000, rate: 5210 });
const DAMAGE = line({
  id: 12,
  quantity_out: 2000,
  balance_quantity: 8000,
  rate: 5210,
  notes: "Damaged in transit from the Pune warehouse",
  reversible: true,
});
const REVERSAL = line({
  id: 13,
  reference_table: "stock_movements",
  reference_id: 12,
  quantity_in: 2000,
  balance_quantity: 10000,
  rate: 5210,
  notes: "Reversal of the 05 Apr 2026 adjustment",
});

let reversed = false;

function stockShell(extra: Record<string, FakeHandler> = {}) {
  return installFakeShell({
    stock_summary: () => ({ ok: SUMMARY }),
    stock_ledger: (args) => {
      const rows = reversed ? [PURCHASE, { ...DAMAGE, reversible: false }, REVERSAL] : [PURCHASE, DAMAGE];
      return { ok: args.from === null ? rows : [OPENING, ...rows.slice(1)] };
    },
    stock_adjust_reverse: () => {
      reversed = true;
      return { ok: null };
    },
    ...extra,
  });
}

const gridRows = () =>
  screen
    .getAllByRole("row")
    .filter((row) => row.closest("[role='grid']") !== null)
    .slice(1)
    .map((row) => within(row).getAllByRole("gridcell").map((cell) => cell.textContent));

const tableRows = () =>
  within(screen.getByTestId("ledger-table"))
    .getAllByRole("row")
    .slice(1)
    .map((row) => within(row).getAllByRole("cell").map((cell) => cell.textContent));

async function openLedger(name: string) {
  const user = userEvent.setup();
  const cell = await screen.findByText(name);
  await user.dblClick(cell);
  return screen.findByRole("dialog", { name: `Ledger — ${name}` });
}

beforeEach(() => {
  reversed = false;
  stubLayout();
});

afterEach(() => {
  removeFakeShell();
  // Toasts outlive a test in the library's own store; a new page must not see the last one's.
  toast.dismiss();
  vi.restoreAllMocks();
});

describe("StockLedgerPage", () => {
  it("lists the summary with units, a dash for a service, the Low badge, and the value of the stock above zero", async () => {
    stockShell();
    renderWithProviders(<StockLedgerPage />);
    await screen.findByText("Brass Hinge");
    expect(gridRows()).toEqual([
      ["Brass Hinge", "HNG-3", "3 Pcs", "₹20.00", "₹60.00", "Low"],
      ["Fitting Labour", "—", "—", "₹0.00", "₹0.00", ""],
      ["PVC Pipe", "PVC-1", "-2", "₹25.00", "−₹50.00", "Low"],
    ]);
    expect(screen.getByText("3 Pcs").className).toContain("text-caution");
    expect(screen.getByTestId("stock-total").textContent).toBe("Total stock value:\u00a0₹60.00");
  });

  it("sends the search as typed, spaces and all, and null once the box is cleared", async () => {
    const shell = stockShell();
    const user = userEvent.setup();
    // Every change of the box asks again, so a cached empty search cannot hide what is sent.
    const client = createQueryClient();
    client.setDefaultOptions({ queries: { ...client.getDefaultOptions().queries, staleTime: 0 } });
    renderWithProviders(<StockLedgerPage />, client);
    await screen.findByText("Brass Hinge");
    const box = screen.getByPlaceholderText("Search products…");
    await user.type(box, " ab");
    await user.clear(box);
    await waitFor(() => expect(shell.callsOf("stock_summary").length).toBeGreaterThanOrEqual(4));
    const searches = shell.callsOf("stock_summary").map((call) => call.args.search);
    expect(searches[0]).toBeNull();
    expect(searches).toContain(" ab");
    expect(searches.at(-1)).toBeNull();
  });

  it("shows the empty state when there is nothing, or the summary could not be read", async () => {
    stockShell({ stock_summary: () => ({ err: { code: "DATABASE", message: "Database error: disk I/O error" } }) });
    renderWithProviders(<StockLedgerPage />);
    expect(await screen.findByText("No products")).toBeTruthy();
    expect(screen.getByText("Add products to see stock.")).toBeTruthy();
    expect(screen.getByTestId("stock-total").textContent).toBe("Total stock value:\u00a0₹0.00");
  });

  it("opens a product's ledger on a double click and lists its lines", async () => {
    const shell = stockShell();
    renderWithProviders(<StockLedgerPage />);
    const dialog = await openLedger("Brass Hinge");
    await within(dialog).findByTestId("ledger-table");
    expect(shell.callsOf("stock_ledger").map((call) => call.args)).toEqual([{ product_id: 1, from: null, to: null }]);
    expect(tableRows()).toEqual([
      ["05 Apr 2026", "Purchase", "10", "—", "10", "₹52.10", "", ""],
      ["05 Apr 2026", "Adjustment", "—", "2", "8", "₹52.10", "Damaged in transit from the Pune warehouse", ""],
    ]);
    const reason = within(dialog).getByText("Damaged in transit from the Pune warehouse");
    expect(reason.getAttribute("title")).toBe("Damaged in transit from the Pune warehouse");
    expect(within(dialog).getAllByRole("button", { name: "Reverse this adjustment" })).toHaveLength(1);
  });

  it("opens the period with the shaded opening line once From is set, and keeps the dates for the next product", async () => {
    const shell = stockShell();
    const user = userEvent.setup();
    renderWithProviders(<StockLedgerPage />);
    let dialog = await openLedger("Brass Hinge");
    fireEvent.change(within(dialog).getByLabelText("From"), { target: { value: "2026-04-05" } });
    await waitFor(() => expect(tableRows()[0]?.[1]).toBe("Opening balance"));
    expect(tableRows()[0]).toEqual(["05 Apr 2026", "Opening balance", "—", "—", "10", "₹52.10", "", ""]);
    const opening = within(screen.getByTestId("ledger-table")).getAllByRole("row")[1];
    expect(opening?.className).toContain("bg-hover");
    expect(opening?.className).toContain("font-medium");

    await user.click(within(dialog).getByRole("button", { name: "Close" }));
    dialog = await openLedger("PVC Pipe");
    expect((within(dialog).getByLabelText("From") as HTMLInputElement).value).toBe("05/04/2026");
    await waitFor(() => expect(shell.callsOf("stock_ledger").at(-1)?.args).toEqual({ product_id: 3, from: "2026-04-05", to: null }));
  });

  it("says so when the period has no movements", async () => {
    stockShell({ stock_ledger: () => ({ ok: [] }) });
    renderWithProviders(<StockLedgerPage />);
    const dialog = await openLedger("Brass Hinge");
    const empty = await within(dialog).findByText("No movements in this period");
    expect(empty.getAttribute("colspan")).toBe("8");
  });

  it("reverses an adjustment after the confirmation, then reloads the ledger and the summary", async () => {
    const shell = stockShell();
    const user = userEvent.setup();
    renderWithProviders(<StockLedgerPage />);
    const dialog = await openLedger("Brass Hinge");
    await user.click(await within(dialog).findByRole("button", { name: "Reverse this adjustment" }));
    const confirm = await screen.findByRole("dialog", { name: "Reverse this adjustment?" });
    expect(within(confirm).getByText("An equal and opposite adjustment is added on the same date, so the ledger keeps both.")).toBeTruthy();
    const summaryCalls = shell.callsOf("stock_summary").length;

    await user.click(within(confirm).getByRole("button", { name: "Reverse" }));
    expect(await screen.findByText("Adjustment reversed")).toBeTruthy();
    expect(shell.callsOf("stock_adjust_reverse").map((call) => call.args)).toEqual([{ movement_id: 12 }]);
    await waitFor(() => expect(screen.queryByRole("dialog", { name: "Reverse this adjustment?" })).toBeNull());
    await waitFor(() => expect(tableRows()).toHaveLength(3));
    expect(tableRows()[2]?.slice(1, 4)).toEqual(["Adjustment", "2", "—"]);
    expect(within(dialog).queryByRole("button", { name: "Reverse this adjustment" })).toBeNull();
    await waitFor(() => expect(shell.callsOf("stock_summary").length).toBeGreaterThan(summaryCalls));
  });

  it("shows the core's refusal unchanged and leaves the confirmation open", async () => {
    const refusal = "This adjustment has already been reversed";
    const shell = stockShell({ stock_adjust_reverse: () => ({ err: { code: "MESSAGE", message: refusal } }) });
    const user = userEvent.setup();
    renderWithProviders(<StockLedgerPage />);
    const dialog = await openLedger("Brass Hinge");
    await user.click(await within(dialog).findByRole("button", { name: "Reverse this adjustment" }));
    const confirm = await screen.findByRole("dialog", { name: "Reverse this adjustment?" });
    await user.click(within(confirm).getByRole("button", { name: "Reverse" }));
    expect(await screen.findByText(refusal)).toBeTruthy();
    expect(shell.callsOf("stock_adjust_reverse")).toHaveLength(1);
    expect(screen.getByRole("dialog", { name: "Reverse this adjustment?" })).toBeTruthy();
    expect(within(confirm).getByRole("button", { name: "Cancel" }).hasAttribute("disabled")).toBe(false);
  });
});
