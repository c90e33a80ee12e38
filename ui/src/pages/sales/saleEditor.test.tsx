import { afterEach, describe, expect, it, vi } from "vitest";
import { act, screen, waitFor, within } from "@testing-library/react";
import type { UserEvent } from "@testing-library/user-event";
import { useGoTo } from "../../components/frame/AppLayout";
import { globalShortcuts } from "../../components/frame/globalShortcuts";
import { useGlobalShortcuts } from "../../components/ShortcutProvider";
import { STILL_SAVING } from "../../components/voucher/voucherEditorSubmit";
import { todayIso } from "../../lib/format";
import { toast } from "../../lib/toast";
import { holdKeysWhileRouting, keysWaiting, whenKeysDelivered, type RouteEvents } from "../../lib/typeAhead";
import { HAND_MS, SCANNER_MS, sendKeys, typeKeys, typeLive } from "../../test/keys";
import { Landed, renderRoutes } from "../../test/routes";
import { installFakeShell, removeFakeShell, type FakeHandler, type FakeReply } from "../../test/shell";
import type { Product } from "../products/types";
import { provisionalProduct } from "./saleEditorRules";
import { CorrectSalePage, NewSalePage, NewSaleReturnPage } from "./SaleEditorPages";
import type { SaleDetail, SaleLine } from "./types";

const TODAY = todayIso();

function product(id: number, name: string, extra: Partial<Product> = {}): Product {
  return {
    ...provisionalProduct({ product_id: id, product_name: name, tax_rate: 1800, unit_id: 1, unit_symbol: "Pcs" }),
    uuid: `p-${id}`,
    sku: `SKU-${id}`,
    sale_price: 10000,
    quantity_on_hand: 50000,
    provisional: undefined,
    ...extra,
  } as Product;
}

const PIPE = product(7, "PVC Pipe 1in");
const TAP = product(8, "Brass Tap", { sale_price: 25000 });

const RAVI = { id: 5, name: "Ravi Traders", phone: "98450 00000", state_code: "27", credit_limit: 0, is_active: true };
const MEENA = { id: 6, name: "Meena Builders", phone: null, state_code: "27", credit_limit: 20000, is_active: true };

function line(productId: number, extra: Partial<SaleLine> = {}): SaleLine {
  return {
    id: 1,
    sale_id: 40,
    product_id: productId,
    product_name: productId === 7 ? "PVC Pipe 1in" : "Brass Tap",
    hsn_code: null,
    unit_id: 1,
    unit_symbol: "Pcs",
    quantity: 1000,
    base_quantity: 1000,
    rate: 10000,
    mrp: null,
    cost_price: 0,
    discount_kind: "percent",
    discount_percent: 0,
    discount_amount: 0,
    bill_discount_amount: 0,
    taxable_value: 10000,
    tax_rate: 1800,
    cgst_amount: 900,
    sgst_amount: 900,
    igst_amount: 0,
    line_total: 11800,
    ...extra,
  };
}

function voucher(extra: Partial<SaleDetail> = {}): SaleDetail {
  return {
    id: 40,
    uuid: "v-40",
    doc_type: "sale",
    customer_id: 5,
    customer_name: "Ravi Traders",
    invoice_no: "INV/26-27/0040",
    doc_date: "2026-04-20",
    is_interstate: false,
    price_tier: "retail",
    subtotal: 10000,
    discount_amount: 0,
    bill_discount_kind: "amount",
    bill_discount_percent: 0,
    bill_discount_amount: 0,
    bill_discount_steps: null,
    cgst_amount: 900,
    sgst_amount: 900,
    igst_amount: 0,
    round_off: 0,
    total: 11800,
    paid_amount: 0,
    payment_mode: "credit",
    status: "confirmed",
    cancel_reason: null,
    revised_from_id: null,
    original_sale_id: null,
    original_invoice_no: null,
    original_doc_date: null,
    notes: null,
    created_at: 0,
    updated_at: 0,
    items: [line(7)],
    ...extra,
  };
}

/** The frame's function keys (F8 opens a new sale), as the window has them beside every page. */
function FunctionKeys() {
  const goTo = useGoTo();
  useGlobalShortcuts(globalShortcuts(goTo, () => undefined), [goTo]);
  return null;
}

// What the window's router does with the keys typed while a page opens; ended after each test.
let stopRouteHold: () => void = () => undefined;

function renderEditor(path: string, handlers: Record<string, FakeHandler> = {}) {
  const shell = installFakeShell({
    products_list: (args) => {
      const search = typeof args.search === "string" ? args.search.toLowerCase() : "";
      return { ok: [PIPE, TAP].filter((p) => p.name.toLowerCase().includes(search)) };
    },
    customers_list: () => ({ ok: [RAVI, MEENA] }),
    units_list: () => ({ ok: [{ id: 1, symbol: "Pcs", name: "Pieces" }, { id: 2, symbol: "Box", name: "Box" }] }),
    company_get: () => ({ ok: { state_code: "27", gst_registration: "regular" } }),
    customer_outstanding: () => ({ ok: 0 }),
    products_get: (args) => ({ ok: [PIPE, TAP].find((p) => p.id === args.id) ?? null }),
    sales_create: () => ({ ok: voucher({ id: 77 }) }),
    sale_returns_create: () => ({ ok: voucher({ id: 78, doc_type: "sale_return" }) }),
    sales_revise: () => ({ ok: voucher({ id: 79 }) }),
    ...handlers,
  });
  const routed = renderRoutes(path, [
    ["/sales", Landed],
    ["/sales/returns", Landed],
    ["/sales/new", NewSalePage],
    ["/sales/returns/new", NewSaleReturnPage],
    ["/sales/$id/edit", CorrectSalePage],
    ["/sales/$id", Landed],
  ], { beside: <FunctionKeys /> });
  stopRouteHold = holdKeysWhileRouting(routed.router as unknown as RouteEvents);
  return {
    shell,
    router: routed.router,
    location: routed.location,
    user: routed.user,
    refreshed: routed.refreshed,
    sent: (name: string) => shell.callsOf(name).map((call) => call.args),
  };
}

const rowOf = (index: number) => document.querySelector<HTMLElement>(`[data-line="${index}"]`)!;
const inRow = (index: number, label: string) => within(rowOf(index)).getByLabelText(label) as HTMLInputElement;
const productBox = (index: number) => within(rowOf(index)).getByRole("combobox", { name: "Product" }) as HTMLInputElement;
const saveButton = () => screen.getByRole("button", { name: /^Save/ });
const received = () => screen.getByLabelText(/^(Received|Refunded) \(₹\)/) as HTMLInputElement;

/** The editor at a route, once it is on screen. */
async function openEditor(path: string, handlers: Record<string, FakeHandler> = {}) {
  const rendered = renderEditor(path, handlers);
  await screen.findByTestId("sale-editor");
  return rendered;
}

