import { describe, expect, it } from "vitest";
import { chainSteps } from "../../lib/billing/billDiscountChain";
import { voucherTotals } from "../../lib/billing/voucherTotals";
import { provisionalProduct, rowTaxRate, type KnownProduct } from "../../lib/voucher/editorRows";
import type { Product } from "../products/types";
import {
  balanceStrip,
  billChoices,
  billOption,
  buildPurchaseInput,
  firstPurchaseProblem,
  initialPurchaseState,
  purchaseEditorReducer,
  purchaseTaxContext,
  supplierFacts,
  type PurchaseEditorKind,
  type PurchaseEditorState,
} from "./purchaseEditorRules";
import type { PurchaseDetail, PurchaseHeader, PurchaseItemRow } from "./types";

const TODAY = "2026-05-10";

function product(id: number, extra: Partial<Product> = {}): KnownProduct {
  return {
    ...provisionalProduct({ product_id: id, product_name: `Item ${id}`, tax_rate: 1800, unit_id: 1, unit_symbol: "Pcs" }),
    purchase_price: 25000,
    provisional: false,
    ...extra,
  };
}

function item(productId: number, extra: Partial<PurchaseItemRow> = {}): PurchaseItemRow {
  return {
    id: productId * 10,
    purchase_id: 30,
    product_id: productId,
    product_name: `Item ${productId}`,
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

function header(extra: Partial<PurchaseHeader> = {}): PurchaseHeader {
  return {
    id: 30,
    uuid: "u-30",
    doc_type: "purchase",
    supplier_id: 3,
    supplier_name: "Kumar Hardware",
    voucher_no: "PUR/26-27/0030",
    supplier_invoice_no: "KH-118",
    doc_date: "2026-05-01",
    is_interstate: false,
    subtotal: 25000,
    discount_amount: 0,
    bill_discount_kind: "percent",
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
    ...extra,
  };
}

function detail(items: PurchaseItemRow[], extra: Partial<PurchaseHeader> = {}): PurchaseDetail {
  return { ...header(extra), items };
}

const run = (state: PurchaseEditorState, ...actions: Parameters<typeof purchaseEditorReducer>[1][]) => actions.reduce(purchaseEditorReducer, state);

function withProduct(p: KnownProduct, qty = "1"): PurchaseEditorState {
  const state = run(initialPurchaseState(TODAY), { type: "party", partyId: 3 }, { type: "pick", key: "1", product: p });
  return run(state, { type: "row", key: "1", patch: { qty } });
}

function totalsOf(state: PurchaseEditorState, known: Map<number, KnownProduct>, chargesGst = true) {
  const context = purchaseTaxContext({ chargesGst, corrected: null, bill: null });
  return voucherTotals(state.rows, (row) => rowTaxRate(row, known, context), chainSteps(state.first, state.extras), false);
}

describe("supplier facts", () => {
  it.each([
    ["no supplier chosen", null, "27", { chargesGst: true, interState: false, noGstinHint: false, badge: null }],
    [
      "a composition supplier",
      { gst_registration: "composition", state_code: "27", gstin: "" },
      "27",
      { chargesGst: false, interState: false, noGstinHint: false, badge: { tone: "neutral", text: "Composition supplier — no GST" } },
    ],
    [
      "an unregistered supplier without a GSTIN",
      { gst_registration: "unregistered", state_code: null, gstin: null },
      "27",
      { chargesGst: false, interState: false, noGstinHint: false, badge: { tone: "neutral", text: "Unregistered supplier — no GST" } },
    ],
    [
      "a regular supplier from another state",
      { gst_registration: "regular", state_code: "29", gstin: "29ABCDE1234F1Z5" },
      "27",
      { chargesGst: true, interState: true, noGstinHint: false, badge: { tone: "caution", text: "Inter-state (IGST)" } },
    ],
    [
      "a regular supplier with a blank GSTIN",
      { gst_registration: "regular", state_code: "27", gstin: "   " },
      "27",
      { chargesGst: true, interState: false, noGstinHint: true, badge: null },
    ],
    [
      "a supplier in another state when the shop has no state",
      { gst_registration: "regular", state_code: "29", gstin: "x" },
      null,
      { chargesGst: true, interState: false, noGstinHint: false, badge: null },
    ],
  ] as const)("%s", (_, supplier, shopState, expected) => {
    expect(supplierFacts(supplier, shopState)).toEqual(expected);
  });
});

describe("the rate a row is previewed at", () => {
  const known = new Map([
    [7, product(7, { tax_rate: 1800 })],
    [8, product(8, { tax_rate: null })],
  ]);
  const row7 = { productId: 7 };
  it.each([
    ["no GST from the supplier", { chargesGst: false, corrected: null, bill: null }, row7, 0],
    ["the product's own rate", { chargesGst: true, corrected: null, bill: null }, row7, 1800],
    ["a product without a rate", { chargesGst: true, corrected: null, bill: null }, { productId: 8 }, 0],
    [
      "a correction: the last line of the product above 0 %",
      { chargesGst: true, corrected: { items: [item(7, { tax_rate: 500 }), item(7, { tax_rate: 1200 }), item(7, { tax_rate: 0 })] }, bill: null },
      row7,
      1200,
    ],
    ["a correction whose line was at 0 %: the product's rate", { chargesGst: true, corrected: { items: [item(7, { tax_rate: 0 })] }, bill: null }, row7, 1800],
    [
      "a debit note: the bill's first line of the product",
      { chargesGst: true, corrected: null, bill: { items: [item(7, { tax_rate: 1200 }), item(7, { tax_rate: 2800 })] } },
      row7,
      1200,
    ],
    [
      "a corrected debit note: the corrected voucher before the bill",
      { chargesGst: true, corrected: { items: [item(7, { tax_rate: 500 })] }, bill: { items: [item(7, { tax_rate: 1200 })] } },
      row7,
      500,
    ],
    ["a row without a product is left out", { chargesGst: true, corrected: null, bill: null }, { productId: null }, null],
  ] as const)("%s", (_, args, row, expected) => {
    expect(rowTaxRate(row, known, purchaseTaxContext(args))).toBe(expected);
  });
});

describe("the grid", () => {
  it("a picked product brings its purchase price, and one without keeps the rate typed", () => {
    const state = withProduct(product(7));
    expect(state.rows[0]).toMatchObject({ productId: 7, rate: "250", unitId: 1 });
    expect(state.rows).toHaveLength(2);
    const typed = run(state, { type: "row", key: "1", patch: { rate: "199" } }, { type: "pick", key: "1", product: product(9, { purchase_price: null }) });
    expect(typed.rows[0]).toMatchObject({ productId: 9, rate: "199" });
  });

  it("switching every line to rupees turns 10 % of a ₹250.00 line into 25", () => {
    const state = run(withProduct(product(7)), { type: "row", key: "1", patch: { disc: "10" } }, { type: "allKinds", kind: "amount" });
    expect(state.rows[0]).toMatchObject({ discKind: "amount", disc: "25" });
    // New rows follow the chosen kind.
    expect(state.rows[1]!.discKind).toBe("amount");
  });

  it("a scan counts up the row holding the product", () => {
    const p = product(7);
    const state = run(initialPurchaseState(TODAY), { type: "scan", product: p }, { type: "scan", product: p });
    expect(state.rows.map((row) => [row.productId, row.qty])).toEqual([
      [7, "2"],
      [null, "1"],
    ]);
  });
});

describe("supplier and bill", () => {
  const bill = header({ id: 30, supplier_id: 3 });
  it("choosing a bill sets its supplier; another supplier clears it, the same one keeps it", () => {
    const chosen = run(initialPurchaseState(TODAY), { type: "against", voucher: bill });
    expect([chosen.againstId, chosen.supplierId]).toEqual([30, 3]);
    expect(run(chosen, { type: "party", partyId: 3, againstParty: 3 }).againstId).toBe(30);
    expect(run(chosen, { type: "party", partyId: 4, againstParty: 3 })).toMatchObject({ againstId: null, supplierId: 4 });
  });

  it("a bill fills the rows only while no row has a product", () => {
    const lines = detail([item(7, { quantity: 4000, discount_kind: "amount", discount_amount: 500 })]);
    const filled = run(initialPurchaseState(TODAY), { type: "fill", voucher: lines });
    expect(filled.rows[0]).toMatchObject({ productId: 7, qty: "4", rate: "250", discKind: "amount", disc: "5" });
    expect(filled.rows[1]!.productId).toBeNull();
    const own = withProduct(product(8));
    expect(run(own, { type: "fill", voucher: lines })).toBe(own);
  });

  it("offers live bills, only the chosen supplier's, each with its number, date, total and supplier's bill", () => {
    const bills = [header({ id: 1 }), header({ id: 2, status: "cancelled" }), header({ id: 3, supplier_id: 4, supplier_invoice_no: null, voucher_no: null })];
    expect(billChoices(bills, null).map((b) => b.id)).toEqual([1, 3]);
    expect(billChoices(bills, 4).map((b) => b.id)).toEqual([3]);
    expect(billOption(bills[0]!)).toEqual({ value: 1, label: "PUR/26-27/0030 · 01 May 2026 · ₹295.00", sublabel: "Kumar Hardware · bill KH-118" });
    expect(billOption({ ...bills[2]!, supplier_name: null })).toEqual({ value: 3, label: "— · 01 May 2026 · ₹295.00" });
  });
});

describe("a correction's load", () => {
  it("fills the fields as stored: blank bill number and paid, cash for no mode, the first step and the extras", () => {
    const voucher = detail([item(7, { discount_kind: "amount", discount_amount: 1250 })], {
      supplier_invoice_no: null,
      paid_amount: 0,
      payment_mode: null,
      original_purchase_id: 12,
      bill_discount_steps: [
        { kind: "percent", percent: 500, amount: 0 },
        { kind: "amount", percent: 0, amount: 2000 },
      ],
    });
    const state = run(initialPurchaseState(TODAY), { type: "load", voucher });
    expect(state).toMatchObject({ billNo: "", paid: "", mode: "cash", againstId: 12, defaultKind: "amount", date: "2026-05-01" });
    expect(state.first).toEqual({ kind: "percent", value: "5" });
    expect(state.extras).toEqual([{ kind: "amount", value: "20" }]);
    expect(state.rows[0]).toMatchObject({ discKind: "amount", disc: "12.5" });
    expect(state.remembered.get(7)).toMatchObject({ name: "Item 7", provisional: true });
  });
});

describe("the save checks, in order", () => {
  const known = new Map([[7, product(7)]]);
  type Case = [string, PurchaseEditorKind, (s: PurchaseEditorState) => PurchaseEditorState, string, string | null];
  const cases: Case[] = [
    ["no supplier", "purchase", (s) => ({ ...s, supplierId: null, date: "" }), "Select a supplier", "supplier"],
    ["a blank date", "purchase", (s) => ({ ...s, date: "" }), "Purchase date is required", "date"],
    ["a date before 2000", "purchase", (s) => ({ ...s, date: "1999-12-31" }), "Enter a valid purchase date", "date"],
    ["a future date", "purchase", (s) => ({ ...s, date: "2999-01-01" }), "Purchase date can't be in the future", "date"],
    ["no product row", "purchase", (s) => ({ ...s, rows: s.rows.slice(1) }), "Add at least one item", "product"],
    ["a zero quantity", "purchase", (s) => run(s, { type: "row", key: "1", patch: { qty: "0", rate: "" } }), "Line 1: Quantity must be more than 0", "qty"],
    ["a blank rate", "purchase", (s) => run(s, { type: "row", key: "1", patch: { rate: "" } }), "Line 1: Rate is required", "rate"],
    ["a percent over 100", "purchase", (s) => run(s, { type: "row", key: "1", patch: { disc: "101" } }), "Line 1: Discount can't be more than 100", "disc"],
    [
      "a discount on total above the bill",
      "purchase",
      (s) => ({ ...s, first: { kind: "amount", value: "300" } }),
      "Discount on total can't be more than the bill before GST (₹250.00)",
      "step",
    ],
    ["a paid text that is not a number", "purchase", (s) => ({ ...s, paid: "12..5" }), "Paid amount must be a number", "paid"],
    ["a refund with three decimals", "return", (s) => ({ ...s, paid: "1.005" }), "Refund received: at most 2 decimal places", "paid"],
    [
      "paid above the bill",
      "purchase",
      (s) => ({ ...s, paid: "295.01" }),
      "Paid can't be more than the bill total (₹295.00) — record an advance under Payments",
      "paid",
    ],
    ["a refund above the return", "return", (s) => ({ ...s, paid: "296" }), "The refund can't be more than the return (₹295.00)", "paid"],
    ["everything in order", "purchase", (s) => ({ ...s, paid: "295" }), "", null],
  ];
  it.each(cases)("%s", (_, kind, change, message, field) => {
    const state = change(withProduct(product(7)));
    const problem = firstPurchaseProblem({ kind, state, products: known, totals: totalsOf(state, known) });
    if (field === null) {
      expect(problem).toBeNull();
    } else {
      expect(problem).toMatchObject({ message, focus: { field } });
    }
  });

  it("names a deleted product before its fields", () => {
    const gone = new Map([[7, { ...product(7, { name: "Brass Tap" }), deleted: true }]]);
    const state = run(withProduct(product(7)), { type: "row", key: "1", patch: { rate: "" } });
    expect(firstPurchaseProblem({ kind: "purchase", state, products: gone, totals: totalsOf(state, gone) })?.message).toBe(
      'Line 1: "Brass Tap" has been deleted from Items — remove the line or pick another item',
    );
  });
});

describe("the input sent", () => {
  const known = new Map([[7, product(7)]]);
  it.each([
    ["blank bill number, blank paid, blank extras", { billNo: "  ", paid: "", extras: [{ kind: "percent" as const, value: "" }] }, "purchase", { supplier_invoice_no: null, paid_amount: 0, extra_discounts: [], original_id: null }],
    ["spaces trimmed, 12.5 paid", { billNo: " KH-118 ", paid: "12.5" }, "purchase", { supplier_invoice_no: "KH-118", paid_amount: 1250 }],
    ["original_id only on a return", { againstId: 30 }, "return", { original_id: 30 }],
    ["no original_id on a bill", { againstId: 30 }, "purchase", { original_id: null }],
    [
      "a percent discount on total and a rupee extra",
      { first: { kind: "percent" as const, value: "2.5" }, extras: [{ kind: "amount" as const, value: "10" }] },
      "purchase",
      { bill_discount_kind: "percent", bill_discount_percent: 250, bill_discount_amount: 0, extra_discounts: [{ kind: "amount", percent: 0, amount: 1000 }] },
    ],
  ] as const)("%s", (_, patch, kind, expected) => {
    const state = { ...withProduct(product(7), "2.5"), ...patch } as unknown as PurchaseEditorState;
    const input = buildPurchaseInput({ kind: kind as PurchaseEditorKind, state, products: known });
    expect(input).toMatchObject(expected);
    expect(input.items).toEqual([{ product_id: 7, unit_id: 1, quantity: 2500, rate: 25000, discount_kind: "percent", discount_percent: 0, discount_amount: 0 }]);
    expect(input.doc_date).toBe(TODAY);
    expect(input.supplier_id).toBe(3);
  });
});

describe("the balance strip", () => {
  it.each([
    ["purchase", 0, 10000, null],
    ["purchase", 10000, 10000, null],
    ["purchase", 4000, 10000, { label: "Balance payable", amount: 6000, tone: "caution" }],
    ["purchase", 10001, 10000, { label: "Overpaid", amount: 1, tone: "success" }],
    ["return", 4000, 10000, { label: "Off what you owe them", amount: 6000, tone: "caution" }],
    ["return", 12000, 10000, { label: "Refunded over the return", amount: 2000, tone: "success" }],
  ] as const)("%s paid %i of %i", (kind, paid, total, expected) => {
    expect(balanceStrip(kind, paid, total)).toEqual(expected);
  });
});
