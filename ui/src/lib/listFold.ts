/**
 * What a list page gives up, in this order, when its grid would show fewer rows than it must:
 * the filters fold behind a button (one click brings them back), the summary cards shrink to one
 * line, then the subtitle goes.
 */
export type ListFold = "summary" | "subtitle" | "filters";

const FOLD_ORDER: readonly ListFold[] = ["filters", "summary", "subtitle"];

/** The folds a page can make, in the order they are made: only those of the parts it has. */
export function listFolds(has: Readonly<Record<ListFold, boolean>>): ListFold[] {
  return FOLD_ORDER.filter((fold) => has[fold]);
}

export type FoldMeasure = {
  /** How many folds are made now. */
  step: number;
  /** How many folds the page can make. */
  steps: number;
  /** The page's height, the height of everything above the grid, and the height the grid needs. */
  available: number;
  top: number;
  need: number;
  /** How much each fold saved when it was made (pixels), by fold index; unknown until made. */
  gains: ReadonlyArray<number | undefined>;
};

/**
 * The number of folds to make next. One more while the grid is squeezed below the height it needs;
 * one fewer once the last fold's saving would fit again, so a page never flips back and forth.
 * Nothing changes before the page is laid out.
 */
export function nextFoldStep({ step, steps, available, top, need, gains }: FoldMeasure): number {
  if (!(available > 0) || !Number.isFinite(top) || !Number.isFinite(need)) {
    return step;
  }
  // Half a pixel absorbs the rounding of fractional layout.
  if (top + need > available + 0.5) {
    return Math.min(step + 1, steps);
  }
  const lastGain = step > 0 ? gains[step - 1] : undefined;
  if (lastGain !== undefined && top + lastGain + need <= available) {
    return step - 1;
  }
  return step;
}
