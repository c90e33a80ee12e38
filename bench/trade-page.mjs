// The trade page with long lists, in the real window against the real core and the fake relay.
//
// Run by hand, never as part of a test run (it takes a minute or two and only prints figures):
//
//   make build                                  # build/ferovanta and build/ferovanta-fakes
//   node bench/trade-page.mjs                   # 200 documents, a 200-line invoice, 200 low rows
//   node bench/trade-page.mjs --count 200 --opens 5 --keys 40
//
// It starts build/ferovanta-fakes and the program through the end-to-end harness (Xvfb, WebKit's
// WebDriver; needs e2e/node_modules, see scripts/install-deps), with FEROVANTA_TEST_ORIGIN pointing
// the program at the fakes. The relay's answers are scripted: one active wholesaler, an inbox of
// `count` invoices and, last, one invoice of `count` lines whose codes match no product; `count`
// goods below their reorder level are made through the core, and "trade_sync" stores it all.
// It then measures, in milliseconds:
//   inbox opened   — from the address change to "#/trade" on a freshly loaded page (empty cache,
//                    the route's code not yet loaded)
//                    to just after the frame that shows every card (the page's code, the three
//                    lists and the stock summary crossing the bridge, React, layout, paint);
//   review opened  — from the click on "Review" of the long invoice to just after the frame that
//                    shows all its lines with a picker each (the preview from the core included);
//   picker typing  — keystrokes in the picker of the review's middle line (bench/support/typing.mjs:
//                    handled, laid out, painted per key);
//   order typing   — keystrokes in the order quantity of the composer's middle row, with the
//                    "{n} item(s) selected" line read in the same input event: it must already
//                    count the key.
// A frame is 16.7 ms at 60 Hz. Xvfb draws in software, so the figures are an upper bound.
import path from "node:path";
import { createRequire } from "node:module";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";

import { launchApp, missingTools, stopEnvironment } from "../e2e/lib/app.mjs";
import { startFakes } from "../e2e/lib/fakes.mjs";
import { productInput } from "../e2e/lib/records.mjs";
import { percentiles } from "./support/stats.mjs";
import { digitsAndBackspaces, reportKeystrokes, timeKeystrokes } from "./support/typing.mjs";
import { runMain } from "./support/run.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, "..", "e2e", "package.json"));
const { By, until } = require("selenium-webdriver");

const { values: options } = parseArgs({
  options: {
    count: { type: "string", default: "200" },
    opens: { type: "string", default: "5" },
    keys: { type: "string", default: "40" },
  },
});
const COUNT = Number(options.count);
const OPENS = Number(options.opens);
const KEYS = Number(options.keys);
const TIMEOUT_MS = 60_000;
const RELAY = "/api/trade";
const LINK = { id: "link-bench", partner_org: "org-bench", partner_name: "Bench Wholesale", status: "active", we_supply: false };

