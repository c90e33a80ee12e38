import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import { toast } from "../../lib/toast";
import { Landed, renderRoutes, type PageRoute } from "../../test/routes";
import { CORE_REFUSAL, installFakeShell, removeFakeShell, type FakeHandler, type FakeReply } from "../../test/shell";
import { SaleViewPage } from "./SaleViewPage";
import type { SaleDetail, SaleLine } from "./types";

beforeEach(() => {
  // The router restores the scroll position on every navigation, which jsdom does not do.
  vi.spyOn(window, "scrollTo").mockImplementation(() => undefined);
});

afterEach(() => {
  removeFakeShell();
  toast.dismiss();
  vi.restoreAllMocks();
});

const COMPANY = {
  name: "Sharma Hardware",
  legal_name: null,
  gstin: "07ABCDE1234F1Z5",
  state_code: "07",
  address_line1: "12 Chandni Chowk",
  address_line2: null,
  city: "Delhi",
  state: "Delhi",
  pincode: "110006",
  phone: "9810012345",
  gst_registration: "regular",
};

function line(overrides: Partial<SaleLine>): SaleLine {
  return {
    id: 1,
    sale_id: 7,
    product_id: 4,
    product_name: "Brass Hinge",
    hsn_code: "8302",
    unit_id: 1,
    unit_symbol: "Pcs",
    quantity: 1500,
    base_quantity: 1500,
    rate: 125000,
    mrp: null,
    cost_price: 90000,
    discount_kind: "percent",
    discount_percent: 1000,
    discount_amount: 18750,
    bill_discount_amount: 0,
    taxable_value: 168750,
    tax_rate: 1800,
    cgst_amount: 15187,
    sgst_amount: 15188,
    igst_amount: 0,
    line_total: 199125,
    ...overrides,
  };
}

// ₹1,000 on an intra-state invoice, ₹400 of it taken in UPI.
function sale(overrides: Partial<SaleDetail> = {}): SaleDetail {
  return {
    id: 7,
    uuid: "u-7",
    doc_type: "sale",
    customer_id: 3,
    customer_name: "Asha Traders",
    invoice_no: "INV/26-27/0007",
    doc_date: "2026-04-05",
    is_interstate: false,
    price_tier: "retail",
    subtotal: 84746,
    discount_amount: 0,
    bill_discount_kind: "amount",
    bill_discount_percent: 0,
    bill_discount_amount: 0,
    bill_discount_steps: [],
    cgst_amount: 7627,
    sgst_amount: 7627,
    igst_amount: 0,
    round_off: 0,
    total: 100000,
    paid_amount: 40000,
    payment_mode: "upi",
    status: "confirmed",
    cancel_reason: null,
    revised_from_id: null,
    original_sale_id: null,
    original_invoice_no: null,
    original_doc_date: null,
    notes: null,
    created_at: 1,
    updated_at: 1,
    items: [line({})],
    ...overrides,
  };
}

const CREDIT_NOTE = sale({
  id: 9,
  doc_type: "sale_return",
  invoice_no: "CN/26-27/0002",
  original_sale_id: 7,
  original_invoice_no: "INV/26-27/0007",
  original_doc_date: "2026-04-01",
  paid_amount: 0,
  payment_mode: "credit",
});

function renderView(path: string, handlers: Record<string, FakeHandler>) {
  const shell = installFakeShell({ company_get: () => ({ ok: COMPANY }), ...handlers });
  const pages: PageRoute[] = [
    ["/sales", Landed],
    ["/sales/returns", Landed],
    ["/sales/$id", SaleViewPage],
    ["/sales/$id/edit", Landed],
    ["/sales/returns/$id/edit", Landed],
    ["/print/sale/$id", Landed],
  ];
  return { shell, ...renderRoutes(path, pages) };
}

/** Shows the voucher and waits until it is on screen. */
async function view(doc: SaleDetail, company: unknown = COMPANY) {
  const rendered = renderView(`/sales/${doc.id}`, { sales_get: () => ({ ok: doc }), company_get: () => ({ ok: company }) });
  await screen.findByTestId("sale-document");
  return rendered;
}

