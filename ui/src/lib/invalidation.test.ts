import { describe, expect, it } from "vitest";
import { INVALIDATE, invalidationKey, mergeInvalidations } from "./invalidation";

describe("mergeInvalidations", () => {
  it("joins the stock and money groups into seven entries, dashboard_summary once", () => {
    expect(mergeInvalidations(INVALIDATE.stock, INVALIDATE.money)).toEqual([
      ["stock_summary"],
      ["products_list"],
      ["dashboard_summary"],
      ["payments_list"],
      ["payments_history"],
      ["customer_outstanding"],
      ["supplier_outstanding"],
    ]);
  });

  it("keeps the first-seen order and drops later entries with the same JSON text", () => {
    expect(
      mergeInvalidations([["sales_list"]], INVALIDATE.stock, [["sales_list"], ["products_list", { search: "x" }]], INVALIDATE.money),
    ).toEqual([
      ["sales_list"],
      ["stock_summary"],
      ["products_list"],
      ["dashboard_summary"],
      ["products_list", { search: "x" }],
      ["payments_list"],
      ["payments_history"],
      ["customer_outstanding"],
      ["supplier_outstanding"],
    ]);
  });

  it("treats a bare name and its one-element array as different texts", () => {
    expect(mergeInvalidations(["units_list"], [["units_list"]], ["units_list"])).toEqual(["units_list", ["units_list"]]);
  });

  it("answers an empty list for no lists", () => {
    expect(mergeInvalidations()).toEqual([]);
  });
});

describe("invalidationKey", () => {
  it.each([
    ["units_list", ["units_list"]],
    [["sales_list", { search: "a" }], ["sales_list", { search: "a" }]],
  ] as const)("makes a key prefix of %j", (entry, key) => {
    expect(invalidationKey(entry)).toEqual(key);
  });
});
