import { describe, expect, it } from "vitest";
import { fitStatusKeys, type StatusKeySize } from "./statusFit";

// Four keys; the third is the most used, the last the least.
const KEYS: StatusKeySize[] = [
  { full: 80, key: 30, rank: 1 },
  { full: 70, key: 30, rank: 2 },
  { full: 90, key: 30, rank: 0 },
  { full: 100, key: 40, rank: 3 },
];

describe("fitStatusKeys", () => {
  it.each([
    // Everything fits: 80 + 70 + 90 + 100 and three gaps of 2.
    ["room for all", 346, ["full", "full", "full", "full"]],
    ["one pixel short", 345, ["full", "full", "full", "key"]],
    // Without the last label: 286; without the second's too: 246.
    ["the least used loses its label first", 286, ["full", "full", "full", "key"]],
    ["then the next least used", 260, ["full", "key", "full", "key"]],
    ["the most used keeps its label longest", 196, ["key", "key", "full", "key"]],
    // Every label gone: 136; then whole keys leave, least used first.
    ["only key caps", 136, ["key", "key", "key", "key"]],
    ["the least used key leaves first", 100, ["key", "key", "key", "hidden"]],
    ["down to the most used", 30, ["hidden", "hidden", "key", "hidden"]],
    ["not even that", 10, ["hidden", "hidden", "hidden", "hidden"]],
  ])("%s (%i px)", (_case, available, expected) => {
    expect(fitStatusKeys(KEYS, available, 2)).toEqual(expected);
  });

  it("never answers a row wider than the room it was given", () => {
    for (let available = 0; available <= 360; available += 1) {
      const fits = fitStatusKeys(KEYS, available, 2);
      const used = fits.reduce((sum, fit, index) => sum + (fit === "full" ? KEYS[index]!.full : fit === "key" ? KEYS[index]!.key : 0), 0);
      const shown = fits.filter((fit) => fit !== "hidden").length;
      expect(used + 2 * Math.max(0, shown - 1)).toBeLessThanOrEqual(available);
    }
  });

  it("lets the later of two equally ranked keys go first", () => {
    const even = [
      { full: 50, key: 20, rank: 5 },
      { full: 50, key: 20, rank: 5 },
    ];
    expect(fitStatusKeys(even, 70)).toEqual(["full", "key"]);
  });
});
