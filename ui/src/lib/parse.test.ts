import { describe, expect, it } from "vitest";
import { parseMoney, parsePercent, parseQuantity, readDate, trimToNull } from "./parse";

describe("parseMoney", () => {
  it.each([
    ["₹ 1,250.5", 125050],
    ["1,234.5", 123450],
    ["12-3", 1200],
    ["", null],
    [null, null],
    [undefined, null],
    ["abc", null],
    ["-", null],
    [".", null],
    [".5", 50],
    ["5.", 500],
    ["-12.5", -1250],
    ["1.2.3", 120],
    // Exact decimal halves go up, towards positive infinity.
    ["0.005", 1],
    ["-0.005", 0],
    ["1.005", 101],
    ["-0.015", -1],
    [12.5, 1250],
    [1.005, 101],
    [Number.NaN, null],
    [Number.POSITIVE_INFINITY, null],
  ])("reads %j as %j paise", (typed, paise) => {
    expect(parseMoney(typed)).toBe(paise);
  });
});

describe("parseQuantity and parsePercent", () => {
  it.each([
    ["1.5", 1500],
    ["2", 2000],
    ["0.1234", 123],
    ["0.0005", 1],
    ["-0.0025", -2],
    ["10 kg", 10000],
    ["", null],
  ])("quantity %j is %j thousandths", (typed, thousandths) => {
    expect(parseQuantity(typed)).toBe(thousandths);
  });

  it.each([
    ["18", 1800],
    ["2.5%", 250],
    ["0.125", 13],
    ["", null],
  ])("percent %j is %j hundredths", (typed, hundredths) => {
    expect(parsePercent(typed)).toBe(hundredths);
  });
});

describe("trimToNull", () => {
  it.each([
    ["  Nos  ", "Nos"],
    ["   ", null],
    ["", null],
    [null, null],
    [undefined, null],
  ])("gives %j for %j", (text, result) => {
    expect(trimToNull(text)).toBe(result);
  });
});

describe("readDate", () => {
  it.each([
    // day, month and year run together
    ["10122026", "2026-12-10"],
    ["101226", "2026-12-10"],
    ["08122026", "2026-12-08"],
    ["081226", "2026-12-08"],
    ["010100", "2000-01-01"],
    ["311299", "2099-12-31"],
    // separated, with one or two digits to the day and month
    ["8/12/26", "2026-12-08"],
    ["8/12/2026", "2026-12-08"],
    ["08/12/2026", "2026-12-08"],
    ["1/2/26", "2026-02-01"],
    ["10-12-2026", "2026-12-10"],
    ["10-12-26", "2026-12-10"],
    ["10.12.2026", "2026-12-10"],
    ["1.2.26", "2026-02-01"],
    ["  8/12/26  ", "2026-12-08"],
    // a leap day only in a leap year
    ["29/2/2028", "2028-02-29"],
    ["290228", "2028-02-29"],
    // the date the core keeps reads as itself
    ["2026-12-10", "2026-12-10"],
    // a four-digit year is taken as written; the form's check refuses one before 2000
    ["31/12/1999", "1999-12-31"],
    ["8/12/0026", "0026-12-08"],
  ])("reads %j as %j", (typed, date) => {
    expect(readDate(typed)).toBe(date);
  });

  it.each([
    ["", "nothing typed"],
    [null, "no text"],
    ["   ", "only spaces"],
    ["30/02/2026", "a day February does not have"],
    ["29/02/2027", "a leap day outside a leap year"],
    ["32/01/2026", "day 32"],
    ["00/01/2026", "day 0"],
    ["10/13/2026", "month 13"],
    ["10/00/2026", "month 0"],
    ["10/12/202", "a three-digit year"],
    ["10/12/2", "a one-digit year"],
    ["10/12/20267", "a five-digit year"],
    ["1012026", "seven digits: 1 Oct or 10 Jan"],
    ["10122", "five digits"],
    ["1012", "day and month without a year"],
    ["812026", "a one-digit day run together with a four-digit year"],
    ["10/12-2026", "two kinds of separator"],
    ["10 12 2026", "spaces between the parts"],
    ["10//12/2026", "a doubled separator"],
    ["10/12/26x", "a letter after the date"],
    ["12/10/2026/", "a separator after the year"],
    ["2026-13-01", "a year-first date with month 13"],
    ["2026/12/10", "a year-first date with slashes"],
  ])("refuses %j (%s)", (typed, _why) => {
    expect(readDate(typed)).toBeNull();
  });
});
