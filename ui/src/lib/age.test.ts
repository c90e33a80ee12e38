import { describe, expect, it } from "vitest";
import { ageText } from "./age";

const NOW = 1_780_000_000_000;
const secondsAgo = (seconds: number) => NOW / 1000 - seconds;

describe("ageText", () => {
  it.each([
    [30, "just now"],
    [59, "just now"],
    [60, "1m ago"],
    [59 * 60 + 59, "59m ago"],
    [60 * 60, "1h ago"],
    [90 * 60, "1h ago"],
    [23 * 3600 + 3599, "23h ago"],
    [24 * 3600, "1d ago"],
    [10 * 86400 + 5, "10d ago"],
    [-120, "just now"],
  ])("%i seconds ago reads %s", (seconds, text) => {
    expect(ageText(secondsAgo(seconds), NOW)).toBe(text);
  });
});
