// How fast the print screen is on a long invoice, in the real window, against a one-line invoice.
//
// Run by hand, never as part of a test run:
//
//   make build                        # build/ferovanta with the current pages
//   node bench/print-page.mjs         # three runs of each figure
//   node bench/print-page.mjs --runs 5 --lines 200
//
// It starts the real program through the end-to-end harness (Xvfb, WebKit's WebDriver, a private
// CUPS scheduler with one raw queue), makes a 200-line invoice and a one-line invoice, and for
// each, in milliseconds:
//   open   — from setting the address to "#/print/sale/{id}" to the frame after the sheet shows the
//            invoice's total (loading the voucher, the company and the printers, drawing the sheet);
//   switch — from choosing 80 mm on an A4 sheet to the frame after the sheet is the roll;
//   pdf    — from pressing Save as PDF to the "Saved as PDF" toast (the page rule, the core's
//            command, WebKit laying the page out and writing the PDF).
// Each figure is reported with its ratio to the one-line invoice's.
import { parseArgs } from "node:util";

import { launchApp, missingTools, stopEnvironment } from "../e2e/lib/app.mjs";
import { seedBooks, startScheduler } from "../e2e/lib/printing.mjs";
import { median } from "./support/stats.mjs";

const { values: options } = parseArgs({
  options: {
    runs: { type: "string", default: "3" },
    lines: { type: "string", default: "200" },
  },
});
const RUNS = Number(options.runs);
const LINES = Number(options.lines);
const TIMEOUT_MS = 120_000;

// Runs in the page: waits until the named state is drawn, then two frames, and answers the time
// since \`window.__printStart\`. (The page's policy forbids building functions from text.)
const WAIT_FOR = `
  const done = arguments[arguments.length - 1];
  const which = arguments[0];
  const sheet = () => document.querySelector('.print-sheet');
  const probes = {
    open: () => sheet() !== null && sheet().getAttribute('data-size') === 'a4' && sheet().innerText.includes('Amount in words')
      && document.querySelector('select[aria-label="Printer"]') !== null,
    roll: () => sheet() !== null && sheet().getAttribute('data-size') === '80mm' && sheet().innerText.includes('Thank you'),
    pdf: () => [...document.querySelectorAll('[data-sonner-toast]')].some((t) => t.textContent.includes('Saved as PDF')),
  };
  const tick = () => {
    if (probes[which]()) {
      requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - window.__printStart)));
    } else {
      setTimeout(tick, 2);
    }
  };
  tick();`;

async function measure(app, saleId) {
  const { driver } = app;
  await driver.manage().setTimeouts({ script: TIMEOUT_MS });
  // Open: from the address change to the drawn sheet.
  await driver.executeScript("window.location.hash = '#/'");
  await app.find('[data-pane="ribbon"] [role="tab"]');
  await driver.executeScript(`window.__printStart = performance.now(); window.location.hash = '#/print/sale/${saleId}?size=a4';`);
  const open = await driver.executeAsyncScript(WAIT_FOR, "open");
  // Switch: A4 to 80 mm.
  await driver.executeScript(
    `window.__printStart = performance.now();
     const el = document.querySelector('select[aria-label="Paper size"]');
     Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set.call(el, "80mm");
     el.dispatchEvent(new Event("change", { bubbles: true }));`);
  const switched = await driver.executeAsyncScript(WAIT_FOR, "roll");
  // Save as PDF: to the toast.
  await driver.executeScript(
    `document.querySelectorAll('[data-sonner-toast] [data-close-button]').forEach((b) => b.click());
     window.__printStart = performance.now();
     [...document.querySelectorAll('aside button')].find((b) => b.textContent.startsWith('Save as PDF')).click();`);
  const pdf = await driver.executeAsyncScript(WAIT_FOR, "pdf");
  // Back to A4 for the next run.
  await app.command("set_setting", { key: "print_paper_size", value: "a4" });
  return { open, switch: switched, pdf };
}

async function main() {
  const missing = missingTools();
  if (missing.length > 0) throw new Error(`missing: ${missing.join(", ")}`);
  const cups = startScheduler(["Counter"], "Counter");
  let app;
  try {
    app = await launchApp();
    await app.find('[data-pane="ribbon"] [role="tab"]', 60_000);
    const books = await seedBooks(app, { lines: LINES });
    const one = await books.ok("sales_create", { input: { ...books.saleInput, items: [books.saleInput.items[0]] } });
    const results = { long: [], one: [] };
    for (let run = 0; run < RUNS; run++) {
      results.long.push(await measure(app, books.sale.id));
      results.one.push(await measure(app, one.id));
    }
    console.log(`print page, ${LINES}-line invoice against a one-line invoice, median of ${RUNS} runs (ms)`);
    for (const key of ["open", "switch", "pdf"]) {
      const long = median(results.long.map((r) => r[key]));
      const short = median(results.one.map((r) => r[key]));
      console.log(`  ${key.padEnd(7)} ${String(Math.round(long)).padStart(6)}  one line ${String(Math.round(short)).padStart(6)}  ratio ${(long / short).toFixed(2)}`);
    }
  } finally {
    await app?.kill();
    await stopEnvironment();
    cups.stop();
  }
}

await main();