function toolbarButtons(): string[] {
  return within(screen.getByTestId("sale-toolbar"))
    .getAllByRole("button")
    .map((button) => button.textContent ?? "");
}

function totals(): Array<[string, string]> {
  const list = screen.getByTestId("sale-totals");
  return Array.from(list.children).map((row) => [row.querySelector("dt")?.textContent ?? "", row.querySelector("dd")?.textContent ?? ""]);
}

function lineCells(): string[][] {
  const table = screen.getByTestId("sale-lines");
  return within(table)
    .getAllByRole("row")
    .map((row) => Array.from(row.children).map((cell) => cell.textContent ?? ""));
}

const NOTICE_TAIL = ". It no longer counts towards stock, GST or balances.";

describe("loading a voucher", () => {
  it("asks for the route's id as a number and shows a spinner until the answer", async () => {
    let answer: (reply: FakeReply) => void = () => undefined;
    const { shell } = renderView("/sales/7", { sales_get: () => new Promise<FakeReply>((resolve) => (answer = resolve)) });
    expect(await screen.findByRole("progressbar")).toBeTruthy();
    expect(shell.callsOf("sales_get").map((call) => call.args)).toEqual([{ id: 7 }]);
    answer({ ok: sale() });
    expect(await screen.findByTestId("sale-document")).toBeTruthy();
    expect(screen.queryByRole("progressbar")).toBeNull();
  });

  it.each<[string, string, FakeHandler, unknown[]]>([
    ["the core has no such voucher", "/sales/7", () => ({ ok: null }), [{ id: 7 }]],
    ["the read fails", "/sales/7", () => ({ err: { code: "DATABASE", message: "The database is locked." } }), [{ id: 7 }]],
    ["the address holds no number", "/sales/abc", () => ({ ok: sale() }), []],
  ])("says the invoice is not found when %s", async (_case, path, reply, asked) => {
    const { shell } = renderView(path, { sales_get: reply });
    expect(await screen.findByText("Invoice not found.")).toBeTruthy();
    expect(screen.queryByTestId("sale-document")).toBeNull();
    expect(screen.queryByTestId("sale-toolbar")).toBeNull();
    expect(shell.callsOf("sales_get").map((call) => call.args)).toEqual(asked);
  });
});

