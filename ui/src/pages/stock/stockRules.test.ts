import { describe, expect, it } from "vitest";
import { formatMoney, todayIso } from "../../lib/format";
import {
  adjustmentIssues,
  firstAdjustmentIssue,
  ledgerArgs,
  movementLabel,
  quantityWithUnit,
  summaryArgs,
  toAdjustInput,
  totalStockValue,
  type AdjustmentValues,
} from "./stockRules";
import type { StockProduct, StockSummaryRow } from "./types";

const PIPE: StockProduct = {
  id: 7,
  name: "PVC Pipe 1in",
  sku: "PVC-1",
  base_unit_symbol: "Pcs",
  is_service: false,
  quantity_on_hand: 4000,
  average_cost: 5210,
};

function values(overrides: Partial<AdjustmentValues> = {}): AdjustmentValues {
  return { product: PIPE, direction: "in", quantity: "5", cost: "", date: "2026-04-05", reason: "", ...overrides };
}

function summaryRow(quantity: number, value: number): StockSummaryRow {
  return {
    product_id: quantity,
    name: "x",
    sku: null,
    unit_symbol: null,
    quantity_on_hand: quantity,
    average_cost: 0,
    stock_value: value,
    reorder_level: 0,
    is_low: false,
    is_service: false,
  };
}

describe("movementLabel", () => {
  it.each([
    ["opening", "Opening"],
    ["purchase", "Purchase"],
    ["sale", "Sale"],
    ["purchase_return", "Purchase Return"],
    ["sale_return", "Sale Return"],
    ["adjustment", "Adjustment"],
    ["opening_balance", "Opening balance"],
    ["transfer", "transfer"],
    ["constructor", "constructor"],
  ])("labels %j as %j", (type, label) => {
    expect(movementLabel(type)).toBe(label);
  });
});

describe("totalStockValue", () => {
  it("counts only rows with stock above zero", () => {
    const rows = [summaryRow(-2000, -5000), summaryRow(3000, 6000), summaryRow(0, 700)];
    expect(formatMoney(totalStockValue(rows))).toBe("₹60.00");
  });

  it("is nothing for an empty list", () => {
    expect(totalStockValue([])).toBe(0);
  });
});

describe("command arguments", () => {
  it.each([
    ["", { search: null }],
    ["  pipe ", { search: "  pipe " }],
    ["5%", { search: "5%" }],
  ])("the summary search %j is sent as %j", (typed, args) => {
    expect(summaryArgs(typed)).toEqual(args);
  });

  it.each([
    ["", "", { product_id: 3, from: null, to: null }],
    ["2026-04-05", "", { product_id: 3, from: "2026-04-05", to: null }],
    ["", "2026-04-30", { product_id: 3, from: null, to: "2026-04-30" }],
  ])("the ledger period %j to %j is sent as %j", (from, to, args) => {
    expect(ledgerArgs(3, from, to)).toEqual(args);
  });
});

describe("quantityWithUnit", () => {
  it.each([
    [4000, "Pcs", "4 Pcs"],
    [1500, "Kg", "1.5 Kg"],
    [-2000, "m", "-2 m"],
    [333, null, "0.333"],
  ])("%i with %j reads %j", (quantity, unit, text) => {
    expect(quantityWithUnit(quantity, unit)).toBe(text);
  });
});

describe("adjustmentIssues", () => {
  it.each<[string, Partial<AdjustmentValues>, string | undefined]>([
    ["no product", { product: null }, "Select a product"],
    ["no quantity", { quantity: "" }, "Quantity is required"],
    ["a zero quantity", { quantity: "0" }, "Quantity must be more than 0"],
    ["a negative quantity", { quantity: "-1" }, "Quantity must be more than 0"],
    ["four decimals", { quantity: "1.2345" }, "Quantity: at most 3 decimal places"],
    ["a huge quantity", { quantity: "10000000" }, "Quantity can't be more than 9999999"],
    ["a decrease beyond the stock", { direction: "out", quantity: "5" }, "Only 4 Pcs on hand"],
    ["a decrease of all the stock", { direction: "out", quantity: "4" }, undefined],
    ["an increase beyond the stock", { direction: "in", quantity: "5" }, undefined],
    ["a cost with three decimals", { cost: "12.345" }, "Cost: at most 2 decimal places"],
    ["a negative cost", { cost: "-1" }, "Cost can't be negative"],
    ["a bad cost on a decrease", { direction: "out", quantity: "1", cost: "12.345" }, undefined],
    ["a blank cost", { cost: "" }, undefined],
    ["no date", { date: "" }, "Date is required"],
    ["a date before 2000", { date: "1999-12-31" }, "Enter a valid date"],
    ["a day that does not exist", { date: "2026-02-30" }, "Enter a valid date"],
    ["a future date", { date: "2999-01-01" }, "Date can't be in the future"],
    ["today", { date: todayIso() }, undefined],
  ])("%s: %j", (_, overrides, message) => {
    expect(firstAdjustmentIssue(adjustmentIssues(values(overrides)))).toBe(message);
  });

  it("leaves the unit out of the on-hand message for a product without one", () => {
    const product = { ...PIPE, base_unit_symbol: null, quantity_on_hand: 1250 };
    expect(adjustmentIssues(values({ product, direction: "out", quantity: "2" })).quantity).toBe("Only 1.25 on hand");
  });

  it("reports every failing field, and names them in the order product, quantity, cost, date", () => {
    const issues = adjustmentIssues(values({ product: null, quantity: "0", cost: "x", date: "" }));
    expect(issues).toEqual({
      product: "Select a product",
      quantity: "Quantity must be more than 0",
      cost: "Cost must be a number",
      date: "Date is required",
    });
    expect(firstAdjustmentIssue({ date: "Date is required", cost: "Cost must be a number" })).toBe("Cost must be a number");
  });
});

describe("toAdjustInput", () => {
  it.each<[string, Partial<AdjustmentValues>, object]>([
    [
      "an increase with a cost",
      { quantity: "2.5", cost: "12.34", reason: "  Recount  " },
      { direction: "in", quantity: 2500, rate: 1234, notes: "Recount" },
    ],
    ["an increase without a cost", { quantity: "0.001", cost: "", reason: "   " }, { direction: "in", quantity: 1, rate: null, notes: null }],
    [
      "a decrease, whatever cost was typed before",
      { direction: "out", quantity: "1.005", cost: "99" },
      { direction: "out", quantity: 1005, rate: null, notes: null },
    ],
    ["a cost under a rupee", { quantity: "3", cost: "0.1" }, { quantity: 3000, rate: 10 }],
  ])("%s", (_, overrides, expected) => {
    const input = toAdjustInput(values(overrides), PIPE);
    expect(input).toMatchObject({ product_id: 7, doc_date: "2026-04-05", ...expected });
    expect(Object.keys(input)).toEqual(["product_id", "doc_date", "direction", "quantity", "rate", "notes"]);
  });
});
