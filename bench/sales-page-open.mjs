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
//   node bench/sales-page-open.mjs --runs 5 --variant before=/path/to/old/ferovanta \
//        --variant after=build/ferovanta --variant after-composited=build/ferovanta:composited
//                                                          # builds side by side, run by run
//
// `--variant NAME=PROGRAM[:composited]` (repeatable) times each program in turn within every run,
// so their figures share the machine's load. `:composited` leaves painting to WebKit's own choice
// (composited) where the program would paint without compositing for want of a GPU: a small
// library, built here with cc, takes the program's call that turns compositing off.
//
// Each run starts the real program through the end-to-end harness (Xvfb, WebKit's WebDriver; needs
// e2e/node_modules, see scripts/install-deps) on a copy of the benchmarks' large book (200,000
// sale invoices; ferovanta-bench-book writes it, generating it once under FEROVANTA_BENCH_DATA),
// waits for the frame, then sets the address to "#/sales" and waits for the first rows of the grid
// to be drawn, then for every row. It reports, in milliseconds:
//   first rows  — from the address change to just after the frame that shows the first rows
//                 (the page's code, `sales_list` in the core, the first of the reply crossing
//                 the bridge, reading it, the grid);
//   whole       — from the address change to the frame after the grid holds every row and is no
//                 longer busy (a build whose grid does not say so: the same frame as first rows);
//   search      — then a search typed into the page's search field, to the frame that shows its
//                 rows: the list answers again once it is whole;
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
// crossing), and reading them in the page, each timed alone. The rows read are checked against
// the test server's answer on its own copy of the book: the same text, by SHA-256, once per bench.
import { execFileSync, spawn } from "node:child_process";
import crypto from "node:crypto";
import { once } from "node:events";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { parseArgs } from "node:util";

import { launchApp, missingTools, repoRoot, stopEnvironment } from "../e2e/lib/app.mjs";
import { testserverPath } from "../e2e/lib/testserver.mjs";
import { startBridgePings, stopBridgePings } from "./support/bridge-stall.mjs";
import { spread } from "./support/stats.mjs";
import { runMain } from "./support/run.mjs";