describe("the document", () => {
  it("shows a confirmed invoice in full", async () => {
    await view(sale());
    const shop = screen.getByTestId("sale-shop");
    expect(Array.from(shop.children).map((item) => item.textContent)).toEqual([
      "Sharma Hardware",
      "12 Chandni Chowk",
      "Delhi, Delhi, 110006",
      "GSTIN: 07ABCDE1234F1Z5",
      "Ph: 9810012345",
    ]);
    const heading = screen.getByTestId("sale-heading");
    expect(within(heading).getByRole("heading").textContent).toBe("TAX INVOICE");
    expect(heading.textContent).toContain("No: INV/26-27/0007");
    expect(heading.textContent).toContain("Date: 05 Apr 2026");
    expect(heading.textContent).toContain("Payment: UPI");
    expect(within(heading).getByText("Part paid · UPI").getAttribute("data-tone")).toBe("warning");
    expect(heading.textContent).not.toContain("Against");

    expect(screen.getByTestId("sale-bill-to").textContent).toBe("Bill ToAsha Traders");
    expect(totals()).toEqual([
      ["Taxable value", "₹847.46"],
      ["CGST", "₹76.27"],
      ["SGST", "₹76.27"],
      ["Total", "₹1,000.00"],
      ["Paid (UPI)", "₹400.00"],
      ["Balance due", "₹600.00"],
    ]);
    expect(screen.getByTestId("sale-total").textContent).toBe("₹1,000.00");
    expect(screen.getByTestId("sale-payment-summary").textContent).toBe("Payment: ₹400.00 paid by UPI · ₹600.00 balance due");
    expect(screen.getByText("Thank you for your business.")).toBeTruthy();
    expect(screen.getByText("For Sharma Hardware")).toBeTruthy();
    expect(screen.getByText("Authorised Signatory")).toBeTruthy();
    expect(screen.queryByTestId("cancelled-notice")).toBeNull();
    expect(screen.queryByTestId("watermark")).toBeNull();
    expect(screen.getByTestId("sale-document").className).not.toContain("opacity-60");
  });

  it("lists the lines with their figures and a dash for what is missing", async () => {
    await view(
      sale({
        items: [
          line({}),
          line({
            id: 2,
            product_name: null,
            hsn_code: null,
            unit_symbol: null,
            quantity: 2000,
            rate: 5000,
            discount_kind: "amount",
            discount_amount: 5000,
            discount_percent: 0,
            taxable_value: 5000,
            tax_rate: 250,
            line_total: 5125,
          }),
          line({ id: 3, product_name: "Fitting Labour", quantity: 333, discount_percent: 0, discount_amount: 0, tax_rate: 0 }),
        ],
      }),
    );
    expect(lineCells()).toEqual([
      ["#", "Item", "HSN", "Qty", "Rate", "Disc", "Taxable", "GST", "Amount"],
      ["1", "Brass Hinge", "8302", "1.5 Pcs", "1,250.00", "10%", "1,687.50", "18%", "1,991.25"],
      ["2", "—", "—", "2", "50.00", "₹50.00", "50.00", "2.5%", "51.25"],
      ["3", "Fitting Labour", "8302", "0.333 Pcs", "1,250.00", "—", "1,687.50", "0%", "1,991.25"],
    ]);
  });

  it.each<[string, string | null | undefined, string]>([
    ["a regular registrant's invoice", "regular", "TAX INVOICE"],
    ["an invoice of a shop whose registration is not recorded", null, "TAX INVOICE"],
    ["a composition dealer's invoice", "composition", "BILL OF SUPPLY"],
    ["an unregistered shop's invoice", "unregistered", "INVOICE"],
  ])("titles %s %s", async (_case, registration, title) => {
    await view(sale(), { ...COMPANY, gst_registration: registration });
    expect(within(screen.getByTestId("sale-heading")).getByRole("heading").textContent).toBe(title);
  });

  it.each<[string, unknown, string[]]>([
    ["a profile with only a name and a city", { name: "Om Tools", city: "Pune", gstin: "", phone: null }, ["Om Tools", "Pune"]],
    ["a profile without a name", { ...COMPANY, name: "  " }, ["Ferovanta", "12 Chandni Chowk", "Delhi, Delhi, 110006", "GSTIN: 07ABCDE1234F1Z5", "Ph: 9810012345"]],
    ["no profile", null, ["Ferovanta"]],
  ])("shows only what is set of %s", async (_case, company, lines) => {
    await view(sale(), company);
    await waitFor(() => expect(Array.from(screen.getByTestId("sale-shop").children).map((item) => item.textContent)).toEqual(lines));
    expect(screen.getByText(`For ${lines[0] ?? ""}`)).toBeTruthy();
  });

  it("falls back to the product's name when the profile cannot be read", async () => {
    renderView("/sales/7", { sales_get: () => ({ ok: sale() }), company_get: () => ({ err: { code: "DATABASE", message: "locked" } }) });
    await screen.findByTestId("sale-document");
    expect(within(screen.getByTestId("sale-shop")).getByRole("heading").textContent).toBe("Ferovanta");
    expect(screen.getByText("For Ferovanta")).toBeTruthy();
  });

  it("bills a walk-in voucher to a walk-in customer, settled in cash", async () => {
    await view(sale({ customer_id: null, customer_name: null, paid_amount: 100000, payment_mode: "credit" }));
    expect(screen.getByTestId("sale-bill-to").textContent).toBe("Bill ToWalk-in customer");
    expect(screen.getByTestId("sale-heading").textContent).toContain("Payment: Cash");
    expect(totals().slice(-2)).toEqual([
      ["Total", "₹1,000.00"],
      ["Paid (Cash)", "₹1,000.00"],
    ]);
    expect(screen.getByTestId("sale-payment-summary").textContent).toBe("Payment: Paid in full by Cash");
  });
});

