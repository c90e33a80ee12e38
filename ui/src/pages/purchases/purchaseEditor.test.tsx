import { afterEach, describe, expect, it, vi } from "vitest";
import { act, screen, waitFor, within } from "@testing-library/react";
import type { UserEvent } from "@testing-library/user-event";
import { todayIso } from "../../lib/format";
import { toast } from "../../lib/toast";
import { whenKeysDelivered } from "../../lib/typeAhead";
import { HAND_MS, SCANNER_MS, typeKeys } from "../../test/keys";
import { provisionalProduct } from "../../lib/voucher/editorRows";
import { Landed, renderRoutes } from "../../test/routes";
import { installFakeShell, removeFakeShell, type FakeHandler } from "../../test/shell";
import type { Product } from "../products/types";
import { CorrectPurchasePage, NewPurchasePage, NewPurchaseReturnPage } from "./PurchaseEditorPages";
import type { PurchaseDetail, PurchaseItemRow } from "./types";

const TODAY = todayIso();

function product(id: number, name: string, extra: Partial<Product> = {}): Product {
  return {
    ...provisionalProduct({ product_id: id, product_name: name, tax_rate: 1800, unit_id: 1, unit_symbol: "Pcs" }),
    uuid: `p-${id}`,
    sku: `SKU-${id}`,
    purchase_price: 25000,
    sale_price: 40000,
    provisional: undefined,
    ...extra,
  } as Product;
}

const PIPE = product(7, "PVC Pipe 1in");
const TAP = product(8, "Brass Tap", { purchase_price: null });

const KUMAR = { id: 3, name: "Kumar Hardware", phone: "98450 11111", state_code: "27", gstin: "27ABCDE1234F1Z5", gst_registration: "regular", is_active: true };
const SHAH = { id: 4, name: "Shah Composition", phone: null, state_code: "27", gstin: null, gst_registration: "composition", is_active: true };

function line(productId: number, extra: Partial<PurchaseItemRow> = {}): PurchaseItemRow {
  return {
    id: productId * 10,
    purchase_id: 30,
    product_id: productId,
    product_name: productId === 7 ? "PVC Pipe 1in" : "Brass Tap",
    unit_id: 1,
    unit_symbol: "Pcs",
    quantity: 1000,
    base_quantity: 1000,
    rate: 25000,
    discount_kind: "percent",
    discount_percent: 0,
    discount_amount: 0,
    bill_discount_amount: 0,
    taxable_value: 25000,
    tax_rate: 1800,
    cgst_amount: 2250,
    sgst_amount: 2250,
    igst_amount: 0,
    line_total: 29500,
    ...extra,
  };
}

function voucher(extra: Partial<PurchaseDetail> = {}): PurchaseDetail {
  return {
    id: 30,
    uuid: "v-30",
    doc_type: "purchase",
    supplier_id: 3,
    supplier_name: "Kumar Hardware",
    voucher_no: "PUR/26-27/0030",
    supplier_invoice_no: "KH-118",
    doc_date: "2026-04-20",
    is_interstate: false,
    subtotal: 25000,
    discount_amount: 0,
    bill_discount_kind: "amount",
    bill_discount_percent: 0,
    bill_discount_amount: 0,
    bill_discount_steps: [],
    cgst_amount: 2250,
    sgst_amount: 2250,
    igst_amount: 0,
    round_off: 0,
    total: 29500,
    paid_amount: 0,
    payment_mode: null,
    status: "confirmed",
    cancel_reason: null,
    revised_from_id: null,
    original_purchase_id: null,
    original_voucher_no: null,
    original_doc_date: null,
    notes: null,
    created_at: 0,
    updated_at: 0,
    items: [line(7)],
    ...extra,
  };
}