async function pickProduct(user: UserEvent, index: number, name: string) {
  await user.click(productBox(index));
  await user.click(await screen.findByRole("option", { name: new RegExp(name) }));
}

async function chooseCustomer(user: UserEvent, name: string) {
  await user.click(screen.getByRole("combobox", { name: "Customer" }));
  await user.click(await screen.findByRole("option", { name: new RegExp(name) }));
}

async function typeInto(user: UserEvent, input: HTMLInputElement, text: string) {
  await user.clear(input);
  if (text !== "") await user.type(input, text);
}

afterEach(() => {
  stopRouteHold();
  stopRouteHold = () => undefined;
  removeFakeShell();
  toast.dismiss();
});

describe("a new sale", () => {
  it.each([
    ["blank: the page total", "", 23600],
    ["typed 100", "100", 10000],
  ])("sends the input the core expects, paid %s", async (_, typed, paid) => {
    const { user, sent, refreshed } = renderEditor("/sales/new");
    expect(await screen.findByRole("heading", { name: "New Sale" })).toBeTruthy();
    await pickProduct(user, 0, "PVC Pipe");
    // The picked row takes the sale price, a blank row follows and the cursor is on the quantity.
    expect(inRow(0, "Rate").value).toBe("100");
    expect(rowOf(1)).toBeTruthy();
    await waitFor(() => expect(document.activeElement).toBe(inRow(0, "Quantity")));
    await typeInto(user, inRow(0, "Quantity"), "2");
    await chooseCustomer(user, "Ravi");
    expect(within(rowOf(0)).getByText("₹236.00")).toBeTruthy();
    expect(received().placeholder).toBe("236.00");
    await typeInto(user, received(), typed);
    // The total, and a balance when one is left, stay in view at the foot of the window.
    expect(screen.getByTestId("total-bar-total").textContent).toBe("₹236.00");
    expect(screen.queryByTestId("total-bar-balance")?.textContent ?? null).toBe(typed === "" ? null : "Balance due₹136.00");
    await user.click(saveButton());

    expect(await screen.findByText("Sale saved")).toBeTruthy();
    expect(sent("sales_create")).toEqual([
      {
        input: {
          customer_id: 5,
          doc_date: TODAY,
          price_tier: "retail",
          paid_amount: paid,
          payment_mode: "cash",
          original_id: null,
          bill_discount_kind: "amount",
          bill_discount_percent: 0,
          bill_discount_amount: 0,
          extra_discounts: [],
          items: [{ product_id: 7, unit_id: 1, quantity: 2000, rate: 10000, discount_kind: "percent", discount_percent: 0, discount_amount: 0 }],
        },
      },
    ]);
    expect((await screen.findByTestId("landed")).textContent).toBe("/sales/77");
    expect(refreshed()).toEqual(
      expect.arrayContaining([["sales_list"], ["stock_summary"], ["products_list"], ["dashboard_summary"], ["payments_list"], ["payments_history"], ["customer_outstanding"], ["supplier_outstanding"]]),
    );
  });

  it("takes the customer and the product typed and left with Tab, and moves on from each to the next field", async () => {
    const { user, sent } = await openEditor("/sales/new");
    const customer = screen.getByRole("combobox", { name: "Customer" }) as HTMLInputElement;
    await user.click(customer);
    await user.keyboard("Ravi{Tab}");
    expect(customer.value).toBe("Ravi Traders");
    // The next stop is the button that makes the sale a walk-in's again, which the choice brought.
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Walk-in customer" }));

    await user.click(productBox(0));
    await user.keyboard("pvc{Tab}");
    expect(productBox(0).value).toBe("PVC Pipe 1in");
    // Tab lands on the quantity, as Enter's choice moves there: not one field past it.
    await waitFor(() => expect(document.activeElement).toBe(inRow(0, "Quantity")));
    await user.keyboard("{Control>}a{/Control}3");
    await user.keyboard("{Control>}s{/Control}");
    await screen.findByText("Sale saved");
    expect(sent("sales_create")[0]).toMatchObject({ input: { customer_id: 5, items: [{ product_id: 7, quantity: 3000 }] } });
  });

  it.each([
    ["Customer", "Karn", "Customer: nothing matches “Karn” — pick from the list or clear it"],
    ["Product", "Hinge", "Product: nothing matches “Hinge” — pick from the list or clear it"],
  ])("keeps %s text that matches nothing, and saves nothing while it stands", async (field, typed, message) => {
    const { user, sent } = await openEditor("/sales/new");
    await pickProduct(user, 0, "PVC Pipe");
    const box = field === "Customer" ? (screen.getByRole("combobox", { name: "Customer" }) as HTMLInputElement) : productBox(1);
    await user.click(box);
    await user.keyboard(`${typed}{Tab}`);
    expect(box.value).toBe(typed);
    expect(box.getAttribute("aria-invalid")).toBe("true");
    await user.click(saveButton());
    expect(await screen.findByText(message)).toBeTruthy();
    expect(document.activeElement).toBe(box);
    expect(sent("sales_create")).toHaveLength(0);
  });

  it("prices a box at the piece price times 12 while the rate is the one it filled in", async () => {
    // ₹10.50 a piece, 1 Box = 12: five boxes are ₹630.00 + 18% = ₹743.40.
    const bolt = product(9, "Hex Bolt M8", { sale_price: 1050, secondary_unit_id: 2, conversion_factor: 12000 });
    const { user, sent } = await openEditor("/sales/new", { products_list: () => ({ ok: [bolt] }) });
    await pickProduct(user, 0, "Hex Bolt");
    expect(within(rowOf(0)).getByText("/Pcs")).toBeTruthy();
    await user.selectOptions(inRow(0, "Unit"), "2");
    expect(inRow(0, "Rate").value).toBe("126");
    expect(within(rowOf(0)).getByText("/Box")).toBeTruthy();
    await typeInto(user, inRow(0, "Quantity"), "5");
    expect(within(rowOf(0)).getByText("₹743.40")).toBeTruthy();
    await user.click(saveButton());
    await screen.findByText("Sale saved");
    // The bill rounds to the rupee.
    expect(sent("sales_create")[0]).toMatchObject({ input: { paid_amount: 74300, items: [{ product_id: 9, unit_id: 2, quantity: 5000, rate: 12600 }] } });
  });

  it("keeps a rate the user typed when the unit changes", async () => {
    const bolt = product(9, "Hex Bolt M8", { sale_price: 1050, secondary_unit_id: 2, conversion_factor: 12000 });
    const { user } = await openEditor("/sales/new", { products_list: () => ({ ok: [bolt] }) });
    await pickProduct(user, 0, "Hex Bolt");
    await typeInto(user, inRow(0, "Rate"), "120");
    await user.selectOptions(inRow(0, "Unit"), "2");
    expect(inRow(0, "Rate").value).toBe("120");
    expect(within(rowOf(0)).getByText("/Box")).toBeTruthy();
  });

  it("refuses a walk-in paying part of the bill, and saves the same walk-in with the field blank", async () => {
    const { user, sent } = await openEditor("/sales/new");
    await pickProduct(user, 0, "PVC Pipe");
    await typeInto(user, received(), "50");
    await user.click(saveButton());
    const message = "A walk-in pays in full — select a customer to leave a balance due";
    // The toast and the customer field both say it.
    expect(await screen.findAllByText(message)).toHaveLength(2);
    expect(sent("sales_create")).toHaveLength(0);

    await typeInto(user, received(), "");
    await user.click(saveButton());
    await screen.findByText("Sale saved");
    expect(sent("sales_create")[0]).toMatchObject({ input: { customer_id: null, paid_amount: 11800 } });
  });

  it("on credit clears and disables the received field, and refuses without a customer", async () => {
    const { user, sent } = await openEditor("/sales/new");
    await pickProduct(user, 0, "PVC Pipe");
    await typeInto(user, received(), "40");
    await user.click(screen.getByRole("radio", { name: "Credit" }));
    expect(received().value).toBe("");
    expect(received().disabled).toBe(true);
    expect(screen.getByText("Nothing is received on a credit sale")).toBeTruthy();
    await user.click(saveButton());
    expect(await screen.findAllByText("Select a customer to sell on credit")).toHaveLength(2);
    expect(document.activeElement).toBe(screen.getByRole("combobox", { name: "Customer" }));
    expect(sent("sales_create")).toHaveLength(0);

    await chooseCustomer(user, "Ravi");
    await user.keyboard("{Control>}s{/Control}");
    await screen.findByText("Sale saved");
    expect(sent("sales_create")[0]).toMatchObject({ input: { customer_id: 5, paid_amount: 0, payment_mode: "credit" } });
  });

  it("asks before going over the credit limit, and saves when told to", async () => {
    const { user, sent } = await openEditor("/sales/new", { customer_outstanding: () => ({ ok: 10000 }) });
    await pickProduct(user, 0, "PVC Pipe");
    await chooseCustomer(user, "Meena");
    await user.click(screen.getByRole("radio", { name: "Credit" }));
    // 100.00 owed + 118.00 now is past a limit of 200.00.
    expect(await screen.findByText("Over credit limit (₹200.00)")).toBeTruthy();
    await user.click(saveButton());
    const dialog = await screen.findByRole("dialog");
    expect(within(dialog).getByText("Over the credit limit")).toBeTruthy();
    expect(within(dialog).getByText("Meena Builders would owe ₹218.00, past their limit of ₹200.00. Save the bill anyway?")).toBeTruthy();
    expect(sent("sales_create")).toHaveLength(0);
    await user.click(within(dialog).getByRole("button", { name: "Save anyway" }));
    await screen.findByText("Sale saved");
    expect(sent("sales_create")).toHaveLength(1);
  });

  it("walks Enter from quantity to rate to discount to the next row's product, selecting each; three scans of a code make one row of 3", async () => {
    const { user } = await openEditor("/sales/new", { products_by_barcode: (args) => ({ ok: args.code === "890123" ? TAP : null }) });
    const select = vi.spyOn(HTMLInputElement.prototype, "select");
    await pickProduct(user, 0, "PVC Pipe");
    await user.keyboard("{Enter}");
    expect(document.activeElement).toBe(inRow(0, "Rate"));
    expect(select.mock.contexts.at(-1)).toBe(inRow(0, "Rate"));
    await user.keyboard("{Enter}");
    expect(document.activeElement).toBe(inRow(0, "Discount percent"));
    expect(select.mock.contexts.at(-1)).toBe(inRow(0, "Discount percent"));
    await user.keyboard("{Enter}");
    expect(document.activeElement).toBe(productBox(1));
    select.mockRestore();

    const scan = screen.getByLabelText("Scan a barcode") as HTMLInputElement;
    for (let i = 0; i < 3; i += 1) {
      await user.click(scan);
      await user.type(scan, "890123{Enter}");
      await waitFor(() => expect(scan.value).toBe(""));
    }
    await waitFor(() => expect(inRow(1, "Quantity").value).toBe("3"));
    expect(productBox(1).value).toBe("Brass Tap");
    expect(productBox(2).value).toBe("");
    expect(document.querySelector('[data-line="3"]')).toBeNull();
    inRow(1, "Discount percent").focus();
    await user.keyboard("{Enter}");
    expect(document.activeElement).toBe(productBox(2));
  });

  it("warns of short stock beside the row without blocking", async () => {
    const { user } = await openEditor("/sales/new");
    await pickProduct(user, 0, "PVC Pipe");
    await typeInto(user, inRow(0, "Quantity"), "51");
    const sign = within(rowOf(0)).getByRole("img", { name: "Not enough stock" });
    expect(sign.getAttribute("aria-description")).toBe("Only 50 Pcs in stock — stock will go below zero");
  });
});

