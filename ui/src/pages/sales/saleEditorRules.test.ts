import { describe, expect, it } from "vitest";
import { voucherTotals } from "../../lib/billing/voucherTotals";
import { chainSteps } from "../../lib/billing/billDiscountChain";
import type { Product } from "../products/types";
import {
  buildSaleInput,
  creditExcess,
  customerRule,
  editorReducer,
  firstSaveProblem,
  initialEditorState,
  invoiceRates,
  invoiceStillOwes,
  correctedRates,
  knownProducts,
  mrpProblem,
  pageBaseQuantity,
  paidAmount,
  provisionalProduct,
  refundHint,
  rowTaxRate,
  sharedRowKind,
  stockWarning,
  stockWarnings,
  takenByProduct,
  type EditorRow,
  type EditorState,
  type KnownProduct,
  type SaleEditorKind,
  type TaxRateContext,
} from "./saleEditorRules";
import type { SaleDetail, SaleLine } from "./types";

const TODAY = "2026-05-10";

function product(id: number, extra: Partial<Product> = {}): Product {
  return {
    ...provisionalProduct({ product_id: id, product_name: `Item ${id}`, tax_rate: 1800, unit_id: 1, unit_symbol: "Pcs" }),
    uuid: `p-${id}`,
    sale_price: 10000,
    wholesale_price: null,
    quantity_on_hand: 10000,
    ...extra,
    provisional: undefined,
  } as Product;
}

function row(key: string, extra: Partial<EditorRow> = {}): EditorRow {
  return { key, productId: null, unitId: null, qty: "1", rate: "", discKind: "percent", disc: "", ...extra };
}

function line(productId: number, extra: Partial<SaleLine> = {}): SaleLine {
  return {
    id: 1,
    sale_id: 1,
    product_id: productId,
    product_name: `Item ${productId}`,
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
    taxable_value: 0,
    tax_rate: 1800,
    cgst_amount: 0,
    sgst_amount: 0,
    igst_amount: 0,
    line_total: 0,
    ...extra,
  };
}

