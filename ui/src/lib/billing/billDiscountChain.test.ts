import { describe, expect, it } from "vitest";
import { computeBill } from "./arithmetic";
import {
  addExtraDiscount,
  chainStepBase,
  chainStepLabel,
  chainSteps,
  checkChain,
  extraDiscountsLeft,
  switchStepKind,
} from "./billDiscountChain";
import type { EditorDiscount } from "./discounts";

const blank: EditorDiscount = { kind: "amount", value: "" };

function extras(n: number): EditorDiscount[] {
  return Array.from({ length: n }, (_, i): EditorDiscount => ({ kind: "amount", value: String(i + 1) }));
}

describe("extra discounts", () => {
  it.each([
    [0, 1, 4],
    [4, 5, 0],
    [5, 5, 0],
  ])("with %i extras, adding one leaves %i, with %i still allowed", (count, after, left) => {
    const added = addExtraDiscount(extras(count));
    expect(added).toHaveLength(after);
    expect(extraDiscountsLeft(added)).toBe(left);
  });

  it("starts a new extra as a blank percentage after the ones already there", () => {
    const before = extras(2);
    expect(addExtraDiscount(before)).toEqual([...before, { kind: "percent", value: "" }]);
    expect(before).toHaveLength(2);
  });

  it.each([
    [0, "Discount on total"],
    [1, "Extra discount 1"],
    [5, "Extra discount 5"],
  ])("step %i is labelled %s", (index, label) => {
    expect(chainStepLabel(index)).toBe(label);
  });
});

describe("chain steps and bases", () => {
  it("keeps a blank step in the chain as nothing off, so later steps keep their places", () => {
    const steps = chainSteps({ kind: "percent", value: "10" }, [blank, { kind: "amount", value: "20" }]);
    expect(steps).toEqual([
      { kind: "percent", percent: 1000, amount: 0 },
      { kind: "amount", percent: 0, amount: 0 },
      { kind: "amount", percent: 0, amount: 2000 },
    ]);
  });

  it("takes each extra off what the steps before it left", () => {
    const steps = chainSteps({ kind: "percent", value: "10" }, [{ kind: "percent", value: "5" }, { kind: "amount", value: "20" }]);
    const bill = computeBill([{ gross: 100000, discount: 0, taxRate: 1800 }], steps, false);
    if (!bill.ok) throw new Error(bill.message);
    expect([0, 1, 2].map((i) => chainStepBase(i, 100000, bill.billSteps))).toEqual([100000, 90000, 85500]);
    expect(chainStepBase(3, 100000, bill.billSteps)).toBe(0);
  });
});

describe("switching a step's kind", () => {
  it.each<[EditorDiscount, "percent" | "amount", number, EditorDiscount]>([
    [{ kind: "percent", value: "10" }, "amount", 50000, { kind: "amount", value: "50" }],
    [{ kind: "amount", value: "50" }, "percent", 50000, { kind: "percent", value: "10" }],
    [{ kind: "amount", value: "" }, "percent", 50000, { kind: "percent", value: "" }],
    [{ kind: "amount", value: "50" }, "percent", 0, { kind: "percent", value: "" }],
    [{ kind: "percent", value: "7.5" }, "percent", 50000, { kind: "percent", value: "7.5" }],
  ])("%j to %s on a base of %i gives %j", (discount, kind, base, switched) => {
    expect(switchStepKind(discount, kind, base)).toEqual(switched);
  });
});

describe("checkChain", () => {
  const steps = (first: EditorDiscount, rest: EditorDiscount[]) => {
    const bill = computeBill([{ gross: 10000, discount: 0, taxRate: 0 }], chainSteps(first, rest), false);
    if (!bill.ok) throw new Error(bill.message);
    return bill.billSteps;
  };

  it.each<[string, EditorDiscount, EditorDiscount[], ReturnType<typeof checkChain>]>([
    ["a chain that fits", { kind: "amount", value: "20" }, [{ kind: "percent", value: "50" }, blank], null],
    [
      "a discount on total above the bill",
      { kind: "amount", value: "100.01" },
      [],
      { index: 0, message: "Discount on total can't be more than the bill before GST (₹100.00)" },
    ],
    [
      "an extra discount of ₹100 when ₹80 is left",
      { kind: "amount", value: "20" },
      [{ kind: "amount", value: "100" }],
      { index: 1, message: "Extra discount 1 can't be more than what is left of the bill (₹80.00)" },
    ],
    [
      "two failing extras, of which the first is named",
      { kind: "percent", value: "" },
      [blank, { kind: "percent", value: "101" }, { kind: "amount", value: "abc" }],
      { index: 2, message: "Extra discount 2 can't be more than 100" },
    ],
  ])("%s", (_case, first, rest, problem) => {
    expect(checkChain(first, rest, 10000, steps(first, rest))).toEqual(problem);
  });
});
