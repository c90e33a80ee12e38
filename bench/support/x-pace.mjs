// How long xdotool takes to send a scanner's code through the X server, and the xdotool run of a
// burst of codes paced by it.
import { execFile } from "node:child_process";

import { displayEnvironment, keyboardPriority } from "../../e2e/lib/app.mjs";
import { keys } from "../../e2e/lib/xkeys.mjs";
import { keyStamps } from "./key-stamps.mjs";
import { median } from "./stats.mjs";

/**
 * How long xdotool takes to send `code`'s keys `delayMs` apart, as a burst sends them (each code
 * its own `key` command in one run): each key costs it more than the delay (a round trip to the
 * server, the sleep's slack), about 40 ms for 14 keys at 2 ms here against the 28 of the delays
 * alone. Timed on the bare display before any window is open, where the keys reach no one, by the
 * X server's own stamps of them (key-stamps.mjs): `calibrationCodes` codes in one run, the span
 * from the first code's Return to the last one's, a code at a time. Timing whole xdotool runs
 * against this process's clock instead, a long run less a short one, measured mostly how long
 * each process took to start, which a busy machine stretches by hundreds of milliseconds either
 * way: it once read a code as −29.8 ms. A code cannot take less than its keys' delays; a reading
 * under that (or none at all) is said, and the delays alone are used.
 * Answers { ms, readings, note } (note null when every reading made sense).
 */
export async function codeKeysMs(code, delayMs, { calibrationCodes = 21, timeoutMs = 60_000 } = {}) {
  const env = await displayEnvironment();
  const floor = (code.length + 1) * delayMs;
  const send = (args) =>
    new Promise((resolve, reject) => {
      const child = execFile("xdotool", args, { env, timeout: timeoutMs }, (error) => (error ? reject(error) : resolve()));
      keyboardPriority(child.pid);
    });
  const readings = [];
  const nonsense = [];
  const stamps = await keyStamps(env);
  try {
    for (let attempt = 0; attempt < 3; attempt += 1) {
      stamps.clear();
      await send(Array(calibrationCodes).fill(code).flatMap((one) => keys([one], { delayMs })));
      const heard = await stamps.reach(calibrationCodes * (code.length + 1), 5_000);
      const returns = stamps.presses().filter((press) => press.keysym === "Return");
      if (returns.length !== calibrationCodes) {
        nonsense.push(`${heard} keys and ${returns.length} of ${calibrationCodes} Returns heard`);
        continue;
      }
      const ms = (returns.at(-1).time - returns[0].time) / (calibrationCodes - 1);
      readings.push(ms);
      if (ms < floor) nonsense.push(`${ms.toFixed(1)} ms, under the ${floor} ms of the delays alone`);
    }
  } finally {
    await stamps.stop();
  }
  const sound = readings.filter((ms) => ms >= floor);
  if (sound.length === 0) {
    return { ms: floor, readings, note: `NOT MEASURED (${nonsense.join("; ")}): the delays alone, ${floor} ms, are used` };
  }
  return { ms: median(sound), readings, note: nonsense.length === 0 ? null : `readings left out: ${nonsense.join("; ")}` };
}

/**
 * The xdotool arguments of a burst: each code's keys `delayMs` apart then Return, one code every
 * `everyMs`, given that one code's keys take `keysMs`. The rest of each period is slept in the same
 * run, so no process start falls between two codes.
 */
export function pacedBurst(codes, { delayMs, everyMs, keysMs }) {
  if (everyMs === 0) return keys(codes, { delayMs });
  const gapS = Math.max(0, everyMs - keysMs) / 1000;
  return codes.flatMap((code, index) => [...keys([code], { delayMs }), ...(index < codes.length - 1 ? ["sleep", gapS.toFixed(3)] : [])]);
}
