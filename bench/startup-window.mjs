// Start-up of the real window: from the process start to the painted dashboard, against the
// least a WebKitGTK program does to paint a static page in a window of the same size, in one run,
// starts interleaved.
//
// Run by hand, never as part of a test run (it prints figures only):
//
//   make bench-window        # build-benchapp/: the program as make build makes it, and the tools
//   node bench/startup-window.mjs --tools build-benchapp/bench --program build-benchapp/ferovanta
//   node bench/startup-window.mjs ... --program OTHER/build/ferovanta --label before   # more than one
//   node bench/startup-window.mjs ... --rounds 9 --book empty                          # empty | large | both
//
// Each start is timed by ferovanta-bench-startup-watch on a private Xvfb (the end-to-end harness's,
// with its session bus and keyring): it starts the program, reads the screen every few
// milliseconds and gives the first moment the screen showed what it settled on, then closes the
// program with SIGTERM and waits for the screen to be empty again. It also gives the processor time
// the program's processes had used by then, which a busy machine disturbs less than the wall time. A program's first start on a
// book is not timed (it makes the empty book, or brings the large one up to its schema); every
// program keeps its own copy of each book for the whole run. The large book is the benchmarks'
// large book (ferovanta-bench-book), generated on first use into $FEROVANTA_BENCH_DATA.
//
// On a machine without a GPU render node the program paints its page without compositing; the
// yardstick keeps WebKit's own choice, as the least program would. To see the yardstick painted the
// same way, give it WEBKIT_DISABLE_COMPOSITING_MODE=1 (--yardstick-without-compositing).
import { execFileSync, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { parseArgs } from "node:util";

import { displayEnvironment, removeFolder, stopEnvironment } from "../e2e/lib/app.mjs";
import { median, spread } from "./support/stats.mjs";

const { values: options } = parseArgs({
  options: {
    tools: { type: "string" },
    program: { type: "string", multiple: true },
    label: { type: "string", multiple: true, default: [] },
    rounds: { type: "string", default: "7" },
    book: { type: "string", default: "both" },
    "observe-ms": { type: "string", default: "6000" },
    "yardstick-without-compositing": { type: "boolean", default: false },
  },
});
if (options.tools === undefined || options.program === undefined) {
  throw new Error("--tools DIR (ferovanta-bench-* programs) and at least one --program are needed");
}
if (!["empty", "large", "both"].includes(options.book)) throw new Error(`--book is empty, large or both, not ${options.book}`);
const tools = path.resolve(options.tools);
const ROUNDS = Number(options.rounds);
const BOOKS = options.book === "both" ? ["empty", "large"] : [options.book];
const APP_ID = "in.ferovanta.desktop";
const MINIMAL = "minimal window";

const programs = options.program.map((p, i) => ({ label: options.label[i] ?? path.resolve(p), bin: path.resolve(p) }));
for (const { bin } of programs) if (!fs.existsSync(bin)) throw new Error(`${bin} does not exist`);

const minimalBin = path.join(tools, "ferovanta-bench-minimal-window");
const root = fs.mkdtempSync(path.join(os.tmpdir(), "ferovanta-bench-startup-"));

// A start with its own data, cache and config folders, timed by the watcher.
function timedStart(bin, home, args = []) {
  const env = {
    ...baseEnv,
    ...(bin === minimalBin && options["yardstick-without-compositing"] ? { WEBKIT_DISABLE_COMPOSITING_MODE: "1" } : {}),
    XDG_DATA_HOME: path.join(home, "data"),
    XDG_CACHE_HOME: path.join(home, "cache"),
    XDG_CONFIG_HOME: path.join(home, "config"),
    MESA_SHADER_CACHE_DISABLE: "true",
    // A page taller than the window shows GTK's overlay scroll indicator, which fades out over the
    // next seconds: the screen would not settle until it has gone, long after the page is drawn.
    // A plain scrollbar, for every entrant alike, leaves the page itself to be timed.
    GTK_OVERLAY_SCROLLING: "0",
  };
  const run = spawnSync(
    path.join(tools, "ferovanta-bench-startup-watch"),
    ["--observe-ms", options["observe-ms"], "--", bin, ...args],
    { env, encoding: "utf8", timeout: 120_000 },
  );
  const line = run.stdout.match(/painted_ms=([\d.]+) changes=(\d+) settled_states=(\d+) cpu_ms=([\d.]+) cpu=(\S*)/);
  if (run.status !== 0 || line === null) {
    throw new Error(`${bin}: ${run.stderr.trim() || `watcher ended ${run.status}`}`);
  }
  return { ms: Number(line[1]), states: Number(line[3]), cpu: Number(line[4]), split: line[5] };
}

// One home per program and book, set up by an untimed first start.
function prepareHome(label, bin, book) {
  const home = path.join(root, `${label.replace(/[^\w.-]+/g, "_")}-${book}`);
  for (const sub of ["data", "cache", "config"]) fs.mkdirSync(path.join(home, sub), { recursive: true });
  if (book === "large") {
    execFileSync(path.join(tools, "ferovanta-bench-book"), [path.join(home, "data", APP_ID, "ferovanta.db")], {
      stdio: ["ignore", "ignore", "inherit"],
    });
  }
  timedStart(bin, home);
  return home;
}

let baseEnv;

async function main() {
  baseEnv = await displayEnvironment();
  const entrants = [{ label: MINIMAL, bin: minimalBin }, ...programs];
  const homes = new Map();
  for (const book of BOOKS) {
    for (const { label, bin } of entrants) {
      homes.set(`${label}/${book}`, label === MINIMAL ? path.join(root, "minimal") : prepareHome(label, bin, book));
    }
  }
  fs.mkdirSync(path.join(root, "minimal", "data"), { recursive: true });
  fs.mkdirSync(path.join(root, "minimal", "cache"), { recursive: true });
  fs.mkdirSync(path.join(root, "minimal", "config"), { recursive: true });

  const samples = new Map([...homes.keys()].map((key) => [key, []]));
  const cpuSamples = new Map([...homes.keys()].map((key) => [key, []]));
  for (let round = 0; round < ROUNDS; round += 1) {
    for (const book of BOOKS) {
      // The order turns each round, so no entrant always follows the same one.
      const order = entrants.map((_, i) => entrants[(i + round) % entrants.length]);
      for (const { label, bin } of order) {
        const key = `${label}/${book}`;
        let start;
        try {
          start = timedStart(bin, homes.get(key));
        } catch (error) {
          // One start that could not be timed leaves a gap in the figures, not the run unfinished.
          console.log(`round ${round + 1}  ${book.padEnd(5)}  ${label.padEnd(24)}  not timed: ${error.message}`);
          continue;
        }
        const { ms, states, cpu, split } = start;
        samples.get(key).push(ms);
        cpuSamples.get(key).push(cpu);
        console.log(
          `round ${round + 1}  ${book.padEnd(5)}  ${label.padEnd(24)}  ${ms.toFixed(1).padStart(7)} ms  ` +
            `cpu ${cpu.toFixed(0).padStart(6)} ms  (${states} settled)  ${split}`,
        );
      }
    }
  }

  // Wall time is what a person waits; processor time (all the program's processes, up to the
  // painted picture) is what the start costs, and holds steadier when the machine is busy.
  for (const [what, table] of [["process start -> painted", samples], ["processor time up to painted", cpuSamples]]) {
    console.log(`\n${what}, ${ROUNDS} rounds, milliseconds`);
    for (const book of BOOKS) {
      const yardstick = median(table.get(`${MINIMAL}/${book}`));
      for (const { label } of entrants) {
        const values = table.get(`${label}/${book}`);
        if (values.length === 0) {
          console.log(`${book.padEnd(5)}  ${label.padEnd(24)}  no start timed`);
          continue;
        }
        const ratio = median(values) / yardstick;
        console.log(`${book.padEnd(5)}  ${label.padEnd(24)}  ${spread(values, 1)}  ratio ${ratio.toFixed(2)}`);
      }
    }
  }
}

try {
  await main();
} finally {
  await stopEnvironment();
  removeFolder(root);
}