function renderEditor(path: string, handlers: Record<string, FakeHandler> = {}) {
  const shell = installFakeShell({
    products_list: (args) => {
      const search = typeof args.search === "string" ? args.search.toLowerCase() : "";
      return { ok: [PIPE, TAP].filter((p) => p.name.toLowerCase().includes(search)) };
    },
    suppliers_list: () => ({ ok: [KUMAR, SHAH] }),
    units_list: () => ({ ok: [{ id: 1, symbol: "Pcs", name: "Pieces" }] }),
    company_get: () => ({ ok: { state_code: "27", gst_registration: "regular" } }),
    products_get: (args) => ({ ok: [PIPE, TAP].find((p) => p.id === args.id) ?? null }),
    purchases_create: () => ({ ok: voucher({ id: 77 }) }),
    purchase_returns_create: () => ({ ok: voucher({ id: 78, doc_type: "purchase_return" }) }),
    purchases_revise: () => ({ ok: voucher({ id: 79 }) }),
    ...handlers,
  });
  const routed = renderRoutes(path, [
    ["/purchases", Landed],
    ["/purchases/returns", Landed],
    ["/purchases/new", NewPurchasePage],
    ["/purchases/returns/new", NewPurchaseReturnPage],
    ["/purchases/$id/edit", CorrectPurchasePage],
  ]);
  return { user: routed.user, refreshed: routed.refreshed, sent: (name: string) => shell.callsOf(name).map((call) => call.args) };
}

const rowOf = (index: number) => document.querySelector<HTMLElement>(`[data-line="${index}"]`)!;
const inRow = (index: number, label: string) => within(rowOf(index)).getByLabelText(label) as HTMLInputElement;
const productBox = (index: number) => within(rowOf(index)).getByRole("combobox", { name: "Product" }) as HTMLInputElement;
const supplierBox = () => screen.getByRole("combobox", { name: "Supplier" }) as HTMLInputElement;
const paid = () => screen.getByLabelText(/^(Paid amount|Refund received) \(₹\)/) as HTMLInputElement;

async function pick(user: UserEvent, box: HTMLInputElement, name: string) {
  await user.click(box);
  await user.click(await screen.findByRole("option", { name: new RegExp(name) }));
}

async function typeInto(user: UserEvent, input: HTMLInputElement, text: string) {
  await user.clear(input);
  if (text !== "") await user.type(input, text);
}

afterEach(() => {
  removeFakeShell();
  toast.dismiss();
});

describe("a new bill", () => {
  it("asks for a supplier first, then sends the bill at the purchase price with the exact amount paid", async () => {
    const { user, sent, refreshed } = renderEditor("/purchases/new");
    expect(await screen.findByRole("heading", { name: "New Purchase" })).toBeTruthy();
    // The first key lands in the scan box.
    await waitFor(() => expect(document.activeElement).toBe(screen.getByLabelText("Scan a barcode")));
    await pick(user, productBox(0), "PVC Pipe");
    expect(inRow(0, "Rate").value).toBe("250");
    await waitFor(() => expect(document.activeElement).toBe(inRow(0, "Quantity")));
    await typeInto(user, inRow(0, "Quantity"), "2");
    await user.keyboard("{Control>}s{/Control}");
    expect(await screen.findAllByText("Select a supplier")).toHaveLength(2);
    expect(document.activeElement).toBe(supplierBox());
    expect(sent("purchases_create")).toHaveLength(0);

    await pick(user, supplierBox(), "Kumar");
    await typeInto(user, screen.getByPlaceholderText("Optional") as HTMLInputElement, " KH-200 ");
    // 2 x 250.00 + 18 % = 590.00
    expect(within(rowOf(0)).getByText("₹590.00")).toBeTruthy();
    await user.click(screen.getByRole("button", { name: "Exact amount" }));
    expect(paid().value).toBe("590");
    expect(screen.queryByTestId("balance-strip")).toBeNull();
    await user.click(screen.getByRole("radio", { name: "UPI" }));
    await user.click(screen.getByRole("button", { name: "Save" }));

    expect(await screen.findByText("Purchase saved")).toBeTruthy();
    expect(sent("purchases_create")).toEqual([
      {
        input: {
          supplier_id: 3,
          doc_date: TODAY,
          supplier_invoice_no: "KH-200",
          paid_amount: 59000,
          payment_mode: "upi",
          original_id: null,
          bill_discount_kind: "amount",
          bill_discount_percent: 0,
          bill_discount_amount: 0,
          extra_discounts: [],
          items: [{ product_id: 7, unit_id: 1, quantity: 2000, rate: 25000, discount_kind: "percent", discount_percent: 0, discount_amount: 0 }],
        },
      },
    ]);
    expect((await screen.findByTestId("landed")).textContent).toBe("/purchases");
    expect(refreshed()).toEqual(
      expect.arrayContaining([["purchases_list"], ["stock_summary"], ["products_list"], ["dashboard_summary"], ["payments_list"], ["payments_history"], ["supplier_outstanding"]]),
    );
    expect(refreshed()).not.toContainEqual(["purchases_get"]);
  });

  it("shows the core's refusal and keeps what was typed; one paisa over shows Overpaid", async () => {
    const { user, sent } = renderEditor("/purchases/new", {
      purchases_create: () => ({ err: { code: "MESSAGE", message: "Supplier bill KH-118 is already recorded" } }),
    });
    await pick(user, await screen.findByRole("combobox", { name: "Supplier" }), "Kumar");
    await pick(user, productBox(0), "PVC Pipe");
    await typeInto(user, paid(), "295.01");
    expect(screen.getByTestId("balance-strip").textContent).toBe("Overpaid₹0.01");
    // The bar at the foot of the window says the same while the lines push the totals card down.
    expect(screen.getByTestId("total-bar-balance").textContent).toBe("Overpaid₹0.01");
    expect(screen.getByTestId("total-bar-balance").className).toContain("text-success");
    expect(screen.getByTestId("total-bar-total").textContent).toBe("₹295.00");
    await user.click(screen.getByRole("button", { name: "Save" }));
    expect(await screen.findByText("Paid can't be more than the bill total (₹295.00) — record an advance under Payments")).toBeTruthy();
    expect(document.activeElement).toBe(paid());
    await typeInto(user, paid(), "100");
    expect(screen.getByTestId("balance-strip").textContent).toBe("Balance payable₹195.00");
    await user.click(screen.getByRole("button", { name: "Save" }));
    expect(await screen.findByText("Supplier bill KH-118 is already recorded")).toBeTruthy();
    expect(sent("purchases_create")).toHaveLength(1);
    expect(paid().value).toBe("100");
    expect(productBox(0).value).toBe("PVC Pipe 1in");
  });

  it("a composition supplier shows its badge and no tax", async () => {
    const { user } = renderEditor("/purchases/new");
    await pick(user, await screen.findByRole("combobox", { name: "Supplier" }), "Shah");
    expect(screen.getByText("Composition supplier — no GST")).toBeTruthy();
    await pick(user, productBox(0), "PVC Pipe");
    expect(within(rowOf(0)).getByText("₹250.00")).toBeTruthy();
  });
});