describe("correcting a voucher", () => {
  it("loads a credit sale with a blank received field and the Credit mode, and sends sales_revise", async () => {
    const { user, sent, refreshed } = renderEditor("/sales/40/edit", { sales_get: () => ({ ok: voucher() }) });
    expect(await screen.findByRole("heading", { name: "Correcting INV/26-27/0040" })).toBeTruthy();
    await waitFor(() => expect(productBox(0).value).toBe("PVC Pipe 1in"));
    expect(received().value).toBe("");
    expect(received().disabled).toBe(true);
    expect(screen.getByRole("radio", { name: "Credit" }).getAttribute("aria-checked")).toBe("true");
    // The date box shows the stored date day first; the core is sent it as it keeps it.
    expect((screen.getByLabelText(/^Invoice date/) as HTMLInputElement).value).toBe("20/04/2026");
    expect(screen.getByRole("combobox", { name: "Customer" })).toHaveProperty("value", "Ravi Traders");
    await typeInto(user, inRow(0, "Quantity"), "3");
    await user.click(screen.getByRole("button", { name: "Save correction" }));
    await screen.findByText("Corrected voucher saved");
    expect(sent("sales_revise")).toEqual([
      {
        id: 40,
        input: expect.objectContaining({
          customer_id: 5,
          doc_date: "2026-04-20",
          paid_amount: 0,
          payment_mode: "credit",
          items: [{ product_id: 7, unit_id: 1, quantity: 3000, rate: 10000, discount_kind: "percent", discount_percent: 0, discount_amount: 0 }],
        }),
      },
    ]);
    expect((await screen.findByTestId("landed")).textContent).toBe("/sales/79");
    // The replaced voucher is now cancelled: its cached view goes stale with the lists.
    expect(refreshed()).toEqual(expect.arrayContaining([["sales_get"], ["sales_list"]]));
  });

  it("blocks saving a row whose product was deleted, naming it", async () => {
    const { user, sent } = renderEditor("/sales/40/edit", {
      sales_get: () => ({ ok: voucher({ items: [line(8), line(7)] }) }),
      products_get: (args) => ({ ok: args.id === 7 ? PIPE : null }),
      // A deleted product is in no list.
      products_list: () => ({ ok: [PIPE] }),
    });
    await waitFor(() => expect(productBox(0).value).toBe("Brass Tap"));
    await waitFor(() => expect(sent("products_get")).toHaveLength(2));
    await user.click(screen.getByRole("button", { name: "Save correction" }));
    const message = 'Line 1: "Brass Tap" has been deleted from Items — remove the line or pick another item';
    expect(await screen.findByText(message)).toBeTruthy();
    expect(sent("sales_revise")).toHaveLength(0);

    await user.click(within(rowOf(0)).getByRole("button", { name: "Remove line" }));
    await user.click(screen.getByRole("button", { name: "Save correction" }));
    await screen.findByText("Corrected voucher saved");
    expect(sent("sales_revise")[0]).toMatchObject({ input: { items: [{ product_id: 7 }] } });
  });
});

