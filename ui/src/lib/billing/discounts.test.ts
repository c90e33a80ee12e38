import { describe, expect, it } from "vitest";
import {
  convertDiscount,
  DISCOUNT_KINDS,
  discountFields,
  extraDiscountSteps,
  extraDiscountsFromVoucher,
  firstBillDiscount,
  lineDiscountToEditor,
  lineGross,
  MAX_EXTRA_DISCOUNTS,
  stepToEditor,
  switchLineDiscountKind,
  toDiscountStep,
} from "./discounts";

describe("discount entry", () => {
  it("offers percent first, then rupees, and five extras at most", () => {
    expect(DISCOUNT_KINDS.map((k) => [k.value, k.label, k.title])).toEqual([
      ["percent", "%", "Percent off"],
      ["amount", "₹", "Rupees off"],
    ]);
    expect(MAX_EXTRA_DISCOUNTS).toBe(5);
  });

  it.each([
    ["amount", "1250.50", { kind: "amount", percent: 0, amount: 125050 }],
    // The box's check refuses these on save, so the live figures must not take them as a discount.
    ["amount", "₹1,250.50", { kind: "amount", percent: 0, amount: 0 }],
    ["amount", "12..5", { kind: "amount", percent: 0, amount: 0 }],
    ["percent", "1e1", { kind: "percent", percent: 0, amount: 0 }],
    ["amount", "", { kind: "amount", percent: 0, amount: 0 }],
    ["amount", "abc", { kind: "amount", percent: 0, amount: 0 }],
    ["percent", "12.5", { kind: "percent", percent: 1250, amount: 0 }],
    ["percent", "", { kind: "percent", percent: 0, amount: 0 }],
  ] as const)("reads %s %j as a step", (kind, text, step) => {
    expect(toDiscountStep(kind, text)).toEqual(step);
  });

  it("writes the three input fields under a prefix", () => {
    expect(discountFields("percent", "10")).toEqual({ discount_kind: "percent", discount_percent: 1000, discount_amount: 0 });
    expect(discountFields("amount", "20", "bill_discount")).toEqual({
      bill_discount_kind: "amount",
      bill_discount_percent: 0,
      bill_discount_amount: 2000,
    });
  });

  it("sends only the extras that are not blank, in order", () => {
    expect(
      extraDiscountSteps([
        { kind: "percent", value: "5" },
        { kind: "amount", value: "  " },
        { kind: "amount", value: "20" },
      ]),
    ).toEqual([
      { kind: "percent", percent: 500, amount: 0 },
      { kind: "amount", percent: 0, amount: 2000 },
    ]);
  });

  it("works out a line's gross from what was typed", () => {
    expect(lineGross({ qty: "0.333", rate: "15.50" })).toBe(516);
    expect(lineGross({ qty: "", rate: "15.50" })).toBe(0);
  });

  it.each([
    ["10", "percent", "amount", 50000, "50"],
    ["50", "amount", "percent", 50000, "10"],
    ["12.5", "percent", "amount", 99900, "124.88"],
    ["1", "amount", "percent", 30000, "0.33"],
    ["2", "amount", "percent", 30000, "0.67"],
    ["0", "amount", "percent", 50000, ""],
    ["", "percent", "amount", 50000, ""],
    ["50", "amount", "percent", 0, ""],
    ["7", "amount", "amount", 50000, "7"],
  ] as const)("converts %s from %s to %s on %i paise as %j", (text, from, to, base, expected) => {
    expect(convertDiscount(text, from, to, base)).toBe(expected);
  });

  it("switches a line's discount kind without changing what it takes off", () => {
    const line = { key: "a", qty: "1", rate: "500", discKind: "amount", disc: "50" } as const;
    expect(switchLineDiscountKind(line, "percent")).toEqual({ ...line, discKind: "percent", disc: "10" });
    expect(switchLineDiscountKind(line, "amount")).toBe(line);
    expect(switchLineDiscountKind({ ...line, disc: "" }, "percent").disc).toBe("");
  });
});

describe("saved discounts back in the editor", () => {
  it("shows a step as typed", () => {
    expect(stepToEditor({ kind: "percent", percent: 1250, amount: 0 })).toEqual({ kind: "percent", value: "12.5" });
    expect(stepToEditor({ kind: "amount", percent: 0, amount: 2005 })).toEqual({ kind: "amount", value: "20.05" });
    expect(stepToEditor({ kind: "amount", percent: 0, amount: 0 })).toEqual({ kind: "amount", value: "" });
  });

  it("reads the discount on total from the steps, else from the columns", () => {
    const steps = [
      { kind: "percent", percent: 1000, amount: 0 },
      { kind: "amount", percent: 0, amount: 2000 },
      { kind: "percent", percent: 250, amount: 0 },
    ] as const;
    expect(firstBillDiscount({ bill_discount_steps: [...steps], bill_discount_amount: 3305 })).toEqual({
      kind: "percent",
      value: "10",
    });
    expect(extraDiscountsFromVoucher({ bill_discount_steps: [...steps] })).toEqual([
      { kind: "amount", value: "20" },
      { kind: "percent", value: "2.5" },
    ]);
    expect(
      firstBillDiscount({ bill_discount_steps: [], bill_discount_kind: "percent", bill_discount_percent: 750, bill_discount_amount: 375 }),
    ).toEqual({ kind: "percent", value: "7.5" });
    // A single ₹100 step that came to ₹60 reopens as the ₹60 it took.
    expect(firstBillDiscount({ bill_discount_steps: [], bill_discount_kind: "amount", bill_discount_amount: 6000 })).toEqual({
      kind: "amount",
      value: "60",
    });
    expect(firstBillDiscount({ bill_discount_kind: "percent", bill_discount_percent: 1000, bill_discount_amount: 0 })).toEqual({
      kind: "amount",
      value: "",
    });
    expect(extraDiscountsFromVoucher({})).toEqual([]);
  });

  it("shows a saved line's discount as typed", () => {
    expect(lineDiscountToEditor({ discount_kind: "amount", discount_percent: 0, discount_amount: 5050 })).toEqual({
      discKind: "amount",
      disc: "50.5",
    });
    expect(lineDiscountToEditor({ discount_kind: "percent", discount_percent: 1000, discount_amount: 1005 })).toEqual({
      discKind: "percent",
      disc: "10",
    });
    expect(lineDiscountToEditor({ discount_kind: "percent", discount_percent: 0, discount_amount: 0 })).toEqual({
      discKind: "percent",
      disc: "",
    });
  });
});
