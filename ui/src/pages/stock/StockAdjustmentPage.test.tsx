import { afterEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import userEvent, { type UserEvent } from "@testing-library/user-event";
import { dateBoxText } from "../../components/form";
import { todayIso } from "../../lib/format";
import { toast } from "../../lib/toast";
import { renderWithProviders } from "../../test/render";
import { installFakeShell, removeFakeShell, type FakeHandler } from "../../test/shell";
import { StockAdjustmentPage } from "./StockAdjustmentPage";

const PRODUCTS = [
  { id: 7, name: "PVC Pipe 1in", sku: "PVC-1", base_unit_symbol: "Pcs", is_service: false, quantity_on_hand: 4000, average_cost: 5210, mrp: 9000 },
  { id: 8, name: "Pipe Fitting Labour", sku: "LAB", base_unit_symbol: "Hrs", is_service: true, quantity_on_hand: 0, average_cost: 0, mrp: null },
  { id: 9, name: "Wall Plug", sku: null, base_unit_symbol: null, is_service: false, quantity_on_hand: 0, average_cost: 0, mrp: null },
];

function adjustShell(extra: Record<string, FakeHandler> = {}) {
  return installFakeShell({
    products_list: (args) => {
      const search = typeof args.search === "string" ? args.search.toLowerCase() : "";
      return { ok: PRODUCTS.filter((product) => product.name.toLowerCase().includes(search)) };
    },
    stock_adjust: () => ({ ok: null }),
    ...extra,
  });
}

/** The page on a fresh shell, with a user to drive it. */
function renderPage(extra: Record<string, FakeHandler> = {}) {
  const shell = adjustShell(extra);
  const user = userEvent.setup();
  renderWithProviders(<StockAdjustmentPage />);
  return { shell, user };
}

const combobox = () => screen.getByRole("combobox", { name: "Product" }) as HTMLInputElement;
// A required field's label ends in its "*" mark, so labels are matched as the start of the text.
const input = (label: string) => screen.getByLabelText(new RegExp(`^${label.replace(/[()/]/g, "\\$&")}`)) as HTMLInputElement;
const save = () => screen.getByRole("button", { name: "Save Adjustment" });

async function choose(user: UserEvent, name: string) {
  await user.click(combobox());
  await user.click(await screen.findByRole("option", { name: new RegExp(name) }));
}

afterEach(() => {
  vi.useRealTimers();
  removeFakeShell();
  // Toasts outlive a test in the library's own store; a new page must not see the last one's.
  toast.dismiss();
});

describe("StockAdjustmentPage", () => {
  it("starts on an increase dated today, and shows the cost only for an increase", async () => {
    const { user } = renderPage();
    expect(input("Direction").value).toBe("in");
    expect(input("Date").value).toBe(dateBoxText(todayIso()));
    expect(input("Date").max).toBe(todayIso());
    expect(screen.getByText("Leave blank for the current average cost")).toBeTruthy();
    await user.selectOptions(input("Direction"), "out");
    expect(screen.queryByText("Cost / unit (₹)")).toBeNull();
  });

  it("searches the products with the trimmed text, offers no service, and shows the chosen one's stock", async () => {
    const { shell, user } = renderPage();
    await user.type(combobox(), "  pipe ");
    await waitFor(() => expect(shell.callsOf("products_list").at(-1)?.args).toEqual({ search: "pipe", limit: 50 }));
    await waitFor(() => expect(within(screen.getByRole("listbox")).getAllByRole("option").map((option) => option.textContent)).toEqual(["PVC Pipe 1inPVC-1"]));
    await user.click(within(screen.getByRole("listbox")).getByRole("option"));
    expect(combobox().value).toBe("PVC Pipe 1in");
    expect(screen.getByTestId("adjust-on-hand").textContent).toBe("Current on hand: 4 Pcs · Avg cost ₹52.10");
  });

  it("has an Enter wait for its product search however long it takes, and keep its text, marked, when it fails", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true, toFake: ["setTimeout", "clearTimeout"] });
    let fail: (() => void) | null = null;
    const { shell } = renderPage({
      products_list: (args) =>
        args.search === "plug"
          ? new Promise((resolve) => {
              fail = () => resolve({ err: { code: "MESSAGE", message: "Database error: disk I/O error" } });
            })
          : { ok: PRODUCTS },
    });
    const user = userEvent.setup({ advanceTimers: vi.advanceTimersByTime });
    // Wall Plug among the rows of the empty search is not what an Enter on "plug" waits for.
    await user.click(combobox());
    await screen.findByRole("option", { name: /Wall Plug/ });
    await user.keyboard("plug{Enter}");
    await waitFor(() => expect(fail).not.toBeNull());
    expect(shell.callsOf("products_list").at(-1)?.args).toEqual({ search: "plug", limit: 50 });
    act(() => {
      vi.advanceTimersByTime(10_000);
    });
    expect(screen.getByText("Searching…")).toBeTruthy();
    expect(combobox().dataset["unchosen"]).toBe("typing");

    act(() => fail?.());
    await waitFor(() => expect(combobox().dataset["unchosen"]).toBe("kept"));
    expect(combobox().value).toBe("plug");
    expect(combobox().getAttribute("aria-invalid")).toBe("true");
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(screen.queryByTestId("adjust-on-hand")).toBeNull();
  });

  it("checks before sending: the first problem in a toast, each under its field, and nothing sent", async () => {
    const { shell, user } = renderPage();
    expect(screen.queryByRole("alert")).toBeNull();
    await user.click(save());
    expect(await screen.findAllByText("Select a product")).toHaveLength(2);
    expect(screen.getByText("Quantity is required")).toBeTruthy();
    expect(input("Quantity").getAttribute("aria-invalid")).toBe("true");

    await user.type(input("Quantity"), "0");
    expect(screen.getByText("Quantity must be more than 0")).toBeTruthy();
    await user.type(input("Cost / unit (₹)"), "12.345");
    expect(screen.getByText("Cost: at most 2 decimal places")).toBeTruthy();
    expect(shell.callsOf("stock_adjust")).toHaveLength(0);
  });

  it("refuses a decrease beyond the stock the list reported, in the page", async () => {
    const { shell, user } = renderPage();
    await choose(user, "PVC Pipe");
    await user.selectOptions(input("Direction"), "out");
    await user.type(input("Quantity"), "5");
    await user.click(save());
    expect(await screen.findAllByText("Only 4 Pcs on hand")).toHaveLength(2);
    expect(shell.callsOf("stock_adjust")).toHaveLength(0);
  });

  it.each([
    ["an increase with a cost", "in", "2.5", "12.34", { direction: "in", quantity: 2500, rate: 1234 }],
    ["an increase at the running average", "in", "0.001", "", { direction: "in", quantity: 1, rate: null }],
    ["a decrease of all the stock", "out", "4", "", { direction: "out", quantity: 4000, rate: null }],
  ])("sends %s in thousandths and paise, then clears the entry but keeps direction and date", async (_, direction, quantity, cost, sent) => {
    const { shell, user } = renderPage();
    await choose(user, "PVC Pipe");
    await user.selectOptions(input("Direction"), direction);
    await user.type(input("Quantity"), quantity);
    if (cost !== "") {
      await user.type(input("Cost / unit (₹)"), cost);
    }
    fireEvent.change(input("Date"), { target: { value: "2025-03-10" } });
    await user.type(input("Reason"), "  Recount after stocktake ");
    await user.click(save());

    expect(await screen.findByText("Stock adjusted")).toBeTruthy();
    expect(shell.callsOf("stock_adjust").map((call) => call.args)).toEqual([
      { input: { product_id: 7, doc_date: "2025-03-10", notes: "Recount after stocktake", ...sent } },
    ]);
    expect(combobox().value).toBe("");
    expect(input("Quantity").value).toBe("");
    expect(input("Reason").value).toBe("");
    expect(input("Direction").value).toBe(direction);
    expect(input("Date").value).toBe("2025-03-10");
    expect(screen.queryByTestId("adjust-on-hand")).toBeNull();
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("shows the core's refusal unchanged and keeps what was typed", async () => {
    const refusal = "Books are locked up to 31 Mar 2026. Unlock them in Settings to make changes.";
    const { user } = renderPage({ stock_adjust: () => ({ err: { code: "MESSAGE", message: refusal } }) });
    await choose(user, "Wall Plug");
    await user.type(input("Quantity"), "3");
    await user.type(input("Reason"), "Found in back room");
    await user.click(save());
    expect(await screen.findByText(refusal)).toBeTruthy();
    expect(combobox().value).toBe("Wall Plug");
    expect(input("Quantity").value).toBe("3");
    expect(input("Reason").value).toBe("Found in back room");
    expect(screen.getByTestId("adjust-on-hand").textContent).toBe("Current on hand: 0 · Avg cost ₹0.00");
  });
});