describe("a sale return", () => {
  it("against an invoice fills its lines, takes its customer, and refunds the total at the invoice's tax rate", async () => {
    // The pipe is sold at 18% today, but the invoice charged 12%.
    const invoice = voucher({ id: 40, customer_id: 6, customer_name: "Meena Builders", payment_mode: "cash", paid_amount: 11200, items: [line(7, { tax_rate: 1200, quantity: 2000 })] });
    const { user, sent } = renderEditor("/sales/returns/new", {
      sales_list: () => ({ ok: [invoice, voucher({ id: 41, invoice_no: "INV/26-27/0041", status: "cancelled" })] }),
      sales_get: (args) => ({ ok: args.id === 40 ? invoice : null }),
    });
    expect(await screen.findByRole("heading", { name: "New Sale Return" })).toBeTruthy();
    await user.click(screen.getByRole("combobox", { name: "Against invoice" }));
    const options = await screen.findAllByRole("option");
    // The cancelled invoice is not offered.
    expect(options.map((o) => o.textContent)).toEqual(["INV/26-27/0040 · 20 Apr 2026 · ₹118.00Meena Builders"]);
    await user.click(options[0]!);

    await waitFor(() => expect(productBox(0).value).toBe("PVC Pipe 1in"));
    expect(inRow(0, "Quantity").value).toBe("2");
    expect(screen.getByRole("combobox", { name: "Customer" })).toHaveProperty("value", "Meena Builders");
    expect(screen.getByRole("combobox", { name: "Against invoice" })).toHaveProperty("value", "INV/26-27/0040 · 20 Apr 2026");
    // 2 x 100.00 at 12% is 224.00, not 236.00.
    await waitFor(() => expect(within(rowOf(0)).getByText("₹224.00")).toBeTruthy());
    await user.click(saveButton());

    await screen.findByText("Sale return saved");
    expect(sent("sale_returns_create")[0]).toMatchObject({ input: { customer_id: 6, original_id: 40, paid_amount: 22400 } });
    expect((await screen.findByTestId("landed")).textContent).toBe("/sales/returns");
  });

  it("against an unpaid invoice takes the note off what it owes by default, refunding nothing", async () => {
    // ₹28,518 on credit, nothing paid; one pipe comes back (₹118.00).
    const invoice = voucher({ id: 40, customer_id: 5, total: 2851800, paid_amount: 0, payment_mode: "credit", items: [line(7, { quantity: 1000 })] });
    const { user, sent } = renderEditor("/sales/returns/new", {
      sales_list: () => ({ ok: [invoice] }),
      sales_get: () => ({ ok: invoice }),
      sale_returns_list: () => ({ ok: [] }),
      customer_outstanding: () => ({ ok: 2851800 }),
    });
    await user.click(await screen.findByRole("combobox", { name: "Against invoice" }));
    await user.click(await screen.findByRole("option", { name: /INV\/26-27\/0040/ }));
    await waitFor(() => expect(received().placeholder).toBe("0.00"));
    // The mode stays Cash: only what is refunded would be paid out by it.
    expect(screen.getByRole("radio", { name: "Cash" }).getAttribute("aria-checked")).toBe("true");
    expect(screen.getByText("Leave blank to take it all off what the invoice still owes — nothing is refunded")).toBeTruthy();
    expect(screen.queryByTestId("balance-banner")).toBeNull();
    await user.click(saveButton());
    await screen.findByText("Sale return saved");
    expect(sent("sale_returns_create")[0]).toMatchObject({ input: { customer_id: 5, original_id: 40, paid_amount: 0, payment_mode: "cash" } });
  });

  it("refunds only what is over the invoice's balance, and what the user types", async () => {
    // ₹100.00 still owed on the invoice; two pipes come back (₹236.00).
    const invoice = voucher({ id: 40, customer_id: 5, total: 50000, paid_amount: 40000, payment_mode: "cash", items: [line(7, { quantity: 2000 })] });
    const { user, sent } = renderEditor("/sales/returns/new", {
      sales_list: () => ({ ok: [invoice] }),
      sales_get: () => ({ ok: invoice }),
      sale_returns_list: () => ({ ok: [] }),
      customer_outstanding: () => ({ ok: 10000 }),
    });
    await user.click(await screen.findByRole("combobox", { name: "Against invoice" }));
    await user.click(await screen.findByRole("option", { name: /INV\/26-27\/0040/ }));
    await waitFor(() => expect(received().placeholder).toBe("136.00"));
    expect(screen.getByText("Leave blank to take ₹100.00 off what the invoice still owes and refund the rest")).toBeTruthy();
    expect(screen.getByTestId("balance-banner").textContent).toBe("Left on their balance₹100.00");
    await typeInto(user, received(), "236");
    expect(screen.queryByTestId("balance-banner")).toBeNull();
    await user.click(saveButton());
    await screen.findByText("Sale return saved");
    expect(sent("sale_returns_create")[0]).toMatchObject({ input: { paid_amount: 23600 } });
  });

  it("clears the invoice when another customer is chosen, and never warns of stock", async () => {
    const invoice = voucher({ id: 40, customer_id: 6, customer_name: "Meena Builders", items: [line(7, { quantity: 90000 })] });
    const { user } = renderEditor("/sales/returns/new", {
      sales_list: () => ({ ok: [invoice] }),
      sales_get: () => ({ ok: invoice }),
    });
    await user.click(await screen.findByRole("combobox", { name: "Against invoice" }));
    await user.click(await screen.findByRole("option", { name: /INV\/26-27\/0040/ }));
    await waitFor(() => expect(inRow(0, "Quantity").value).toBe("90"));
    expect(within(rowOf(0)).queryByRole("img", { name: "Not enough stock" })).toBeNull();
    await chooseCustomer(user, "Ravi");
    expect(screen.getByRole("combobox", { name: "Against invoice" })).toHaveProperty("value", "");
    // The lines stay as they were once they hold a product.
    expect(inRow(0, "Quantity").value).toBe("90");
  });
});

