// How long a voucher editor takes to show a typed quantity when the bill has 200 lines.
//
// Run by hand, never as part of a test run (it takes a minute or two and only prints figures):
//
//   cd /work/main && make build                       # build/ferovanta with the current pages
//   node bench/editor-typing.mjs                      # the sale editor, 60 keystrokes on line 100
//   node bench/editor-typing.mjs --editor purchase    # the purchase editor
//   node bench/editor-typing.mjs --editor both        # both in one window, figures side by side
//   node bench/editor-typing.mjs --keys 200 --line 5 --lines 200
//
// It starts the real program in the real window through the end-to-end harness (Xvfb, WebKit's
// WebDriver; needs e2e/node_modules, see scripts/install-deps), makes 200 products with barcodes
// through the core, opens the editor ("/sales/new" or "/purchases/new"), scans every barcode into the scan box so each product has
// its own line, then types into one line's quantity: a digit, Backspace, a digit, … one key per
// WebDriver call. For every key the page records
//   handled — from the keydown to the end of the input event, React's update included;
//   laid out — the same, plus the style and layout of the page forced right after it;
//   painted — from the keydown to just after the next frame was produced (requestAnimationFrame,
//             then a zero timeout set from it, which runs once that frame's rendering is done).
// and the script prints the median, 95th percentile and maximum of each in milliseconds. A frame
// is 16.7 ms at 60 Hz: a painted median under that means the typed digit shows in the next frame.
// Xvfb draws in software, so the figures are an upper bound for a real screen.
import path from "node:path";
import { createRequire } from "node:module";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";

import { launchApp, missingTools, stopEnvironment } from "../e2e/lib/app.mjs";
import { productInput } from "../e2e/lib/records.mjs";
import { digitsAndBackspaces, reportKeystrokes, timeKeystrokes } from "./support/typing.mjs";
import { runMain } from "./support/run.mjs";

// selenium-webdriver lives with the end-to-end tests.
const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, "..", "e2e", "package.json"));
const { By, Key, until } = require("selenium-webdriver");

const { values: options } = parseArgs({
  options: {
    lines: { type: "string", default: "200" },
    keys: { type: "string", default: "60" },
    line: { type: "string", default: "100" },
    editor: { type: "string", default: "sale" },
  },
});
const EDITORS = { sale: "/sales/new", purchase: "/purchases/new" };
const CHOSEN = options.editor === "both" ? ["sale", "purchase"] : [options.editor];
if (!CHOSEN.every((name) => name in EDITORS)) throw new Error(`--editor is sale, purchase or both, not ${options.editor}`);
const LINES = Number(options.lines);
const KEYS = Number(options.keys);
// --line counts from 1, as the rows read on screen.
const LINE = Math.min(Math.max(Number(options.line) - 1, 0), LINES - 1);
const TIMEOUT_MS = 30_000;

const barcode = (index) => `BENCH${String(index + 1).padStart(5, "0")}`;

