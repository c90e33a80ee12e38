import { describe, expect, it } from "vitest";
import { listFolds, nextFoldStep, type FoldMeasure } from "./listFold";

const at = (change: Partial<FoldMeasure>): FoldMeasure => ({ step: 0, steps: 3, available: 400, top: 100, need: 280, gains: [], ...change });

describe("nextFoldStep", () => {
  it.each<[string, Partial<FoldMeasure>, number]>([
    ["room enough: nothing folds", { top: 120 }, 0],
    ["exactly the room the grid needs", { top: 120, available: 400 }, 0],
    ["the grid is squeezed: one more fold", { top: 121 }, 1],
    ["squeezed again after a fold: the next", { step: 1, top: 150, gains: [30] }, 2],
    ["every fold made: nothing more to give", { step: 3, top: 300, gains: [30, 20, 90] }, 3],
    ["a page without folds stays as it is", { steps: 0, top: 300 }, 0],
    // Unfolding needs the whole saving of the last fold back.
    ["the last fold's saving fits again: it opens", { step: 2, top: 60, gains: [30, 20] }, 1],
    ["one pixel short of that: it stays", { step: 2, top: 81, available: 400, gains: [30, 40] }, 2],
    ["a fold whose saving is unknown stays", { step: 1, top: 10, gains: [] }, 1],
    // Before layout (a hidden window, the test DOM) nothing moves.
    ["no height yet", { available: 0, top: 500 }, 0],
    ["no grid height readable", { need: Number.NaN, top: 500 }, 0],
  ])("%s", (_case, change, expected) => {
    expect(nextFoldStep(at(change))).toBe(expected);
  });

  it("settles: folding and unfolding with the measured savings never undoes itself", () => {
    // Three parts above the grid of 80, 30 and 120 pixels that fold to 40, 0 and 0.
    const full = [80, 30, 120];
    const folded = [40, 0, 0];
    for (let available = 200; available <= 800; available += 7) {
      let step = 0;
      const gains: number[] = [];
      const topAt = (s: number) => full.reduce((sum, height, index) => sum + (index < s ? folded[index]! : height), 0);
      const seen: number[] = [];
      for (let round = 0; round < 10; round += 1) {
        const next = nextFoldStep({ step, steps: 3, available, top: topAt(step), need: 280, gains });
        if (next > step) {
          gains[step] = topAt(step) - topAt(next);
        }
        seen.push(next);
        step = next;
      }
      // Once settled it stays, and it is the fewest folds that leave the grid its room.
      expect(new Set(seen.slice(4)).size).toBe(1);
      const fewest = [0, 1, 2, 3].find((s) => topAt(s) + 280 <= available) ?? 3;
      expect(step).toBe(fewest);
    }
  });
});

describe("listFolds", () => {
  it.each([
    [{ summary: true, subtitle: true, filters: true }, ["filters", "summary", "subtitle"]],
    [{ summary: false, subtitle: true, filters: false }, ["subtitle"]],
    [{ summary: true, subtitle: false, filters: true }, ["filters", "summary"]],
  ])("%j folds %j", (has, expected) => {
    expect(listFolds(has)).toEqual(expected);
  });
});
