/** How one key of the status bar is shown: key cap and label, the key cap alone, or not at all. */
export type KeyFit = "full" | "key" | "hidden";

export type StatusKeySize = {
  /** Widths in pixels of the button with its label and with the key cap alone. */
  full: number;
  key: number;
  /** Lower keeps its place longer: the page's own keys first, then the most used function keys. */
  rank: number;
};

function width(sizes: readonly StatusKeySize[], fits: readonly KeyFit[], gap: number): number {
  let total = 0;
  let shown = 0;
  sizes.forEach((size, index) => {
    const fit = fits[index];
    if (fit === "full") {
      total += size.full;
    } else if (fit === "key") {
      total += size.key;
    }
    if (fit !== "hidden") {
      shown += 1;
    }
  });
  return total + gap * Math.max(0, shown - 1);
}

/**
 * Which keys of the status bar fit its width, never cutting one through a word: while the row is
 * too wide, the least used keys lose their labels one by one; when every label is gone, the least
 * used keys leave one by one. The order on screen is not changed.
 */
export function fitStatusKeys(sizes: readonly StatusKeySize[], available: number, gap = 0): KeyFit[] {
  const fits: KeyFit[] = sizes.map(() => "full");
  // Least used first; between equal ranks the later key goes first.
  const order = sizes.map((size, index) => ({ rank: size.rank, index })).sort((a, b) => b.rank - a.rank || b.index - a.index);
  for (const step of ["key", "hidden"] as const) {
    for (const { index } of order) {
      if (width(sizes, fits, gap) <= available) {
        return fits;
      }
      fits[index] = step;
    }
  }
  return fits;
}
