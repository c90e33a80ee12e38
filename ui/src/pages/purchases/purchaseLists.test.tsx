import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { screen, waitFor, within } from "@testing-library/react";
import { formatMoney } from "../../lib/format";
import { toast } from "../../lib/toast";
import { stubLayout } from "../../test/layout";
import { Landed, renderRoutes } from "../../test/routes";
import { installFakeShell, removeFakeShell, type FakeHandler } from "../../test/shell";
import { PurchaseReturnsPage, PurchasesPage } from "./PurchaseListPages";
import type { PurchaseDetail, PurchaseHeader } from "./types";

beforeEach(() => {
  stubLayout();
  // The router restores the scroll position on every navigation, which jsdom does not do.
  vi.spyOn(window, "scrollTo").mockImplementation(() => undefined);
});

afterEach(() => {
  removeFakeShell();
  toast.dismiss();
  vi.restoreAllMocks();
});

function header(overrides: Partial<PurchaseHeader>): PurchaseHeader {
  return {
    id: 1,
    uuid: "u-1",
    doc_type: "purchase",
    supplier_id: 3,
    supplier_name: "Kumar Hardware",
    voucher_no: "PUR/26-27/0001",
    supplier_invoice_no: "KH-118",
    doc_date: "2026-04-05",
    is_interstate: false,
    subtotal: 100000,
    discount_amount: 0,
    bill_discount_kind: "amount",
    bill_discount_percent: 0,
    bill_discount_amount: 0,
    bill_discount_steps: [],
    cgst_amount: 9000,
    sgst_amount: 9000,
    igst_amount: 0,
    round_off: 0,
    total: 118000,
    paid_amount: 50000,
    payment_mode: "upi",
    status: "confirmed",
    cancel_reason: null,
    revised_from_id: null,
    original_purchase_id: null,
    original_voucher_no: null,
    original_doc_date: null,
    notes: null,
    created_at: 1,
    updated_at: 1,
    ...overrides,
  };
}

const BILLS: PurchaseHeader[] = [
  header({ id: 12, voucher_no: "PUR/26-27/0012", doc_date: "2026-05-02" }),
  header({ id: 11, voucher_no: "PUR/26-27/0011", supplier_invoice_no: null, status: "cancelled", cancel_reason: "Duplicate entry" }),
];

function detail(h: PurchaseHeader): PurchaseDetail {
  return {
    ...h,
    items: [
      {
        id: 1,
        purchase_id: h.id,
        product_id: 7,
        product_name: "PVC Pipe 1in",
        unit_id: 1,
        unit_symbol: "Pcs",
        quantity: 2500,
        base_quantity: 2500,
        rate: 40000,
        discount_kind: "percent",
        discount_percent: 0,
        discount_amount: 0,
        bill_discount_amount: 0,
        taxable_value: 100000,
        tax_rate: 1800,
        cgst_amount: 9000,
        sgst_amount: 9000,
        igst_amount: 0,
        line_total: 118000,
      },
    ],
  };
}

function renderList(path: "/purchases" | "/purchases/returns", handlers: Record<string, FakeHandler> = {}) {
  const shell = installFakeShell({
    purchases_list: () => ({ ok: BILLS }),
    purchase_returns_list: () => ({ ok: [] }),
    purchases_get: (args) => {
      const found = BILLS.find((b) => b.id === args.id);
      return { ok: found === undefined ? null : detail(found) };
    },
    ...handlers,
  });
  const routed = renderRoutes(path, [
    ["/purchases", PurchasesPage],
    ["/purchases/returns", PurchaseReturnsPage],
    ["/purchases/new", Landed],
    ["/purchases/returns/new", Landed],
    ["/purchases/$id/edit", Landed],
    ["/purchases/returns/$id/edit", Landed],
    ["/print/$kind/$id", Landed],
  ]);
  return { ...routed, sent: (name: string) => shell.callsOf(name).map((call) => call.args) };
}

const rowOf = (text: string) => screen.getByText(text).closest<HTMLElement>('[role="row"]')!;

