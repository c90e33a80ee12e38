import { describe, expect, it } from "vitest";
import { checkBillDiscount, checkDiscountCap, checkLine } from "./discountChecks";

describe("line checks", () => {
  it.each([
    [{ qty: "2", rate: "10", discKind: "percent", disc: "" }, {}],
    [{ qty: "0.001", rate: "0", discKind: "amount", disc: "" }, {}],
    [{ qty: "0", rate: "10", discKind: "percent", disc: "" }, { qty: "Quantity must be more than 0" }],
    [{ qty: "", rate: "", discKind: "percent", disc: "" }, { qty: "Quantity is required", rate: "Rate is required" }],
    [{ qty: "1", rate: "-5.123", discKind: "percent", disc: "" }, { rate: "Rate can't be negative" }],
    [{ qty: "1", rate: "1.234", discKind: "percent", disc: "" }, { rate: "Rate: at most 2 decimal places" }],
    [{ qty: "1.0001", rate: "1", discKind: "percent", disc: "101" },
      { qty: "Quantity: at most 3 decimal places", disc: "Discount can't be more than 100" }],
    [{ qty: "1", rate: "500", discKind: "amount", disc: "600" },
      { disc: "Discount can't be more than the line amount (₹500.00)" }],
    [{ qty: "1", rate: "500", discKind: "amount", disc: "500" }, {}],
    [{ qty: "1", rate: "100.50", discKind: "amount", disc: "100.51" },
      { disc: "Discount can't be more than the line amount (₹100.50)" }],
    [{ qty: "1", rate: "500", discKind: "amount", disc: "-1" }, { disc: "Discount can't be negative" }],
  ] as const)("%j gives %j", (line, problems) => {
    expect(checkLine(line)).toEqual(problems);
  });
});

describe("bill discount checks", () => {
  it("caps a rupee discount at what it is taken off", () => {
    expect(checkBillDiscount("100", "amount", 8000, "Extra discount 1")).toBe(
      "Extra discount 1 can't be more than what is left of the bill (₹80.00)",
    );
    expect(checkBillDiscount("600", "amount", 60000)).toBe(null);
    expect(checkBillDiscount("600.01", "amount", 60000)).toBe(
      "Discount on total can't be more than the bill before GST (₹600.00)",
    );
    expect(checkBillDiscount("-1", "amount", 60000)).toBe("Discount on total can't be negative");
  });

  it("checks a percentage as a percentage, whatever the base", () => {
    expect(checkBillDiscount("100", "percent", 0)).toBe(null);
    expect(checkBillDiscount("100.5", "percent", 0, "Extra discount 2")).toBe("Extra discount 2 can't be more than 100");
    expect(checkBillDiscount("12.345", "percent", 0)).toBe("Discount on total: at most 2 decimal places");
  });

  it("reads a blank or unreadable discount as nothing off", () => {
    expect(checkDiscountCap("", 0, "the line amount")).toBe(null);
    expect(checkDiscountCap("abc", 0, "the line amount")).toBe(null);
    expect(checkDiscountCap("0.01", 0, "the line amount")).toBe("Discount can't be more than the line amount (₹0.00)");
  });
});
