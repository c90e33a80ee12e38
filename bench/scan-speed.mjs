// How fast a voucher editor takes what a hand scanner types, in the real window: does the bill
// keep up with a burst of codes, and how long do many scans one after another take.
//
// Run by hand, never as part of a test run (it takes a few minutes and only prints figures):
//
//   make build                                            # build/ferovanta with the current pages
//   node bench/scan-speed.mjs                             # the sale editor, 3 runs
//   node bench/scan-speed.mjs --editor purchase           # or both
//   node bench/scan-speed.mjs --every 0                   # the codes back to back, as fast as the driver types
//   node bench/scan-speed.mjs --runs 5 --variant before=/other/tree/build/ferovanta --variant after=build/ferovanta
//                                                         # builds in turn within every run
//
// `--variant NAME=PROGRAM` (repeatable; default the program of FEROVANTA_BIN or build/ferovanta)
// times each program in turn within every run, so their figures share the machine's load. Each
// variant's run starts the real program through the end-to-end harness (Xvfb, WebKit's WebDriver;
// needs e2e/node_modules, see scripts/install-deps) at --size (default 1280x720), makes --products
// products with barcodes through the core, then in the editor ("/sales/new" or "/purchases/new"):
//   burst — types --codes different codes (default 60) into the scan box as a scanner does: each
//           code's characters and Enter back to back, one code every --every ms (default 120),
//           never waiting for what the page does with a code (e2e/lib/voucher.mjs typeAsScanner);
//           --every 0 sends every code's keys back to back in one call. WebKit's driver takes
//           some milliseconds for each key, so a 13-digit code takes it a few hundred ms on a
//           busy machine: the cadence printed is what the page got.
//           It reports the lines the bill showed when the last code's Enter came, and the time
//           from that Enter to the frame after the bill was whole (one line per code, each of
//           quantity 1); a bill still short after --wait ms is reported with its lines and the
//           codes lost. "cadence" is the mean time between two Enters as the page heard them: a
//           page busy with one code takes the next one's keys late, so a slow page stretches it.
//   scans — a fresh editor, then --scans codes (default 200) one at a time, each code and Enter
//           sent and its line awaited before the next, as bench/editor-typing.mjs scans its bill;
//           the total time in seconds, and the page's part of it: for each Enter, the time until
//           the frame after its line was drawn, added up (the rest is the driver typing and
//           polling). This works the same against a build that drops a code typed while an
//           earlier one is looked up.
import fs from "node:fs";
import path from "node:path";
import { createRequire } from "node:module";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";

import { launchApp, missingTools, repoRoot, stopEnvironment } from "../e2e/lib/app.mjs";
import { productInput } from "../e2e/lib/records.mjs";
import { typeAsScanner } from "../e2e/lib/voucher.mjs";
import { spread } from "./support/stats.mjs";
import { runMain } from "./support/run.mjs";

// selenium-webdriver lives with the end-to-end tests.
const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, "..", "e2e", "package.json"));
const { By, Key, until } = require("selenium-webdriver");

const { values: options } = parseArgs({
  options: {
    runs: { type: "string", default: "3" },
    variant: { type: "string", multiple: true, default: [] },
    editor: { type: "string", default: "sale" },
    size: { type: "string", default: "1280x720" },
    products: { type: "string", default: "200" },
    codes: { type: "string", default: "60" },
    every: { type: "string", default: "120" },
    wait: { type: "string", default: "20000" },
    scans: { type: "string", default: "200" },
  },
});
const EDITORS = { sale: "/sales/new", purchase: "/purchases/new" };
const CHOSEN = options.editor === "both" ? ["sale", "purchase"] : [options.editor];
if (!CHOSEN.every((name) => name in EDITORS)) throw new Error(`--editor is sale, purchase or both, not ${options.editor}`);
const VARIANTS = (options.variant.length > 0 ? options.variant : [`current=${process.env.FEROVANTA_BIN ?? path.join(repoRoot, "build", "ferovanta")}`]).map(
  (spec) => {
    const [name, program] = spec.split(/=(.*)/s);
    return { name, program: path.resolve(program) };
  },
);
const [WIDTH, HEIGHT] = options.size.split("x").map(Number);
const RUNS = Number(options.runs);
const PRODUCTS = Number(options.products);
const CODES = Math.min(Number(options.codes), PRODUCTS);
const EVERY_MS = Number(options.every);
const WAIT_MS = Number(options.wait);
const SCANS = Math.min(Number(options.scans), PRODUCTS);
const TIMEOUT_MS = 60_000;

const barcode = (index) => `890103${String(index + 1).padStart(7, "0")}`;