describe("the totals", () => {
  const tax = { cgst_amount: 7627, sgst_amount: 7627 };
  it.each<[string, Partial<SaleDetail>, Array<[string, string]>]>([
    [
      "an intra-state voucher without tax keeps CGST and SGST at nothing",
      { subtotal: 100000, cgst_amount: 0, sgst_amount: 0, total: 100000, paid_amount: 0, payment_mode: "credit" },
      [
        ["Taxable value", "₹1,000.00"],
        ["CGST", "₹0.00"],
        ["SGST", "₹0.00"],
        ["Total", "₹1,000.00"],
        ["Balance due", "₹1,000.00"],
      ],
    ],
    [
      "an inter-state voucher shows IGST alone",
      { is_interstate: true, subtotal: 84746, cgst_amount: 0, sgst_amount: 0, igst_amount: 15254, total: 100000, paid_amount: 100000, payment_mode: "cash" },
      [
        ["Taxable value", "₹847.46"],
        ["IGST", "₹152.54"],
        ["Total", "₹1,000.00"],
        ["Paid (Cash)", "₹1,000.00"],
      ],
    ],
    [
      "a voucher with only a discount on total has no Discount row",
      { ...tax, subtotal: 84746, discount_amount: 9416, bill_discount_kind: "percent", bill_discount_percent: 1000, bill_discount_amount: 9416, paid_amount: 100000 },
      [
        ["Subtotal", "₹941.62"],
        ["Discount on total (10%)", "−₹94.16"],
        ["Taxable value", "₹847.46"],
        ["CGST", "₹76.27"],
        ["SGST", "₹76.27"],
        ["Total", "₹1,000.00"],
        ["Paid (UPI)", "₹1,000.00"],
      ],
    ],
    [
      "a voucher with line discounts and a chain of discounts on total shows every step",
      {
        ...tax,
        subtotal: 84746,
        discount_amount: 15000,
        bill_discount_kind: "percent",
        bill_discount_percent: 1000,
        bill_discount_amount: 10000,
        bill_discount_steps: [
          { kind: "percent", percent: 1000, amount: 0 },
          { kind: "amount", percent: 0, amount: 2000 },
        ],
        round_off: -40,
        total: 99960,
        paid_amount: 99960,
      },
      [
        ["Subtotal", "₹997.46"],
        ["Discount", "−₹50.00"],
        ["Discount on total (10% + ₹20.00)", "−₹100.00"],
        ["Taxable value", "₹847.46"],
        ["CGST", "₹76.27"],
        ["SGST", "₹76.27"],
        ["Round off", "−₹0.40"],
        ["Total", "₹999.60"],
        ["Paid (UPI)", "₹999.60"],
      ],
    ],
    [
      "a voucher with only line discounts has no discount-on-total row",
      { ...tax, subtotal: 84746, discount_amount: 5000, round_off: 30, total: 100030, paid_amount: 0, payment_mode: "credit" },
      [
        ["Subtotal", "₹897.46"],
        ["Discount", "−₹50.00"],
        ["Taxable value", "₹847.46"],
        ["CGST", "₹76.27"],
        ["SGST", "₹76.27"],
        ["Round off", "₹0.30"],
        ["Total", "₹1,000.30"],
        ["Balance due", "₹1,000.30"],
      ],
    ],
    [
      "a credit note refunded in part says what went against the account",
      { doc_type: "sale_return", invoice_no: "CN/26-27/0001", paid_amount: 30000, payment_mode: "cash" },
      [
        ["Taxable value", "₹847.46"],
        ["CGST", "₹76.27"],
        ["SGST", "₹76.27"],
        ["Total", "₹1,000.00"],
        ["Refunded (Cash)", "₹300.00"],
        ["Adjusted in account", "₹700.00"],
      ],
    ],
  ])("%s", async (_case, overrides, rows) => {
    await view(sale(overrides));
    expect(totals()).toEqual(rows);
  });

  it("draws the balance and the total in bold, the others plain", async () => {
    await view(sale());
    const bold = Array.from(screen.getByTestId("sale-totals").children)
      .filter((row) => row.className.includes("font-bold"))
      .map((row) => row.querySelector("dt")?.textContent);
    expect(bold).toEqual(["Total", "Balance due"]);
  });
});