describe("the keyboard at the counter", () => {
  it("opens a new sale with the focus on the scan box, so a first scan lands in the bill", async () => {
    await openEditor("/sales/new");
    await waitFor(() => expect(document.activeElement).toBe(screen.getByLabelText("Scan a barcode")));
  });

  it("adds every code of a burst typed faster than the look-ups answer, in scan order, with a toast for the one that finds nothing", async () => {
    const bolt = product(9, "Hex Bolt", { sale_price: 500 });
    const byCode: Record<string, Product> = { "701": PIPE, "702": TAP, "703": bolt };
    // The first code is answered last: the products still land in the order scanned.
    const { user } = await openEditor("/sales/new", {
      products_by_barcode: (args) => {
        const code = String(args.code);
        return new Promise((resolve) => setTimeout(() => resolve({ ok: byCode[code] ?? null }), code === "701" ? 40 : 0));
      },
    });
    const scan = screen.getByLabelText("Scan a barcode") as HTMLInputElement;
    const error = vi.spyOn(toast, "error");
    await user.type(scan, "701{Enter}702{Enter}555{Enter}703{Enter}702{Enter}701{Enter}");

    await waitFor(() => expect(inRow(0, "Quantity").value).toBe("2"));
    await waitFor(() => expect(productBox(3).value).toBe(""));
    expect([0, 1, 2].map((index) => [productBox(index).value, inRow(index, "Quantity").value])).toEqual([
      ["PVC Pipe 1in", "2"],
      ["Brass Tap", "2"],
      ["Hex Bolt", "1"],
    ]);
    expect(document.querySelector('[data-line="4"]')).toBeNull();
    expect(error.mock.calls).toEqual([["No product has the barcode 555"]]);
    // 2 × ₹100 + 2 × ₹250 + ₹5 with 18 % GST, rounded to the rupee.
    expect(screen.getByTestId("total-bar-total").textContent).toBe("₹832.00");
    expect(scan.value).toBe("");
    error.mockRestore();
  });

  it.each([
    // how the save is asked for, the codes scanned (555 finds nothing), and the products saved in
    // order, or null when the save is stopped
    ["Ctrl+S", ["701", "702", "703", "702"], [7, 8, 9]],
    ["the Save button", ["701", "702", "703", "702"], [7, 8, 9]],
    // A code still looking up when the save was asked that finds nothing stops it, wherever it
    // came among them: the bill is not what the cashier scanned.
    ["the Save button", ["701", "555", "702"], null],
    ["Ctrl+S", ["701", "702", "555"], null],
  ])("a save asked for with %s while the codes %j still look up waits for them, and saves %j", async (how, codes, saved) => {
    const bolt = product(9, "Hex Bolt", { sale_price: 500 });
    const byCode: Record<string, Product> = { "701": PIPE, "702": TAP, "703": bolt };
    // Every look-up is held until the test lets them all answer.
    const held: Array<() => void> = [];
    const { user, sent } = await openEditor("/sales/new", {
      products_by_barcode: (args) => new Promise((resolve) => held.push(() => resolve({ ok: byCode[String(args.code)] ?? null }))),
    });
    const scan = screen.getByLabelText("Scan a barcode") as HTMLInputElement;
    const error = vi.spyOn(toast, "error");
    await user.type(scan, codes.map((code) => `${code}{Enter}`).join(""));
    if (how === "Ctrl+S") await user.keyboard("{Control>}s{/Control}");
    else await user.click(saveButton());
    // Nothing goes while the codes look up, however long they take; the scan box keeps the focus.
    await new Promise((resolve) => setTimeout(resolve, 500));
    expect(sent("sales_create")).toEqual([]);
    expect(document.activeElement).toBe(scan);
    expect(saveButton().getAttribute("aria-busy")).toBe("true");
    act(() => held.forEach((answer) => answer()));

    if (saved === null) {
      // The code's text comes back into the box, selected, so the next scan types over it; the
      // code's own toast is the only word on it, and the lines found stay on the bill.
      await waitFor(() => expect(saveButton().getAttribute("aria-busy")).toBeNull());
      await new Promise((resolve) => setTimeout(resolve, 100));
      expect(error.mock.calls.map(([message]) => message)).toEqual(["No product has the barcode 555"]);
      expect(scan.value).toBe("555");
      expect([scan.selectionStart, scan.selectionEnd]).toEqual([0, 3]);
      expect(document.activeElement).toBe(scan);
      expect(sent("sales_create")).toEqual([]);
      expect([productBox(0).value, productBox(1).value, productBox(2).value]).toEqual(["PVC Pipe 1in", "Brass Tap", ""]);

      // The next scan types over it, and the bill then saves with it.
      await user.keyboard("703{Enter}");
      await waitFor(() => expect(held).toHaveLength(codes.length + 1));
      act(() => held.at(-1)!());
      await waitFor(() => expect(productBox(2).value).toBe("Hex Bolt"));
      await user.keyboard("{Control>}s{/Control}");
      expect(await screen.findByText("Sale saved")).toBeTruthy();
      expect(sent("sales_create")).toMatchObject([{ input: { items: [{ product_id: 7 }, { product_id: 8 }, { product_id: 9 }] } }]);
      expect(error).toHaveBeenCalledTimes(1);
    } else {
      expect(await screen.findByText("Sale saved")).toBeTruthy();
      const [call] = sent("sales_create") as Array<{ input: { items: Array<{ product_id: number; quantity: number }> } }>;
      expect(call!.input.items.map((item) => item.product_id)).toEqual(saved);
      expect(sent("sales_create")).toHaveLength(1);
      expect(error).not.toHaveBeenCalled();
    }
    error.mockRestore();
  });

  it("refuses Received it cannot read on its own field, and sends nothing", async () => {
    const { user, sent } = await openEditor("/sales/new");
    await pickProduct(user, 0, "PVC Pipe");
    await typeInto(user, received(), "12..5");
    // Not the whole bill: text that cannot be read is never taken as blank.
    expect(screen.queryByTestId("balance-banner")).toBeNull();
    await user.click(saveButton());
    expect(await screen.findByText("Received must be a number")).toBeTruthy();
    expect(received().getAttribute("aria-invalid")).toBe("true");
    expect(sent("sales_create")).toEqual([]);
  });

  it("closes the customer list when Tab leaves it", async () => {
    const { user } = await openEditor("/sales/new");
    await user.click(screen.getByRole("combobox", { name: "Customer" }));
    expect(await screen.findByRole("listbox")).toBeTruthy();
    await user.tab();
    expect(screen.queryByRole("listbox")).toBeNull();
  });

  it("takes Esc to the open list first, then asks before leaving a half-made bill", async () => {
    const { user, location } = await openEditor("/sales/new");
    await pickProduct(user, 0, "PVC Pipe");
    await user.click(productBox(1));
    expect(await screen.findByRole("listbox")).toBeTruthy();

    await user.keyboard("{Escape}");
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(location()).toBe("/sales/new");

    await user.keyboard("{Escape}");
    const dialog = await screen.findByRole("alertdialog", { name: "Leave without saving?" });
    expect(within(dialog).getByText("What you entered here will be lost.")).toBeTruthy();
    await waitFor(() => expect(document.activeElement).toBe(within(dialog).getByRole("button", { name: "Keep editing" })));
    await user.keyboard("{Enter}");
    await waitFor(() => expect(screen.queryByRole("alertdialog")).toBeNull());
    expect(location()).toBe("/sales/new");
    expect(productBox(0).value).toBe("PVC Pipe 1in");

    await user.click(screen.getByRole("button", { name: "Back" }));
    await user.click(within(await screen.findByRole("alertdialog")).getByRole("button", { name: "Leave" }));
    expect(await screen.findByTestId("landed")).toBeTruthy();
    expect(location()).toBe("/sales");
  });

  it("asks on any change of route, as the ribbon and the function keys make, and keeps the bill", async () => {
    const { user, router, location } = await openEditor("/sales/new");
    await pickProduct(user, 0, "PVC Pipe");
    await act(async () => {
      void router.navigate({ to: "/sales/returns" });
    });
    await user.click(within(await screen.findByRole("alertdialog")).getByRole("button", { name: "Keep editing" }));
    expect(location()).toBe("/sales/new");
    expect(productBox(0).value).toBe("PVC Pipe 1in");
  });

  it("leaves at once when nothing was entered", async () => {
    const { user, location } = await openEditor("/sales/new");
    await user.keyboard("{Escape}");
    expect(await screen.findByTestId("landed")).toBeTruthy();
    expect(location()).toBe("/sales");
    expect(screen.queryByRole("alertdialog")).toBeNull();
  });

  it("goes on to the saved sale without asking", async () => {
    const { user, location } = await openEditor("/sales/new");
    await pickProduct(user, 0, "PVC Pipe");
    await user.click(saveButton());
    expect(await screen.findByTestId("landed")).toBeTruthy();
    expect(location()).toBe("/sales/77");
    expect(screen.queryByRole("alertdialog")).toBeNull();
  });
});

