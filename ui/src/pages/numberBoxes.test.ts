// Every number box of every page, with the texts a cashier actually mistypes. The platform's own
// number input turned these into blank or dropped the minus, so "12..5" in Received saved a sale as
// fully paid. Each box must now refuse what it cannot read, on its own field, and never treat it as
// blank or 0; blank keeps the box's own meaning.
import { describe, expect, it } from "vitest";
import { checkBillDiscount, checkLine } from "../lib/billing/discountChecks";
import { expenseIssues, expenseValues, typedTotal } from "./expenses/expenseRules";
import { EMPTY_PARTY_VALUES, partyIssues, toPartyInput } from "./masters/PartyForm";
import { taxRateIssues } from "./masters/TaxRateForm";
import { newPaymentValues, paymentIssues } from "./payments/paymentRules";
import { emptyProductValues, productIssues } from "./products/productRules";
import { paidAmount } from "./sales/saleEditorRules";
import { adjustmentIssues, type AdjustmentValues } from "./stock/stockRules";

const TYPED = ["12..5", "-", "1e", "-5", "1,250.50", ""] as const;
type Typed = (typeof TYPED)[number];

/** What a box says for each text: a message, or null when it takes it. */
type Expected = Record<Typed, string | null>;

// The three shapes a box's rule comes in: negatives refused, only more than 0, negatives allowed.
function notNegative(label: string, blank: string | null = null): Expected {
  return {
    "12..5": `${label} must be a number`,
    "-": `${label} must be a number`,
    "1e": `${label} must be a number`,
    "-5": `${label} can't be negative`,
    "1,250.50": `${label} must be a number`,
    "": blank,
  };
}
function moreThanZero(label: string): Expected {
  return { ...notNegative(label, `${label} is required`), "-5": `${label} must be more than 0` };
}
function signed(label: string): Expected {
  return { ...notNegative(label), "-5": null };
}

const ADJUSTMENT: AdjustmentValues = {
  product: { id: 1, name: "Nails", sku: null, is_service: false, quantity_on_hand: 1000000, average_cost: 0, base_unit_symbol: "Kg" } as never,
  direction: "in",
  quantity: "1",
  cost: "",
  date: "2026-01-02",
  reason: "",
};

const LINE = { qty: "1", rate: "100", discKind: "amount" as const, disc: "" };

const BOXES: ReadonlyArray<readonly [string, (typed: string) => string | null | undefined, Expected]> = [
  ["sale line quantity", (qty) => checkLine({ ...LINE, qty }).qty, moreThanZero("Quantity")],
  ["sale line rate", (rate) => checkLine({ ...LINE, rate }).rate, notNegative("Rate", "Rate is required")],
  ["sale line rupee discount", (disc) => checkLine({ ...LINE, disc }).disc, notNegative("Discount")],
  ["sale line percent discount", (disc) => checkLine({ ...LINE, discKind: "percent", disc }).disc, notNegative("Discount")],
  ["discount on total", (value) => checkBillDiscount(value, "amount", 1_000_000_00), notNegative("Discount on total")],
  ["extra discount", (value) => checkBillDiscount(value, "percent", 1_000_00, "Extra discount 1"), notNegative("Extra discount 1")],
  ["payment amount", (amount) => paymentIssues({ ...newPaymentValues(), amount }).amount, moreThanZero("Amount")],
  ["expense amount", (amount) => expenseIssues({ ...expenseValues(), amount }).amount, moreThanZero("Amount")],
  ["expense GST paid", (gst) => expenseIssues({ ...expenseValues(), amount: "5", gst }).gst, notNegative("GST")],
  ["adjustment quantity", (quantity) => adjustmentIssues({ ...ADJUSTMENT, quantity }).quantity, moreThanZero("Quantity")],
  ["adjustment cost", (cost) => adjustmentIssues({ ...ADJUSTMENT, cost }).cost, notNegative("Cost")],
  ["product MRP", (mrp) => productIssues({ ...emptyProductValues(), mrp }).mrp, notNegative("MRP")],
  ["product opening rate", (rate) => productIssues({ ...emptyProductValues(), opening_stock_rate: rate }).opening_stock_rate, notNegative("Opening rate")],
  ["product reorder level", (level) => productIssues({ ...emptyProductValues(), reorder_level: level }).reorder_level, notNegative("Reorder level")],
  ["tax rate", (rate) => taxRateIssues({ name: "GST", rate }).rate, notNegative("Rate", "Rate is required")],
  ["party opening balance", (balance) => partyIssues({ ...EMPTY_PARTY_VALUES, name: "A", opening_balance: balance }).opening_balance, signed("Opening balance")],
  ["customer credit limit", (limit) => partyIssues({ ...EMPTY_PARTY_VALUES, name: "A", credit_limit: limit }).credit_limit, notNegative("Credit limit")],
];

describe("every number box", () => {
  it.each(BOXES.flatMap(([box, check, expected]) => TYPED.map((typed) => [box, typed, check, expected[typed]] as const)))(
    "%s refuses or takes %j",
    (_box, typed, check, message) => {
      expect(check(typed) ?? null).toBe(message);
    },
  );
});

describe("what the figures read from a box", () => {
  // Blank Received means the whole bill was paid; text that cannot be read is never that.
  it.each([
    ["", 118000],
    ["12..5", 0],
    ["-", 0],
    ["1e", 0],
    ["1,250.50", 0],
    ["500", 50000],
  ])("Received %j counts as %j paise of a ₹1,180 bill", (received, paid) => {
    expect(paidAmount(false, received, 118000)).toBe(paid);
  });

  it("counts an unreadable expense figure as 0 in the typed total, not as its leading digits", () => {
    expect(typedTotal({ amount: "12..5", gst: "1e" })).toBe(0);
    expect(typedTotal({ amount: "100", gst: "18" })).toBe(11800);
  });

  it("sends a typed negative opening balance as negative paise", () => {
    expect(toPartyInput({ ...EMPTY_PARTY_VALUES, name: "A", opening_balance: "-5" }).opening_balance).toBe(-500);
  });
});

describe("a hidden field", () => {
  it("is not checked: a supplier stored with a negative credit limit still saves, keeping it", () => {
    const values = { ...EMPTY_PARTY_VALUES, name: "Wholesaler", credit_limit: "-5" };
    expect(partyIssues(values, { creditLimit: false }).credit_limit).toBeUndefined();
    expect(partyIssues(values, { creditLimit: true }).credit_limit).toBe("Credit limit can't be negative");
    expect(toPartyInput(values).credit_limit).toBe(-500);
  });
});