describe("a cancelled voucher", () => {
  it.each<[string, SaleDetail, string]>([
    [
      "an invoice with a reason",
      sale({ status: "cancelled", cancel_reason: "Replaced by a corrected voucher" }),
      `This invoice was cancelled — Replaced by a corrected voucher${NOTICE_TAIL}`,
    ],
    ["an invoice without a reason", sale({ status: "cancelled", cancel_reason: null }), `This invoice was cancelled${NOTICE_TAIL}`],
    ["an invoice with a blank reason", sale({ status: "cancelled", cancel_reason: "  " }), `This invoice was cancelled${NOTICE_TAIL}`],
    [
      "a credit note",
      { ...CREDIT_NOTE, status: "cancelled", cancel_reason: "Wrong customer" },
      `This credit note was cancelled — Wrong customer${NOTICE_TAIL}`,
    ],
  ])("of %s says so, fades under a watermark and offers no correction or payment lines", async (_case, doc, notice) => {
    await view(doc);
    expect(screen.getByTestId("cancelled-notice").textContent).toBe(notice);
    expect(screen.getByTestId("watermark").textContent).toBe("Cancelled");
    expect(screen.getByTestId("sale-document").className).toContain("opacity-60");
    expect(toolbarButtons()).toEqual(["Back", "Delete", "Receipt", "Print invoice"]);

    const heading = screen.getByTestId("sale-heading");
    expect(heading.textContent).not.toContain("Payment:");
    expect(within(heading).queryByText(/Part paid|Paid|Refunded|Adjusted/)).toBeNull();
    expect(screen.queryByTestId("sale-payment-summary")).toBeNull();
    expect(totals().at(-1)).toEqual(["Total", "₹1,000.00"]);
  });

  it("keeps the toolbar and the notice off the printed page", async () => {
    await view(sale({ status: "cancelled", cancel_reason: "Duplicate entry" }));
    expect(screen.getByTestId("sale-toolbar").classList.contains("no-print")).toBe(true);
    expect(screen.getByTestId("cancelled-notice").classList.contains("no-print")).toBe(true);
    expect(screen.getByTestId("sale-document").closest(".no-print")).toBeNull();
  });
});

describe("the toolbar", () => {
  it("offers every action on a confirmed voucher, in order", async () => {
    await view(sale());
    expect(toolbarButtons()).toEqual(["Back", "Correct", "Cancel voucher", "Delete", "Receipt", "Print invoice"]);
  });

  it.each<[string, SaleDetail, string, string]>([
    ["an invoice", sale(), "Back", "/sales"],
    ["an invoice", sale(), "Correct", "/sales/7/edit"],
    ["a credit note", CREDIT_NOTE, "Back", "/sales/returns"],
    ["a credit note", CREDIT_NOTE, "Correct", "/sales/returns/9/edit"],
  ])("on %s, %s leads to %s", async (_case, doc, label, target) => {
    const { user, location } = await view(doc);
    await user.click(screen.getByRole("button", { name: label }));
    await waitFor(() => expect(location()).toBe(target));
    expect(screen.getByTestId("landed").textContent).toBe(target);
  });

  it.each<[string, string]>([
    ["Receipt", "/print/sale/7?size=80mm&auto=1"],
    ["Print invoice", "/print/sale/7"],
  ])("%s opens the print page at %s", async (label, target) => {
    const { user, location } = await view(sale());
    await user.click(screen.getByRole("button", { name: label }));
    await waitFor(() => expect(location()).toBe(target));
  });

  it("explains the receipt button", async () => {
    await view(sale());
    fireEvent.pointerEnter(screen.getByRole("button", { name: "Receipt" }));
    expect((await screen.findByRole("tooltip")).textContent).toBe("Counter receipt on roll paper");
  });
});

