// @vitest-environment node
/// <reference types="node" />
import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import {
  applyDiscountSteps,
  BILL_TOO_LARGE,
  billLine,
  computeBill,
  lineAmount,
  lineInput,
  ownLine,
  percentOf,
  roundBillTotal,
  spreadBillDiscount,
  stepDiscount,
} from "./arithmetic";
import type { BillResult, DiscountKind, DiscountStep } from "./types";

type CaseLine = {
  product_id?: number;
  quantity: number;
  rate: number;
  discount_kind: DiscountKind;
  discount_percent: number;
  discount_amount: number;
  tax_rate: number | null;
  tax_override?: number;
};
type Figures = Record<string, number>;
type Case = {
  name: string;
  charges_gst: boolean;
  inter_state: boolean;
  lines: CaseLine[];
  steps: DiscountStep[];
  expect:
    | { error: string }
    | { lines: Figures[]; bill_discount: number; steps: { base: number; off: number }[]; totals: Figures };
};

const file = JSON.parse(
  readFileSync(new URL("../../../../tests/fixtures/bill_cases.json", import.meta.url), "utf8"),
) as { cases: Case[] };

// The core's field names, so that one file serves both.
function asCoreFigures(bill: BillResult): unknown {
  if (!bill.ok) return { error: bill.message };
  return {
    lines: bill.lines.map((l) => ({
      gross: l.gross,
      discount: l.discount,
      bill_discount: l.billDiscount,
      taxable_value: l.taxable,
      cgst: l.cgst,
      sgst: l.sgst,
      igst: l.igst,
      line_total: l.total,
    })),
    bill_discount: bill.billDiscount,
    steps: bill.billSteps,
    totals: {
      gross: bill.totals.gross,
      discount: bill.totals.discount,
      net: bill.totals.net,
      bill_discount: bill.totals.billDiscount,
      discount_total: bill.totals.discountTotal,
      taxable: bill.totals.taxable,
      cgst: bill.totals.cgst,
      sgst: bill.totals.sgst,
      igst: bill.totals.igst,
      raw_total: bill.totals.rawTotal,
      total: bill.totals.total,
      round_off: bill.totals.roundOff,
    },
  };
}

describe("shared bill cases", () => {
  it("has cases to check", () => {
    expect(file.cases.length).toBeGreaterThan(20);
  });

  it.each(file.cases.map((c) => [c.name, c] as const))("%s", (_name, c) => {
    const inputs = c.lines.map((l) => {
      const taxRate = c.charges_gst ? (l.tax_override ?? l.tax_rate ?? 0) : 0;
      const discount: DiscountStep = {
        kind: l.discount_kind,
        percent: l.discount_percent,
        amount: l.discount_amount,
      };
      return lineInput(l.quantity, l.rate, discount, taxRate);
    });
    expect(asCoreFigures(computeBill(inputs, c.steps, c.inter_state))).toEqual(c.expect);
  });
});

describe("bill arithmetic", () => {
  it("rounds line amounts and percentages half up", () => {
    expect(lineAmount(333, 1550)).toBe(516);
    expect(lineAmount(1, 499)).toBe(0);
    expect(lineAmount(1, 500)).toBe(1);
    expect(percentOf(10000, 1800)).toBe(1800);
    expect(percentOf(5695, 1800)).toBe(1025);
    expect(percentOf(100, 50)).toBe(1);
  });

  it("works products beyond 2^53 exactly", () => {
    // 9,999,999 units at ₹999,999,999.00: the product needs 67 bits.
    expect(lineAmount(9_999_999_000, 99_999_999_900)).toBe(999_999_899_000_000_100);
    // A float product would be 9007199190992800800 and land one paisa off.
    expect(lineAmount(90_071_992, 99_999_999_900)).toBe(9_007_199_190_992_801);
  });

  it("rounds negative figures toward zero after adding half, as the core does", () => {
    expect(lineAmount(1000, -12345)).toBe(-12344);
    expect(lineAmount(1, -600)).toBe(0);
    expect(roundBillTotal(-60)).toEqual({ rounded: 0, roundOff: 60 });
    expect(roundBillTotal(-151)).toEqual({ rounded: -100, roundOff: 51 });
    // CGST is the tax halved toward zero; the odd paisa of a negative tax stays with SGST.
    expect(billLine({ gross: -10260, discount: 0, taxRate: 1000 }, 0, false)).toMatchObject({
      cgst: -512,
      sgst: -513,
    });
  });

  it("takes steps off what is left, clamped to it", () => {
    const steps: DiscountStep[] = [
      { kind: "percent", percent: 1000 },
      { kind: "percent", percent: 500 },
      { kind: "amount", amount: 2000 },
      { kind: "amount", amount: -100 },
      { kind: "amount", amount: 999_999 },
      { kind: "percent", percent: 5000 },
    ];
    expect(applyDiscountSteps(9000, steps)).toEqual([
      { base: 9000, off: 900 },
      { base: 8100, off: 405 },
      { base: 7695, off: 2000 },
      { base: 5695, off: 0 },
      { base: 5695, off: 5695 },
      { base: 0, off: 0 },
    ]);
    expect(stepDiscount(500, { kind: "amount" })).toBe(0);
    expect(stepDiscount(50000, { kind: "percent", percent: 1000 })).toBe(5000);
  });

  it("spreads the bill discount by largest remainder, ties to the earlier line", () => {
    expect(spreadBillDiscount(100, [100, 100, 100])).toEqual([34, 33, 33]);
    expect(spreadBillDiscount(100, [20000, 10000, 10000])).toEqual([50, 25, 25]);
    expect(spreadBillDiscount(100, [100, 200, 400])).toEqual([14, 29, 57]);
    expect(spreadBillDiscount(2, [3, 1, 3])).toEqual([1, 0, 1]);
    expect(spreadBillDiscount(0, [5, 5])).toEqual([0, 0]);
    expect(spreadBillDiscount(10, [0, 0])).toEqual([0, 0]);
    expect(spreadBillDiscount(10, [])).toEqual([]);
  });

  it("refuses a bill whose figures pass 2^53, as the core does", () => {
    const big = { gross: Number.MAX_SAFE_INTEGER, discount: 0, taxRate: 0 };
    expect(computeBill([big], [], false)).toEqual({ ok: false, message: BILL_TOO_LARGE });
    const near = { gross: 9_007_199_254_740_949, discount: 0, taxRate: 0 };
    const fits = computeBill([near], [], false);
    expect(fits.ok && fits.totals.total).toBe(9_007_199_254_740_900);
    expect(computeBill([{ ...near, taxRate: 1 }], [], false)).toEqual({ ok: false, message: BILL_TOO_LARGE });
    expect(computeBill([near, near], [{ kind: "percent", percent: 9000 }], false).ok).toBe(false);
  });

  it("shows a line's own figures unless they could not be recorded", () => {
    expect(ownLine({ gross: 10000, discount: 1000, taxRate: 1800 }, false)).toEqual({
      gross: 10000,
      discount: 1000,
      billDiscount: 0,
      taxable: 9000,
      cgst: 810,
      sgst: 810,
      igst: 0,
      total: 10620,
    });
    expect(ownLine({ gross: 8_000_000_000_000_000, discount: 0, taxRate: 2800 }, true)).toBeNull();
  });
});