describe("correcting a bill", () => {
  it("loads the bill, saves through purchases_revise, and marks the cached view stale", async () => {
    const { user, sent, refreshed } = renderEditor("/purchases/30/edit", { purchases_get: () => ({ ok: voucher({ paid_amount: 10000, payment_mode: "bank" }) }) });
    expect(await screen.findByRole("heading", { name: "Correct Purchase" })).toBeTruthy();
    await waitFor(() => expect(productBox(0).value).toBe("PVC Pipe 1in"));
    expect(supplierBox().value).toBe("Kumar Hardware");
    expect(paid().value).toBe("100");
    expect(screen.getByRole("radio", { name: "Bank" }).getAttribute("aria-checked")).toBe("true");
    expect((screen.getByPlaceholderText("Optional") as HTMLInputElement).value).toBe("KH-118");
    await typeInto(user, inRow(0, "Quantity"), "3");
    await user.click(screen.getByRole("button", { name: "Save" }));
    await screen.findByText("Corrected voucher saved");
    expect(sent("purchases_revise")).toEqual([
      { id: 30, input: expect.objectContaining({ supplier_id: 3, doc_date: "2026-04-20", supplier_invoice_no: "KH-118", paid_amount: 10000, payment_mode: "bank" }) },
    ]);
    expect(sent("purchases_revise")[0]).toMatchObject({ input: { items: [{ product_id: 7, quantity: 3000 }] } });
    expect((await screen.findByTestId("landed")).textContent).toBe("/purchases");
    expect(refreshed()).toEqual(expect.arrayContaining([["purchases_get"], ["purchases_list"]]));
  });

  it("refuses a line whose product was deleted until the line goes", async () => {
    const { user, sent } = renderEditor("/purchases/30/edit", {
      purchases_get: () => ({ ok: voucher({ items: [line(8), line(7)] }) }),
      products_get: (args) => ({ ok: args.id === 7 ? PIPE : null }),
      products_list: () => ({ ok: [PIPE] }),
    });
    await waitFor(() => expect(productBox(0).value).toBe("Brass Tap"));
    await waitFor(() => expect(sent("products_get")).toHaveLength(2));
    await user.click(screen.getByRole("button", { name: "Save" }));
    expect(await screen.findByText('Line 1: "Brass Tap" has been deleted from Items — remove the line or pick another item')).toBeTruthy();
    expect(document.activeElement).toBe(productBox(0));
    expect(sent("purchases_revise")).toHaveLength(0);
    await user.click(within(rowOf(0)).getByRole("button", { name: "Remove line" }));
    await user.click(screen.getByRole("button", { name: "Save" }));
    await screen.findByText("Corrected voucher saved");
    expect(sent("purchases_revise")[0]).toMatchObject({ input: { items: [{ product_id: 7 }] } });
  });
});

