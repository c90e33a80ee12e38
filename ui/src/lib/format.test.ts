import { afterEach, describe, expect, it, vi } from "vitest";
import { formatDate, formatDateTime, formatMoney, formatPercent, formatQuantity, keepAmountsWhole, todayIso } from "./format";

describe("formatMoney", () => {
  it.each([
    [-125050, "−₹1,250.50"],
    [123456789, "₹12,34,567.89"],
    [0, "₹0.00"],
    [5, "₹0.05"],
    [99999, "₹999.99"],
    [100000, "₹1,000.00"],
    [10000000, "₹1,00,000.00"],
    [1000000000, "₹1,00,00,000.00"],
    [-1, "−₹0.01"],
    [Number.NaN, "₹0.00"],
    [Number.POSITIVE_INFINITY, "₹0.00"],
    [null, "₹0.00"],
  ])("shows %s paise as %s", (paise, text) => {
    expect(formatMoney(paise)).toBe(text);
  });

  it("uses the minus sign U+2212, not a hyphen", () => {
    expect(formatMoney(-500).codePointAt(0)).toBe(0x2212);
  });

  it.each([
    [123456789, "12,34,567.89"],
    [-125050, "−1,250.50"],
  ])("leaves the rupee sign out when asked: %s gives %s", (paise, text) => {
    expect(formatMoney(paise, { withSymbol: false })).toBe(text);
  });
});

describe("formatQuantity", () => {
  it.each([
    [1500, "1.5"],
    [2000, "2"],
    [125, "0.125"],
    [0, "0"],
    [1, "0.001"],
    [1234567, "1234.567"],
    [-2500, "-2.5"],
    [Number.NaN, "0"],
    [undefined, "0"],
  ])("shows %s thousandths as %s", (thousandths, text) => {
    expect(formatQuantity(thousandths)).toBe(text);
  });
});

describe("formatPercent", () => {
  it.each([
    [1800, "18%"],
    [250, "2.5%"],
    [0, "0%"],
    [5, "0.05%"],
    [10000, "100%"],
  ])("shows %s hundredths as %s", (hundredths, text) => {
    expect(formatPercent(hundredths)).toBe(text);
  });
});

describe("formatDate", () => {
  it.each([
    ["2026-01-05", "05 Jan 2026"],
    ["2026-12-31", "31 Dec 2026"],
    ["2026-03-09 14:05:00", "09 Mar 2026"],
    ["", "—"],
    [null, "—"],
    ["not a date", "—"],
    ["2026-02-30", "—"],
  ])("shows %s as %s", (value, text) => {
    expect(formatDate(value)).toBe(text);
  });

  it("reads a date-only text as that day where the shop is, not as a UTC instant", () => {
    // Midnight UTC is the previous evening west of Greenwich; the day must not move.
    expect(formatDate("2026-07-01", "DD/MM/YYYY")).toBe("01/07/2026");
  });

  it("spells the weekday for the pattern dddd", () => {
    expect(formatDate("2027-03-05", "dddd, DD MMM YYYY")).toBe("Friday, 05 Mar 2027");
  });

  it("formats a date-time with the hour, minutes and AM or PM", () => {
    expect(formatDateTime("2026-01-05T09:07:00")).toBe("05 Jan 2026, 9:07 AM");
    expect(formatDateTime("2026-01-05 21:30:00")).toBe("05 Jan 2026, 9:30 PM");
    expect(formatDateTime(new Date(2026, 0, 5, 0, 15).getTime())).toBe("05 Jan 2026, 12:15 AM");
  });
});

describe("todayIso", () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it("gives the computer's local calendar date", () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(2026, 1, 3, 23, 59));
    expect(todayIso()).toBe("2026-02-03");
  });
});

describe("keepAmountsWhole", () => {
  const JOIN = "\u2060";
  it.each([
    ["Opening balance must be between -₹999,999,999.00 and ₹999,999,999.00", `Opening balance must be between -${JOIN}₹999,999,999.00 and ₹999,999,999.00`],
    [`Balance ${formatMoney(-125050)}`, `Balance −${JOIN}₹1,250.50`],
    ["Discount ₹50.00 off, leaving -₹5.00 and −₹0.40", `Discount ₹50.00 off, leaving -${JOIN}₹5.00 and −${JOIN}₹0.40`],
    // A hyphen or minus that does not lead an amount is left alone.
    ["GST 18% - inter-state −5", "GST 18% - inter-state −5"],
    ["", ""],
  ])("joins the sign to the rupee in %j", (text, joined) => {
    expect(keepAmountsWhole(text)).toBe(joined);
    // It reads the same: only the invisible joiner is added.
    expect(keepAmountsWhole(text).replaceAll(JOIN, "")).toBe(text);
  });
});
