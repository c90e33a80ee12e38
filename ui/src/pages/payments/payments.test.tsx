import { afterEach, describe, expect, it, vi } from "vitest";
import { screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { renderWithProviders } from "../../test/render";
import { installFakeShell, removeFakeShell, type FakeReply } from "../../test/shell";
import { PaymentFilterBar, partyFilterOptions } from "./PaymentFilterBar";
import {
  partyFitsSide,
  periodRange,
  periodText,
  readPaymentFilters,
  scopeText,
  toHistoryFilter,
  writePaymentFilters,
  type PaymentFilters,
  type Period,
} from "./paymentFilters";
import { PaymentForm } from "./PaymentForm";
import { balanceCaption, paymentCaption, paymentIssues, paymentValues, toPaymentInput, withDirection, withPartyKind, newPaymentValues } from "./paymentRules";
import { paymentTotals } from "./paymentTotals";
import { PaymentViewDialog } from "./PaymentViewDialog";
import { companyFySchema, type PaymentRow } from "./types";

const local = (text: string) => {
  const [y, m, d] = text.split("-").map(Number);
  return new Date(y ?? 0, (m ?? 1) - 1, d ?? 1);
};

const BASE: PaymentFilters = { period: "this_month", from: null, to: null, side: "all", party: "all", mode: "", search: "" };

describe("period presets", () => {
  it.each<[Period, string, number, string | null, string | null]>([
    ["this_fy", "2027-03-15", 4, "2026-04-01", "2027-03-15"],
    ["last_fy", "2027-03-15", 4, "2025-04-01", "2026-03-31"],
    ["this_fy", "2027-04-01", 4, "2027-04-01", "2027-04-01"],
    ["last_fy", "2027-04-01", 4, "2026-04-01", "2027-03-31"],
    ["this_fy", "2027-02-10", 1, "2027-01-01", "2027-02-10"],
    ["this_week", "2026-12-13", 4, "2026-12-07", "2026-12-13"], // a Sunday
    ["this_week", "2026-12-07", 4, "2026-12-07", "2026-12-07"], // a Monday
    ["today", "2026-03-01", 4, "2026-03-01", "2026-03-01"],
    ["yesterday", "2026-03-01", 4, "2026-02-28", "2026-02-28"],
    ["this_month", "2026-03-19", 4, "2026-03-01", "2026-03-19"],
    ["last_month", "2026-03-19", 4, "2026-02-01", "2026-02-28"],
    ["last_month", "2026-01-05", 4, "2025-12-01", "2025-12-31"],
    ["all", "2026-01-05", 4, null, null],
    ["custom", "2026-01-05", 4, null, null],
  ])("%s on %s (year from month %i) runs %s to %s", (period, today, month, from, to) => {
    expect(periodRange(period, month, local(today))).toEqual({ from, to });
  });
});

describe("filters kept in the address", () => {
  const today = local("2026-12-13");

  it("reads a custom period with only a start, listing from that date with no end", () => {
    const filters = readPaymentFilters("?period=custom&from=2026-04-01&to=", 4, today);
    expect(filters).toEqual({ ...BASE, period: "custom", from: "2026-04-01", to: null });
    expect(periodText(filters.from, filters.to)).toBe("From 01 Apr 2026");
  });

  it.each([
    ["", { ...BASE, from: "2026-12-01", to: "2026-12-13" }],
    ["period=fortnight&side=both&mode=credit", { ...BASE, from: "2026-12-01", to: "2026-12-13" }],
    ["period=all&side=sale&party=walkin&mode=upi&q=%20nails", { ...BASE, period: "all", side: "sale", party: "walkin", mode: "upi", search: " nails" }],
    ["period=today&from=2020-01-01", { ...BASE, period: "today", from: "2026-12-13", to: "2026-12-13" }],
  ] as const)("reads %j", (query, expected) => {
    expect(readPaymentFilters(query, 4, today)).toEqual(expected);
  });

  it.each([
    [BASE, ""],
    [{ ...BASE, period: "custom", from: "2026-11-02", to: "2026-11-30" }, "period=custom&from=2026-11-02&to=2026-11-30"],
    [{ ...BASE, period: "today", from: "2026-12-13", to: "2026-12-13" }, "period=today"],
    [{ ...BASE, side: "purchase", party: "s:4", mode: "cheque", search: "UTR 9" }, "side=purchase&party=s%3A4&mode=cheque&q=UTR+9"],
  ] as Array<[PaymentFilters, string]>)("writes only what differs from the defaults", (filters, query) => {
    expect(writePaymentFilters(filters)).toBe(query);
    expect(readPaymentFilters(query, 4, today)).toEqual({ ...filters, ...(filters.period === "custom" ? {} : periodRange(filters.period, 4, today)) });
  });

  it.each([
    [{ ...BASE, party: "c:12", search: "  " }, { from: null, to: null, side: null, customer_id: 12, supplier_id: null, walk_in: false, mode: null, search: null }],
    [
      { ...BASE, from: "2026-04-01", to: "2026-04-30", side: "purchase", party: "s:3", mode: "bank", search: " INV " },
      { from: "2026-04-01", to: "2026-04-30", side: "purchase", customer_id: null, supplier_id: 3, walk_in: false, mode: "bank", search: "INV" },
    ],
    [{ ...BASE, side: "sale", party: "walkin" }, { from: null, to: null, side: "sale", customer_id: null, supplier_id: null, walk_in: true, mode: null, search: null }],
  ] as Array<[PaymentFilters, object]>)("sends the history filter with its keys in order", (filters, expected) => {
    const sent = toHistoryFilter(filters);
    expect(sent).toEqual(expected);
    expect(Object.keys(sent)).toEqual(["from", "to", "side", "customer_id", "supplier_id", "walk_in", "mode", "search"]);
  });

  it.each([
    ["c:5", "purchase", false],
    ["walkin", "sale", true],
    ["c:5", "sale", true],
    ["s:5", "sale", false],
    ["walkin", "purchase", false],
    ["s:5", "all", true],
    ["all", "purchase", true],
  ] as const)("party %s on side %s fits: %s", (party, side, fits) => {
    expect(partyFitsSide(party, side)).toBe(fits);
  });

  it.each([
    [{ ...BASE }, undefined, "Sales and purchases"],
    [{ ...BASE, side: "sale", party: "walkin", mode: "upi" }, undefined, "Walk-in customers · UPI only"],
    [{ ...BASE, side: "purchase", party: "s:2", mode: "bank", search: " tiles " }, "Om Traders", "Om Traders · Bank transfer only · “tiles”"],
    [{ ...BASE, side: "purchase", party: "s:2" }, null, "Purchase side (suppliers)"],
  ] as Array<[PaymentFilters, string | null | undefined, string]>)("scope text %#", (filters, name, text) => {
    expect(scopeText(filters, name)).toBe(text);
  });

  it.each([
    ["2026-04-01", "2026-04-01", "01 Apr 2026"],
    ["2026-04-01", "2026-04-30", "01 Apr 2026 to 30 Apr 2026"],
    [null, "2026-04-30", "Up to 30 Apr 2026"],
    [null, null, "All dates"],
  ])("period text of %s and %s", (from, to, text) => {
    expect(periodText(from, to)).toBe(text);
  });
});

describe("the filter bar", () => {
  const customers = [{ id: 1, name: "Asha", phone: "98100", is_active: false }];
  const suppliers = [{ id: 2, name: "Om Traders", phone: null }];

  it("switches to custom dates when a From date is typed", async () => {
    const onChange = vi.fn();
    renderWithProviders(<PaymentFilterBar filters={{ ...BASE, from: "2026-12-01", to: "2026-12-13" }} fyStartMonth={4} customers={[]} suppliers={[]} onChange={onChange} />);
    const from = screen.getByLabelText("From");
    (from as HTMLInputElement).value = "";
    await userEvent.setup().type(from, "2026-11-05");
    expect(onChange).toHaveBeenLastCalledWith({ ...BASE, period: "custom", from: "2026-11-05", to: "2026-12-13" });
  });

  it("resets a customer when the side becomes Purchases, and Clear leaves the period alone", async () => {
    const user = userEvent.setup();
    const onChange = vi.fn();
    const filters: PaymentFilters = { ...BASE, period: "all", party: "c:1", mode: "cash" };
    renderWithProviders(<PaymentFilterBar filters={filters} fyStartMonth={4} customers={customers} suppliers={suppliers} onChange={onChange} />);
    await user.click(screen.getByRole("radio", { name: "Purchases" }));
    expect(onChange).toHaveBeenLastCalledWith({ ...filters, side: "purchase", party: "all" });
    await user.click(screen.getByRole("button", { name: "Clear" }));
    expect(onChange).toHaveBeenLastCalledWith({ ...BASE, period: "all" });
  });

  it("lists parties by side, inactive ones too", () => {
    expect(partyFilterOptions("all", customers, suppliers)).toEqual([
      { value: "all", label: "All parties" },
      { value: "walkin", label: "Walk-in customers", sublabel: "Counter sales" },
      { value: "c:1", label: "Asha", sublabel: "Customer · 98100" },
      { value: "s:2", label: "Om Traders", sublabel: "Supplier" },
    ]);
    expect(partyFilterOptions("purchase", customers, suppliers).map((o) => o.label)).toEqual(["All suppliers", "Om Traders"]);
    expect(partyFilterOptions("sale", customers, suppliers)).toEqual([
      { value: "all", label: "All customers" },
      { value: "walkin", label: "Walk-in customers", sublabel: "Counter sales" },
      { value: "c:1", label: "Asha", sublabel: "98100" },
    ]);
  });
});

describe("totals of the shown rows", () => {
  it("adds by direction, orders modes and kinds by their fixed order", () => {
    const totals = paymentTotals([
      { direction: "out", amount: 3000, mode: "cheque", kind: "Payment" },
      { direction: "in", amount: 10000, mode: "cash", kind: "Receipt" },
      { direction: "in", amount: 500, mode: "voucher", kind: "Counter sale" },
      { direction: "in", amount: 250, mode: "cash", kind: "Counter sale" },
      { direction: "out", amount: 100, mode: "gift", kind: "Refund paid" },
    ]);
    expect(totals).toMatchObject({ count: 5, moneyIn: 10750, countIn: 3, moneyOut: 3100, countOut: 2, net: 7650 });
    expect(totals.byMode.map((m) => [m.label, m.in, m.out, m.count])).toEqual([
      ["Cash", 10250, 0, 2],
      ["Cheque", 0, 3000, 1],
      ["VOUCHER", 500, 0, 1],
      ["GIFT", 0, 100, 1],
    ]);
    expect(totals.byKind.map((k) => [k.label, k.amount, k.count])).toEqual([
      ["Counter sales (walk-in)", 750, 2],
      ["Received from customers", 10000, 1],
      ["Paid to suppliers", 3000, 1],
      ["Refunds to customers", 100, 1],
    ]);
  });

  it("is all zero with no rows", () => {
    expect(paymentTotals([])).toEqual({ count: 0, moneyIn: 0, countIn: 0, moneyOut: 0, countOut: 0, net: 0, byMode: [], byKind: [] });
  });
});

const PAYMENT: PaymentRow = {
  id: 9,
  direction: "out",
  customer_id: null,
  supplier_id: 2,
  party_name: "Om Traders",
  voucher_no: "PAY/26-27/0003",
  doc_date: "2026-05-04",
  amount: 12345,
  mode: "cheque",
  reference_no: "004512",
  notes: null,
  settles: null,
};

describe("the record form's rules", () => {
  const filled = { ...newPaymentValues(), partyId: 1, amount: "12.5", date: "2026-05-04" };

  it.each([
    ["12.5", 1250],
    ["0.01", 1],
    ["999999999", 99999999900],
    ["1,234.50", 123450],
  ])("sends %s rupees as %i paise", (amount, paise) => {
    expect(toPaymentInput({ ...filled, amount }).amount).toBe(paise);
  });

  it.each([
    ["", "Amount is required"],
    ["1.005", "Amount: at most 2 decimal places"],
    ["0", "Amount must be more than 0"],
    ["-3", "Amount must be more than 0"],
    ["1000000000", "Amount can't be more than 999999999"],
    ["1e3", "Amount must be a number"],
  ])("refuses the amount %j: %s", (amount, message) => {
    expect(paymentIssues({ ...filled, amount }).amount).toBe(message);
  });

  it("asks for a party by its kind, a cheque number only for cheques, and a date not in the future", () => {
    expect(paymentIssues({ ...filled, partyId: null }).party).toBe("Select a customer");
    expect(paymentIssues({ ...filled, partyKind: "supplier", partyId: null }).party).toBe("Select a supplier");
    expect(paymentIssues({ ...filled, mode: "cheque", reference: "  " }).reference).toBe("Enter the cheque no.");
    expect(paymentIssues({ ...filled, mode: "upi", reference: "" })).toEqual({});
    expect(paymentIssues({ ...filled, date: "2999-01-01" }).date).toBe("Date can't be in the future");
    expect(paymentIssues({ ...filled, date: "2026-02-30" }).date).toBe("Enter a valid date");
  });

  it("picks the usual party for a direction and clears the party on every switch", () => {
    expect(withDirection(filled, "out")).toMatchObject({ direction: "out", partyKind: "supplier", partyId: null });
    expect(withDirection({ ...filled, partyKind: "supplier" }, "in")).toMatchObject({ direction: "in", partyKind: "customer", partyId: null });
    expect(withPartyKind(filled, "supplier")).toMatchObject({ direction: "in", partyKind: "supplier", partyId: null });
    expect(paymentCaption("in", "customer")).toBe("Receipt from a customer");
    expect(paymentCaption("out", "supplier")).toBe("Payment to a supplier");
    expect(paymentCaption("out", "customer")).toBe("Refund paid back to a customer");
    expect(paymentCaption("in", "supplier")).toBe("Refund received from a supplier");
  });

  it.each([
    ["customer", 0, "They owe: "],
    ["customer", -1, "You owe them: "],
    ["supplier", 0, "You owe them: "],
    ["supplier", -1, "They owe: "],
  ] as const)("a %s's balance of %i reads %j", (kind, balance, text) => {
    expect(balanceCaption(kind, balance)).toBe(text);
  });

  it("opens a payment with its amount in rupees and sends it back unchanged", () => {
    const values = paymentValues(PAYMENT);
    expect(values).toMatchObject({ direction: "out", partyKind: "supplier", partyId: 2, amount: "123.45", mode: "cheque", reference: "004512", notes: "" });
    expect(toPaymentInput({ ...values, notes: "  " })).toEqual({
      direction: "out",
      customer_id: null,
      supplier_id: 2,
      doc_date: "2026-05-04",
      amount: 12345,
      mode: "cheque",
      reference_no: "004512",
      notes: null,
    });
  });
});

describe("the record form", () => {
  afterEach(() => removeFakeShell());

  function shell(record: () => FakeReply = () => ({ ok: { ...PAYMENT, id: 10 } })) {
    return installFakeShell({
      customers_list: () => ({ ok: [{ id: 1, name: "Asha Builders", phone: "98100", is_active: true }, { id: 3, name: "Old Client", phone: null, is_active: false }] }),
      suppliers_list: () => ({ ok: [] }),
      customer_outstanding: () => ({ ok: -25000 }),
      payments_record: record,
    });
  }

  it("refuses to send without a party, then records a receipt with the balance shown", async () => {
    const user = userEvent.setup();
    const fake = shell();
    const onDone = vi.fn();
    renderWithProviders(<PaymentForm onDone={onDone} />);
    await user.type(screen.getByLabelText(/Amount/), "500.5");
    await user.click(screen.getByRole("button", { name: "Save" }));
    expect(await screen.findAllByText("Select a customer")).not.toHaveLength(0);
    expect(fake.callsOf("payments_record")).toHaveLength(0);

    await user.click(screen.getByRole("combobox", { name: "Customer" }));
    expect(within(screen.getByRole("listbox")).getAllByRole("option").map((o) => o.textContent)).toEqual(["Asha Builders98100"]);
    await user.click(within(screen.getByRole("listbox")).getByRole("option"));
    expect(await screen.findByText("You owe them: ₹250.00")).toBeTruthy();
    await user.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(onDone).toHaveBeenCalled());
    expect(fake.callsOf("payments_record")[0]?.args).toEqual({
      input: { direction: "in", customer_id: 1, supplier_id: null, doc_date: expect.stringMatching(/^\d{4}-\d{2}-\d{2}$/), amount: 50050, mode: "cash", reference_no: null, notes: null },
    });
  });

  it("holds the keys typed before the parties have come, and takes the party they name once they have", async () => {
    const user = userEvent.setup();
    let answer: (reply: FakeReply) => void = () => undefined;
    installFakeShell({
      customers_list: () => new Promise<FakeReply>((resolve) => (answer = resolve)),
      suppliers_list: () => ({ ok: [] }),
      customer_outstanding: () => ({ ok: -25000 }),
    });
    renderWithProviders(<PaymentForm onDone={() => undefined} />);
    const party = screen.getByRole("combobox", { name: "Customer" }) as HTMLInputElement;
    await waitFor(() => expect(document.activeElement).toBe(party));
    await user.keyboard("asha{Tab}");
    expect(party.value).toBe("");
    answer({ ok: [{ id: 1, name: "Asha Builders", phone: "98100", is_active: true }] });
    await waitFor(() => expect(party.value).toBe("Asha Builders"));
    expect(await screen.findByText("You owe them: ₹250.00")).toBeTruthy();
  });

  it("opens a new payment on its party, taken by typing and Tab, and a payment being corrected on its amount", async () => {
    const user = userEvent.setup();
    shell();
    const { unmount } = renderWithProviders(<PaymentForm onDone={() => undefined} />);
    const party = screen.getByRole("combobox", { name: "Customer" }) as HTMLInputElement;
    await waitFor(() => expect(document.activeElement).toBe(party));
    await user.keyboard("asha");
    await screen.findByRole("option", { name: /Asha Builders/ });
    await user.keyboard("{Tab}");
    expect(party.value).toBe("Asha Builders");
    expect(await screen.findByText("You owe them: ₹250.00")).toBeTruthy();
    unmount();

    renderWithProviders(<PaymentForm payment={PAYMENT} onDone={() => undefined} />);
    await waitFor(() => expect(document.activeElement).toBe(screen.getByLabelText(/Amount/)));
  });

  it("keeps the form and shows the core's refusal", async () => {
    const user = userEvent.setup();
    shell(() => ({ err: { code: "MESSAGE", message: "The books are closed up to 31 Mar 2026." } }));
    const onDone = vi.fn();
    renderWithProviders(<PaymentForm onDone={onDone} />);
    await user.type(screen.getByLabelText(/Amount/), "20");
    await user.click(screen.getByRole("combobox", { name: "Customer" }));
    await user.click(within(screen.getByRole("listbox")).getByRole("option"));
    await user.click(screen.getByRole("button", { name: "Save" }));
    expect(await screen.findByText("The books are closed up to 31 Mar 2026.")).toBeTruthy();
    expect(onDone).not.toHaveBeenCalled();
    expect((screen.getByLabelText(/Amount/) as HTMLInputElement).value).toBe("20");
  });
});