describe("a debit note", () => {
  it("against a bill fills its lines, takes its supplier, and refunds exactly at the bill's tax rate", async () => {
    // The pipe is taxed at 18 % today; the bill charged 12 %.
    const bill = voucher({ id: 30, supplier_id: 4, supplier_name: "Shah Composition", items: [line(7, { tax_rate: 1200, quantity: 2000 })] });
    const { user, sent } = renderEditor("/purchases/returns/new", {
      suppliers_list: () => ({ ok: [KUMAR, { ...SHAH, gst_registration: "regular", gstin: "27AAAAA0000A1Z5" }] }),
      purchases_list: () => ({ ok: [bill, voucher({ id: 31, voucher_no: "PUR/26-27/0031", status: "cancelled" })] }),
      purchases_get: (args) => ({ ok: args.id === 30 ? bill : null }),
    });
    expect(await screen.findByRole("heading", { name: "New Purchase Return" })).toBeTruthy();
    await user.click(screen.getByRole("combobox", { name: "Against bill" }));
    const options = await screen.findAllByRole("option");
    expect(options.map((o) => o.textContent)).toEqual(["PUR/26-27/0030 · 20 Apr 2026 · ₹295.00Shah Composition · bill KH-118"]);
    await user.click(options[0]!);

    await waitFor(() => expect(productBox(0).value).toBe("PVC Pipe 1in"));
    expect(inRow(0, "Quantity").value).toBe("2");
    expect(supplierBox().value).toBe("Shah Composition");
    expect(screen.getByRole("combobox", { name: "Against bill" })).toHaveProperty("value", "PUR/26-27/0030 · 20 Apr 2026");
    await typeInto(user, inRow(0, "Quantity"), "1");
    // 1 x 250.00 at 12 % is 280.00, not 295.00.
    await waitFor(() => expect(within(rowOf(0)).getByText("₹280.00")).toBeTruthy());
    await user.click(screen.getByRole("button", { name: "Exact amount" }));
    expect(paid().value).toBe("280");
    await user.click(screen.getByRole("button", { name: "Save" }));

    await screen.findByText("Purchase return saved");
    expect(sent("purchase_returns_create")[0]).toMatchObject({ input: { supplier_id: 4, original_id: 30, paid_amount: 28000, items: [{ quantity: 1000 }] } });
    expect((await screen.findByTestId("landed")).textContent).toBe("/purchases/returns");
  });

  it("clears the bill when another supplier is chosen, keeping the rows", async () => {
    const bill = voucher({ id: 30, supplier_id: 4, supplier_name: "Shah Composition" });
    const { user } = renderEditor("/purchases/returns/new", { purchases_list: () => ({ ok: [bill] }), purchases_get: () => ({ ok: bill }) });
    await user.click(await screen.findByRole("combobox", { name: "Against bill" }));
    await user.click(await screen.findByRole("option", { name: /PUR\/26-27\/0030/ }));
    await waitFor(() => expect(productBox(0).value).toBe("PVC Pipe 1in"));
    await pick(user, supplierBox(), "Kumar");
    expect(screen.getByRole("combobox", { name: "Against bill" })).toHaveProperty("value", "");
    expect(productBox(0).value).toBe("PVC Pipe 1in");
  });
});