// Runs in the page before the burst: notes every Enter as the page hears it, and what the bill
// shows at the last one.
const LISTEN = `
  const expected = arguments[0];
  const state = { enters: [], linesAtLast: null, lastAt: null };
  window.__scanBurst = state;
  window.__productLines = () => [...document.querySelectorAll('main input[aria-label="Quantity"]')].filter((input) => !input.disabled);
  // Capture on the window: the first to hear the key, before any of the page's handlers. The page
  // is not loaded again between editors, so the listener an earlier editor left goes first.
  window.removeEventListener("keydown", window.__benchEnters, true);
  window.__benchEnters = (event) => {
    if (event.key !== "Enter") return;
    const now = performance.now();
    state.enters.push(now);
    if (state.enters.length === expected) {
      state.linesAtLast = window.__productLines().length;
      state.lastAt = now;
    }
  };
  window.addEventListener("keydown", window.__benchEnters, true);`;

// Waits in the page until the bill is whole, then for the frame after it; answers the figures.
const WHOLE = `
  const done = arguments[arguments.length - 1];
  const expected = arguments[0];
  const limit = arguments[1];
  const state = window.__scanBurst;
  const began = performance.now();
  const whole = () => {
    const lines = window.__productLines();
    return lines.length === expected && lines.every((input) => input.value === "1");
  };
  const answer = (wholeAfter) => {
    const gaps = state.enters.slice(1).map((at, index) => at - state.enters[index]);
    const lines = window.__productLines();
    done({
      enters: state.enters.length,
      linesAtLast: state.linesAtLast,
      wholeAfter,
      lines: lines.length,
      units: lines.reduce((sum, input) => sum + (Number(input.value) || 0), 0),
      cadence: gaps.length === 0 ? null : gaps.reduce((sum, gap) => sum + gap, 0) / gaps.length,
    });
  };
  const tick = () => {
    if (state.lastAt !== null && whole()) {
      requestAnimationFrame(() => answer(performance.now() - state.lastAt));
    } else if (performance.now() - began > limit) answer(null);
    else setTimeout(tick, 4);
  };
  tick();`;

// Runs in the page before the scans one by one: for each Enter, the time until the frame after
// its line was drawn (the page's own part of a scan, without the driver's typing).
const PER_SCAN = `
  window.__perScan = [];
  const lines = () => [...document.querySelectorAll('main input[aria-label="Quantity"]')].filter((input) => !input.disabled).length;
  window.removeEventListener("keydown", window.__benchEnters, true);
  window.__benchEnters = (event) => {
    if (event.key !== "Enter") return;
    const down = performance.now();
    const want = lines() + 1;
    const tick = () => {
      if (lines() >= want) requestAnimationFrame(() => window.__perScan.push(performance.now() - down));
      else setTimeout(tick, 2);
    };
    setTimeout(tick, 0);
  };
  window.addEventListener("keydown", window.__benchEnters, true);`;

