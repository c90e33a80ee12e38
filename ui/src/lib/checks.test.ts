import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { checkDate, checkLength, checkMoney, checkNumber, checkPercent, checkQuantity } from "./checks";

describe("checkNumber", () => {
  it.each([
    ["12.345", {}, "Value: at most 2 decimal places"],
    ["-1", {}, "Value can't be negative"],
    ["1e3", {}, "Value must be a number"],
    ["12.34", {}, null],
    ["  7  ", {}, null],
    ["", {}, null],
    ["   ", { required: true }, "Value is required"],
    ["", { required: true, label: "Rate" }, "Rate is required"],
    ["abc", { label: "Rate" }, "Rate must be a number"],
    ["+5", {}, "Value must be a number"],
    ["1,000", {}, "Value must be a number"],
    [".5", {}, null],
    ["5.", {}, null],
    ["-1", { min: null }, null],
    ["-5", { min: -2 }, "Value must be at least -2"],
    ["1", { min: 2 }, "Value must be at least 2"],
    ["0", { above: 0, label: "Quantity" }, "Quantity must be more than 0"],
    ["101", { max: 100 }, "Value can't be more than 100"],
    ["1.5", { decimals: 0, label: "Copies" }, "Copies must be a whole number"],
    ["2", { decimals: 0 }, null],
    // The order of the rules decides which message wins.
    ["-1.234", {}, "Value can't be negative"],
    ["150.555", { max: 100 }, "Value can't be more than 100"],
  ] as const)("checks %j with %j: %j", (value, options, message) => {
    expect(checkNumber(value, options)).toBe(message);
  });
});

describe("the fixed number checks", () => {
  it.each([
    [checkMoney, "999999999", null],
    [checkMoney, "1000000000", "Value can't be more than 999999999"],
    [checkMoney, "10.123", "Value: at most 2 decimal places"],
    [checkQuantity, "1.234", null],
    [checkQuantity, "1.2345", "Value: at most 3 decimal places"],
    [checkQuantity, "10000000", "Value can't be more than 9999999"],
    [checkPercent, "100", null],
    [checkPercent, "100.01", "Value can't be more than 100"],
  ])("%o of %j gives %j", (check, value, message) => {
    expect(check(value)).toBe(message);
  });

  it("passes the caller's label and lower bound through", () => {
    expect(checkQuantity("0", { label: "Quantity", above: 0 })).toBe("Quantity must be more than 0");
    expect(checkMoney("-5", { label: "Amount", min: null })).toBeNull();
  });
});

describe("checkLength", () => {
  it.each([
    ["abcde", null],
    ["abcdef", "Keep it under 5 characters"],
    [null, null],
    ["", null],
    // Characters, not UTF-16 units: five rupee-and-emoji letters still fit.
    ["₹₹₹₹😀", null],
  ])("limits %j to 5 characters: %j", (value, message) => {
    expect(checkLength(5)(value)).toBe(message);
  });
});

describe("checkDate", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(2026, 5, 15, 10, 0));
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it.each([
    ["2026-02-30", {}, "Enter a valid date"],
    ["1999-12-31", {}, "Enter a valid date"],
    ["2026-6-15", {}, "Enter a valid date"],
    ["15-06-2026", {}, "Enter a valid date"],
    ["2026-13-01", {}, "Enter a valid date"],
    ["2024-02-29", {}, null],
    ["2025-02-29", {}, "Enter a valid date"],
    ["2000-01-01", {}, null],
    ["2026-06-15", {}, null],
    ["2026-06-16", {}, "Date can't be in the future"],
    ["2026-06-16", { allowFuture: true }, null],
    ["", {}, "Date is required"],
    ["", { required: false }, null],
    [null, { label: "Invoice date" }, "Invoice date is required"],
    ["2026-02-30", { label: "Invoice date" }, "Enter a valid invoice date"],
    ["2027-01-01", { label: "Bill date" }, "Bill date can't be in the future"],
  ] as const)("checks %j with %j: %j", (value, options, message) => {
    expect(checkDate(value, options)).toBe(message);
  });
});