describe("a save at the counter", () => {
  it("waits for the codes still looking up, then saves every one of them", async () => {
    // Every look-up is held until the test lets them all answer.
    const held: Array<() => void> = [];
    const bolt = product(9, "Hex Bolt", { purchase_price: 500 });
    const byCode: Record<string, Product> = { "701": PIPE, "702": bolt };
    const { user, sent } = renderEditor("/purchases/new", {
      products_by_barcode: (args) => new Promise((resolve) => held.push(() => resolve({ ok: byCode[String(args.code)] ?? null }))),
    });
    await pick(user, await screen.findByRole("combobox", { name: "Supplier" }), "Kumar");
    const scan = screen.getByLabelText("Scan a barcode") as HTMLInputElement;
    await user.click(scan);
    await user.type(scan, "701{Enter}702{Enter}701{Enter}");
    await user.click(screen.getByRole("button", { name: "Save" }));
    await new Promise((resolve) => setTimeout(resolve, 500));
    expect(sent("purchases_create")).toEqual([]);
    // The press left the focus in the scan box, where the scanner's next keys go.
    expect(document.activeElement).toBe(scan);
    act(() => held.forEach((answer) => answer()));

    expect(await screen.findByText("Purchase saved")).toBeTruthy();
    expect(sent("purchases_create")).toMatchObject([
      { input: { supplier_id: 3, items: [{ product_id: 7, quantity: 2000 }, { product_id: 9, quantity: 1000 }] } },
    ]);
  });

  it("stops at a code still looking up that finds nothing, however often Save is pressed: its text back in the box, nothing sent", async () => {
    const held: Array<() => void> = [];
    const { user, sent } = renderEditor("/purchases/new", {
      products_by_barcode: (args) => new Promise((resolve) => held.push(() => resolve({ ok: String(args.code) === "701" ? PIPE : null }))),
    });
    await pick(user, await screen.findByRole("combobox", { name: "Supplier" }), "Kumar");
    const scan = screen.getByLabelText("Scan a barcode") as HTMLInputElement;
    const error = vi.spyOn(toast, "error");
    await user.click(scan);
    await user.type(scan, "701{Enter}555{Enter}");
    await user.click(screen.getByRole("button", { name: "Save" }));
    await user.click(screen.getByRole("button", { name: "Save" }));
    await new Promise((resolve) => setTimeout(resolve, 300));
    expect(sent("purchases_create")).toEqual([]);
    act(() => held.forEach((answer) => answer()));

    await waitFor(() => expect(scan.value).toBe("555"));
    await waitFor(() => expect(screen.getByRole("button", { name: "Save" }).getAttribute("aria-busy")).toBeNull());
    await new Promise((resolve) => setTimeout(resolve, 100));
    expect(error.mock.calls.map(([message]) => message)).toEqual(["No product has the barcode 555"]);
    expect([scan.selectionStart, scan.selectionEnd]).toEqual([0, 3]);
    expect(document.activeElement).toBe(scan);
    expect(sent("purchases_create")).toEqual([]);
    expect(productBox(0).value).toBe("PVC Pipe 1in");
  });
});

describe("the cursor after the quick creation of a supplier", () => {
  it.each([
    // how the dialog closes, and the supplier then chosen
    ["{Enter}", "Zed Traders"],
    ["{Escape}", ""],
  ])("goes to the scan box once the dialog closes with %s, so the next code is a line", async (closing, chosen) => {
    const suppliers = [KUMAR, SHAH];
    const { user } = renderEditor("/purchases/new", {
      suppliers_list: () => ({ ok: suppliers }),
      suppliers_create: (args) => {
        const created = { ...KUMAR, id: 9, name: (args.input as { name: string }).name };
        suppliers.push(created);
        return { ok: created };
      },
      products_by_barcode: (args) => ({ ok: args.code === "890123" ? TAP : null }),
    });
    await user.click(await screen.findByRole("combobox", { name: "Supplier" }));
    await typeKeys(user, "Zed Traders{Enter}", HAND_MS);
    const dialog = await screen.findByRole("dialog", { name: "New supplier" });
    await waitFor(() => expect(dialog.contains(document.activeElement)).toBe(true));
    await typeKeys(user, closing, HAND_MS);
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    const scan = screen.getByLabelText("Scan a barcode");
    await waitFor(() => expect(document.activeElement).toBe(scan));

    await typeKeys(user, "890123{Enter}", SCANNER_MS);
    await whenKeysDelivered();
    await waitFor(() => expect(productBox(0).value).toBe("Brass Tap"));
    expect(supplierBox().value).toBe(chosen);
  });
});