/** A command held until the test lets it answer, with what it then answers. */
function heldCommand(reply: FakeReply) {
  const waiting: Array<() => void> = [];
  return {
    handler: () => new Promise<FakeReply>((resolve) => waiting.push(() => resolve(reply))),
    held: () => waiting.length,
    answer: () => act(() => waiting.splice(0).forEach((answer) => answer())),
  };
}

const savedItems = (sent: (name: string) => unknown[]) =>
  (sent("sales_create") as Array<{ input: { items: Array<{ product_id: number }> } }>).map((call) => call.input.items.map((item) => item.product_id));

describe("a code that found nothing and the save after it", () => {
  it.each([
    // the pause after the code that found nothing, and the products saved (null: the save stops)
    [0, null],
    [400, [7, 8]],
  ])("after a pause of %i ms the save %j", async (pauseMs, saved) => {
    const byCode: Record<string, Product> = { "701": PIPE, "702": TAP };
    const { user, sent } = await openEditor("/sales/new", {
      products_by_barcode: (args) => ({ ok: byCode[String(args.code)] ?? null }),
    });
    const scan = screen.getByLabelText("Scan a barcode") as HTMLInputElement;
    const error = vi.spyOn(toast, "error");
    await user.type(scan, "701{Enter}555{Enter}");
    await waitFor(() => expect(error).toHaveBeenCalledWith("No product has the barcode 555"));
    // A cashier who stops long enough has seen the toast, and goes on past it on purpose; one who
    // scans straight on and saves has not, and the save stops at the code.
    if (pauseMs > 0) await new Promise((resolve) => setTimeout(resolve, pauseMs));
    // Typed over the code that came back into the box, selected.
    await user.keyboard("702{Enter}");
    await waitFor(() => expect(productBox(1).value).toBe("Brass Tap"));
    await user.keyboard("{Control>}s{/Control}");
    if (saved === null) {
      await waitFor(() => expect(scan.value).toBe("555"));
      expect(scan.selectionStart).toBe(0);
      expect(scan.selectionEnd).toBe(3);
      await new Promise((resolve) => setTimeout(resolve, 400));
      expect(savedItems(sent)).toEqual([]);
    } else {
      expect(await screen.findByText("Sale saved")).toBeTruthy();
      expect(savedItems(sent)).toEqual([saved]);
    }
    error.mockRestore();
  });
});