async function main() {
  const missing = missingTools();
  if (missing.length > 0) throw new Error(`missing: ${missing.join(", ")} (run scripts/install-deps)`);
  const fakes = await startFakes();
  const app = await launchApp({ env: { FEROVANTA_TEST_ORIGIN: fakes.origin } });
  const { driver } = app;
  const waitUntil = (what, probe, timeoutMs = TIMEOUT_MS) => driver.wait(probe, timeoutMs, `timed out waiting for ${what}`);
  const ok = async (name, args) => {
    const reply = await app.command(name, args);
    if (reply.err !== undefined) throw new Error(`${name}: ${JSON.stringify(reply.err)}`);
    return reply.ok;
  };
  const answer = (p, json) => fakes.script({ method: "POST", path: `${RELAY}${p}`, status: 200, json });
  const today = new Date().toISOString().slice(0, 10);
  try {
    await app.find('[data-pane="ribbon"] [role="tab"]', TIMEOUT_MS);

    // ---------------------------------------------------------------- the book and the relay
    const seedStart = Date.now();
    const units = await ok("units_list", { search: null });
    const pieces = units.find((unit) => unit.symbol === "Pcs") ?? units[0];
    for (let index = 0; index < COUNT; index += 1) {
      await ok("products_create", { input: productInput({ name: `Low Item ${String(index + 1).padStart(3, "0")}`, sku: `LOW-${index + 1}`, base_unit_id: pieces.id, reorder_level: 5000 }) });
    }
    const item = (index) => ({ code: `WX-${index + 1}`, name: `Wholesale item ${index + 1}`, qty_milli: 1000 * (index + 1), rate_paise: 100 * (index + 1) });
    const documents = Array.from({ length: COUNT }, (_, index) => ({
      id: `doc-${index + 1}`,
      link_id: LINK.id,
      doc_type: "invoice",
      remote_ref: `BW-${index + 1}`,
      payload: JSON.stringify({ v: 1, invoice_no: `BW-${index + 1}`, date: today, items: index === COUNT - 1 ? Array.from({ length: COUNT }, (_, line) => item(line)) : [item(0)] }),
    }));
    await answer("/links", { items: [LINK] });
    await answer("/inbox", { items: documents });
    const summaryOfSync = await ok("trade_sync", {});
    if (summaryOfSync.documents !== COUNT) throw new Error(`the sync stored ${summaryOfSync.documents} documents, not ${COUNT}`);
    console.log(`seeded ${COUNT} low goods and ${COUNT} invoices (the newest of ${COUNT} lines) in ${((Date.now() - seedStart) / 1000).toFixed(1)} s`);

    // ---------------------------------------------------------------- the inbox, first render
    const opened = [];
    for (let run = 0; run < OPENS; run += 1) {
      await driver.executeScript("window.location.hash = '#/about'");
      await driver.navigate().refresh();
      await app.find('[data-pane="ribbon"] [role="tab"]', TIMEOUT_MS);
      await waitUntil("the about page", async () => (await driver.executeScript("return location.hash")) === "#/about");
      opened.push(
        await driver.executeAsyncScript(
          `const done = arguments[arguments.length - 1];
           const count = arguments[0];
           const t0 = performance.now();
           window.location.hash = "#/trade";
           const poll = () => {
             if (document.querySelectorAll('main [data-testid="inbox-document"]').length >= count) {
               requestAnimationFrame(() => setTimeout(() => done(performance.now() - t0), 0));
             } else {
               requestAnimationFrame(poll);
             }
           };
           poll();`,
          COUNT,
        ),
      );
    }
    console.log(`\ninbox of ${COUNT} documents, ${OPENS} opens of "#/trade", each in a freshly loaded page:`);
    console.log(`  opened: ${percentiles(opened)} ms  (each: ${opened.map((ms) => ms.toFixed(1)).join(", ")})`);
    await app.screenshot(`bench-trade-inbox-${COUNT}`);

    // ---------------------------------------------------------------- the long review
    // The newest invoice is the long one; pending documents come newest first.
    const reviewOpened = await driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       const count = arguments[0];
       const card = document.querySelector('main [data-testid="inbox-document"]');
       const button = [...card.querySelectorAll("button")].find((b) => b.textContent === "Review");
       const t0 = performance.now();
       button.click();
       const poll = () => {
         const review = card.querySelector('[data-testid="invoice-review"]');
         if (review !== null && review.querySelectorAll('[role="combobox"]').length >= count) {
           requestAnimationFrame(() => setTimeout(() => done(performance.now() - t0), 0));
         } else {
           requestAnimationFrame(poll);
         }
       };
       poll();`,
      COUNT,
    );
    console.log(`\nreview of a ${COUNT}-line invoice, every line unmatched:`);
    console.log(`  opened: ${reviewOpened.toFixed(1)} ms`);
    const picker = await driver.executeScript(
      `const pickers = document.querySelectorAll('main [data-testid="invoice-review"] [role="combobox"]');
       const picker = pickers[Math.floor(pickers.length / 2)];
       picker.scrollIntoView({ block: "center" });
       picker.focus();
       return picker;`,
    );
    await waitUntil("the picker's list", async () => (await driver.findElements(By.css('[role="listbox"]'))).length === 1);
    console.log(`  ${KEYS} keystrokes in the picker of line ${Math.floor(COUNT / 2) + 1}:`);
    reportKeystrokes(await timeKeystrokes(driver, picker, digitsAndBackspaces(KEYS).map((key) => (key.length === 1 ? "a" : key))));
    await app.screenshot(`bench-trade-review-${COUNT}`);

    // ---------------------------------------------------------------- the composer's order quantities
    const sendTab = await driver.wait(until.elementLocated(By.xpath('//main//*[@role="tab"][normalize-space(.)="Send requirement"]')), TIMEOUT_MS);
    await sendTab.click();
    await waitUntil("the composer's rows", async () => (await driver.executeScript("return document.querySelectorAll('main [data-testid=\"requirement-row\"]').length")) === COUNT);
    const quantity = await driver.executeScript(
      `const rows = document.querySelectorAll('main [data-testid="requirement-row"] input');
       const input = rows[Math.floor(rows.length / 2)];
       input.scrollIntoView({ block: "center" });
       input.focus();
       return input;`,
    );
    const samples = await timeKeystrokes(driver, quantity, digitsAndBackspaces(KEYS), { watch: 'main [data-testid="selected-count"]' });
    console.log(`\ncomposer with ${COUNT} low rows, ${KEYS} keystrokes in the order quantity of row ${Math.floor(COUNT / 2) + 1}:`);
    reportKeystrokes(samples);
    const behind = samples.filter((sample) => sample.seen !== `${sample.value === "" ? 0 : 1} item(s) selected`);
    console.log(`  "{n} item(s) selected" counted the key in the same event: ${samples.length - behind.length} of ${samples.length}`);
    await app.screenshot(`bench-trade-composer-${COUNT}`);
    console.log("  one frame at 60 Hz = 16.7 ms");
  } finally {
    await app.kill();
    await fakes.stop();
    await stopEnvironment();
  }
}

runMain(main);
