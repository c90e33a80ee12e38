import { describe, expect, it } from "vitest";
import { parseMoney, parsePercent, parseQuantity, trimToNull } from "./parse";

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
