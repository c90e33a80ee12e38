import { describe, expect, it } from "vitest";
import { BILL_TOO_LARGE } from "./arithmetic";
import type { EditorLine } from "./discounts";
import type { DiscountStep } from "./types";
import { voucherTotals } from "./voucherTotals";

type Line = EditorLine & { taxRate: number | null };

const line = (key: string, qty: string, rate: string, taxRate: number | null, disc = "", discKind: Line["discKind"] = "percent"): Line => ({
  key,
  qty,
  rate,
  discKind,
  disc,
  taxRate,
});
const taxRateOf = (l: Line) => l.taxRate;

describe("voucherTotals", () => {
  it("gives the worked bill from what was typed", () => {
    const steps: DiscountStep[] = [
      { kind: "percent", percent: 1000, amount: 0 },
      { kind: "percent", percent: 500, amount: 0 },
      { kind: "amount", percent: 0, amount: 2000 },
    ];
    const totals = voucherTotals([line("a", "1", "100", 1800, "10")], taxRateOf, steps, false);
    expect(totals).toMatchObject({
      ok: true,
      gross: 10000,
      itemDiscount: 1000,
      net: 9000,
      billDiscount: 3305,
      billSteps: [
        { base: 9000, off: 900 },
        { base: 8100, off: 405 },
        { base: 7695, off: 2000 },
      ],
      discount: 4305,
      taxable: 5695,
      cgst: 512,
      sgst: 513,
      igst: 0,
      total: 6700,
      roundOff: -20,
    });
    // The line's own amount, with tax and before the bill discount: what the "Amount" column shows.
    expect(totals.own["a"]).toMatchObject({ taxable: 9000, cgst: 810, sgst: 810, total: 10620 });
    expect(totals.ok && totals.lines["a"]).toMatchObject({ billDiscount: 3305, total: 6720 });
  });

  it("leaves out lines whose item is not chosen", () => {
    const steps: DiscountStep[] = [{ kind: "amount", percent: 0, amount: 1000 }];
    const chosen = [line("a", "1", "1", 1800), line("b", "1", "1", 1800), line("c", "1", "1", 1800)];
    const withBlank = [...chosen.slice(0, 2), line("x", "5", "999", null, "3"), chosen[2] as Line];
    const without = voucherTotals(chosen, taxRateOf, steps, true);
    const withIt = voucherTotals(withBlank, taxRateOf, steps, true);
    expect(withIt).toEqual(without);
    expect("x" in withIt.own).toBe(false);
    // ₹10 off a ₹3 bill takes the ₹3 and leaves nothing taxable.
    expect(without).toMatchObject({ ok: true, billDiscount: 300, billSteps: [{ base: 300, off: 300 }], taxable: 0, igst: 0, total: 0 });
  });

  it("refuses, as the core does, a bill too large to record, and still shows each line's own figures", () => {
    const totals = voucherTotals(
      [line("a", "50000", "999999999", 0), line("b", "50000", "999999999", 0)],
      taxRateOf,
      [],
      false,
    );
    expect(totals).toMatchObject({ ok: false, message: BILL_TOO_LARGE });
    expect(totals.own["a"]?.total).toBe(4_999_999_995_000_000);
  });

  it("is measured on 500 lines", () => {
    const lines = Array.from({ length: 500 }, (_, i) =>
      line(`k${i}`, String((i % 37) + 0.5), String(100 + i * 7.25), [0, 500, 1200, 1800, 2800][i % 5] ?? 0, String(i % 11), i % 2 ? "amount" : "percent"),
    );
    const steps: DiscountStep[] = [
      { kind: "percent", percent: 1000, amount: 0 },
      { kind: "amount", percent: 0, amount: 1999 },
    ];
    const runs = 50;
    let result = voucherTotals(lines, taxRateOf, steps, false);
    const started = performance.now();
    for (let i = 0; i < runs; i += 1) result = voucherTotals(lines, taxRateOf, steps, false);
    const perCall = (performance.now() - started) / runs;
    console.log(`voucherTotals, 500 lines: ${perCall.toFixed(3)} ms per call (mean of ${runs})`);
    expect(result.ok).toBe(true);
    expect(Object.keys(result.own)).toHaveLength(500);
  });
});

describe("figures kept with a line between totals", () => {
  it("are worked out again when the line's text, its rate of tax or the kind of supply changes", () => {
    const line = { key: "a", qty: "2", rate: "100", discKind: "percent" as const, disc: "" };
    const total = (taxRate: number, interState = false) => {
      const t = voucherTotals([line], () => taxRate, [], interState);
      if (!t.ok) throw new Error(t.message);
      return [t.total, t.igst];
    };
    expect(total(1800)).toEqual([23600, 0]);
    // The same object, changed in place: no stale figures.
    line.qty = "3";
    expect(total(1800)).toEqual([35400, 0]);
    line.disc = "10";
    expect(total(1800)).toEqual([31900, 0]);
    expect(total(500)).toEqual([28400, 0]);
    expect(total(500, true)).toEqual([28400, 1350]);
  });
});