const { values: options } = parseArgs({
  options: {
    runs: { type: "string", default: "3" },
    book: { type: "string", default: path.join(repoRoot, "build-bench", "bench", "ferovanta-bench-book") },
    variant: { type: "string", multiple: true, default: [] },
    search: { type: "string", default: "INV/" },
  },
});
const VARIANTS = (options.variant.length > 0 ? options.variant : [`current=${process.env.FEROVANTA_BIN ?? path.join(repoRoot, "build", "ferovanta")}`]).map(
  (spec) => {
    const [name, rest] = spec.split(/=(.*)/s);
    const composited = rest.endsWith(":composited");
    return { name, program: path.resolve(composited ? rest.slice(0, -":composited".length) : rest), composited };
  },
);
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
  const grid = () => document.querySelector('main [role=grid]');
  const firstRow = () => document.querySelector('main [role=grid] [data-row-index="0"]');
  // A grid that does not say it is busy (an older build) has every row once it has the first.
  const whole = () => grid().getAttribute('aria-busy') !== 'true';
  const rowCount = () => Number(grid().getAttribute('aria-rowcount')) - 1;
  const after = (what) => requestAnimationFrame(() => setTimeout(what, 0));
  const finish = () => after(() => {
    state.wholeMs = performance.now() - start;
    state.rowCount = rowCount();
    JSON.parse = parse;
    delete ipc.postMessage;
    state.done = true;
  });
  const pollWhole = () => (whole() ? finish() : requestAnimationFrame(pollWhole));
  const poll = () => {
    if (firstRow() !== null) {
      state.rowsAt = performance.now() - start;
      after(() => {
        state.openedMs = performance.now() - start;
        state.firstCount = rowCount();
        pollWhole();
      });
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
    const replyChars = pieces.reduce((sum, piece) => sum + piece.length, 0);
    // As the page reads them: each piece's rows in turn, the piece let go once read.
    let rows = [];
    if (held !== null && held.rows) {
      for (let index = 0; index < pieces.length; index += 1) {
        for (const row of JSON.parse(pieces[index])) rows.push(row);
        pieces[index] = null;
      }
    } else {
      rows = JSON.parse(pieces.join("")).ok;
    }
    const parsedAt = performance.now();
    const text = new TextEncoder().encode('{"ok":' + JSON.stringify(rows) + '}');
    const digest = Array.from(new Uint8Array(await crypto.subtle.digest("SHA-256", text)), (b) => b.toString(16).padStart(2, "0")).join("");
    done({
      commandMs: listed - start,
      piecesMs: arrived - listed,
      pieces: pieces.length,
      parseMs: parsedAt - arrived,
      replyChars,
      rows: rows.length,
      digest,
    });
  }, (error) => done({ failure: String(error) }));`;

// Runs in the page once every row is in: the first row's number typed into the page's search field
// at once, to the frame that shows the rows it finds.
const SEARCH = `
  const done = arguments[arguments.length - 1];
  const grid = document.querySelector('main [role=grid]');
  const total = Number(grid.getAttribute('aria-rowcount')) - 1;
  const text = grid.querySelector('[data-row-index="0"] [role=gridcell]').textContent.trim();
  const input = document.querySelector('main input[data-page-search]') ?? document.querySelector('main input[type=search]');
  if (input === null) { done({ failure: 'no search field' }); return; }
  const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
  const start = performance.now();
  setValue.call(input, text);
  input.dispatchEvent(new Event('input', { bubbles: true }));
  const poll = () => {
    const rows = Number(grid.getAttribute('aria-rowcount')) - 1;
    if (grid.getAttribute('aria-busy') !== 'true' && rows < total) {
      requestAnimationFrame(() => done({ ms: performance.now() - start, rows, text }));
    } else if (performance.now() - start > 120000) {
      done({ failure: 'the search did not answer: ' + rows + ' of ' + total + ' rows' });
    } else {
      requestAnimationFrame(poll);
    }
  };
  requestAnimationFrame(poll);`;

/** A library that takes the program's call turning compositing off, so WebKit paints as it chooses. */
function compositingShim() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "fv-composited-"));
  const source = path.join(dir, "shim.c");
  fs.writeFileSync(source, "void webkit_settings_set_hardware_acceleration_policy(void *settings, int policy) { (void)settings; (void)policy; }\n");
  const library = path.join(dir, "shim.so");
  execFileSync("cc", ["-shared", "-fPIC", "-O2", "-o", library, source]);
  return library;
}

/** The SHA-256 of the test server's answer to `sales_list` on its own copy of the book. */
async function serverDigest() {
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), "fv-bench-server-"));
  execFileSync(options.book, [path.join(dataDir, "ferovanta.db")], { stdio: ["ignore", "ignore", "inherit"] });
  const child = spawn(testserverPath, ["--data-dir", dataDir], { stdio: ["ignore", "pipe", "inherit"] });
  try {
    let seen = "";
    const line = await new Promise((resolve, reject) => {
      child.stdout.on("data", (chunk) => {
        seen += chunk;
        const ready = seen.split("\n").find((l) => l.startsWith("READY "));
        if (ready !== undefined) resolve(ready.trim());
      });
      child.on("exit", (code) => reject(new Error(`the test server ended (${code})`)));
    });
    const [, base, token] = /^READY (\S+) (\S+)$/.exec(line) ?? [];
    const res = await fetch(`${base}/invoke/sales_list`, { method: "POST", headers: { "X-Ferovanta-Token": token }, body: '{"search":null}' });
    return crypto.createHash("sha256").update(Buffer.from(await res.arrayBuffer())).digest("hex");
  } finally {
    child.kill("SIGTERM");
    await once(child, "exit").catch(() => undefined);
    fs.rmSync(dataDir, { recursive: true, force: true });
  }
}

async function oneRun(run, variant, shim) {
  const env = { FEROVANTA_E2E_BINARY: variant.program };
  if (variant.composited) env.LD_PRELOAD = shim;
  const app = await launchApp({
    env,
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
    await app.screenshot(`bench-sales-page-open-${variant.name}-${run}`);
    await driver.manage().setTimeouts({ script: OPEN_TIMEOUT_MS });
    const search = await driver.executeAsyncScript(SEARCH);
    if (search.failure !== undefined) console.log(`${variant.name} run ${run}: ${search.failure}`);
    const parts = await driver.executeAsyncScript(TAKE_APART);
    if (parts.failure !== undefined) throw new Error(`sales_list through the bridge: ${parts.failure}`);
    return { ...state, windowStall, commandWait, search, parts, load: fs.readFileSync("/proc/loadavg", "utf8").trim() };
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
  for (const variant of VARIANTS) if (!fs.existsSync(variant.program)) throw new Error(`${variant.program} does not exist`);

  const shim = VARIANTS.some((variant) => variant.composited) ? compositingShim() : undefined;
  const expected = fs.existsSync(testserverPath) ? await serverDigest() : undefined;
  console.log(expected === undefined ? `no ${testserverPath}: the rows are not checked` : `the test server's sales_list: SHA-256 ${expected}`);
  const results = new Map(VARIANTS.map((variant) => [variant.name, []]));
  try {
    for (let run = 1; run <= RUNS; run += 1) {
      for (const variant of VARIANTS) {
        const result = await oneRun(run, variant, shim);
        results.get(variant.name).push(result);
        const same = expected === undefined ? "not checked" : result.parts.digest === expected ? "the same text" : "DIFFERENT TEXT";
        console.log(
          `${variant.name} run ${run} (load ${result.load}): first rows ${Math.round(result.openedMs)} ms (${result.firstCount} rows), ` +
            `whole ${Math.round(result.wholeMs)} ms (${result.rowCount} rows), search ${result.search.failure ?? `${Math.round(result.search.ms)} ms (${result.search.rows} rows for "${result.search.text}")`}, ` +
            `page stall ${Math.round(result.stall)} ms, page busy ${Math.round(result.busy)} ms, ` +
            `window stall ${Math.round(result.windowStall)} ms, command wait ${Math.round(result.commandWait)} ms;\n  long tasks [start, length] ${JSON.stringify(result.longTasks)};\n` +
            `  ${crossing(result.replies)};\n  parses of over a million characters: ${result.parses.length}, ` +
            `${Math.round(result.parses.reduce((sum, [, length]) => sum + length, 0))} ms in all;\n  ` +
            `sales_list alone ${Math.round(result.parts.commandMs)} ms, then ${result.parts.pieces} pieces of ` +
            `${(result.parts.replyChars / 1e6).toFixed(1)} M characters in all crossing one by one ${Math.round(result.parts.piecesMs)} ms, ` +
            `reading them ${Math.round(result.parts.parseMs)} ms (${result.parts.rows} rows: ${same})`,
        );
      }
    }
  } finally {
    await stopEnvironment();
    if (shim !== undefined) fs.rmSync(path.dirname(shim), { recursive: true, force: true });
  }

  for (const variant of VARIANTS) {
    const rs = results.get(variant.name);
    console.log(`\n${variant.name} (${variant.program}${variant.composited ? ", composited" : ""}): sales page, first opening on ${rs[0].rowCount} invoices, ${RUNS} fresh windows (ms):`);
    console.log(`  first rows (address → first rows drawn): ${spread(rs.map((r) => r.openedMs))}`);
    console.log(`  whole (every row in the grid):          ${spread(rs.map((r) => r.wholeMs))}`);
    const searched = rs.filter((r) => r.search.failure === undefined);
    if (searched.length > 0) console.log(`  then a search, to its rows drawn:       ${spread(searched.map((r) => r.search.ms))}`);
    console.log(`  longest page main-thread stall:         ${spread(rs.map((r) => r.stall))}`);
    console.log(`  page main thread at work meanwhile:     ${spread(rs.map((r) => r.busy))}`);
    console.log(`  longest window stall (main thread):     ${spread(rs.map((r) => r.windowStall))}`);
    console.log(`  longest wait for a synchronous command: ${spread(rs.map((r) => r.commandWait))}`);
    console.log(`  sales_list alone, to its first answer:  ${spread(rs.map((r) => r.parts.commandMs))}`);
    console.log(`  its pieces crossing, one at a time:     ${spread(rs.map((r) => r.parts.piecesMs))}`);
    console.log(`  reading them in the page:               ${spread(rs.map((r) => r.parts.parseMs))}`);
    console.log(`  characters crossing:                    ${(rs[0].parts.replyChars / 1e6).toFixed(1)} M in ${rs[0].parts.pieces} pieces`);
  }
}

runMain(main);