function voucher(extra: Partial<SaleDetail> = {}): SaleDetail {
  return {
    id: 40,
    uuid: "v",
    doc_type: "sale",
    customer_id: 5,
    customer_name: "Ravi",
    invoice_no: "INV/26-27/0040",
    doc_date: "2026-05-01",
    is_interstate: false,
    price_tier: "wholesale",
    subtotal: 0,
    discount_amount: 0,
    bill_discount_kind: "percent",
    bill_discount_percent: 0,
    bill_discount_amount: 0,
    bill_discount_steps: null,
    cgst_amount: 0,
    sgst_amount: 0,
    igst_amount: 0,
    round_off: 0,
    total: 11800,
    paid_amount: 5000,
    payment_mode: "upi",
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

const map = (...products: KnownProduct[]) => new Map(products.map((p) => [p.id, p]));

function stateWith(change: Partial<EditorState>): EditorState {
  return { ...initialEditorState(TODAY), ...change };
}

function totalsOf(state: EditorState, products: Map<number, KnownProduct>, context: TaxRateContext = { regular: true, corrected: null, invoice: null }) {
  return voucherTotals(state.rows, (r) => rowTaxRate(r, products, context), chainSteps(state.first, state.extras), false);
}

describe("page base quantity", () => {
  const box = { secondary_unit_id: 2, conversion_factor: 12000 };
  it.each([
    ["1.5 boxes of 12", row("1", { qty: "1.5", unitId: 2 }), box, 18000],
    ["0.001 of a factor 1.5 rounds half up", row("1", { qty: "0.001", unitId: 2 }), { secondary_unit_id: 2, conversion_factor: 1500 }, 2],
    ["the base unit is taken as typed", row("1", { qty: "1.5", unitId: 1 }), box, 1500],
    ["no factor: as typed", row("1", { qty: "2", unitId: 2 }), { secondary_unit_id: 2, conversion_factor: null }, 2000],
    ["an unreadable quantity counts 0", row("1", { qty: "x", unitId: 2 }), box, 0],
  ])("%s", (_, r, p, expected) => {
    expect(pageBaseQuantity(r, p)).toBe(expected);
  });
});

describe("stock warning", () => {
  const pipe = product(7, { quantity_on_hand: 4000, base_unit_symbol: "Pcs", secondary_unit_id: 2, conversion_factor: 3000 });
  const products = map(pipe, product(8, { is_service: true, quantity_on_hand: 0 }), provisionalProduct(line(9)));

  it.each<[string, EditorRow[], SaleEditorKind, Map<number, number> | null, string | null]>([
    ["within the stock", [row("1", { productId: 7, qty: "4" })], "sale", null, null],
    ["one more than the stock", [row("1", { productId: 7, qty: "5" })], "sale", null, "Only 4 Pcs in stock — stock will go below zero"],
    ["other rows of the product count first", [row("2", { productId: 7, qty: "3" }), row("1", { productId: 7, qty: "2" })], "sale", null, "Only 1 Pcs in stock — stock will go below zero"],
    ["others past the stock show 0 left", [row("2", { productId: 7, qty: "6" }), row("1", { productId: 7, qty: "1" })], "sale", null, "Only 0 Pcs in stock — stock will go below zero"],
    ["in the secondary unit", [row("1", { productId: 7, qty: "1.5", unitId: 2 })], "sale", null, "Only 4 Pcs in stock — stock will go below zero"],
    ["a correction gets back what it took", [row("1", { productId: 7, qty: "5" })], "sale", new Map([[7, 1000]]), null],
    ["a correction that asks for more still warns", [row("1", { productId: 7, qty: "5.5" })], "sale", new Map([[7, 1000]]), "Only 5 Pcs in stock — stock will go below zero"],
    ["never on a return", [row("1", { productId: 7, qty: "50" })], "return", null, null],
    ["never for a service", [row("1", { productId: 8, qty: "50" })], "sale", null, null],
    ["never for a provisional product", [row("1", { productId: 9, qty: "50" })], "sale", null, null],
  ])("%s", (_, rows, kind, taken, expected) => {
    const target = rows.find((r) => r.key === "1")!;
    expect(stockWarning(target, rows, products, kind, taken)).toBe(expected);
    // The whole-grid form the page uses agrees row by row.
    expect(stockWarnings(rows, products, kind, taken).get("1") ?? null).toBe(expected);
  });

  it("adds up what the corrected voucher took of each product", () => {
    expect(takenByProduct([line(7, { base_quantity: 1000 }), line(8, { base_quantity: 250 }), line(7, { base_quantity: 500 })])).toEqual(
      new Map([
        [7, 1500],
        [8, 250],
      ]),
    );
  });
});

describe("MRP check", () => {
  // No tax, so the row's own total is its rate.
  const plain = product(7, { mrp: 10000, tax_rate: 0, secondary_unit_id: 2, conversion_factor: 12000 });
  const ownTotal = (r: EditorRow) => {
    const totals = totalsOf(stateWith({ rows: [r] }), map(plain));
    return totals.own[r.key]?.total;
  };

  it.each<[string, EditorRow, SaleEditorKind, string | null]>([
    ["at the MRP", row("1", { productId: 7, rate: "100" }), "sale", null],
    ["one paisa above is accepted", row("1", { productId: 7, rate: "100.01" }), "sale", null],
    ["two paise above is refused", row("1", { productId: 7, rate: "100.02" }), "sale", "price with GST ₹100.02 is above the MRP ₹100.00"],
    ["per unit over three units", row("1", { productId: 7, qty: "3", rate: "101" }), "sale", "price with GST ₹101.00 is above the MRP ₹100.00"],
    ["a box carries twelve times the MRP", row("1", { productId: 7, unitId: 2, rate: "1200" }), "sale", null],
    ["a box above it", row("1", { productId: 7, unitId: 2, rate: "1200.02" }), "sale", "price with GST ₹1,200.02 is above the MRP ₹1,200.00"],
    ["a quantity of 0 is left to the line check", row("1", { productId: 7, qty: "0", rate: "500" }), "sale", null],
    ["never on a return", row("1", { productId: 7, rate: "500" }), "return", null],
  ])("%s", (_, r, kind, expected) => {
    expect(mrpProblem(r, plain, ownTotal(r), kind)).toBe(expected);
  });

  it("compares the price with GST and skips a product without an MRP", () => {
    const taxed = product(7, { mrp: 11800, tax_rate: 1800 });
    const r = row("1", { productId: 7, rate: "100.01" });
    const own = totalsOf(stateWith({ rows: [r] }), map(taxed)).own["1"]?.total;
    expect(own).toBe(11801);
    expect(mrpProblem(r, taxed, own, "sale")).toBeNull();
    expect(mrpProblem(r, product(7, { mrp: 0 }), 999999, "sale")).toBeNull();
    expect(mrpProblem(r, product(7, { mrp: null }), 999999, "sale")).toBeNull();
  });
});

describe("credit limit", () => {
  const customer = { id: 5, name: "Ravi", credit_limit: 100000 };
  it.each([
    ["under the limit", customer, 50000, null, 40000, null],
    ["exactly at the limit is not over", customer, 60000, null, 40000, null],
    ["over by a paisa", customer, 60000, null, 40001, { wouldOwe: 100001, limit: 100000 }],
    ["limit 0 is never over", { ...customer, credit_limit: 0 }, 9999999, null, 9999999, null],
    ["the outstanding counts 0 until it arrives", customer, undefined, null, 100001, { wouldOwe: 100001, limit: 100000 }],
    ["a correction of the same customer takes back the old balance", customer, 90000, { customer_id: 5, total: 30000, paid_amount: 10000 }, 30000, null],
    ["a correction of another customer's voucher takes nothing back", customer, 90000, { customer_id: 6, total: 30000, paid_amount: 10000 }, 30000, { wouldOwe: 120000, limit: 100000 }],
  ] as const)("%s", (_, c, outstanding, corrected, balance, expected) => {
    expect(creditExcess({ kind: "sale", customer: c, outstanding, corrected, balance })).toEqual(expected);
  });

  it("never applies to a return or a walk-in", () => {
    expect(creditExcess({ kind: "return", customer, outstanding: 900000, corrected: null, balance: 100 })).toBeNull();
    expect(creditExcess({ kind: "sale", customer: null, outstanding: 900000, corrected: null, balance: 100 })).toBeNull();
  });
});

describe("customer rule", () => {
  it.each<[SaleEditorKind, boolean, number | null, number, number, number, string | null]>([
    ["sale", true, null, 0, 1000, 1, "Select a customer to sell on credit"],
    ["return", true, null, 0, 1000, 1, "Select a customer to adjust their balance"],
    ["sale", false, null, 500, 1000, 1, "A walk-in pays in full — select a customer to leave a balance due"],
    ["return", false, null, 500, 1000, 1, "A walk-in is refunded in full — select a customer to leave a balance"],
    ["sale", false, null, 1000, 1000, 1, null],
    ["sale", false, null, 1500, 1000, 1, null],
    ["sale", false, null, 0, 0, 0, null],
    ["sale", true, 5, 0, 1000, 1, null],
    ["sale", false, 5, 0, 1000, 1, null],
  ])("%s, credit %s, customer %s, paid %i of %i", (kind, credit, customerId, paid, total, productLines, expected) => {
    expect(customerRule({ kind, credit, customerId, paid, total, productLines })).toBe(expected);
  });
});

describe("tax rate of a row", () => {
  const current18 = product(7, { tax_rate: 1800 });
  const products = map(current18, product(8, { tax_rate: null }));
  const invoiceLines = [line(7, { tax_rate: 1200 }), line(7, { tax_rate: 2800 })];

  it.each<[string, EditorRow, TaxRateContext, number | null]>([
    ["no product: left out", row("1"), { regular: true, corrected: null, invoice: null }, null],
    ["unknown product: left out", row("1", { productId: 99 }), { regular: true, corrected: null, invoice: null }, null],
    ["not a regular registrant: 0", row("1", { productId: 7 }), { regular: false, corrected: null, invoice: invoiceRates(invoiceLines) }, 0],
    ["the product's own rate", row("1", { productId: 7 }), { regular: true, corrected: null, invoice: null }, 1800],
    ["a product without a rate: 0", row("1", { productId: 8 }), { regular: true, corrected: null, invoice: null }, 0],
    ["the invoice's first line wins over the product", row("1", { productId: 7 }), { regular: true, corrected: null, invoice: invoiceRates(invoiceLines) }, 1200],
    ["the corrected voucher's last line wins over all", row("1", { productId: 7 }), { regular: true, corrected: correctedRates([line(7, { tax_rate: 500 }), line(7, { tax_rate: 1200 })]), invoice: invoiceRates([line(7, { tax_rate: 2800 })]) }, 1200],
    ["a product not on the invoice keeps its own", row("1", { productId: 8 }), { regular: true, corrected: null, invoice: invoiceRates(invoiceLines) }, 0],
  ])("%s", (_, r, context, expected) => {
    expect(rowTaxRate(r, products, context)).toBe(expected);
  });

  it("totals a return against a 12% invoice at 12% though the product is now 18%, and a blank refund sends that total", () => {
    const state = stateWith({ rows: [row("1", { productId: 7, unitId: 1, qty: "1", rate: "100" }), row("2")], customerId: 5, invoiceId: 40 });
    const context = { regular: true, corrected: null, invoice: invoiceRates(invoiceLines) };
    const totals = totalsOf(state, products, context);
    expect(totals.ok && totals.total).toBe(11200);
    const input = buildSaleInput({ kind: "return", state, products, total: totals.ok ? totals.total : 0 });
    expect(input.paid_amount).toBe(11200);
    expect(input.original_id).toBe(40);
  });
});

describe("paid amount", () => {
  it.each([
    [false, "", 11800, 11800],
    [false, "   ", 11800, 11800],
    [false, "100", 11800, 10000],
    [false, "12.345", 11800, 1235],
    [false, "abc", 11800, 0],
    [true, "100", 11800, 0],
  ])("credit %s, received %j of %i gives %i", (credit, received, total, expected) => {
    expect(paidAmount(credit, received, total)).toBe(expected);
  });
});

// A credit note against an invoice the customer has not settled first takes what it owes off
// the invoice; only what is left over is paid back, unless the user typed a refund.
describe("the refund a credit note defaults to", () => {
  // INV 40: ₹28,518 to customer 5.
  const invoice = { id: 40, customer_id: 5, total: 2851800, paid_amount: 0 };
  const note = (id: number, total: number, paid: number, extra: { status?: string; original_sale_id?: number | null; customer_id?: number } = {}) => ({
    id,
    original_sale_id: 40,
    customer_id: 5,
    status: "confirmed",
    total,
    paid_amount: paid,
    ...extra,
  });

  it.each<[string, Parameters<typeof invoiceStillOwes>[0], number]>([
    ["an unpaid invoice owes its total", { invoice, returns: [], outstanding: 2851800, corrected: null }, 2851800],
    ["a part-paid invoice owes what was not paid", { invoice: { ...invoice, paid_amount: 2000000 }, returns: [], outstanding: 851800, corrected: null }, 851800],
    ["a fully paid invoice owes nothing", { invoice: { ...invoice, paid_amount: 2851800 }, returns: [], outstanding: 0, corrected: null }, 0],
    ["a walk-in invoice owes nothing", { invoice: { ...invoice, customer_id: null }, returns: undefined, outstanding: undefined, corrected: null }, 0],
    ["no invoice chosen: nothing", { invoice: null, returns: [], outstanding: 2851800, corrected: null }, 0],
    [
      "an earlier note takes off what it left on the account, not what it refunded",
      { invoice, returns: [note(50, 500000, 100000)], outstanding: 2451800, corrected: null },
      2451800,
    ],
    [
      "cancelled notes, other invoices' notes and the note being corrected do not count",
      {
        invoice,
        returns: [note(50, 500000, 0, { status: "cancelled" }), note(51, 500000, 0, { original_sale_id: 41 }), note(52, 300000, 0)],
        outstanding: 2551800,
        corrected: note(52, 300000, 0),
      },
      2851800,
    ],
    ["money paid on account since caps it at what the customer owes", { invoice, returns: [], outstanding: 1000000, corrected: null }, 1000000],
    ["a customer in credit: nothing", { invoice, returns: [], outstanding: -50000, corrected: null }, 0],
    ["before the notes and the outstanding arrive, the invoice's own balance", { invoice, returns: undefined, outstanding: undefined, corrected: null }, 2851800],
  ])("%s", (_case, args, owes) => {
    expect(invoiceStillOwes(args)).toBe(owes);
  });

  // Two pieces back against the invoice: ₹1,534.00.
  it.each([
    ["unpaid invoice: nothing refunded", "", 153400, 2851800, 0],
    ["part-paid invoice owing less than the note: the rest refunded", "", 153400, 100000, 53400],
    ["fully paid invoice: all refunded", "", 153400, 0, 153400],
    ["a refund the user typed is kept", "1534", 153400, 2851800, 153400],
    ["a typed nothing is kept", "0", 153400, 0, 0],
  ])("%s", (_case, received, total, owed, refunded) => {
    expect(paidAmount(false, received, total, owed)).toBe(refunded);
  });

  it.each([
    [153400, 2851800, "Leave blank to take it all off what the invoice still owes — nothing is refunded"],
    [153400, 100000, "Leave blank to take ₹1,000.00 off what the invoice still owes and refund the rest"],
    [153400, 0, null],
  ])("a note of %i against an invoice owing %i is hinted %j", (total, owed, hint) => {
    expect(refundHint(total, owed)).toBe(hint);
  });

  it("sends the default to the core, and a walk-in refund in full", () => {
    const state = stateWith({ rows: [row("1", { productId: 7, unitId: 1, qty: "1", rate: "100" }), row("2")], customerId: 5, invoiceId: 40 });
    const products = map(product(7));
    const sent = (owed: number, received = "") => buildSaleInput({ kind: "return", state: { ...state, received }, products, total: 11800, owed }).paid_amount;
    expect(sent(2851800)).toBe(0);
    expect(sent(5000)).toBe(6800);
    expect(sent(2851800, "118")).toBe(11800);
    // The customer rule sees the same default: a customer may be left the balance, a walk-in not.
    const problem = (customerId: number | null) =>
      firstSaveProblem({ kind: "return", state: { ...state, customerId }, products, totals: totalsOf(state, products, { regular: true, corrected: null, invoice: null }), owed: 2851800 });
    expect(problem(5)).toBeNull();
    expect(problem(null)?.message).toBe("A walk-in is refunded in full — select a customer to leave a balance");
  });
});

describe("scanning and picking", () => {
  const pipe = product(7, { sale_price: 2550, wholesale_price: 2300 });
  const plug = product(8, { sale_price: 500 });

  it("the same barcode three times gives one row of 3, with a blank row always last", () => {
    let state = initialEditorState(TODAY);
    for (let i = 0; i < 3; i += 1) state = editorReducer(state, { type: "scan", product: pipe });
    expect(state.rows.map((r) => [r.productId, r.qty, r.rate])).toEqual([
      [7, "3", "25.5"],
      [null, "1", ""],
    ]);
    state = editorReducer(state, { type: "scan", product: plug });
    expect(state.rows.map((r) => [r.productId, r.qty])).toEqual([
      [7, "3"],
      [8, "1"],
      [null, "1"],
    ]);
    expect(new Set(state.rows.map((r) => r.key)).size).toBe(3);
  });

  it("a quantity that is not a number counts 0 when scanned again", () => {
    let state = editorReducer(initialEditorState(TODAY), { type: "scan", product: pipe });
    state = editorReducer(state, { type: "row", key: state.rows[0]!.key, patch: { qty: "abc" } });
    state = editorReducer(state, { type: "scan", product: pipe });
    expect(state.rows[0]!.qty).toBe("1");
    state = editorReducer(state, { type: "row", key: state.rows[0]!.key, patch: { qty: "1.5" } });
    state = editorReducer(state, { type: "scan", product: pipe });
    expect(state.rows[0]!.qty).toBe("2.5");
  });

  it("a scan fills the first empty row keeping its kind, and appends with the default kind when none is empty", () => {
    let state = stateWith({ defaultKind: "amount", rows: [row("1", { productId: 8, unitId: 1 }), row("2", { discKind: "percent", qty: "4" })], nextKey: 3 });
    state = editorReducer(state, { type: "scan", product: pipe });
    expect(state.rows.map((r) => [r.key, r.productId, r.qty, r.discKind])).toEqual([
      ["1", 8, "1", "percent"],
      ["2", 7, "1", "percent"],
      ["3", null, "1", "amount"],
    ]);
  });

  it("picking keeps quantity and discount, takes the base unit and tier price, and appends a blank row", () => {
    let state = stateWith({ tier: "wholesale", rows: [row("1", { qty: "2", disc: "5" })] });
    state = editorReducer(state, { type: "pick", key: "1", product: pipe });
    expect(state.rows).toEqual([row("1", { productId: 7, unitId: 1, qty: "2", rate: "23", disc: "5", rateFilled: true }), row("2")]);
    expect(state.remembered.get(7)).toBe(pipe);
  });

  it("removing the only row leaves a blank row of the default kind", () => {
    let state = stateWith({ defaultKind: "amount", rows: [row("1", { productId: 7 })] });
    state = editorReducer(state, { type: "remove", key: "1" });
    expect(state.rows).toEqual([row("2", { discKind: "amount" })]);
  });
});

describe("price tier", () => {
  it("re-prices rows whose product has a price for the new tier and leaves the others", () => {
    const products = map(
      product(1, { sale_price: 1000, wholesale_price: 800 }),
      product(2, { sale_price: 500, wholesale_price: null }),
      product(3, { sale_price: null, wholesale_price: null }),
    );
    const rows = [row("1", { productId: 1, rate: "9" }), row("2", { productId: 2, rate: "9" }), row("3", { productId: 3, rate: "9" }), row("4", { productId: 99, rate: "9" }), row("5")];
    let state = editorReducer(stateWith({ rows }), { type: "tier", tier: "wholesale", products });
    expect(state.rows.map((r) => r.rate)).toEqual(["8", "5", "9", "9", ""]);
    state = editorReducer(state, { type: "tier", tier: "retail", products });
    expect(state.rows.map((r) => r.rate)).toEqual(["10", "5", "9", "9", ""]);
  });
});

describe("discount kinds", () => {
  it("the header toggle converts every row and shows the shared kind, none when they differ", () => {
    const rows = [row("1", { productId: 1, qty: "2", rate: "250", disc: "10" }), row("2", { productId: 2, rate: "100", discKind: "amount", disc: "5" }), row("3")];
    expect(sharedRowKind(rows, "percent")).toBeNull();
    const state = editorReducer(stateWith({ rows }), { type: "allKinds", kind: "amount" });
    expect(state.rows.map((r) => [r.discKind, r.disc])).toEqual([
      ["amount", "50"],
      ["amount", "5"],
      ["amount", ""],
    ]);
    expect(state.defaultKind).toBe("amount");
    expect(sharedRowKind(state.rows, "percent")).toBe("amount");
    expect(sharedRowKind([row("9")], "amount")).toBe("amount");
  });
});

describe("loading a voucher", () => {
  it("takes its values, reads a credit sale's received as blank, and adds a trailing blank row of the shared kind", () => {
    const detail = voucher({
      payment_mode: "credit",
      paid_amount: 0,
      original_sale_id: 12,
      bill_discount_steps: [{ kind: "percent", percent: 500 }, { kind: "amount", amount: 2000 }],
      items: [
        line(7, { quantity: 1500, rate: 2550, discount_kind: "amount", discount_amount: 300 }),
        line(8, { product_name: null, discount_kind: "amount", discount_amount: 0 }),
      ],
    });
    const state = editorReducer(initialEditorState(TODAY), { type: "load", voucher: detail });
    expect(state).toMatchObject({ customerId: 5, date: "2026-05-01", tier: "wholesale", received: "", mode: "credit", invoiceId: 12, defaultKind: "amount" });
    expect(state.first).toEqual({ kind: "percent", value: "5" });
    expect(state.extras).toEqual([{ kind: "amount", value: "20" }]);
    expect(state.rows.map((r) => [r.productId, r.unitId, r.qty, r.rate, r.discKind, r.disc])).toEqual([
      [7, 1, "1.5", "25.5", "amount", "3"],
      [8, 1, "1", "100", "amount", ""],
      [null, null, "1", "", "amount", ""],
    ]);
    expect(state.remembered.get(8)).toMatchObject({ name: "Unknown item", provisional: true, tax_rate: 1800, base_unit_symbol: "Pcs" });
  });

  it("reads a paid amount of 0 outside credit as 0, not as blank", () => {
    const state = editorReducer(initialEditorState(TODAY), { type: "load", voucher: voucher({ payment_mode: null, paid_amount: 0 }) });
    expect([state.received, state.mode]).toEqual(["0", "cash"]);
  });

  it("marks a product the core no longer has as deleted and replaces one it answers", () => {
    let state = editorReducer(initialEditorState(TODAY), { type: "load", voucher: voucher({ items: [line(7), line(8)] }) });
    state = editorReducer(state, { type: "productRead", id: 7, product: null });
    state = editorReducer(state, { type: "productRead", id: 8, product: product(8) });
    expect(state.remembered.get(7)).toMatchObject({ deleted: true, provisional: true });
    expect(state.remembered.get(8)?.provisional).toBeUndefined();
    // The current search's copy wins over a remembered one.
    expect(knownProducts(state.remembered, [product(8, { name: "Fresh" })]).get(8)?.name).toBe("Fresh");
  });

  it("fills a return from its invoice only while no row holds a product", () => {
    const invoice = voucher({ items: [line(7, { quantity: 2000 })] });
    let state = editorReducer(stateWith({ defaultKind: "amount" }), { type: "fill", voucher: invoice });
    expect(state.rows.map((r) => [r.productId, r.qty, r.discKind])).toEqual([
      [7, "2", "percent"],
      [null, "1", "amount"],
    ]);
    const again = editorReducer(state, { type: "fill", voucher: voucher({ items: [line(9)] }) });
    expect(again).toBe(state);
  });

  it("choosing an invoice sets its customer; choosing another customer clears it", () => {
    let state = editorReducer(initialEditorState(TODAY), { type: "against", voucher: { id: 40, customer_id: 5 } });
    expect([state.invoiceId, state.customerId]).toEqual([40, 5]);
    state = editorReducer(state, { type: "party", partyId: 5, againstParty: 5 });
    expect(state.invoiceId).toBe(40);
    state = editorReducer(state, { type: "party", partyId: 6, againstParty: 5 });
    expect([state.invoiceId, state.customerId]).toEqual([null, 6]);
    state = editorReducer(state, { type: "against", voucher: { id: 41, customer_id: null } });
    expect([state.invoiceId, state.customerId]).toEqual([41, null]);
  });

  it("choosing credit clears the received amount", () => {
    const state = editorReducer(stateWith({ received: "50" }), { type: "mode", mode: "credit" });
    expect([state.mode, state.received]).toEqual(["credit", ""]);
  });
});

describe("save checks, first failure wins", () => {
  const products = map(product(7, { mrp: 20000 }), { ...provisionalProduct(line(9, { product_name: "Old Tap" })), deleted: true });
  const good = row("1", { productId: 7, unitId: 1, rate: "100" });
  const base = { rows: [good, row("2")], customerId: 5, date: TODAY };

  it.each<[string, SaleEditorKind, Partial<EditorState>, string, object]>([
    ["a missing date", "sale", { ...base, date: "" }, "Invoice date is required", { field: "date" }],
    ["a date in the future, before the customer rule", "sale", { ...base, date: "2999-01-01", mode: "credit", customerId: null }, "Invoice date can't be in the future", { field: "date" }],
    ["an impossible date", "sale", { ...base, date: "2026-02-30" }, "Enter a valid invoice date", { field: "date" }],
    ["credit without a customer", "sale", { ...base, mode: "credit", customerId: null }, "Select a customer to sell on credit", { field: "customer" }],
    ["a walk-in paying part, before any line check", "sale", { ...base, customerId: null, received: "50", rows: [row("1", { productId: 7, rate: "100.123" })] }, "A walk-in pays in full — select a customer to leave a balance due", { field: "customer" }],
    ["no product line", "sale", { ...base, rows: [row("1")] }, "Add at least one item", { field: "product", key: "1" }],
    ["a deleted product, numbered among all rows", "sale", { ...base, rows: [row("1"), row("2", { productId: 9, qty: "0" })] }, 'Line 2: "Old Tap" has been deleted from Items — remove the line or pick another item', { field: "product", key: "2" }],
    ["the quantity before the rate", "sale", { ...base, rows: [row("1", { productId: 7, qty: "0", rate: "" })] }, "Line 1: Quantity must be more than 0", { field: "qty", key: "1" }],
    ["the rate", "sale", { ...base, rows: [row("1", { productId: 7, rate: "" })] }, "Line 1: Rate is required", { field: "rate", key: "1" }],
    ["the discount", "sale", { ...base, rows: [row("1", { productId: 7, rate: "100", disc: "101" })] }, "Line 1: Discount can't be more than 100", { field: "disc", key: "1" }],
    ["the MRP", "sale", { ...base, rows: [row("1", { productId: 7, rate: "200" })] }, "Line 1: price with GST ₹236.00 is above the MRP ₹200.00", { field: "rate", key: "1" }],
    ["no MRP check on a return; the discount on total next", "return", { ...base, rows: [row("1", { productId: 7, rate: "200" })], first: { kind: "amount", value: "300" } }, "Discount on total can't be more than the bill before GST (₹200.00)", { field: "step", index: 0 }],
    ["an extra discount", "sale", { ...base, extras: [{ kind: "percent", value: "50" }, { kind: "amount", value: "60" }] }, "Extra discount 2 can't be more than what is left of the bill (₹50.00)", { field: "step", index: 2 }],
    ["the received amount", "sale", { ...base, received: "-5" }, "Received can't be negative", { field: "received" }],
    ["the refunded amount", "return", { ...base, received: "1.234" }, "Refunded: at most 2 decimal places", { field: "received" }],
  ])("%s", (_, kind, change, message, focus) => {
    const state = stateWith(change);
    const problem = firstSaveProblem({ kind, state, products, totals: totalsOf(state, products) });
    expect(problem).toEqual({ message, focus });
  });

  it("passes a good voucher", () => {
    const state = stateWith(base);
    expect(firstSaveProblem({ kind: "sale", state, products, totals: totalsOf(state, products) })).toBeNull();
  });
});

describe("the input sent", () => {
  const products = map(product(7, { base_unit_id: 1 }));
  const rows = [
    row("1", { productId: 7, unitId: 2, qty: "1.5", rate: "100.5", discKind: "amount", disc: "3" }),
    row("2", { productId: 7, unitId: 1, qty: "x", rate: "", disc: "12.5" }),
    row("3"),
  ];

  it("writes every key in order, with blank extras left out", () => {
    const state = stateWith({
      rows,
      customerId: 5,
      tier: "wholesale",
      received: "",
      first: { kind: "percent", value: "10" },
      extras: [{ kind: "amount", value: " " }, { kind: "amount", value: "20" }],
      invoiceId: 40,
    });
    const input = buildSaleInput({ kind: "sale", state, products, total: 11800 });
    expect(Object.keys(input)).toEqual([
      "customer_id",
      "doc_date",
      "price_tier",
      "paid_amount",
      "payment_mode",
      "original_id",
      "bill_discount_kind",
      "bill_discount_percent",
      "bill_discount_amount",
      "extra_discounts",
      "items",
    ]);
    expect(input).toEqual({
      customer_id: 5,
      doc_date: TODAY,
      price_tier: "wholesale",
      paid_amount: 11800,
      payment_mode: "cash",
      original_id: null,
      bill_discount_kind: "percent",
      bill_discount_percent: 1000,
      bill_discount_amount: 0,
      extra_discounts: [{ kind: "amount", percent: 0, amount: 2000 }],
      items: [
        { product_id: 7, unit_id: 2, quantity: 1500, rate: 10050, discount_kind: "amount", discount_percent: 0, discount_amount: 300 },
        { product_id: 7, unit_id: 1, quantity: 0, rate: 0, discount_kind: "percent", discount_percent: 1250, discount_amount: 0 },
      ],
    });
    expect(Object.keys(input.items[0]!)).toEqual(["product_id", "unit_id", "quantity", "rate", "discount_kind", "discount_percent", "discount_amount"]);
    expect(input).not.toHaveProperty("notes");
  });

  it.each([
    ["typed 100", "cash", "100", 10000, "cash"],
    ["credit", "credit", "100", 0, "credit"],
    ["unreadable", "upi", "abc", 0, "upi"],
  ] as const)("the paid amount when %s", (_, mode, received, paid, sentMode) => {
    const input = buildSaleInput({ kind: "sale", state: stateWith({ rows, mode, received }), products, total: 11800 });
    expect([input.paid_amount, input.payment_mode]).toEqual([paid, sentMode]);
  });

  it("a blank discount on total sends zeros of its kind", () => {
    const input = buildSaleInput({ kind: "return", state: stateWith({ rows, invoiceId: null }), products, total: 0 });
    expect([input.bill_discount_kind, input.bill_discount_percent, input.bill_discount_amount, input.original_id]).toEqual(["amount", 0, 0, null]);
  });
});
