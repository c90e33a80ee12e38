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
