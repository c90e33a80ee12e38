// How the dashboard and the reports hold up over a year of a shop that sells all day: 40,000
// counter sales and 20,000 expenses over the last 365 days, so the sales register holds 40,000
// rows and the day book 60,000. Measured in the real window:
//   - the dashboard's first paint with both charts, from the start of the page load, and again
//     when it is opened from another page;
//   - the sales register and the day book for the whole year: first rows drawn after the period
//     is set, scrolled to the last row, and ready for print (every row written out for paper);
//     beside each, the report command alone through the page's bridge.
//
// Run by hand, never as part of a test run (seeding takes a few minutes and it only prints figures):
//
//   node bench/reports-year.mjs                         # 40,000 sales, 20,000 expenses
//   node bench/reports-year.mjs --sales 4000 --expenses 2000
//
// Everything is made through the core from inside the page (one bridge call each, no WebDriver
// round trip between them), in date order so no back-dated sale makes the core re-cost the stock.
// Times are taken in the page with performance.now(), polling frame by frame, plus one frame.
import path from "node:path";
import { createRequire } from "node:module";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";

import { launchApp, missingTools, stopEnvironment } from "../e2e/lib/app.mjs";
import { productInput } from "../e2e/lib/records.mjs";
import { WHOLE_REPLY_SOURCE } from "../e2e/lib/reply.mjs";
import { timedScript } from "./support/page.mjs";
import { runMain } from "./support/run.mjs";
import { middleRun, millis } from "./support/stats.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, "..", "e2e", "package.json"));
const { By, until } = require("selenium-webdriver");

const { values: options } = parseArgs({
  options: { sales: { type: "string", default: "40000" }, expenses: { type: "string", default: "20000" } },
});
const SALES = Number(options.sales);
const EXPENSES = Number(options.expenses);
const DAYS = 365;
const CHUNK = 2500;
const TIMEOUT_MS = 300_000;

