import { describe, expect, it } from "vitest";
import { amountInWords } from "./words";

describe("amountInWords", () => {
  it.each([
    [150050, "Rupees One Thousand Five Hundred and Fifty Paise Only"],
    [0, "Rupees Zero Only"],
    [1000000000, "Rupees One Crore Only"],
    [100, "Rupees One Only"],
    [1, "Rupees Zero and One Paise Only"],
    [2100, "Rupees Twenty One Only"],
    [1999, "Rupees Nineteen and Ninety Nine Paise Only"],
    [10000000, "Rupees One Lakh Only"],
    [12345678900, "Rupees Twelve Crore Thirty Four Lakh Fifty Six Thousand Seven Hundred Eighty Nine Only"],
    [10100, "Rupees One Hundred One Only"],
    [9900000, "Rupees Ninety Nine Thousand Only"],
    // Crores nest, so amounts past a hundred crore repeat the word.
    [10_000_000_000_000_000, "Rupees One Crore Crore Only"],
    [2_500_000_000_000, "Rupees Two Thousand Five Hundred Crore Only"],
    [-150050, "Minus Rupees One Thousand Five Hundred and Fifty Paise Only"],
    [150049.6, "Rupees One Thousand Five Hundred and Fifty Paise Only"],
    [Number.NaN, "Rupees Zero Only"],
  ])("writes %s paise as %s", (paise, words) => {
    expect(amountInWords(paise)).toBe(words);
  });
});
