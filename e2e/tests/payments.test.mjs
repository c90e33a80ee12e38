// The money pages in the real window: a customer made through the core, a receipt recorded on the
// payments page moving the customer's balance, the history filtered by period and mode through
// the address, its export saved as a file, and an expense filed under a category added from its
// form.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";

import { By } from "selenium-webdriver";

import { launchReady, stopEnvironment } from "../lib/app.mjs";
import { pageHelpers } from "../lib/page.mjs";
import { partyInput as party } from "../lib/records.mjs";

describe("the payments and expenses pages", () => {
  let app;
  let driver;
  let customer;

  const { waitUntil, xpath, button, hash, goTo, click, textOf, waitForHeading, mainText, setValue, toast, shoot, ok } =
    pageHelpers(() => driver, () => app);
  // A labelled field's control, found by the label's text the way a user reads it.
  const field = (label, control = "input") =>
    xpath(`//main//label[starts-with(normalize-space(.), ${JSON.stringify(label)})]/following-sibling::*[1]/descendant-or-self::${control}`);
  const gridRows = () =>
    driver.executeScript(
      `return [...document.querySelectorAll('[role="grid"] [role="row"][data-row-index]')]
         .map((row) => [...row.querySelectorAll('[role="gridcell"]')].map((cell) => cell.innerText));`,
    );
  const outstanding = async () => (await app.command("customer_outstanding", { id: customer.id })).ok;

  before(async () => {
    app = await launchReady();
    driver = app.driver;
    customer = await ok("customers_create", {
      input: party({ name: "Asha Builders", phone: "9810012345", opening_balance: 500000, opening_balance_date: "2025-04-01" }),
    });
    // An older receipt in cash, outside this month, for the period and mode filters.
    await ok("payments_record", {
      input: { direction: "in", customer_id: customer.id, supplier_id: null, doc_date: "2025-06-10", amount: 75000, mode: "cash", reference_no: null, notes: null },
    });
  });

  after(async () => {
    if (app && !app.closed) await app.kill();
    await stopEnvironment();
  });

  it("records a receipt from the customer and the balance comes down", async () => {
    assert.equal(await outstanding(), 425000);
    await goTo("/payments");
    await waitForHeading("Payments");
    await click(await button("Record"));
    await waitForHeading("Record Payment");
    await waitUntil("Esc in the status bar", async () =>
      (await driver.executeScript("return [...document.querySelectorAll('kbd')].some((k) => k.innerText === 'Esc')")) === true);

    const picker = await driver.findElement(By.css('main [role="combobox"][aria-label="Customer"]'));
    await click(picker);
    await picker.sendKeys("Asha");
    await click(await xpath("//*[@role='listbox']//*[@role='option'][contains(., 'Asha Builders')]"));
    await waitUntil("the balance line", async () =>
      (await driver.executeScript("return document.querySelector('main form')?.innerText ?? ''")).includes("They owe: ₹4,250.00"));

    await (await field("Amount")).sendKeys("1200.50");
    await setValue(await field("Mode", "select"), "upi");
    await (await field("UPI ref / UTR")).sendKeys("UTR7781");
    await app.screenshot("payment-form");

    await click(await button("Save"));
    await toast("Payment recorded");
    await waitForHeading("Payments");
    assert.equal(await outstanding(), 425000 - 120050);

    await waitUntil("the new receipt in the list", async () => (await gridRows()).some((cells) => cells.includes("UTR7781")));
    const rows = await gridRows();
    assert.equal(rows.length, 1, JSON.stringify(rows));
    assert.deepEqual(rows[0].slice(2, 5), ["Receipt", "Asha Builders", "UPI"]);
    assert.equal(rows[0][6], "₹1,200.50");
    assert.equal(await textOf(await app.find('[data-testid="money-in"]')), "₹1,200.50");
  });

  it("filters the history by period and mode, keeping the choice in the address", async () => {
    // A window too short for the filters and five rows folds them behind a button, as the user finds them.
    if ((await app.count('[data-testid="filters-toggle"][aria-expanded="false"]')) === 1) {
      await click(await app.find('[data-testid="filters-toggle"]'));
    }
    await setValue(await field("Period", "select"), "all");
    await waitUntil("both receipts", async () => (await gridRows()).length === 2);
    assert.match(await hash(), /period=all/);
    assert.equal(await textOf(await app.find('[data-testid="money-in"]')), "₹1,950.50");
    // Newest first: today's receipt above the one of June 2025.
    const dates = (await gridRows()).map((cells) => cells[0]);
    assert.equal(dates[1], "10 Jun 2025", JSON.stringify(dates));
    assert.notEqual(dates[0], "10 Jun 2025");

    await setValue(await field("Mode", "select"), "cash");
    await waitUntil("only the cash receipt", async () => {
      const rows = await gridRows();
      return rows.length === 1 && rows[0][4] === "Cash";
    });
    assert.match(await hash(), /period=all.*mode=cash/);
    const byMode = await textOf(await app.find('[data-testid="by-mode"]'));
    assert.match(byMode, /Cash/);
    assert.doesNotMatch(byMode, /UPI/);

    // The address alone restores the filters.
    await goTo("/payments?period=custom&from=2025-06-01&to=2025-06-30&mode=upi");
    await waitUntil("an empty June for UPI", async () => (await mainText()).includes("Nothing in this period"));
    await goTo("/payments?period=all");
    await waitUntil("both receipts again", async () => (await gridRows()).length === 2);

    // Export saves the history as the page filters it (here the whole of it), oldest first, into
    // the exports folder of the data folder, and the toast names the file.
    const exportsDir = path.join(app.dataDir, "exports");
    await click(await button("Export"));
    const saved = await waitUntil("the exported file", async () => {
      const names = fs.existsSync(exportsDir) ? fs.readdirSync(exportsDir) : [];
      return names.find((name) => /^payment-history-\d{13}\.csv$/.test(name)) ?? false;
    });
    // Read as the page holds it: the toast may still be sliding in, and WebDriver reads no text then.
    const shown = await xpath("//*[@data-sonner-toast]//*[starts-with(text(), 'Saved payment-history-')]");
    assert.equal(await driver.executeScript("return arguments[0].textContent", shown), `Saved ${saved}`);
    const bytes = fs.readFileSync(path.join(exportsDir, saved));
    assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
    const lines = bytes.subarray(3).toString("utf8").split("\r\n");
    assert.deepEqual(lines[0], "Date,Voucher No,Type,Party,Mode,Reference,Against bill,Money in,Money out,Notes");
    assert.equal(lines[1], "2025-06-10,RCP/25-26/0001,Receipt,Asha Builders,CASH,,,750.00,,");
    assert.match(lines[2], /^\d{4}-\d{2}-\d{2},RCP\/\d{2}-\d{2}\/0001,Receipt,Asha Builders,UPI,UTR7781,,1200\.50,,$/);
    assert.deepEqual(lines.slice(3), [""], "CR LF after the last line and nothing more");
    await shoot("payments");
  });

  it("records an expense under a category added from its form", async () => {
    await goTo("/expenses");
    await waitForHeading("Expenses");
    await click(await button("New Expense"));
    await waitForHeading("New Expense");
    await (await field("Add category")).sendKeys("Shutter Repairs");
    await click(await button("Add"));
    await waitUntil("the new category chosen", async () => {
      const select = await field("Category", "select");
      return (await driver.executeScript("return arguments[0].selectedOptions[0]?.text", select)) === "Shutter Repairs";
    });
    await (await field("Amount before GST")).sendKeys("1000");
    await (await field("GST paid")).sendKeys("180");
    await (await field("Payee")).sendKeys("Kumar Welding Works");
    await click(await button("Save"));
    await toast("Expense saved");
    await waitForHeading("Expenses");
    await waitUntil("the expense in the list", async () => (await gridRows()).length === 1);
    const [cells] = await gridRows();
    assert.deepEqual(cells.slice(2, 6), ["Shutter Repairs", "Kumar Welding Works", "₹180.00", "₹1,180.00"]);
    assert.equal(await textOf(await app.find('[data-testid="expenses-total"]')), "Total: ₹1,180.00");
    await shoot("expenses");
  });
});
