// How the purchase pages hold up in a book of 50,000 bills: opening "/purchases" until its first
// rows are drawn, one search keystroke until the rows change, the same list read by the command
// alone through the page's bridge (the ratio says what the page adds), and the debit-note editor's
// "Against bill" box opened and one letter typed into it.
//
// Run by hand, never as part of a test run (seeding takes a few minutes and it only prints figures):
//
//   node bench/purchase-list-50k.mjs                  # 50,000 bills
//   node bench/purchase-list-50k.mjs --bills 5000
//
// The bills are made through the core from inside the page (one bridge call each, no WebDriver
// round trip between them), one line each, without a supplier bill number. Times are taken in the
// page with performance.now(): a route or a keystroke, then a requestAnimationFrame poll until the
// expected rows are in the document, then one more frame.
import path from "node:path";
import { createRequire } from "node:module";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";

import { launchApp, missingTools, stopEnvironment } from "../e2e/lib/app.mjs";
import { partyInput, productInput } from "../e2e/lib/records.mjs";
import { WHOLE_REPLY_SOURCE } from "../e2e/lib/reply.mjs";
import { timedScript } from "./support/page.mjs";
import { runMain } from "./support/run.mjs";
import { millis } from "./support/stats.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, "..", "e2e", "package.json"));
const { By, until } = require("selenium-webdriver");

const { values: options } = parseArgs({ options: { bills: { type: "string", default: "50000" } } });
const BILLS = Number(options.bills);
const CHUNK = 2500;
const TIMEOUT_MS = 120_000;

