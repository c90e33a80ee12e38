// The data grid's own cost with 100,000 rows in the real window: from the rows in hand to the rows
// drawn, outside the program's routes.
//
// Run by hand, never as part of a test run:
//
//   make build                                  # build/ferovanta
//   node bench/grid-first-render.mjs            # ten first renders
//   node bench/grid-first-render.mjs --renders 20 --rows 200000
//
// The grid is measured by a bundle of its own (ui/bench/gridBench.tsx, built here with
// ui/vite.bench.config.ts into ui/dist-bench/, which the program never embeds). The bench starts
// the real program through the end-to-end harness (Xvfb, WebKit's WebDriver), waits for the frame,
// pours that bundle into the window, where the program's style sheet is already loaded, has it make
// the rows (timed apart: that is the page's cost, not the grid's) and then mounts the grid over the
// whole window again and again, each time with the rows already in hand:
//   rendered — React's render and commit of the grid, its layout effects included;
//   laid out — the same plus the document's style and layout, forced right after;
//   painted  — from the start to just after the next frame was produced (Xvfb draws in software,
//              so this one is an upper bound for a real screen).
// Then it scrolls the last grid to its end and sorts it by a column, once each.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { parseArgs } from "node:util";

import { launchApp, missingTools, repoRoot, stopEnvironment } from "../e2e/lib/app.mjs";
import { spread } from "./support/stats.mjs";
import { runMain } from "./support/run.mjs";

const { values: options } = parseArgs({
  options: {
    renders: { type: "string", default: "10" },
    rows: { type: "string", default: "100000" },
  },
});
const RENDERS = Number(options.renders);
const ROWS = Number(options.rows);
const ui = path.join(repoRoot, "ui");
const bundle = path.join(ui, "dist-bench", "grid-bench.js");

async function main() {
  const missing = missingTools();
  if (missing.length > 0) throw new Error(`missing: ${missing.join(", ")} (run scripts/install-deps)`);
  execFileSync("npx", ["vite", "build", "--config", "vite.bench.config.ts", "--logLevel", "warn"], { cwd: ui, stdio: "inherit" });
  const script = fs.readFileSync(bundle, "utf8");

  const app = await launchApp();
  const { driver } = app;
  try {
    await app.find('[data-pane="ribbon"] [role="tab"]', 60_000);
    await driver.manage().setTimeouts({ script: 120_000 });
    await driver.executeScript(script);
    const { generateMs } = await driver.executeScript("return window.__gridBench.makeRows(arguments[0])", ROWS);

    const renders = [];
    for (let index = 0; index < RENDERS; index += 1) {
      renders.push(
        await driver.executeAsyncScript(`
          const done = arguments[arguments.length - 1];
          window.__gridBench.firstRender().then(done, (error) => done({ failure: String(error) }));`),
      );
      if (renders.at(-1).failure !== undefined) throw new Error(renders.at(-1).failure);
    }
    const last = renders.at(-1);
    if (last.rowCount !== String(ROWS + 1)) throw new Error(`the grid counts ${last.rowCount} rows with its header`);
    await app.screenshot("bench-grid-first-render");

    const scroll = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      window.__gridBench.scrollToEnd().then(done, (error) => done({ failure: String(error) }));`);
    const sort = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      window.__gridBench.sortBy("Amount").then(done, (error) => done({ failure: String(error) }));`);
    for (const result of [scroll, sort]) if (result.failure !== undefined) throw new Error(result.failure);

    console.log(`\ndata grid, ${ROWS.toLocaleString("en-IN")} rows in hand, ${RENDERS} first renders in the real window (ms):`);
    console.log(`  making the rows (the page's cost, once): ${generateMs.toFixed(1)}`);
    console.log(`  rendered (React render + commit):        ${spread(renders.map((r) => r.renderedMs), 1)}`);
    console.log(`  laid out (… + style and layout):         ${spread(renders.map((r) => r.laidOutMs), 1)}`);
    console.log(`  painted (… + the next frame):            ${spread(renders.map((r) => r.paintedMs), 1)}`);
    console.log(`  rows in the document: ${last.rowsInDocument}`);
    console.log(`  scrolling to the end: ${scroll.ms.toFixed(1)}; sorting by Amount: ${sort.ms.toFixed(1)} (last row "${sort.lastRowText}")`);
  } finally {
    await app.kill();
    await stopEnvironment();
  }
}

runMain(main);