const pad = (n) => String(n).padStart(2, "0");
const iso = (date) => `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;

async function main() {
  const missing = missingTools();
  if (missing.length > 0) throw new Error(`missing: ${missing.join(", ")} (run scripts/install-deps)`);
  const app = await launchApp();
  const { driver } = app;
  try {
    await app.find('[data-pane="ribbon"] [role="tab"]', 30_000);
    await driver.manage().window().setRect({ width: 1440, height: 960 });
    await driver.manage().setTimeouts({ script: 900_000 });
    const ok = async (name, args) => {
      const reply = await app.command(name, args);
      if (reply.err !== undefined) throw new Error(`${name}: ${JSON.stringify(reply.err)}`);
      return reply.ok;
    };
    const now = new Date();
    const first = new Date(now.getFullYear(), now.getMonth(), now.getDate() - (DAYS - 1));
    const dates = Array.from({ length: DAYS }, (_, i) => iso(new Date(first.getFullYear(), first.getMonth(), first.getDate() + i)));
    const yearFrom = dates[0];

    await ok("company_update", { input: { name: "Bench Hardware", state_code: "27", gst_registration: "regular" } });
    const units = await ok("units_list", { search: null });
    const pieces = units.find((unit) => unit.symbol === "Pcs") ?? units[0];
    const rates = Object.fromEntries((await ok("tax_rates_list", { search: null })).map((rate) => [rate.rate, rate.id]));
    const names = ["Hammer", "Door Hinge 4in", "PVC Elbow 1in", "Wall Plug 8mm", "Paint Brush 2in", "Nail Box 1kg"];
    const products = [];
    for (const name of names) {
      products.push(
        await ok("products_create", {
          input: productInput({ name, base_unit_id: pieces.id, tax_rate_id: rates[1800], opening_stock: 100_000_000, opening_stock_rate: 10000, opening_stock_date: yearFrom }),
        }),
      );
    }

    const seed = async (what, count, script) => {
      const start = Date.now();
      for (let from = 0; from < count; from += CHUNK) {
        const failure = await driver.executeAsyncScript(script, from, Math.min(CHUNK, count - from), count, dates, products.map((p) => p.id), pieces.id);
        if (failure !== null) throw new Error(`seeding ${what}: ${failure}`);
      }
      console.log(`seeded ${count} ${what} in ${((Date.now() - start) / 1000).toFixed(1)} s`);
    };
    const call = `const call = async (name, args) => JSON.parse(await window.webkit.messageHandlers.ipc.postMessage(JSON.stringify({ kind: "command", name, args })));`;
    await seed(
      "sales",
      SALES,
      `const [from, count, total, dates, products, unit, done] = arguments;
       ${call}
       (async () => {
         for (let i = from; i < from + count; i += 1) {
           const doc_date = dates[Math.floor((i * dates.length) / total)];
           const items = [{ product_id: products[i % products.length], unit_id: unit, quantity: 1000 + (i % 5) * 1000, rate: 15000 + (i % 97) * 100 }];
           const reply = await call("sales_create", { input: { doc_date, items } });
           if (reply.err !== undefined) return JSON.stringify(reply.err);
         }
         return null;
       })().then(done, (e) => done(String(e)));`,
    );
    await seed(
      "expenses",
      EXPENSES,
      `const [from, count, total, dates, products, unit, done] = arguments;
       ${call}
       (async () => {
         for (let i = from; i < from + count; i += 1) {
           const doc_date = dates[Math.floor((i * dates.length) / total)];
           const reply = await call("expenses_create", { input: { doc_date, amount: 5000 + (i % 50) * 100, tax_amount: 0, payee: "Tea and snacks", mode: "cash" } });
           if (reply.err !== undefined) return JSON.stringify(reply.err);
         }
         return null;
       })().then(done, (e) => done(String(e)));`,
    );

    const timed = (setup, probe) => driver.executeAsyncScript(timedScript(setup, probe));
    // Under Xvfb a window's frames come slowly until it has drawn for a while: two seconds of
    // frames before each measurement, so the figures are the page's and not the display's.
    const warmUp = () =>
      driver.executeAsyncScript(
        "const done = arguments[arguments.length - 1]; const s = performance.now(); const t = () => (performance.now() - s > 2000 ? done() : requestAnimationFrame(t)); requestAnimationFrame(t);",
      );
    const fmt = (ms) => (ms === null ? "not reached in 120 s" : millis(ms));
    const both = ([ready, painted]) => (ready === null ? fmt(null) : `${fmt(ready)} (painted ${fmt(painted)})`);
    const commandAlone = (name, args) =>
      driver.executeAsyncScript(
        `const [name, args, done] = arguments;
         ${WHOLE_REPLY_SOURCE}
         const start = performance.now();
         whole({ kind: "command", name, args })
           .then((text) => { const rows = JSON.parse(text).ok.length; done([performance.now() - start, rows]); }, (e) => done([null, String(e)]));`,
        name,
        args,
      );
    const chartsDrawn = "return document.querySelector('[data-chart=\"sales-trend\"] .recharts-area-curve') !== null && document.querySelector('[data-chart=\"top-products\"] .recharts-bar-rectangle') !== null";

    // The dashboard as the program opens: the page loads from the start.
    await driver.navigate().refresh();
    const firstPaint = await driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       const probe = () => { ${chartsDrawn} };
       const tick = () => {
         if (probe()) {
           const ready = performance.now();
           requestAnimationFrame(() => done([ready, performance.now()]));
         } else if (performance.now() > 120000) done([null, null]);
         else setTimeout(tick, 4);
       };
       tick();`,
    );
    const [summaryAlone] = await driver.executeAsyncScript(
      `const [args, done] = arguments;
       const start = performance.now();
       window.webkit.messageHandlers.ipc.postMessage(JSON.stringify({ kind: "command", name: "dashboard_summary", args })).then(() => done([performance.now() - start]));`,
      { today: iso(now), month_start: iso(new Date(now.getFullYear(), now.getMonth(), 1)), trend_from: dates[DAYS - 14] },
    );
    const reopens = [];
    for (let round = 0; round < 3; round += 1) {
      await driver.executeScript("window.location.hash = '#/about'");
      await driver.wait(until.elementLocated(By.css('[data-testid="diagnostics-rows"]')), TIMEOUT_MS);
      await warmUp();
      reopens.push(await timed("window.location.hash = '#/'", chartsDrawn));
    }
    const reopened = middleRun(reopens);
    console.log(`\ndashboard: both charts in the document ${both(firstPaint)} after the page load began; opened again from another page ${both(reopened)}; dashboard_summary alone ${fmt(summaryAlone)}`);

    for (const [id, label, command, expected] of [
      ["sales_register", "Sales Register", "report_sales_register", SALES],
      ["daybook", "Day Book", "report_daybook", SALES + EXPENSES],
    ]) {
      await driver.executeScript("window.location.hash = '#/reports'");
      await driver.wait(until.elementLocated(By.css(`nav[aria-label="Reports"] button[data-report="${id}"]`)), TIMEOUT_MS).click();
      await driver.wait(async () => (await driver.executeScript("return document.querySelector('[data-report-card]')?.dataset.reportCard")) === id, TIMEOUT_MS);
      await driver.wait(until.elementLocated(By.css("[data-report-card] [role=grid], [data-report-card] [data-report-failure]")), TIMEOUT_MS);
      const rowCount = `return document.querySelector('[data-report-card] [role=grid]')?.getAttribute('aria-rowcount') === '${expected + 2}' && document.querySelector('[data-report-card] [role=row][data-row-index]') !== null`;
      const setFrom = (date) => `const box = [...document.querySelectorAll('main label')].find((l) => l.innerText.trim() === 'From').nextElementSibling;
         Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(box, ${JSON.stringify(date)});
         box.dispatchEvent(new Event('input', { bubbles: true }));`;
      const firsts = [];
      const ends = [];
      for (let round = 0; round < 3; round += 1) {
        // From today first, so the year's rows are not on screen before the clock starts; each
        // round starts a day earlier (before the first voucher, so the same rows), a period the
        // page has not read yet, so every round waits for the core.
        await timed(setFrom(iso(now)), "return document.querySelector('[data-report-card] [role=grid]')?.getAttribute('aria-rowcount') !== '" + (expected + 2) + "'");
        await warmUp();
        firsts.push(await timed(setFrom(iso(new Date(first.getFullYear(), first.getMonth(), first.getDate() - round - 1))), rowCount));
        await warmUp();
        ends.push(
          await timed(
            "const rows = document.querySelector('[data-report-card] [data-grid-rows]'); rows.scrollTop = rows.scrollHeight;",
            `return document.querySelector('[data-report-card] [role=row][data-row-index="${expected - 1}"]') !== null`,
          ),
        );
      }
      const firstRender = middleRun(firsts);
      const scrolled = middleRun(ends);
      const [alone, rows] = await commandAlone(command, { from: yearFrom, to: iso(now) });
      await warmUp();
      await driver.executeScript("window.__printedAt = null; window.__printedRows = 0; window.print = () => { window.__printedAt = performance.now(); window.__printedRows = document.querySelectorAll('[data-print-row]').length; };");
      const printReady = await driver.executeAsyncScript(
        `const done = arguments[arguments.length - 1];
         const button = [...document.querySelectorAll('main button')].find((b) => b.innerText.trim() === 'Print');
         const start = performance.now();
         button.click();
         const tick = () => (window.__printedAt !== null ? done([window.__printedAt - start, window.__printedRows]) : performance.now() - start > 120000 ? done([null, 0]) : setTimeout(tick, 4));
         tick();`,
      );
      await driver.executeScript("window.dispatchEvent(new Event('afterprint'))");
      console.log(
        `${label}, ${rows} rows for the year: first rows ${both(firstRender)} after the period was set (${command} alone ${fmt(alone)}); ` +
          `scrolled to the last row ${both(scrolled)}; ready for print ${fmt(printReady[0])} after the click (${printReady[1]} rows written out)`,
      );
    }
  } finally {
    await app.kill();
    await stopEnvironment();
  }
}

runMain(main);
