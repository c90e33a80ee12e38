// How long the sales page takes to open the first time on a year or two of invoices, in the real
// window, and how long the window stops answering meanwhile.
//
// Run by hand, never as part of a test run (each run copies a 460 MB book and opens it):
//
//   make build                                             # build/ferovanta with the current pages
//   make bench                                             # build-bench/bench/ferovanta-bench-book
//   node bench/sales-page-open.mjs                         # three fresh windows, one opening each
//   node bench/sales-page-open.mjs --runs 5
//   FEROVANTA_BIN=/path/to/other/ferovanta node bench/sales-page-open.mjs   # another build
//
// Each run starts the real program through the end-to-end harness (Xvfb, WebKit's WebDriver; needs
// e2e/node_modules, see scripts/install-deps) on a copy of the benchmarks' large book (200,000
// sale invoices; ferovanta-bench-book writes it, generating it once under FEROVANTA_BENCH_DATA),
// waits for the frame, then sets the address to "#/sales" and waits for the first rows of the grid
// to be drawn. It reports, in milliseconds:
//   opened      — from the address change to just after the frame that shows the first rows
//                 (the page's code, `sales_list` in the core, the reply crossing the bridge,
//                 parsing, the grid);
//   page stall  — the longest time the page's main thread did not run a 5 ms timer while the page
//                 opened (a task that long is a frozen page: no input, no drawing);
//   window stall — the longest wait for the window's main thread to answer the bridge, pinged
//                 every 20 ms while the page opens (support/bridge-stall.mjs): how long the window
//                 as a whole did not answer, input and drawing included. (A WebDriver round trip
//                 would not show it: this WebKit answers WebDriver off that thread.)
//   command wait — the longest wait for the answer to a cheap synchronous command pinged the same
//                 way: synchronous commands keep their order, so one sent while `sales_list` runs
//                 waits for it even though the list no longer runs on the main thread.
// Then, in the same window, it takes the reply apart: one `sales_list` call straight through the
// bridge to its first answer (the core's work), its pieces fetched one after another (the
// crossing), and parsing them in the page, each timed alone.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { parseArgs } from "node:util";

import { launchApp, missingTools, repoRoot, stopEnvironment } from "../e2e/lib/app.mjs";
import { startBridgePings, stopBridgePings } from "./support/bridge-stall.mjs";
import { spread } from "./support/stats.mjs";
import { runMain } from "./support/run.mjs";

const { values: options } = parseArgs({
  options: {
    runs: { type: "string", default: "3" },
    book: { type: "string", default: path.join(repoRoot, "build-bench", "bench", "ferovanta-bench-book") },
  },
});
const RUNS = Number(options.runs);
const OPEN_TIMEOUT_MS = 180_000;
const POLL_MS = 20;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Runs in the page: starts the heartbeat, changes the address and notes when the first rows are
// drawn. Answers at once; the bench polls `window.__salesOpen`.
const START_OPENING = `
  const state = { done: false, stall: 0, busy: 0, longTasks: [], replies: [], parses: [] };
  window.__salesOpen = state;
  const start = performance.now();
  const since = (at) => Math.round(at - start);
  // Where the page's time goes: when each bridge reply arrived, and each JSON.parse of a long text.
  const ipc = window.webkit.messageHandlers.ipc;
  const post = ipc.postMessage.bind(ipc);
  ipc.postMessage = (message) => {
    const sent = performance.now();
    return post(message).then((reply) => {
      const size = reply.length;
      state.replies.push({ name: JSON.parse(message).name, sentAt: since(sent), arrivedAt: since(performance.now()), size });
      return reply;
    });
  };
  const parse = JSON.parse;
  JSON.parse = function (text, reviver) {
    const begun = performance.now();
    const value = parse.call(this, text, reviver);
    if (typeof text === "string" && text.length > 1e6) state.parses.push([since(begun), Math.round(performance.now() - begun)]);
    return value;
  };
  let last = start;
  const beat = () => {
    const now = performance.now();
    const gap = now - last;
    if (gap > state.stall) state.stall = gap;
    // Beats late by more than a few milliseconds: the page's thread was at work meanwhile.
    if (gap > 8) state.busy += gap - 5;
    if (gap > 200) state.longTasks.push([Math.round(last - start), Math.round(gap)]);
    last = now;
    if (!state.done) setTimeout(beat, 5);
  };
  setTimeout(beat, 5);
  const firstRow = () => document.querySelector('main [role=grid] [data-row-index="0"]');
  const poll = () => {
    if (firstRow() !== null) {
      state.rowsAt = performance.now() - start;
      JSON.parse = parse;
      delete ipc.postMessage;
      requestAnimationFrame(() => setTimeout(() => {
        state.openedMs = performance.now() - start;
        state.rowCount = Number(document.querySelector('main [role=grid]').getAttribute('aria-rowcount')) - 1;
        state.done = true;
      }, 0));
    } else {
      requestAnimationFrame(poll);
    }
  };
  window.location.hash = "#/sales";
  requestAnimationFrame(poll);`;