describe("the payment view", () => {
  afterEach(() => removeFakeShell());

  it("offers no Edit or Delete for a payment raised with a bill", async () => {
    installFakeShell({ payments_get: () => ({ ok: { ...PAYMENT, direction: "in", customer_id: 1, supplier_id: null, settles: "INV/26-27/0007" } }) });
    renderWithProviders(<PaymentViewDialog id={9} onClose={() => undefined} onEdit={() => undefined} onPrint={() => undefined} />);
    expect(await screen.findByText("Recorded with INV/26-27/0007. Correct or cancel that bill to change it.")).toBeTruthy();
    expect(screen.getByRole("dialog", { name: "Receipt PAY/26-27/0003" })).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Edit" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Delete" })).toBeNull();
    expect(screen.getByRole("button", { name: "Print" })).toBeTruthy();
  });

  it("deletes after the confirmation and closes", async () => {
    const user = userEvent.setup();
    const fake = installFakeShell({ payments_get: () => ({ ok: PAYMENT }), payments_delete: () => ({ ok: null }) });
    const onClose = vi.fn();
    renderWithProviders(<PaymentViewDialog id={9} onClose={onClose} onEdit={() => undefined} onPrint={() => undefined} />);
    expect(await screen.findByText("CHEQUE")).toBeTruthy();
    await user.click(screen.getByRole("button", { name: "Delete" }));
    expect(screen.getByText("It comes off the party's balance. Its number stays used.")).toBeTruthy();
    const buttons = screen.getAllByRole("button", { name: "Delete" });
    await user.click(buttons[buttons.length - 1] as HTMLElement);
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(fake.callsOf("payments_delete")[0]?.args).toEqual({ id: 9 });
    expect(await screen.findByText("Payment deleted")).toBeTruthy();
  });
});

describe("the company profile this page reads", () => {
  it("keeps the members it does not use, as the frame reads the shop's name from the same cache", () => {
    const parsed = companyFySchema.parse({ name: "Sharma Hardware", financial_year_start_month: 4 });
    expect(parsed).toEqual({ name: "Sharma Hardware", financial_year_start_month: 4 });
  });
});
