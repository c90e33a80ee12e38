// What a cashier's hands do at the counter, in the real window, on one half-made bill: a barcode
// scanned the moment the sale opens lands in it; a mistyped Received is refused instead of read as
// "paid in full"; Esc closes the product list and keeps the bill; F10 asks before dropping the
// bill and "Keep editing" keeps it; Tab out of the customer list closes the list. Masters are made
// through the core; everything else is typed.
import assert from "node:assert/strict";
import { after, before, describe } from "node:test";

import { Key } from "selenium-webdriver";

import { launchReady, stopEnvironment } from "../lib/app.mjs";
import { pageHelpers, storyOf } from "../lib/page.mjs";
import { productInput as product, partyInput as party, seededMasters } from "../lib/records.mjs";
import { voucherEditor } from "../lib/voucher.mjs";

const HINGE_CODE = "8901030701122";

describe("the keyboard at the counter", () => {
  let app;
  let driver;

  const page = pageHelpers(() => driver, () => app);
  const { waitUntil, xpath, css, hash, valueOf, heading, activeLabel, markToasts, toast, press, saveWithCtrlS, ok } = page;
  const editor = voucherEditor(page, () => driver);

  const activeText = () => driver.executeScript("return document.activeElement?.innerText?.trim() ?? null");
  const listsOpen = () => driver.executeScript("return document.querySelectorAll('[role=listbox]').length");
  const leaveDialog = () =>
    driver.executeScript(
      "return [...document.querySelectorAll('[role=alertdialog]')].find((d) => d.innerText.includes('Leave without saving?')) ?? null",
    );
  /** The rows holding a product, each as its product's name and quantity as typed. */
  const productLines = async () => (await editor.productLines()).map(({ product, quantity }) => ({ product, quantity }));
  const savedSales = async () => (await app.command("sales_list", { search: null })).ok.length;
  const theBill = [{ product: "Brass Hinge 3in", quantity: "1" }];

  const story = storyOf("counter", () => app);

  before(async () => {
    app = await launchReady();
    driver = app.driver;
    const { pieces } = await seededMasters(ok);
    await ok("products_create", {
      input: product({
        name: "Brass Hinge 3in",
        sku: "HNG-3",
        barcode: HINGE_CODE,
        base_unit_id: pieces.id,
        sale_price: 25000,
        opening_stock: 20000,
        opening_stock_rate: 15000,
        opening_stock_date: "2025-04-01",
      }),
    });
    await ok("customers_create", { input: party({ name: "Asha Builders", phone: "9810012345" }) });
  });

  after(async () => {
    if (app && !app.closed) await app.kill();
    await stopEnvironment();
  });

  story("opens a new sale with the focus on the scan box, so a code scanned at once lands in the bill", async () => {
    await driver.executeScript("window.location.hash = '/sales/new'");
    await waitUntil("the new sale", async () => (await heading()) === "New Sale");
    await waitUntil("the focus on the scan box", async () => (await activeLabel()) === "Scan a barcode");
    // A scanner types the code and Enter into whatever has the focus.
    await press(HINGE_CODE, Key.ENTER);
    await waitUntil("the scanned line", async () => JSON.stringify(await productLines()) === JSON.stringify(theBill));
  });

  story("refuses 12..5 in Received on a customer's bill and saves nothing", async () => {
    // A customer's bill may be part paid, so an unreadable Received was taken as paid in full.
    const customer = await css('main input[role="combobox"][aria-label="Customer"]');
    await customer.click();
    await customer.sendKeys("Asha");
    await waitUntil("Asha to lead the list", () =>
      driver.executeScript("return document.querySelector('[role=listbox] [role=option][aria-selected=true]')?.innerText.includes('Asha') ?? false"));
    await customer.sendKeys(Key.ENTER);
    await waitUntil("Asha chosen", async () => (await valueOf(customer)) === "Asha Builders");
    const received = await css('main input[aria-label="Received (₹)"]');
    // The box sits at the foot of the window; bring it clear of the status bar before clicking.
    await driver.executeScript("arguments[0].scrollIntoView({ block: 'center' })", received);
    await received.click();
    await received.sendKeys("12..5");
    await waitUntil("Received to read 12..5", async () => (await valueOf(received)) === "12..5");
    await markToasts();
    await saveWithCtrlS();
    await toast("Received must be a number");
    assert.equal(await driver.executeScript("return document.querySelector('main input[aria-label=\"Received (₹)\"]').getAttribute('aria-invalid')"), "true");
    assert.equal(await hash(), "#/sales/new");
    assert.equal(await savedSales(), 0);
    await received.sendKeys(Key.chord(Key.CONTROL, "a"), Key.BACK_SPACE);
    await waitUntil("Received to be blank", async () => (await valueOf(received)) === "");
  });

  story("closes the open product list with Esc and keeps the bill", async () => {
    const picker = await css('main [data-line="1"] input[role="combobox"]');
    await picker.click();
    await picker.sendKeys("Hin");
    await waitUntil("the product list", async () => (await listsOpen()) === 1);
    await press(Key.ESCAPE);
    await waitUntil("the list to close", async () => (await listsOpen()) === 0);
    assert.equal(await leaveDialog(), null);
    assert.equal(await hash(), "#/sales/new");
    assert.deepEqual(await productLines(), theBill);
  });

  story("closes the customer list when Tab leaves it", async () => {
    const customer = await css('main input[role="combobox"][aria-label="Customer"]');
    await customer.click();
    await waitUntil("the customer list", async () => (await listsOpen()) === 1);
    await press(Key.TAB);
    await waitUntil("the customer list to close", async () => (await listsOpen()) === 0);
    assert.notEqual(await activeLabel(), "Customer");
    await app.screenshot("counter-list-closed-on-tab");
  });

  story("asks before F10 drops the half-made bill, and Keep editing keeps its lines", async () => {
    await press(Key.F10);
    await waitUntil("the leave question", async () => (await leaveDialog()) !== null);
    await waitUntil("the focus on Keep editing", async () => (await activeText()) === "Keep editing");
    await app.screenshot("counter-leave-question");
    await press(Key.ENTER);
    await waitUntil("the question to close", async () => (await leaveDialog()) === null);
    assert.equal(await hash(), "#/sales/new");
    assert.deepEqual(await productLines(), theBill);

    // Asked again, Leave goes where F10 was taking the user, and still nothing was saved.
    await press(Key.F10);
    await waitUntil("the leave question", async () => (await leaveDialog()) !== null);
    const leave = await driver.executeScript(
      "return [...document.querySelectorAll('[role=alertdialog] button')].find((b) => b.innerText.trim() === 'Leave')",
    );
    await leave.click();
    await waitUntil("the dashboard", async () => (await hash()) === "#/");
    assert.equal(await savedSales(), 0);
  });
});