describe("one save at a time", () => {
  it("sends one sale for Ctrl+S pressed twice, and nothing more once it is saved", async () => {
    const save = heldCommand({ ok: voucher({ id: 77 }) });
    const { user, sent } = await openEditor("/sales/new", { sales_create: save.handler });
    await pickProduct(user, 0, "PVC Pipe");
    await user.keyboard("{Control>}s{/Control}{Control>}s{/Control}");
    await new Promise((resolve) => setTimeout(resolve, 200));
    expect(savedItems(sent)).toEqual([[7]]);
    save.answer();
    expect((await screen.findByTestId("landed")).textContent).toBe("/sales/77");
    await whenKeysDelivered();
    await new Promise((resolve) => setTimeout(resolve, 100));
    expect(savedItems(sent)).toEqual([[7]]);
  });

  it.each([
    // the codes still looking up when Save is pressed, and the products then saved
    [[], [7]],
    [["702", "702"], [7, 8]],
  ])("sends one sale for Save pressed twice before the page redraws, with the codes %j still looking up", async (codes, saved) => {
    const lookups = heldCommand({ ok: TAP });
    const save = heldCommand({ ok: voucher({ id: 77 }) });
    const { user, sent } = await openEditor("/sales/new", { products_by_barcode: lookups.handler, sales_create: save.handler });
    await pickProduct(user, 0, "PVC Pipe");
    if (codes.length > 0) {
      await user.type(screen.getByLabelText("Scan a barcode"), codes.map((code) => `${code}{Enter}`).join(""));
      await waitFor(() => expect(lookups.held()).toBe(codes.length));
    }
    act(() => {
      saveButton().click();
      saveButton().click();
    });
    await new Promise((resolve) => setTimeout(resolve, 300));
    lookups.answer();
    await waitFor(() => expect(save.held()).toBeGreaterThan(0));
    await new Promise((resolve) => setTimeout(resolve, 100));
    save.answer();
    expect(await screen.findByText("Sale saved")).toBeTruthy();
    await new Promise((resolve) => setTimeout(resolve, 200));
    expect(savedItems(sent)).toEqual([saved]);
  });

  it.each([
    // the answer to the question, where the cashier then is, and the bill's first line there
    ["Keep editing", "/sales/new", "Brass Tap"],
    ["Leave", "/sales", null],
  ])("asks before leaving a bill whose only code still looks up; %s ends on %s", async (answer, at, line) => {
    const lookups = heldCommand({ ok: TAP });
    const { user, location } = await openEditor("/sales/new", { products_by_barcode: lookups.handler });
    await user.type(screen.getByLabelText("Scan a barcode"), "702{Enter}");
    await waitFor(() => expect(lookups.held()).toBe(1));
    await user.keyboard("{Escape}");
    const dialog = await screen.findByRole("alertdialog", { name: "Leave without saving?" });
    expect(location()).toBe("/sales/new");
    await user.click(within(dialog).getByRole("button", { name: answer }));
    lookups.answer();
    await waitFor(() => expect(location()).toBe(at));
    if (line === null) expect(await screen.findByTestId("landed")).toBeTruthy();
    else await waitFor(() => expect(productBox(0).value).toBe(line));
  });

  it("keeps a code scanned into the credit-limit question for the bill, and saves it with the rest on Save anyway", async () => {
    const { user, sent } = await openEditor("/sales/new", {
      customer_outstanding: () => ({ ok: 10000 }),
      products_by_barcode: (args) => ({ ok: args.code === "890123" ? TAP : null }),
    });
    await pickProduct(user, 0, "PVC Pipe");
    await chooseCustomer(user, "Meena");
    await user.click(screen.getByRole("radio", { name: "Credit" }));
    await user.click(saveButton());
    const dialog = await screen.findByRole("dialog", { name: "Over the credit limit" });
    const saveAnyway = within(dialog).getByRole("button", { name: "Save anyway" });
    await waitFor(() => expect(document.activeElement).toBe(saveAnyway));

    // The code's Enter presses nothing: the question stands, and the code waits for the bill.
    sendKeys("890123{Enter}", SCANNER_MS);
    expect(keysWaiting()).toBe(true);
    await new Promise((resolve) => setTimeout(resolve, 200));
    expect(screen.getByRole("dialog", { name: "Over the credit limit" })).toBe(dialog);
    expect(sent("products_by_barcode")).toEqual([]);
    expect(sent("sales_create")).toEqual([]);

    await user.click(saveAnyway);
    expect(await screen.findByText("Sale saved")).toBeTruthy();
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(sent("products_by_barcode")).toEqual([{ code: "890123" }]);
    expect(savedItems(sent)).toEqual([[7, 8]]);
  });

  it.each([
    // the key, what the save is doing when it is pressed, and the pages the cashier then goes to
    ["{F8}", "being written", ["/sales/77", "/sales/new"]],
    ["{F8}", "waiting for a code", ["/sales/77", "/sales/new"]],
    // Esc was meant for the bill being saved: it leaves nothing once that bill is saved.
    ["{Escape}", "waiting for a code", ["/sales/77"]],
  ])("%s pressed while the save is %s waits for it, then goes to %j", async (key, phase, pages) => {
    const save = heldCommand({ ok: voucher({ id: 77 }) });
    const lookups = heldCommand({ ok: TAP });
    const { user, sent, location, router } = await openEditor("/sales/new", { sales_create: save.handler, products_by_barcode: lookups.handler });
    const visited: string[] = [];
    router.subscribe("onResolved", () => visited.push(router.state.location.href));
    await pickProduct(user, 0, "PVC Pipe");
    if (phase === "waiting for a code") {
      await user.type(screen.getByLabelText("Scan a barcode"), "702{Enter}");
      await waitFor(() => expect(lookups.held()).toBe(1));
    }
    await user.keyboard("{Control>}s{/Control}");
    if (phase === "being written") await waitFor(() => expect(save.held()).toBe(1));
    await user.keyboard(key);

    // Nothing moves while the save is on its way: the key waits behind it.
    await new Promise((resolve) => setTimeout(resolve, 300));
    expect(keysWaiting()).toBe(true);
    expect(location()).toBe("/sales/new");
    expect(visited).toEqual([]);
    expect(screen.queryByRole("alertdialog")).toBeNull();

    lookups.answer();
    await waitFor(() => expect(save.held()).toBe(1));
    save.answer();
    await waitFor(() => expect(visited).toEqual(pages));
    await whenKeysDelivered();
    expect(location()).toBe(pages.at(-1));
    expect(savedItems(sent)).toEqual([phase === "being written" ? [7] : [7, 8]]);
    if (pages.at(-1) === "/sales/new") {
      // A fresh bill, ready for the next customer.
      await screen.findByTestId("sale-editor");
      expect(productBox(0).value).toBe("");
    }
  });
});

describe("a save the core answers late", () => {
  it.each([
    // how the core answers, the keys typed 0.3 s after Ctrl+S, the pages the cashier goes to, and
    // the bill then on screen
    ["saves it", { ok: voucher({ id: 77 }) }, "{F8}890123{Enter}", ["/sales/77", "/sales/new"], ["Brass Tap"]],
    // The bill is still open: the code goes on to it as a slow hand's would.
    ["refuses it", { err: { code: "MESSAGE", message: "The books are busy" } }, "890123{Enter}", [], ["PVC Pipe 1in", "Brass Tap"]],
  ] as Array<[string, FakeReply, string, string[], string[]]>)(
    "keeps the keys typed after Ctrl+S waiting for as long as it takes, says it is still saving, and when it %s lets them go on",
    async (_, reply, keys, pages, bill) => {
      const save = heldCommand(reply);
      const { user, sent, location, router } = await openEditor("/sales/new", {
        sales_create: save.handler,
        products_by_barcode: (args) => ({ ok: args.code === "890123" ? TAP : null }),
      });
      const visited: string[] = [];
      router.subscribe("onResolved", () => visited.push(router.state.location.href));
      await pickProduct(user, 0, "PVC Pipe");
      await user.click(screen.getByLabelText("Scan a barcode"));
      await user.keyboard("{Control>}s{/Control}");
      await waitFor(() => expect(save.held()).toBe(1));
      expect(screen.queryByText(STILL_SAVING)).toBeNull();

      vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
      try {
        sendKeys(keys, SCANNER_MS, 300);
        // Far longer than any save should take: the keys still wait, and nothing joins the bill.
        await vi.advanceTimersByTimeAsync(12_000);
      } finally {
        vi.useRealTimers();
      }
      expect(keysWaiting()).toBe(true);
      expect(location()).toBe("/sales/new");
      expect(productBox(1).value).toBe("");
      expect(await screen.findByText(STILL_SAVING)).toBeTruthy();

      save.answer();
      await waitFor(() => expect(visited).toEqual(pages));
      await waitFor(() => expect(screen.queryByText(STILL_SAVING)).toBeNull());
      await whenKeysDelivered();
      await screen.findByTestId("sale-editor");
      await waitFor(() => expect(bill.map((_line, index) => productBox(index).value)).toEqual(bill));
      expect(productBox(bill.length).value).toBe("");
      expect(location()).toBe(pages.at(-1) ?? "/sales/new");
      expect(savedItems(sent)).toEqual([[7]]);
    },
  );
});

