// What the window benches share around their runs: the builds they time side by side, a wait for a
// quiet machine before each run, and a stop by signal that leaves nothing behind.
import path from "node:path";

import { repoRoot, stopEnvironment } from "../../e2e/lib/app.mjs";
import { machineBusyCores } from "./proc-cpu.mjs";

// How long a run waits for the machine to quieten before it goes on all the same.
const QUIET_WAIT_MS = 15 * 60_000;

/**
 * The builds from `--variant NAME=PROGRAM` options; with none, the program of FEROVANTA_BIN or
 * build/ferovanta, named "current".
 */
export function variantsOf(specs) {
  const named = specs.length > 0 ? specs : [`current=${process.env.FEROVANTA_BIN ?? path.join(repoRoot, "build", "ferovanta")}`];
  return named.map((spec) => {
    const [name, program] = spec.split(/=(.*)/s);
    return { name, program: path.resolve(program) };
  });
}

/**
 * How many cores the rest of the machine keeps busy; with `quietCores` (not null), first waits (up
 * to 15 minutes, saying so) until that is fewer.
 */
export async function busyCoresAfterQuiet(quietCores) {
  let busy = await machineBusyCores();
  if (quietCores === null || busy < quietCores) return busy;
  const waitFrom = Date.now();
  console.log(`  (waiting: the machine keeps ${busy.toFixed(1)} cores busy, --quiet ${quietCores})`);
  while (busy >= quietCores && Date.now() - waitFrom < QUIET_WAIT_MS) busy = await machineBusyCores(2000);
  if (busy >= quietCores) console.log(`  (still ${busy.toFixed(1)} cores busy after ${QUIET_WAIT_MS / 60_000} minutes: running anyway)`);
  return busy;
}

/** Stopped by Ctrl+C or kill: the program `running()` names, its driver and the display go too. */
export function stopAllOnSignal(running) {
  for (const signal of ["SIGINT", "SIGTERM"]) {
    process.once(signal, () => {
      console.error(`\n${signal}: stopping`);
      Promise.resolve(running()?.kill())
        .then(() => stopEnvironment())
        .finally(() => process.exit(130));
    });
  }
}