async function main() {
  const missing = missingTools();
  if (missing.length > 0) throw new Error(`missing: ${missing.join(", ")} (run scripts/install-deps)`);
  const app = await launchApp();
  const { driver } = app;
  try {
    await app.find('[data-pane="ribbon"] [role="tab"]', 30_000);
    await driver.manage().setTimeouts({ script: 600_000 });
    const ok = async (name, args) => {
      const reply = await app.command(name, args);
      if (reply.err !== undefined) throw new Error(`${name}: ${JSON.stringify(reply.err)}`);
      return reply.ok;
    };
    await ok("company_update", { input: { name: "Bench Hardware", state_code: "27", gst_registration: "regular" } });
    const units = await ok("units_list", { search: null });
    const pieces = units.find((unit) => unit.symbol === "Pcs") ?? units[0];
    const item = await ok("products_create", { input: productInput({ name: "Bench Hinge", base_unit_id: pieces.id, purchase_price: 10000 }) });
    const supplier = await ok("suppliers_create", { input: partyInput({ name: "Kumar Hardware", state_code: "27", gst_registration: "regular" }) });

    const seedStart = Date.now();
    for (let from = 0; from < BILLS; from += CHUNK) {
      const count = Math.min(CHUNK, BILLS - from);
      const failure = await driver.executeAsyncScript(
        `const [count, supplier, product, unit, done] = arguments;
         (async () => {
           for (let i = 0; i < count; i += 1) {
             const input = { supplier_id: supplier, doc_date: "2026-04-01", items: [{ product_id: product, unit_id: unit, quantity: 1000, rate: 10000 }] };
             const reply = JSON.parse(await window.webkit.messageHandlers.ipc.postMessage(JSON.stringify({ kind: "command", name: "purchases_create", args: { input } })));
             if (reply.err !== undefined) return JSON.stringify(reply.err);
           }
           return null;
         })().then(done, (e) => done(String(e)));`,
        count,
        supplier.id,
        item.id,
        pieces.id,
      );
      if (failure !== null) throw new Error(`seeding: ${failure}`);
    }
    console.log(`seeded ${BILLS} bills in ${((Date.now() - seedStart) / 1000).toFixed(1)} s`);

    // The time until the frame after the rows changed; null when they did not within 30 s.
    const timed = async (setup, probe) => (await driver.executeAsyncScript(timedScript(setup, probe, 30_000)))[1];
    const commandAlone = (args) =>
      driver.executeAsyncScript(
        `const [args, done] = arguments;
         ${WHOLE_REPLY_SOURCE}
         const start = performance.now();
         whole({ kind: "command", name: "purchases_list", args })
           .then((text) => { const rows = JSON.parse(text).ok.length; done([performance.now() - start, rows]); }, (e) => done([null, String(e)]));`,
        args,
      );
    // A step that did not happen within its limit is said so, and the run goes on to the next.
    const fmt = (ms) => (ms === null ? "not within 30 s" : millis(ms));

    // Opening the list, then one keystroke in its search.
    await driver.executeScript("window.location.hash = '#/'");
    await driver.wait(until.elementLocated(By.css("main")), TIMEOUT_MS);
    const open = await timed("window.location.hash = '#/purchases'", "return document.querySelector('[role=grid] [role=row][data-row-index]') !== null");
    const [listAlone, listRows] = await commandAlone({ search: null });
    console.log(`\n/purchases with ${BILLS} bills: first rows drawn after ${fmt(open)}; purchases_list alone ${fmt(listAlone)} (${listRows} rows); ratio ${(open / listAlone).toFixed(2)}`);

    const lastNo = await driver.executeScript("return document.querySelector('[role=grid] [role=row][data-row-index] [role=gridcell]')?.innerText.trim()");
    // The newest bill's own number: the list shrinks to it.
    const key = lastNo;
    const search = await driver.findElement(By.css('main input[placeholder="Search voucher, supplier, bill…"]'));
    await search.click();
    const typed = await timed(
      `const box = document.querySelector('main input[placeholder="Search voucher, supplier, bill…"]');
       window.__before = document.querySelector('[role=grid]')?.getAttribute('aria-rowcount');
       const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
       setter.call(box, ${JSON.stringify(key)});
       box.dispatchEvent(new Event('input', { bubbles: true }));`,
      "return document.querySelector('[role=grid]')?.getAttribute('aria-rowcount') !== window.__before",
    );
    const [searchAlone, searchRows] = await commandAlone({ search: key });
    console.log(
      typed === null
        ? `one search keystroke: the row count did not change, so it was not timed; purchases_list alone ${fmt(searchAlone)} (${searchRows} rows)`
        : `search set to "${key}" in one input event: rows changed after ${fmt(typed)}; purchases_list alone ${fmt(searchAlone)} (${searchRows} rows); ratio ${(typed / searchAlone).toFixed(2)}`,
    );

    // The debit-note editor's "Against bill": wait for the bills to be read, then open and type.
    await driver.executeScript("window.location.hash = '#/purchases/returns/new'");
    const box = await driver.wait(until.elementLocated(By.css('main input[aria-label="Against bill"]')), TIMEOUT_MS);
    await driver.sleep(3000);
    // The box opens its list on a click (focus alone leaves it shut), as a person opens it.
    const opened = await timed(
      "const against = document.querySelector('main input[aria-label=\"Against bill\"]'); against.focus(); against.click()",
      "return document.querySelector('[role=listbox] [role=option]') !== null",
    );
    const drawn = await driver.executeScript("return document.querySelectorAll('[role=listbox] [role=option]').length");
    const letter = await timed(
      `const input = document.querySelector('main input[aria-label="Against bill"]');
       window.__first = document.querySelector('[role=listbox] [role=option]')?.innerText;
       const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
       setter.call(input, "9");
       input.dispatchEvent(new Event('input', { bubbles: true }));`,
      "return document.querySelector('[role=listbox] [role=option]')?.innerText !== window.__first",
    );
    console.log(`"Against bill": list open after ${fmt(opened)} (${drawn} rows drawn); "9" typed: ${letter === null ? "first row unchanged, not timed" : fmt(letter)}`);
    await box.getAttribute("aria-expanded");
  } finally {
    await app.kill();
    await stopEnvironment();
  }
}

runMain(main);