describe("the credit note", () => {
  it("is titled in capitals and names the invoice it was raised against", async () => {
    await view(CREDIT_NOTE);
    const heading = screen.getByTestId("sale-heading");
    expect(within(heading).getByRole("heading").textContent).toBe("CREDIT NOTE");
    expect(Array.from(heading.querySelectorAll("p")).map((item) => item.textContent)).toEqual([
      "No: CN/26-27/0002",
      "Date: 05 Apr 2026",
      "Against INV/26-27/0007 dated 01 Apr 2026",
    ]);
    expect(heading.textContent).toContain("Payment: Adjusted in account");
    expect(within(heading).getByText("Adjusted in account", { selector: "[data-tone]" }).getAttribute("data-tone")).toBe("neutral");
  });
});

describe("an invoice a credit note settled", () => {
  // ₹1,000 sold on credit to Asha Traders, and the notes the credit-note list holds.
  const onCredit = sale({ paid_amount: 0, payment_mode: "credit" });
  const note = (id: number, total: number, paid: number, overrides: Partial<SaleDetail> = {}) => ({
    ...CREDIT_NOTE,
    id,
    invoice_no: `CN/26-27/000${id}`,
    total,
    paid_amount: paid,
    ...overrides,
  });

  function viewWithNotes(doc: SaleDetail, notes: unknown[]) {
    return renderView(`/sales/${doc.id}`, { sales_get: () => ({ ok: doc }), sale_returns_list: () => ({ ok: notes }) });
  }

  it.each<[string, unknown[], Array<[string, string]>, string, string]>([
    ["no note", [], [["Balance due", "₹1,000.00"]], "Unpaid (credit)", "On credit · ₹1,000.00 due"],
    [
      "a note adjusting all of it",
      [note(2, 100000, 0)],
      [["Adjusted by CN/26-27/0002", "₹1,000.00"]],
      "Settled",
      "On credit · ₹1,000.00 adjusted by CN/26-27/0002 · nothing left due",
    ],
    [
      "a note adjusting part, another cancelled, another refunded",
      [note(4, 100000, 0, { status: "cancelled" }), note(3, 20000, 20000), note(2, 25000, 0)],
      [
        ["Adjusted by CN/26-27/0002", "₹250.00"],
        ["Balance due", "₹750.00"],
      ],
      "Part settled",
      "On credit · ₹250.00 adjusted by CN/26-27/0002 · ₹750.00 due",
    ],
  ])("with %s shows what is left", async (_case, notes, tail, badge, summary) => {
    const { shell } = viewWithNotes(onCredit, notes);
    await screen.findByTestId("sale-document");
    expect(totals().slice(4)).toEqual(tail);
    expect(screen.getByTestId("sale-payment-summary").textContent).toBe(`Payment: ${summary}`);
    expect(within(screen.getByTestId("sale-heading")).getByText(badge, { selector: "[data-tone]" })).toBeTruthy();
    expect(shell.callsOf("sale_returns_list").map((call) => call.args)).toEqual([{ search: null }]);
  });

  it("shows the stored balance when the notes cannot be read", async () => {
    renderView("/sales/7", { sales_get: () => ({ ok: onCredit }), sale_returns_list: () => CORE_REFUSAL });
    await screen.findByTestId("sale-document");
    expect(totals().at(-1)).toEqual(["Balance due", "₹1,000.00"]);
  });

  it("waits for the notes before it shows a balance", async () => {
    let answer: (reply: FakeReply) => void = () => undefined;
    const { shell } = renderView("/sales/7", { sales_get: () => ({ ok: onCredit }), sale_returns_list: () => new Promise<FakeReply>((resolve) => (answer = resolve)) });
    await waitFor(() => expect(shell.callsOf("sale_returns_list")).toHaveLength(1));
    expect(screen.getByRole("progressbar")).toBeTruthy();
    expect(screen.queryByTestId("sale-document")).toBeNull();
    answer({ ok: [note(2, 100000, 0)] });
    await screen.findByTestId("sale-document");
    expect(screen.queryByText("Balance due")).toBeNull();
  });

  it.each<[string, SaleDetail]>([
    ["an invoice paid in full", sale({ paid_amount: 100000 })],
    ["a walk-in invoice", sale({ customer_id: null, customer_name: null, paid_amount: 100000 })],
    ["a cancelled invoice", sale({ status: "cancelled" })],
    ["a credit note", CREDIT_NOTE],
  ])("does not read the notes for %s", async (_case, doc) => {
    const { shell } = viewWithNotes(doc, [note(2, 100000, 0)]);
    await screen.findByTestId("sale-document");
    expect(shell.callsOf("sale_returns_list")).toEqual([]);
    expect(screen.queryByText(/Adjusted by/)).toBeNull();
  });
});