async function main() {
  const missing = missingTools();
  if (missing.length > 0) throw new Error(`missing: ${missing.join(", ")} (run scripts/install-deps)`);

  const app = await launchApp();
  const { driver } = app;
  const waitUntil = (what, probe, timeoutMs = TIMEOUT_MS) => driver.wait(probe, timeoutMs, `timed out waiting for ${what}`);
  try {
    await app.find('[data-pane="ribbon"] [role="tab"]', TIMEOUT_MS);
    const ok = async (name, args) => {
      const reply = await app.command(name, args);
      if (reply.err !== undefined) throw new Error(`${name}: ${JSON.stringify(reply.err)}`);
      return reply.ok;
    };

    // ---------------------------------------------------------------- 200 products, one line each
    const seedStart = Date.now();
    await ok("company_update", { input: { name: "Bench Hardware", state_code: "27", gst_registration: "regular" } });
    const units = await ok("units_list", { search: null });
    const pieces = units.find((unit) => unit.symbol === "Pcs") ?? units[0];
    const gst18 = (await ok("tax_rates_list", { search: null })).find((rate) => rate.rate === 1800);
    for (let index = 0; index < LINES; index += 1) {
      await ok("products_create", {
        input: productInput({
          name: `Bench Item ${String(index + 1).padStart(3, "0")}`,
          sku: `B-${index + 1}`,
          barcode: barcode(index),
          base_unit_id: pieces.id,
          tax_rate_id: gst18?.id ?? null,
          purchase_price: 5000,
          sale_price: 7500 + index * 25,
          opening_stock: 100000,
          opening_stock_rate: 5000,
          opening_stock_date: "2025-04-01",
        }),
      });
    }
    console.log(`seeded ${LINES} products in ${((Date.now() - seedStart) / 1000).toFixed(1)} s`);

    const measure = async (editor) => {
      await driver.executeScript("window.location.hash = arguments[0]", `#${EDITORS[editor]}`);
      const box = await driver.wait(until.elementLocated(By.css('main input[aria-label="Scan a barcode"]')), TIMEOUT_MS, "no scan box");
      const productLines = () =>
        driver.executeScript(
          "return [...document.querySelectorAll('main input[aria-label=\"Quantity\"]')].filter((input) => !input.disabled).length",
        );
      const scanStart = Date.now();
      for (let index = 0; index < LINES; index += 1) {
        await box.sendKeys(barcode(index), Key.ENTER);
        await waitUntil(`line ${index + 1}`, async () => (await productLines()) === index + 1);
      }
      console.log(`scanned ${LINES} lines in ${((Date.now() - scanStart) / 1000).toFixed(1)} s`);

      // ---------------------------------------------------------------- typing into one quantity
      const quantity = await driver.executeScript(
        `const input = [...document.querySelectorAll('main input[aria-label="Quantity"]')].filter((i) => !i.disabled)[arguments[0]];
         input.scrollIntoView({ block: "center" });
         return input;`,
        LINE,
      );
      const samples = await timeKeystrokes(driver, quantity, digitsAndBackspaces(KEYS));
      const lineCount = await productLines();
      const finalValue = await driver.executeScript("return arguments[0].value", quantity);

      console.log(`\n${editor} editor, ${lineCount} lines, ${samples.length} keystrokes in the quantity of line ${LINE + 1} (now "${finalValue}"):`);
      const figures = reportKeystrokes(samples);
      await app.screenshot(`bench-${editor}-editor-${LINES}-lines`);
      // The bill is left unsaved: Esc, then "Leave" in the question the editor asks.
      await driver.actions({ async: true }).sendKeys(Key.ESCAPE).perform();
      const leave = await driver.wait(until.elementLocated(By.xpath("//button[normalize-space()='Leave']")), TIMEOUT_MS, "no leave question");
      await leave.click();
      await waitUntil("the editor left", async () => !(await driver.executeScript("return location.hash")).endsWith("/new"));
      // The address moves before the list page has replaced the editor; the next editor is opened
      // once this one is gone.
      await waitUntil("the editor gone", async () => (await driver.findElements(By.css('main input[aria-label="Scan a barcode"]'))).length === 0);
      return figures;
    };
    const results = {};
    for (const editor of CHOSEN) results[editor] = await measure(editor);
    if (CHOSEN.length > 1) {
      console.log(`\nside by side, ${LINES} lines, ${KEYS} keystrokes on line ${LINE + 1} (ms):`);
      for (const figure of ["handled", "laidOut", "painted"]) {
        console.log(`  ${figure.padEnd(8)} ${CHOSEN.map((editor) => `${editor}: ${results[editor][figure]}`).join("   |   ")}`);
      }
    }
    console.log("  one frame at 60 Hz = 16.7 ms");
  } finally {
    await app.kill();
    await stopEnvironment();
  }
}

runMain(main);
