// @vitest-environment node
/// <reference types="node" />
// 10,000 generated bills as the core computed them (tests/billing/differential_test.cpp writes the
// file and fails when it is stale); the page's arithmetic must give every figure of every line.
import { readFileSync } from "node:fs";
import { expect, it } from "vitest";
import { computeBill, lineInput } from "./arithmetic";
import type { BillResult, DiscountStep } from "./types";

type Line = [number, number, 0 | 1, number, number, number | null];
type Step = [0 | 1, number, number];
type Outcome = string | { l: number[][]; s: number[][]; t: number[] };
type Bill = { x: boolean; g: boolean; l: Line[]; s: Step[]; o: Outcome };

const file = JSON.parse(
  readFileSync(new URL("../../../../tests/fixtures/bill_differential.json", import.meta.url), "utf8"),
) as { seed: number; bills: Bill[] };

function pageOutcome(bill: Bill): Outcome {
  const lines = bill.l.map(([quantity, rate, kind, percent, amount, taxRate]) => {
    const discount: DiscountStep = { kind: kind === 1 ? "amount" : "percent", percent, amount };
    return lineInput(quantity, rate, discount, bill.g ? (taxRate ?? 0) : 0);
  });
  const steps: DiscountStep[] = bill.s.map(([kind, percent, amount]) => ({
    kind: kind === 1 ? "amount" : "percent",
    percent,
    amount,
  }));
  const result: BillResult = computeBill(lines, steps, bill.x);
  if (!result.ok) return result.message;
  const t = result.totals;
  return {
    l: result.lines.map((l) => [l.gross, l.discount, l.billDiscount, l.taxable, l.cgst, l.sgst, l.igst, l.total]),
    s: result.billSteps.map((s) => [s.base, s.off]),
    t: [t.gross, t.discount, t.net, t.billDiscount, t.discountTotal, t.taxable, t.cgst, t.sgst, t.igst, t.rawTotal, t.total, t.roundOff],
  };
}

it("computes the core's 10,000 generated bills figure for figure", () => {
  expect(file.bills).toHaveLength(10_000);
  const differences: string[] = [];
  let refused = 0;
  file.bills.forEach((bill, i) => {
    const page = pageOutcome(bill);
    if (typeof bill.o === "string") refused += 1;
    if (typeof page === "string" || typeof bill.o === "string") {
      if (page !== bill.o) differences.push(`bill ${i}: core ${JSON.stringify(bill.o)}, page ${JSON.stringify(page)}`);
      return;
    }
    const core = bill.o;
    core.l.forEach((figures, n) => {
      const mine = page.l[n];
      if (JSON.stringify(mine) !== JSON.stringify(figures))
        differences.push(`bill ${i} line ${n + 1}: core ${JSON.stringify(figures)}, page ${JSON.stringify(mine)}`);
    });
    if (page.l.length !== core.l.length) differences.push(`bill ${i}: ${page.l.length} lines, core ${core.l.length}`);
    if (JSON.stringify(page.s) !== JSON.stringify(core.s))
      differences.push(`bill ${i} steps: core ${JSON.stringify(core.s)}, page ${JSON.stringify(page.s)}`);
    if (JSON.stringify(page.t) !== JSON.stringify(core.t))
      differences.push(`bill ${i} totals: core ${JSON.stringify(core.t)}, page ${JSON.stringify(page.t)}`);
  });
  expect(differences.slice(0, 10)).toEqual([]);
  // Both sides refuse the same bills; make sure the file has some to refuse.
  expect(refused).toBeGreaterThan(0);
});