describe("the bills list", () => {
  it("shows the columns, strikes a cancelled bill, and opens its view, whose Correct leads to the editor", async () => {
    const { user, location } = renderList("/purchases");
    expect(await screen.findByText("PUR/26-27/0012")).toBeTruthy();
    expect(screen.getAllByRole("columnheader").map((h) => h.textContent?.trim())).toEqual(
      expect.arrayContaining(["Voucher", "Date", "Supplier", "Bill No", "Status", "Total", "Paid"]),
    );
    const live = rowOf("PUR/26-27/0012");
    expect(within(live).getByText("02 May 2026")).toBeTruthy();
    expect(within(live).getByText("KH-118")).toBeTruthy();
    expect(within(live).getByText("₹500.00")).toBeTruthy();
    const cancelled = rowOf("PUR/26-27/0011");
    expect(within(cancelled).getByText("Cancelled")).toBeTruthy();
    expect(within(cancelled).getByText("PUR/26-27/0011").tagName).toBe("S");
    expect(within(cancelled).getByText("—")).toBeTruthy();

    await user.dblClick(within(live).getByText("Kumar Hardware"));
    const dialog = await screen.findByRole("dialog", { name: "Purchase Bill PUR/26-27/0012" });
    expect(within(dialog).getByTestId("purchase-first-line").textContent).toBe("Kumar Hardware · bill KH-118");
    expect(within(dialog).getByText("Part paid · UPI")).toBeTruthy();
    expect(within(dialog).getByText("2.5 Pcs")).toBeTruthy();
    expect(within(dialog).getByTestId("purchase-total").textContent).toBe("₹1,180.00");
    expect(within(dialog).getByText("Balance payable")).toBeTruthy();
    expect(within(dialog).getByTestId("purchase-payment-summary").textContent).toBe("₹500.00 paid by UPI · ₹680.00 balance payable");
    await user.click(within(dialog).getByRole("button", { name: "Correct" }));
    await waitFor(() => expect(location()).toBe("/purchases/12/edit"));
  });

  it("a cancelled bill's view shows the banner and only Print and Delete", async () => {
    const { user } = renderList("/purchases");
    await screen.findByText("PUR/26-27/0011");
    await user.dblClick(within(rowOf("PUR/26-27/0011")).getByText("Cancelled"));
    const dialog = await screen.findByRole("dialog", { name: "Purchase Bill PUR/26-27/0011" });
    expect(within(dialog).getByTestId("cancelled-banner").textContent).toBe("Cancelled — Duplicate entry. Not counted in stock, GST or balances.");
    expect(within(dialog).queryByRole("button", { name: "Correct" })).toBeNull();
    expect(within(dialog).queryByRole("button", { name: "Cancel" })).toBeNull();
    expect(within(dialog).getByRole("button", { name: "Print" })).toBeTruthy();
    expect(within(dialog).getByRole("button", { name: "Delete" })).toBeTruthy();
    expect(within(dialog).queryByTestId("purchase-payment-summary")).toBeNull();
  });

  it("sends the search as typed, null while empty; Ctrl+N starts a new bill", async () => {
    const { user, sent, location } = renderList("/purchases");
    await screen.findByText("PUR/26-27/0012");
    expect(sent("purchases_list")[0]).toEqual({ search: null });
    await user.type(screen.getByPlaceholderText("Search voucher, supplier, bill…"), " KH");
    await waitFor(() => expect(sent("purchases_list").at(-1)).toEqual({ search: " KH" }));
    await user.keyboard("{Control>}n{/Control}");
    await waitFor(() => expect(location()).toBe("/purchases/new"));
  });
});

describe("the debit-note list", () => {
  it("shows its empty panel with a New Return button", async () => {
    const { user, location } = renderList("/purchases/returns");
    expect(await screen.findByText("No purchase returns yet")).toBeTruthy();
    expect(screen.getByText("Record a debit note when returning goods to a supplier.")).toBeTruthy();
    await user.click(screen.getAllByRole("button", { name: "New Return" }).at(-1)!);
    await waitFor(() => expect(location()).toBe("/purchases/returns/new"));
  });

  it("marks a cancelled debit note, and names the bill it is against in its view", async () => {
    const note = header({
      id: 40,
      doc_type: "purchase_return",
      voucher_no: "PRET/26-27/0001",
      supplier_invoice_no: null,
      status: "cancelled",
      original_purchase_id: 12,
      original_voucher_no: "PUR/26-27/0012",
      original_doc_date: "2026-05-02",
      paid_amount: 0,
    });
    const { user } = renderList("/purchases/returns", {
      purchase_returns_list: () => ({ ok: [note] }),
      purchases_get: () => ({ ok: detail({ ...note, status: "confirmed" }) }),
    });
    const cell = await screen.findByText("PRET/26-27/0001");
    expect(screen.getAllByRole("columnheader").map((h) => h.textContent?.trim())).toEqual(["Debit Note", "Date", "Supplier", "Status", "Total", ""]);
    // A cancelled debit note's number, supplier and amount are struck through, beside its status.
    const row = rowOf("PRET/26-27/0001");
    expect(cell.tagName).toBe("S");
    expect(within(row).getByText("Kumar Hardware").tagName).toBe("S");
    expect(within(row).getByText("Cancelled").getAttribute("data-tone")).toBe("danger");
    expect([...row.querySelectorAll("s")].map((mark) => mark.textContent)).toEqual(["PRET/26-27/0001", "Kumar Hardware", formatMoney(note.total)]);
    await user.dblClick(cell);
    const dialog = await screen.findByRole("dialog", { name: "Debit Note PRET/26-27/0001" });
    expect(within(dialog).getByTestId("purchase-first-line").textContent).toBe("Kumar Hardware · Against PUR/26-27/0012 dated 02 May 2026");
    expect(within(dialog).getAllByText("Adjusted in account").length).toBeGreaterThan(0);
  });
});
