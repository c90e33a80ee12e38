// The keys-waited bench's figures from what the page heard: the drain of the keys that waited
// behind a late search, and a hand's keys in a text box.
import { median } from "./stats.mjs";

/**
 * The drain's figures from what the page heard (keys-waited.mjs's WATCH_DRAIN) and the held
 * searches; `searched` is the text whose answer the Return waited for.
 */
export function drainFigures({ first, handBacks, quantityAt, holds, seen, replays }, line, pressed, searched) {
  const answered = holds.filter((hold) => hold.search === searched && hold.released !== null).at(-1);
  const enter = first.find((k) => k.key === "Enter");
  const base = { line, heard: first.length, pressed, holds: holds.length };
  if (answered === undefined || enter === undefined) {
    return { ...base, end: null, why: answered === undefined ? `no answer to "${searched}" was held` : "the Return never came" };
  }
  const end = answered.released;
  const waited = first.filter((k) => k.ts >= enter.ts && k.ts < end).length;
  const after = handBacks.filter((k) => k.at >= end);
  const early = handBacks.length - after.length;
  // Each key the page asked the window to hand back, from that ask to its arrival: the window's
  // part of a waited key's way. A key the page makes itself has no such ask.
  // Between two waited keys, the page's part is from one's arrival to the ask for the next.
  const told = new Map(seen.map((s) => [s.n, s]));
  // With several keys out at once, a key asked for can only come once the one before it has: from
  // the later of its ask and that arrival to its own is what the window adds to a key in its turn.
  const handing = [];
  const turns = [];
  const pagePart = [];
  let firstAsk = null;
  after.forEach((back, index) => {
    if (!back.trusted) return;
    const ask = replays
      .filter((replay) => replay.at >= end && replay.at <= back.at)
      .filter((replay) => {
        const live = told.get(replay.n);
        return live !== undefined && live.type === "keydown" && live.key === back.key && Math.round(live.ts) === Math.round(back.ts);
      })
      .at(-1);
    if (ask === undefined) return;
    if (index === 0) firstAsk = ask.at;
    handing.push(back.at - ask.at);
    turns.push(back.at - (index > 0 ? Math.max(ask.at, after[index - 1].at) : ask.at));
    if (index > 0) pagePart.push(ask.at - after[index - 1].at);
  });
  const figures = {
    ...base,
    settled: quantityAt !== null && quantityAt >= end ? quantityAt - end : null,
    firstAfterSettled: quantityAt !== null && quantityAt >= end && after.length > 0 ? after[0].at - quantityAt : null,
    replays: handing.length,
    handingMedian: handing.length > 0 ? median(handing) : null,
    handingMax: handing.length > 0 ? Math.max(...handing) : null,
    released: firstAsk !== null ? firstAsk - end : null,
    firstHanding: firstAsk !== null ? after[0].at - firstAsk : null,
    turnMedian: turns.length > 0 ? median(turns) : null,
    turnMax: turns.length > 0 ? Math.max(...turns) : null,
    pagePartMedian: pagePart.length > 0 ? median(pagePart) : null,
    gaps: after.slice(1).map((k, index) => k.at - after[index].at),
    end,
    waited,
    handedBack: after.length,
    early,
    keys: after.map((k) => k.key),
    trusted: after.filter((k) => k.trusted).length,
    releasedAfter: holds.filter((hold) => hold.released !== null && hold.released > end).length,
    first: after.length > 0 ? after[0].at - end : null,
    perKey: after.length > 1 ? (after.at(-1).at - after[0].at) / (after.length - 1) : null,
    drained: after.length > 0 ? after.at(-1).at - end : null,
  };
  return figures;
}

/** Each key's time from its press to its `input` event in the box, paired in order. */
export function boxFigures({ downs, inputs }) {
  const letters = downs.filter((k) => k.key.length === 1);
  const pairs = Math.min(letters.length, inputs.length);
  const latencies = [];
  let mismatched = 0;
  for (let index = 0; index < pairs; index += 1) {
    const input = inputs[index];
    if (input.data !== null && input.data !== letters[index].key) mismatched += 1;
    latencies.push(input.at - letters[index].ts);
  }
  // A keydown cannot be heard before it was pressed: the least of (heard − timeStamp) bounds how
  // far the timeStamp's place on the page's clock is off (negative: it lies ahead).
  const heard = letters.map((k) => k.at - k.ts);
  return {
    clock: heard.length > 0 ? Math.min(...heard) : null,
    keys: letters.length,
    inputs: inputs.length,
    untrustedInputs: inputs.filter((input) => !input.trusted).length,
    mismatched,
    latencies,
    median: latencies.length > 0 ? median(latencies) : null,
    max: latencies.length > 0 ? Math.max(...latencies) : null,
  };
}
