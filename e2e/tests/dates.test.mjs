// Dates in the real window read as the shop reads them: day / month / year, and a date typed from
// the keyboard in that order is the date the sale is stored with. The product is made through the
// core; the sale is typed.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";

import { Key } from "selenium-webdriver";

import { launchReady, stopEnvironment } from "../lib/app.mjs";
import { pageHelpers } from "../lib/page.mjs";
import { productInput as product, seededMasters } from "../lib/records.mjs";

const BOLT_CODE = "8901030799991";

describe("dates in the shop's order", () => {
  let app;
  let driver;

  const { waitUntil, css, hash, goTo, valueOf, press, saveWithCtrlS, ok } = pageHelpers(() => driver, () => app);

  before(async () => {
    app = await launchReady();
    driver = app.driver;
    const { pieces } = await seededMasters(ok);
    await ok("products_create", {
      input: product({
        name: "Hex Bolt M8",
        barcode: BOLT_CODE,
        base_unit_id: pieces.id,
        sale_price: 1200,
        opening_stock: 100000,
        opening_stock_rate: 800,
        opening_stock_date: "2025-04-01",
      }),
    });
  });

  after(async () => {
    if (app && !app.closed) await app.kill();
    await stopEnvironment();
  });

  it("reads the invoice date day first and stores the date typed day, month, year", async (t) => {
    try {
      // The page's language is the shop's, whatever the process locale says.
      assert.equal(await driver.executeScript("return navigator.language"), "en-IN");

      await goTo("/sales/new");
      const scanBox = await css('main input[aria-label="Scan a barcode"]');
      await scanBox.sendKeys(BOLT_CODE, Key.ENTER);
      // The box empties at Enter; the line comes once the code is looked up.
      await waitUntil("the scanned line", async () => (await app.count("main [data-line] input[aria-label=Quantity]:not([disabled])")) === 1);

      const dateBox = await css('main input[data-field="date"]');
      // The box shows today day first. A day of 13 cannot be a month, so 13052026 gives 13 May
      // only when the first two digits are the day.
      await driver.executeScript("arguments[0].focus(); arguments[0].select()", dateBox);
      await press("13052026", Key.TAB);
      await waitUntil("the typed date written out", async () => (await valueOf(dateBox)) === "13/05/2026");
      await app.screenshot("dates-invoice-date-day-first");

      await saveWithCtrlS();
      const match = await waitUntil("the saved sale", async () => /^#\/sales\/(\d+)$/.exec(await hash()));
      const saved = await app.command("sales_get", { id: Number(match[1]) });
      assert.equal(saved.err, undefined, JSON.stringify(saved.err));
      assert.equal(saved.ok.doc_date, "2026-05-13");
    } catch (error) {
      await app.screenshot(`FAILED-dates-${t.name.slice(0, 40)}`).catch(() => undefined);
      throw error;
    }
  });
});
