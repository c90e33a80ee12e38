// The stock pages in the real window: a product made through the core, a decrease entered on the
// adjustment page, the stock summary and the product's ledger showing it, and its reversal putting
// the figures back.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";

import { By } from "selenium-webdriver";

import { launchReady, stopEnvironment } from "../lib/app.mjs";
import { pageHelpers } from "../lib/page.mjs";
import { productInput as product, seededMasters } from "../lib/records.mjs";

const OPENING_DATE = "2025-04-01";

describe("the stock pages", () => {
  let app;
  let driver;
  let hinge;

  const { waitUntil, xpath, goTo, click, textOf, setValue, toast, ok } = pageHelpers(() => driver, () => app);
  const stockOf = async (id) => {
    const reply = await app.command("stock_summary", { search: null });
    return reply.ok.find((row) => row.product_id === id);
  };
  const summaryCells = async (name) => {
    const row = await app.find(`[role="grid"] [role="row"][data-row-index]`);
    await waitUntil(`the row of ${name}`, async () => (await textOf(row)).length > 0);
    return driver.executeScript(
      `const rows = [...document.querySelectorAll('[role="grid"] [role="row"][data-row-index]')];
       const row = rows.find((r) => r.querySelector('[role="gridcell"]').innerText === arguments[0]);
       return row ? [...row.querySelectorAll('[role="gridcell"]')].map((c) => c.innerText) : null;`,
      name,
    );
  };
  const ledgerRows = () =>
    driver.executeScript(
      `return [...document.querySelectorAll('[data-testid="ledger-table"] tbody tr')].map((tr) => ({
         cells: [...tr.children].map((td) => td.innerText),
         reverse: tr.querySelector('button[aria-label="Reverse this adjustment"]') !== null,
         type: tr.dataset.movementType ?? null,
       }));`,
    );

  before(async () => {
    app = await launchReady();
    driver = app.driver;
    const { pieces } = await seededMasters(ok);
    const create = (input) => ok("products_create", { input: product({ base_unit_id: pieces.id, ...input }) });
    hinge = await create({
      name: "Brass Hinge 3in",
      sku: "HNG-3",
      reorder_level: 5000,
      opening_stock: 10000,
      opening_stock_rate: 5000,
      opening_stock_date: OPENING_DATE,
    });
    await create({ name: "PVC Pipe 1in", sku: "PVC-25", opening_stock: 25000, opening_stock_rate: 8550, opening_stock_date: OPENING_DATE });
    await create({ name: "Wall Plug 8mm", sku: "WP-8", reorder_level: 100000 });
    await create({ name: "Fitting Labour", is_service: true });
  });

  after(async () => {
    if (app && !app.closed) await app.kill();
    await stopEnvironment();
  });

  it("takes out 2.5 of the hinge on the adjustment page", async () => {
    await goTo("/stock-adjustment");
    const form = await app.find('[data-testid="adjust-form"]');
    const picker = await form.findElement(By.css('[role="combobox"]'));
    await click(picker);
    await picker.sendKeys("Brass");
    const option = await xpath("//*[@role='listbox']//*[@role='option'][contains(., 'Brass Hinge 3in')]");
    // Services never reach the list.
    const offered = await driver.executeScript("return [...document.querySelectorAll('[role=listbox] [role=option]')].map((o) => o.innerText)");
    assert.ok(offered.every((text) => !text.includes("Fitting Labour")), JSON.stringify(offered));
    await click(option);
    await app.waitForText('[data-testid="adjust-on-hand"]', "Current on hand: 10 Pcs · Avg cost ₹50.00");

    // WebDriver's own click picks an option the way choosing it from the list does.
    await (await form.findElement(By.xpath(".//select/option[@value='out']"))).click();
    await waitUntil("the cost field to go", async () => (await app.count("//*[@data-testid='adjust-form']//label[starts-with(., 'Cost / unit')]", { xpath: true })) === 0);
    const quantity = await form.findElement(By.css('input[inputmode="decimal"]'));
    await quantity.sendKeys("2.5");
    await form.findElement(By.css('input[placeholder="e.g. Damaged in transit, recount"]')).sendKeys("Damaged in transit");
    await app.screenshot("stock-adjustment");

    await click(await form.findElement(By.xpath(".//button[normalize-space()='Save Adjustment']")));
    await toast("Stock adjusted");
    // The entry is cleared for the next one; the direction stays.
    await waitUntil("the form to clear", async () => (await picker.getAttribute("value")) === "" && (await quantity.getAttribute("value")) === "");
    assert.equal(await form.findElement(By.css("select")).getAttribute("value"), "out");
    const stock = await stockOf(hinge.id);
    assert.equal(stock.quantity_on_hand, 7500);
    assert.equal(stock.stock_value, 37500);
  });

  it("refuses in the page a decrease larger than the stock on hand", async () => {
    const form = await app.find('[data-testid="adjust-form"]');
    const picker = await form.findElement(By.css('[role="combobox"]'));
    await click(picker);
    await picker.sendKeys("Brass");
    await click(await xpath("//*[@role='listbox']//*[@role='option'][contains(., 'Brass Hinge 3in')]"));
    await app.waitForText('[data-testid="adjust-on-hand"]', "Current on hand: 7.5 Pcs · Avg cost ₹50.00");
    await form.findElement(By.css('input[inputmode="decimal"]')).sendKeys("8");
    // The last save's toast covers the corner of the form, the Save button with it.
    await app.toastsGone();
    await click(await form.findElement(By.xpath(".//button[normalize-space()='Save Adjustment']")));
    await toast("Only 7.5 Pcs on hand");
    assert.equal((await stockOf(hinge.id)).quantity_on_hand, 7500);
  });

  it("shows the decrease in the summary, with the shop's total value", async () => {
    await goTo("/stock-ledger");
    await waitUntil("the summary of the hinge", async () => (await summaryCells("Brass Hinge 3in"))?.[2] === "7.5 Pcs");
    assert.deepEqual(await summaryCells("Brass Hinge 3in"), ["Brass Hinge 3in", "HNG-3", "7.5 Pcs", "₹50.00", "₹375.00", ""]);
    assert.deepEqual(await summaryCells("Wall Plug 8mm"), ["Wall Plug 8mm", "WP-8", "0 Pcs", "₹0.00", "₹0.00", "Low"]);
    assert.deepEqual(await summaryCells("Fitting Labour"), ["Fitting Labour", "—", "—", "₹0.00", "₹0.00", ""]);
    // 7.5 × ₹50 + 25 × ₹85.50
    await app.waitForText('[data-testid="stock-total"]', "Total stock value: ₹2,512.50");
    await app.toastsGone();
    await app.screenshot("stock-summary");
  });

  it("lists the hinge's movements in its ledger and reverses the adjustment", async () => {
    const cell = await driver.findElement(By.xpath("//*[@role='gridcell'][normalize-space()='Brass Hinge 3in']"));
    await driver.actions({ async: true }).doubleClick(cell).perform();
    const dialog = await app.find('[role="dialog"]');
    await waitUntil("the ledger's title", async () => (await textOf(await dialog.findElement(By.css("h2")))) === "Ledger — Brass Hinge 3in");
    await waitUntil("the ledger lines", async () => (await ledgerRows()).length === 2);
    const [opening, adjustment] = await ledgerRows();
    assert.deepEqual(opening.cells.slice(0, 6), ["01 Apr 2025", "Opening", "10", "—", "10", "₹50.00"]);
    assert.equal(opening.reverse, false);
    assert.deepEqual(adjustment.cells.slice(1, 7), ["Adjustment", "—", "2.5", "7.5", "₹50.00", "Damaged in transit"]);
    assert.equal(adjustment.reverse, true);
    await app.toastsGone();
    await app.screenshot("stock-ledger-dialog");

    await click(await dialog.findElement(By.css('button[aria-label="Reverse this adjustment"]')));
    const confirm = await xpath("//*[@role='dialog'][.//h2[text()='Reverse this adjustment?']]");
    await click(await confirm.findElement(By.xpath(".//button[normalize-space()='Reverse']")));
    await toast("Adjustment reversed");
    await waitUntil("the reversal line", async () => (await ledgerRows()).length === 3);
    const rows = await ledgerRows();
    assert.deepEqual(rows[2].cells.slice(1, 5), ["Adjustment", "2.5", "—", "10"]);
    assert.match(rows[2].cells[6], /^Reversal of the \d{2} [A-Z][a-z]{2} \d{4} adjustment$/);
    assert.deepEqual(rows.map((row) => row.reverse), [false, false, false]);
    await waitUntil("the confirmation to close", async () => (await app.count("//h2[text()='Reverse this adjustment?']", { xpath: true })) === 0);
  });

  it("opens the period with the shaded opening balance once From is set", async () => {
    const dialog = await app.find('[role="dialog"]');
    const from = await dialog.findElement(By.css("input[data-date-box]"));
    const today = await driver.executeScript(
      "const d = new Date(); return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`",
    );
    await setValue(from, today);
    await waitUntil("the opening balance line", async () => (await ledgerRows())[0]?.type === "opening_balance");
    const [openingBalance] = await ledgerRows();
    assert.deepEqual(openingBalance.cells.slice(1, 5), ["Opening balance", "—", "—", "10"]);
    const shaded = await driver.executeScript(
      "const tr = document.querySelector('[data-testid=\"ledger-table\"] tbody tr'); return getComputedStyle(tr).backgroundColor !== getComputedStyle(tr.nextElementSibling).backgroundColor",
    );
    assert.equal(shaded, true);
    await app.toastsGone();
    await app.screenshot("stock-ledger-dialog-period");
  });

  it("puts the figures back in the summary after the reversal", async () => {
    await click(await driver.findElement(By.css('[role="dialog"] button[aria-label="Close"]')));
    await waitUntil("the summary of the hinge", async () => (await summaryCells("Brass Hinge 3in"))?.[2] === "10 Pcs");
    assert.deepEqual(await summaryCells("Brass Hinge 3in"), ["Brass Hinge 3in", "HNG-3", "10 Pcs", "₹50.00", "₹500.00", ""]);
    await app.waitForText('[data-testid="stock-total"]', "Total stock value: ₹2,637.50");
    const stock = await stockOf(hinge.id);
    assert.equal(stock.quantity_on_hand, 10000);
    assert.equal(stock.stock_value, 50000);
  });
});