async function oneRun(variant) {
  const app = await launchApp({ env: { FEROVANTA_E2E_BINARY: variant.program } });
  const { driver } = app;
  const waitUntil = (what, probe, timeoutMs = TIMEOUT_MS) => driver.wait(probe, timeoutMs, `timed out waiting for ${what}`);
  const ok = async (name, args) => {
    const reply = await app.command(name, args);
    if (reply.err !== undefined) throw new Error(`${name}: ${JSON.stringify(reply.err)}`);
    return reply.ok;
  };
  try {
    await app.find('[data-pane="ribbon"] [role="tab"]', TIMEOUT_MS);
    await driver.manage().window().setRect({ width: WIDTH, height: HEIGHT });
    await waitUntil("the window's size", async () => {
      const inner = await driver.executeScript("return [window.innerWidth, window.innerHeight]");
      return inner[0] === WIDTH && inner[1] === HEIGHT;
    });
    await ok("company_update", { input: { name: "Bench Hardware", state_code: "27", gst_registration: "regular" } });
    const units = await ok("units_list", { search: null });
    const pieces = units.find((unit) => unit.symbol === "Pcs") ?? units[0];
    const gst18 = (await ok("tax_rates_list", { search: null })).find((rate) => rate.rate === 1800);
    for (let index = 0; index < PRODUCTS; index += 1) {
      await ok("products_create", {
        input: productInput({
          name: `Bench Item ${String(index + 1).padStart(3, "0")}`,
          barcode: barcode(index),
          base_unit_id: pieces.id,
          tax_rate_id: gst18?.id ?? null,
          purchase_price: 5000,
          sale_price: 7500 + index * 25,
        }),
      });
    }

    const open = async (editor) => {
      await driver.executeScript("window.location.hash = arguments[0]", `#${EDITORS[editor]}`);
      const box = await driver.wait(until.elementLocated(By.css('main input[aria-label="Scan a barcode"]')), TIMEOUT_MS, "no scan box");
      await waitUntil("the focus on the scan box", () => driver.executeScript("return document.activeElement === arguments[0]", box));
      return box;
    };
    const leave = async () => {
      await driver.actions({ async: true }).sendKeys(Key.ESCAPE).perform();
      const button = await driver.wait(until.elementLocated(By.xpath("//button[normalize-space()='Leave']")), TIMEOUT_MS, "no leave question");
      await button.click();
      await waitUntil("the editor gone", async () => (await driver.findElements(By.css('main input[aria-label="Scan a barcode"]'))).length === 0);
    };
    const productLines = () =>
      driver.executeScript("return [...document.querySelectorAll('main input[aria-label=\"Quantity\"]')].filter((input) => !input.disabled).length");

    const results = {};
    for (const editor of CHOSEN) {
      // ---------------------------------------------------------------- a burst at scanner speed
      const burstBox = await open(editor);
      await driver.executeScript(LISTEN, CODES);
      await typeAsScanner(
        burstBox,
        Array.from({ length: CODES }, (_, index) => barcode(index)),
        { everyMs: EVERY_MS },
      );
      await driver.manage().setTimeouts({ script: WAIT_MS + TIMEOUT_MS });
      const burst = await driver.executeAsyncScript(WHOLE, CODES, WAIT_MS);
      await app.screenshot(`bench-scan-speed-${variant.name}-${editor}`);
      await leave();

      // ---------------------------------------------------------------- scans one after another
      const box = await open(editor);
      await driver.executeScript(PER_SCAN);
      const began = Date.now();
      for (let index = 0; index < SCANS; index += 1) {
        await box.sendKeys(barcode(index), Key.ENTER);
        await waitUntil(`line ${index + 1}`, async () => (await productLines()) === index + 1);
      }
      const scansS = (Date.now() - began) / 1000;
      await waitUntil("the last scan's frame", () => driver.executeScript("return window.__perScan.length === arguments[0]", SCANS));
      const perScan = await driver.executeScript("return window.__perScan");
      await leave();
      results[editor] = { burst, scansS, pageS: perScan.reduce((sum, ms) => sum + ms, 0) / 1000 };
    }
    return results;
  } finally {
    await app.kill();
  }
}

function burstText(burst) {
  const whole = burst.wholeAfter === null ? `never whole (${burst.lines} lines, ${burst.units} units: ${CODES - burst.units} codes lost)` : `whole ${Math.round(burst.wholeAfter)} ms after`;
  const cadence = burst.cadence === null ? "" : `, cadence ${Math.round(burst.cadence)} ms`;
  return `${burst.linesAtLast} of ${CODES} lines at the last code, ${whole}${cadence}`;
}

async function main() {
  const missing = missingTools();
  if (missing.length > 0) throw new Error(`missing: ${missing.join(", ")} (run scripts/install-deps)`);
  for (const variant of VARIANTS) if (!fs.existsSync(variant.program)) throw new Error(`${variant.program} does not exist`);
  const pace = EVERY_MS === 0 ? "back to back" : `at one every ${EVERY_MS} ms`;
  console.log(`${CODES} codes ${pace}, then ${SCANS} scans one by one; ${PRODUCTS} products; ${WIDTH} × ${HEIGHT}`);

  const all = new Map(VARIANTS.map((variant) => [variant.name, []]));
  try {
    for (let run = 1; run <= RUNS; run += 1) {
      for (const variant of VARIANTS) {
        const results = await oneRun(variant);
        all.get(variant.name).push(results);
        const load = fs.readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");
        for (const editor of CHOSEN) {
          const { burst, scansS } = results[editor];
          console.log(`${variant.name} run ${run} ${editor} (load ${load}): ${burstText(burst)}; ${SCANS} scans ${scansS.toFixed(1)} s, the page's part ${results[editor].pageS.toFixed(1)} s`);
        }
      }
    }
  } finally {
    await stopEnvironment();
  }

  console.log("\nsummary (median, min, max over the runs):");
  for (const editor of CHOSEN) {
    for (const variant of VARIANTS) {
      const runs = all.get(variant.name).map((results) => results[editor]);
      const whole = runs.map((r) => r.burst.wholeAfter).filter((ms) => ms !== null);
      const never = runs.length - whole.length;
      console.log(`  ${editor} ${variant.name}:`);
      console.log(`    lines at the last code ${spread(runs.map((r) => r.burst.linesAtLast))}`);
      console.log(`    whole after (ms)       ${whole.length > 0 ? spread(whole) : "never"}${never > 0 ? `  (${never} of ${runs.length} runs never whole)` : ""}`);
      console.log(`    ${SCANS} scans (s)         ${spread(runs.map((r) => r.scansS), 1)}`);
      console.log(`    the page's part (s)    ${spread(runs.map((r) => r.pageS), 1)}`);
    }
  }
}

runMain(main);