// Runs in the page: the reply of one `sales_list` taken apart. A long reply is held by the shell
// and taken a piece at a time (one after another here, with nothing else to do meanwhile).
const TAKE_APART = `
  const done = arguments[arguments.length - 1];
  const ipc = window.webkit.messageHandlers.ipc;
  const ask = (message) => ipc.postMessage(JSON.stringify(message));
  const start = performance.now();
  ask({ kind: "command", name: "sales_list", args: { search: null } }).then(async (first) => {
    const listed = performance.now();
    const held = first.startsWith('{"pieces":') ? JSON.parse(first).pieces : null;
    const pieces = [];
    if (held === null) pieces.push(first);
    else for (let index = 0; index < held.count; index += 1) pieces.push(await ask({ kind: "piece", name: "reply", args: { id: held.id, index } }));
    const arrived = performance.now();
    let rows = 0;
    if (held !== null && held.rows) for (const piece of pieces) rows += JSON.parse(piece).length;
    else rows = JSON.parse(pieces.join("")).ok.length;
    const parsedAt = performance.now();
    done({
      commandMs: listed - start,
      piecesMs: arrived - listed,
      pieces: pieces.length,
      parseMs: parsedAt - arrived,
      replyChars: pieces.reduce((sum, piece) => sum + piece.length, 0),
      rows,
    });
  }, (error) => done({ failure: String(error) }));`;

async function oneRun(run) {
  const app = await launchApp({
    prepare: (dataDir) => {
      execFileSync(options.book, [path.join(dataDir, "ferovanta.db")], { stdio: ["ignore", "ignore", "inherit"] });
    },
  });
  const { driver } = app;
  try {
    await app.find('[data-pane="ribbon"] [role="tab"]', 60_000);
    // Let start-up settle (fonts, the first page's own reads): commands run one at a time in
    // arrival order, so a quick answer to a trivial one means nothing is still queued before it.
    for (let quick = 0; quick < 3; ) {
      const before = performance.now();
      const reply = await app.command("greet", { name: "bench" });
      if (reply.err !== undefined) throw new Error(`greet: ${JSON.stringify(reply.err)}`);
      quick = performance.now() - before < 100 ? quick + 1 : 0;
      await sleep(500);
    }
    await startBridgePings(driver);
    await driver.executeScript(START_OPENING);
    const deadline = Date.now() + OPEN_TIMEOUT_MS;
    let state = null;
    while (state === null) {
      if (Date.now() > deadline) throw new Error("the sales page did not open in time");
      state = await driver.executeScript("return window.__salesOpen.done ? window.__salesOpen : null");
      if (state === null) await sleep(POLL_MS);
    }
    const pinged = await stopBridgePings(driver);
    const windowStall = pinged.windowLongest;
    const commandWait = pinged.longest;
    await app.screenshot(`bench-sales-page-open-${run}`);
    await driver.manage().setTimeouts({ script: OPEN_TIMEOUT_MS });
    const parts = await driver.executeAsyncScript(TAKE_APART);
    if (parts.failure !== undefined) throw new Error(`sales_list through the bridge: ${parts.failure}`);
    return { ...state, windowStall, commandWait, parts, load: os.loadavg()[0] };
  } finally {
    await app.kill();
  }
}

/** When the list's first answer came, and when its pieces did (ms from the address change). */
function crossing(replies) {
  const [list, ...pieces] = replies;
  if (list === undefined) return "no reply seen";
  const head = `sales_list sent at ${list.sentAt}, answered at ${list.arrivedAt} (${list.size} characters)`;
  if (pieces.length === 0) return head;
  const chars = pieces.reduce((sum, piece) => sum + piece.size, 0);
  return `${head}; ${pieces.length} pieces (${(chars / 1e6).toFixed(1)} M characters) from ${pieces[0].sentAt} to ${pieces.at(-1).arrivedAt}`;
}

async function main() {
  const missing = missingTools();
  if (missing.length > 0) throw new Error(`missing: ${missing.join(", ")} (run scripts/install-deps)`);
  if (!fs.existsSync(options.book)) throw new Error(`${options.book} is missing: run make bench`);

  const results = [];
  try {
    for (let run = 1; run <= RUNS; run += 1) {
      const result = await oneRun(run);
      results.push(result);
      console.log(
        `run ${run} (load ${result.load.toFixed(2)}): opened ${Math.round(result.openedMs)} ms (${result.rowCount} rows), page stall ${Math.round(result.stall)} ms, page busy ${Math.round(result.busy)} ms, ` +
          `window stall ${Math.round(result.windowStall)} ms, command wait ${Math.round(result.commandWait)} ms;\n  long tasks [start, length] ${JSON.stringify(result.longTasks)};\n` +
          `  ${crossing(result.replies)};\n  parses of over a million characters: ${result.parses.length}, ` +
          `${Math.round(result.parses.reduce((sum, [, length]) => sum + length, 0))} ms in all;\n  ` +
          `sales_list alone ${Math.round(result.parts.commandMs)} ms, then ${result.parts.pieces} pieces of ` +
          `${(result.parts.replyChars / 1e6).toFixed(1)} M characters in all crossing one by one ${Math.round(result.parts.piecesMs)} ms, ` +
          `parsing them ${Math.round(result.parts.parseMs)} ms (${result.parts.rows} rows)`,
      );
    }
  } finally {
    await stopEnvironment();
  }

  console.log(`\nsales page, first opening on ${results[0].rowCount} invoices, ${RUNS} fresh windows (ms):`);
  console.log(`  opened (address → first rows drawn):   ${spread(results.map((r) => r.openedMs))}`);
  console.log(`  longest page main-thread stall:        ${spread(results.map((r) => r.stall))}`);
  console.log(`  page main thread at work meanwhile:    ${spread(results.map((r) => r.busy))}`);
  console.log(`  longest window stall (main thread):    ${spread(results.map((r) => r.windowStall))}`);
  console.log(`  longest wait for a synchronous command: ${spread(results.map((r) => r.commandWait))}`);
  console.log(`  sales_list alone, to its first answer: ${spread(results.map((r) => r.parts.commandMs))}`);
  console.log(`  its pieces crossing, one at a time:    ${spread(results.map((r) => r.parts.piecesMs))}`);
  console.log(`  parsing them in the page:              ${spread(results.map((r) => r.parts.parseMs))}`);
}

runMain(main);