describe("cancelling from the view", () => {
  it("cancels with the reason, refreshes exactly what the voucher touched and shows it cancelled", async () => {
    let current = sale();
    const { shell, user, refreshed, location } = renderView("/sales/7", {
      sales_get: () => ({ ok: current }),
      sales_cancel: (args) => {
        current = sale({ status: "cancelled", cancel_reason: args.reason as string | null });
        return { ok: current };
      },
    });
    await screen.findByTestId("sale-document");
    await user.click(screen.getByRole("button", { name: "Cancel voucher" }));
    const dialog = screen.getByRole("alertdialog", { name: "Cancel this voucher?" });
    await user.type(within(dialog).getByRole("textbox", { name: "Reason" }), " Wrong customer ");
    await user.click(within(dialog).getByRole("button", { name: "Cancel voucher" }));

    expect(await screen.findByTestId("cancelled-notice")).toBeTruthy();
    expect(screen.getByTestId("cancelled-notice").textContent).toBe(`This invoice was cancelled — Wrong customer${NOTICE_TAIL}`);
    expect(shell.callsOf("sales_cancel").map((call) => call.args)).toEqual([{ id: 7, reason: "Wrong customer" }]);
    expect(refreshed()).toEqual([
      ["sales_get"],
      ["sales_list"],
      ["sale_returns_list"],
      ["stock_summary"],
      ["dashboard_summary"],
      ["customer_outstanding"],
      ["payments_list"],
      ["payments_history"],
    ]);
    expect(toolbarButtons()).toEqual(["Back", "Delete", "Receipt", "Print invoice"]);
    expect(location()).toBe("/sales/7");
  });
});

describe("deleting from the view", () => {
  it.each<[string, SaleDetail, string]>([
    ["an invoice", sale(), "/sales"],
    ["a cancelled invoice", sale({ status: "cancelled" }), "/sales"],
    ["a credit note", CREDIT_NOTE, "/sales/returns"],
  ])("goes back to the list of %s once it is deleted", async (_case, doc, list) => {
    const { shell, user, location } = renderView(`/sales/${doc.id}`, {
      sales_get: () => ({ ok: doc }),
      sales_delete: () => ({ ok: null }),
    });
    await screen.findByTestId("sale-document");
    await user.click(within(screen.getByTestId("sale-toolbar")).getByRole("button", { name: "Delete" }));
    const dialog = screen.getByRole("alertdialog");
    expect(within(dialog).getByRole("heading").textContent).toBe(`Delete ${doc.invoice_no}?`);
    await user.click(within(dialog).getByRole("button", { name: "Delete" }));

    await waitFor(() => expect(location()).toBe(list));
    expect(shell.callsOf("sales_delete").map((call) => call.args)).toEqual([{ id: doc.id }]);
  });

  it("stays on the voucher when the core refuses", async () => {
    const error = vi.spyOn(toast, "error");
    const { user, location } = renderView("/sales/7", {
      sales_get: () => ({ ok: sale() }),
      sales_delete: () => ({ err: { code: "MESSAGE", message: "The books are locked up to 31 Mar 2026." } }),
    });
    await screen.findByTestId("sale-document");
    await user.click(within(screen.getByTestId("sale-toolbar")).getByRole("button", { name: "Delete" }));
    await user.click(within(screen.getByRole("alertdialog")).getByRole("button", { name: "Delete" }));

    await waitFor(() => expect(error).toHaveBeenCalledWith("The books are locked up to 31 Mar 2026."));
    expect(screen.getByRole("alertdialog")).toBeTruthy();
    expect(location()).toBe("/sales/7");
  });
});