describe("where the cursor goes once a customer is chosen, a dialog over the bill closes, or a line goes", () => {
  const scanBox = () => screen.getByLabelText("Scan a barcode") as HTMLInputElement;
  const customerBox = () => screen.getByRole("combobox", { name: "Customer" }) as HTMLInputElement;

  /** Opens "New customer" from the Customer box with the name typed there. */
  async function openNewCustomer(user: UserEvent) {
    await user.click(customerBox());
    await typeKeys(user, "Zed{Enter}", HAND_MS);
    const dialog = await screen.findByRole("dialog", { name: "New customer" });
    await waitFor(() => expect(dialog.contains(document.activeElement)).toBe(true));
  }

  /** The editor, with "New customer" making a customer of the name typed and one code known. */
  function openCounter() {
    const customers = [RAVI, MEENA];
    return openEditor("/sales/new", {
      customers_list: () => ({ ok: customers }),
      customers_create: (args) => {
        const created = { ...MEENA, id: 9, name: (args.input as { name: string }).name };
        customers.push(created);
        return { ok: created };
      },
      products_by_barcode: (args) => ({ ok: args.code === "890123" ? TAP : null }),
    });
  }

  it("takes a code scanned right after a customer picked with Enter as a line, not as text in the Customer box", async () => {
    const { user } = await openCounter();
    await user.click(customerBox());
    await typeKeys(user, "rav", HAND_MS);
    await screen.findByRole("option", { name: /Ravi Traders/ });
    await typeKeys(user, "{Enter}", HAND_MS);
    typeLive("890123{Enter}", SCANNER_MS);
    await whenKeysDelivered();
    await waitFor(() => expect(productBox(0).value).toBe("Brass Tap"));
    expect(customerBox().value).toBe("Ravi Traders");
    expect(document.activeElement).toBe(scanBox());
    expect(scanBox().value).toBe("");
  });

  it("moves the cursor to the quantity after an Enter that comes once the matches are drawn but before that draw's effects ran", async () => {
    // A text searched before is answered from what the page keeps, in the very draw that takes the
    // text: on a busy page that draw's effects run in a later task, and a key already waiting is
    // handled in between. The Enter picks from the matches drawn, and the cursor must still go on
    // to the line's quantity, so "2" is its quantity.
    const { user } = await openEditor("/sales/new", {
      // Every text but "pipe" lists both products: the answer to "pipe" takes Brass Tap off the list.
      products_list: (args) => ({ ok: args.search === "pipe" ? [PIPE] : [PIPE, TAP] }),
    });
    await user.click(productBox(0));
    await typeKeys(user, "pipe", HAND_MS);
    await waitFor(() => expect(screen.queryByRole("option", { name: /Brass Tap/ })).toBeNull());
    await typeKeys(user, "{Escape}", HAND_MS);
    await typeKeys(user, "pi", HAND_MS);
    await screen.findByRole("option", { name: /Brass Tap/ });
    const react = globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean | undefined };
    const actEnvironment = react.IS_REACT_ACT_ENVIRONMENT;
    // The draw that takes the list down to one product also lines up the Enter, as a key the
    // window handed over while the page drew: it comes after that draw, ahead of its effects.
    const removeChild = Node.prototype.removeChild;
    let enterQueued = false;
    const spy = vi.spyOn(Node.prototype, "removeChild").mockImplementation(function (this: Node, child) {
      if (!enterQueued && child instanceof HTMLElement && child.getAttribute("role") === "option") {
        enterQueued = true;
        setImmediate(() => typeLive("{Enter}", HAND_MS));
      }
      return removeChild.call(this, child) as never;
    });
    try {
      await typeKeys(user, "pe", HAND_MS);
      // Outside the test's own batching, so the page draws and runs effects as it does for real.
      react.IS_REACT_ACT_ENVIRONMENT = false;
      await waitFor(() => expect(productBox(0).value).toBe("PVC Pipe 1in"));
    } finally {
      spy.mockRestore();
      react.IS_REACT_ACT_ENVIRONMENT = actEnvironment;
    }
    expect(enterQueued).toBe(true);
    await waitFor(() => expect(document.activeElement).toBe(inRow(0, "Quantity")));
    await typeKeys(user, "2{Enter}", HAND_MS);
    await whenKeysDelivered();
    expect(productBox(0).value).toBe("PVC Pipe 1in");
    expect(inRow(0, "Quantity").value).toBe("2");
  });

  it.each([
    // what happens, where the cursor then is, the keys typed next, and the bill they make
    [
      "a new customer saved",
      async (user: UserEvent) => {
        await openNewCustomer(user);
        await typeKeys(user, "{Enter}", HAND_MS);
        expect(await screen.findByText("Customer added")).toBeTruthy();
      },
      scanBox,
      ["890123{Enter}", SCANNER_MS],
      ["Brass Tap"],
    ],
    [
      "a new customer dismissed with Esc",
      async (user: UserEvent) => {
        await openNewCustomer(user);
        await typeKeys(user, "{Escape}", HAND_MS);
      },
      scanBox,
      ["890123{Enter}", SCANNER_MS],
      ["Brass Tap"],
    ],
    [
      "a new item dismissed with Esc",
      async (user: UserEvent) => {
        await user.click(productBox(0));
        await typeKeys(user, "zzz", HAND_MS);
        await screen.findByRole("option", { name: /Add item “zzz”/ });
        await waitFor(() => expect(screen.getAllByRole("option")).toHaveLength(1));
        await typeKeys(user, "{Enter}", HAND_MS);
        const dialog = await screen.findByRole("dialog", { name: "New item" });
        await waitFor(() => expect(dialog.contains(document.activeElement)).toBe(true));
        await typeKeys(user, "{Escape}", HAND_MS);
      },
      () => productBox(0),
      ["tap{Enter}", HAND_MS],
      ["Brass Tap"],
    ],
    [
      "a line taken off with Space on its remove button",
      async (user: UserEvent) => {
        await typeKeys(user, "890123{Enter}", SCANNER_MS);
        await waitFor(() => expect(productBox(0).value).toBe("Brass Tap"));
        within(rowOf(0)).getByRole("button", { name: "Remove line" }).focus();
        await typeKeys(user, " ", HAND_MS);
      },
      () => productBox(0),
      ["pipe{Enter}", HAND_MS],
      ["PVC Pipe 1in"],
    ],
  ] as Array<[string, (user: UserEvent) => Promise<void>, () => HTMLElement, [string, number], string[]]>)(
    "after %s the cursor is where the next line goes, and the next keys make it",
    async (_, happen, stop, [keys, gapMs], bill) => {
      const { user } = await openCounter();
      await happen(user);
      await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
      await waitFor(() => expect(document.activeElement).toBe(stop()));
      await typeKeys(user, keys, gapMs);
      await whenKeysDelivered();
      await waitFor(() => expect(bill.map((_line, index) => productBox(index).value)).toEqual(bill));
      expect(productBox(bill.length).value).toBe("");
      expect(customerBox().getAttribute("data-unchosen")).toBeNull();
    },
  );
});
