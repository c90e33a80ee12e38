// The figures the window benches print: the median of a few runs (the lower middle of an even
// count) and a one-line spread of them.

export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor((sorted.length - 1) / 2)];
}

/** "median M  min A  max B", each to `digits` decimals. */
export function spread(values, digits = 0) {
  const sorted = [...values].sort((a, b) => a - b);
  const fmt = (ms) => ms.toFixed(digits).padStart(6);
  return `median ${fmt(median(sorted))}  min ${fmt(sorted[0])}  max ${fmt(sorted.at(-1))}`;
}

/** "median M  p95 P  max B" of keystroke samples, to a tenth. */
export function percentiles(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.ceil(q * sorted.length) - 1)];
  const fmt = (ms) => ms.toFixed(1).padStart(6);
  return `median ${fmt(at(0.5))}  p95 ${fmt(at(0.95))}  max ${fmt(sorted.at(-1))}`;
}

/**
 * The middle of a few timed runs, each [ms until ready, …] with null for a run that never got
 * there, ordered by that first figure (a run that never got there last).
 */
export function middleRun(runs) {
  const sorted = [...runs].sort((a, b) => (a[0] ?? Infinity) - (b[0] ?? Infinity));
  return sorted[Math.floor((sorted.length - 1) / 2)];
}

/** Milliseconds to the whole, as "123 ms". */
export function millis(ms) {
  return `${ms.toFixed(0)} ms`;
}

/**
 * Two variants' figures of the same runs, run by run (`a[i]` and `b[i]` shared run i's load; a
 * null in either drops that run): the ratio of their medians, the median of the runs' own ratios
 * b/a, and in how many runs b was the higher. Null when no run has both. A ratio is taken only of
 * two figures above 0: one of a figure that is 0 or below (a press that came before the key it
 * follows, say) says nothing, and is left out.
 */
export function paired(a, b) {
  const pairs = a.map((value, index) => [value, b[index]]).filter(([x, y]) => x !== null && x !== undefined && y !== null && y !== undefined);
  if (pairs.length === 0) return null;
  const ratios = pairs.filter(([x, y]) => x > 0 && y > 0).map(([x, y]) => y / x);
  const [medianA, medianB] = [median(pairs.map(([x]) => x)), median(pairs.map(([, y]) => y))];
  return {
    ratioOfMedians: medianA > 0 && medianB > 0 ? medianB / medianA : null,
    medianRatio: ratios.length === 0 ? null : median(ratios),
    minRatio: ratios.length === 0 ? null : Math.min(...ratios),
    maxRatio: ratios.length === 0 ? null : Math.max(...ratios),
    higher: pairs.filter(([x, y]) => y > x).length,
    runs: pairs.length,
  };
}

/** `paired` as one line: "×0.85 of the medians; run by run ×0.80 (×0.70 … ×0.95); higher in 1 of 4 runs". */
export function pairedText(pair, higherWord = "higher") {
  if (pair === null) return "no run with both";
  const times = (ratio) => (ratio === null || !Number.isFinite(ratio) ? "—" : `×${ratio.toFixed(2)}`);
  return `${times(pair.ratioOfMedians)} of the medians; run by run ${times(pair.medianRatio)} (${times(pair.minRatio)} … ${times(pair.maxRatio)}); ${higherWord} in ${pair.higher} of ${pair.runs} runs`;
}
