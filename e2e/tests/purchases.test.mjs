// Buying from suppliers in the real window, from the keyboard where the page allows: a bill scanned
// in with a line discount and a rupee discount on the total, paid exactly, moving stock and average
// cost; the same supplier bill refused; a composition supplier's bill without tax; a debit note
// against the bill after the product's tax rate changed; and the bill and note corrected, cancelled
// and deleted from their views and lists. Masters are made through the core; everything else is
// typed.
import assert from "node:assert/strict";
import { after, before, describe } from "node:test";

import { By, Key } from "selenium-webdriver";

import { launchReady, stopEnvironment } from "../lib/app.mjs";
import { pageHelpers, storyOf } from "../lib/page.mjs";
import { PUNE_SHOP, productInput as product, partyInput as party, seededMasters } from "../lib/records.mjs";
import { storedFigures, voucherEditor } from "../lib/voucher.mjs";

const OPENING_DATE = "2025-04-01";
const HINGE_CODE = "8901030709988";
const BILL_NO = "KH-501";

describe("buying from suppliers", () => {
  let app;
  let driver;
  let hinge;
  let kumar;
  let rates;
  let bill;
  let note;

  const page = pageHelpers(() => driver, () => app);
  const {
    waitUntil, xpath, css, hash, goTo, textOf, valueOf, waitForHeading, mainText, activeLabel, markToasts,
    toast, shoot, press, saveWithCtrlS, replaceText, ok
  } = page;
  const { productLines, scan, lineInput, shownFigures, pick, openEditor } = voucherEditor(page, () => driver);

  // ------------------------------------------------------------------ the editor as the test reads it

  const shownTotal = async () => (await shownFigures()).total;
  const exactAmount = async () => {
    await (await xpath("//main//button[normalize-space()='Exact amount']")).sendKeys(Key.ENTER);
  };
  /** Leaves an editor holding unsaved work with Esc, answering "Leave". */
  const leaveEditor = async (listRoute) => {
    await press(Key.ESCAPE);
    const leave = await xpath("//*[@role='alertdialog' or @role='dialog'][.//*[normalize-space()='Leave without saving?']]//button[normalize-space()='Leave']");
    await leave.sendKeys(Key.ENTER);
    await waitUntil(`the list ${listRoute}`, async () => (await hash()) === `#${listRoute}`);
  };
  const purchase = (id) => ok("purchases_get", { id });
  const productNow = async (id) => (await app.command("products_get", { id })).ok;
  const dialogXpath = (title) => `//*[@role='dialog' and .//h2[normalize-space()=${JSON.stringify(title)}]]`;
  /** Opens a voucher's view from its list row. */
  const openView = async (number, title) => {
    const cell = await xpath(`//*[@role='grid']//*[@role='gridcell' and normalize-space()=${JSON.stringify(number)}]`);
    const row = await cell.findElement(By.xpath("./ancestor::*[@role='row']"));
    await cell.click();
    await waitUntil(`${number} selected`, async () => (await row.getAttribute("aria-selected")) === "true");
    await (await css("[data-grid-rows]")).sendKeys(Key.ENTER);
    return xpath(dialogXpath(title));
  };
  const cancelFromView = async (title, reason) => {
    await (await xpath(`${dialogXpath(title)}//button[normalize-space()='Cancel']`)).sendKeys(Key.ENTER);
    const ask = "//*[@role='alertdialog' and .//h2[normalize-space()='Cancel this voucher?']]";
    const field = await xpath(`${ask}//input[@placeholder='e.g. Wrong customer, duplicate entry']`);
    await waitUntil("the reason to take the focus", () => driver.executeScript("return document.activeElement === arguments[0]", field));
    await press(reason);
    return xpath(`${ask}//button[normalize-space()='Cancel voucher']`);
  };

  const story = storyOf("purchases", () => app);

  before(async () => {
    app = await launchReady();
    driver = app.driver;
    await ok("company_update", { input: PUNE_SHOP });
    let pieces;
    ({ pieces, rates } = await seededMasters(ok));
    hinge = await ok("products_create", {
      input: product({
        name: "Brass Hinge 3in",
        sku: "HNG-3",
        barcode: HINGE_CODE,
        base_unit_id: pieces.id,
        tax_rate_id: rates[1800],
        purchase_price: 20000,
        sale_price: 25000,
        opening_stock: 10000,
        opening_stock_rate: 15000,
        opening_stock_date: OPENING_DATE,
      }),
    });
    kumar = await ok("suppliers_create", {
      input: party({ name: "Kumar Hardware", phone: "9822012345", gstin: "27AAACK1234M1ZL", state_code: "27", state: "Maharashtra", gst_registration: "regular" }),
    });
    await ok("suppliers_create", { input: party({ name: "Shah Composition Traders", state_code: "27", gst_registration: "composition" }) });
  });

  after(async () => {
    if (app && !app.closed) await app.kill();
    await stopEnvironment();
  });

  story("enters a supplier's bill from the keyboard, and stock and average cost move as the core computes them", async () => {
    await goTo("/");
    await waitUntil("the dashboard", async () => (await hash()) === "#/");
    await press(Key.F9);
    await waitUntil("the new-purchase route", async () => (await hash()) === "#/purchases/new");
    await waitForHeading("New Purchase");
    await waitUntil("the scan box to take the focus", async () => (await activeLabel()) === "Scan a barcode");

    await pick("Select supplier…", "Kumar", "Kumar Hardware");
    await (await css('main input[placeholder="Optional"]')).sendKeys(BILL_NO);
    await scan(HINGE_CODE, 1);
    await scan(HINGE_CODE, 1);
    // One row of 2, at the purchase price.
    assert.deepEqual(await productLines(), [{ product: "Brass Hinge 3in", quantity: "2", rate: "200" }]);

    const quantity = await lineInput("Brass Hinge 3in", "Quantity");
    await quantity.sendKeys(Key.ENTER);
    await waitUntil("the rate to take the focus", async () => (await activeLabel()) === "Rate");
    await press(Key.ENTER);
    await waitUntil("the discount to take the focus", async () => (await activeLabel()) === "Discount percent");
    await press("10");
    await (await css('main input[aria-label="Discount on total"]')).sendKeys("10");
    // ₹400 less 10 % less ₹10 is ₹350 before GST; 18 % on it is ₹63.
    await waitUntil("the bill's total", async () => (await shownTotal()) === 41300);
    await exactAmount();
    const paid = await css('main input[aria-label="Paid amount (₹)"]');
    await waitUntil("the exact amount", async () => (await valueOf(paid)) === "413");
    assert.equal((await driver.findElements(By.css('[data-testid="balance-strip"]'))).length, 0);
    const shown = await shownFigures();
    await shoot("purchase-editor");

    await markToasts();
    await saveWithCtrlS();
    await toast("Purchase saved");
    await waitUntil("the bills list", async () => (await hash()) === "#/purchases");
    const bills = (await app.command("purchases_list", { search: null })).ok;
    assert.equal(bills.length, 1);
    bill = await purchase(bills[0].id);
    assert.deepEqual(storedFigures(bill), shown, "the stored totals are the ones the page showed");
    assert.equal(bill.supplier_id, kumar.id);
    assert.equal(bill.supplier_invoice_no, BILL_NO);
    assert.equal(bill.paid_amount, 41300);
    assert.equal(bill.payment_mode, "cash");
    assert.deepEqual(
      bill.items.map((line) => [line.product_id, line.quantity, line.rate, line.discount_percent, line.taxable_value, line.tax_rate]),
      [[hinge.id, 2000, 20000, 1000, 35000, 1800]],
    );
    const stocked = await productNow(hinge.id);
    assert.equal(stocked.quantity_on_hand, 12000);
    // Ten at ₹150 and two at the bill's ₹175 before GST.
    assert.ok(Math.abs(stocked.average_cost - (10 * 15000 + 2 * 17500) / 12) <= 1, `average cost ${stocked.average_cost}`);
    assert.equal((await app.command("supplier_outstanding", { id: kumar.id })).ok, 0);

    await xpath(`//*[@role='grid']//*[@role='gridcell' and normalize-space()=${JSON.stringify(bill.voucher_no)}]`);
    assert.match(await mainText(), new RegExp(BILL_NO));
    await shoot("purchases-list");
  });

  story("refuses the same supplier bill number again as a toast, keeping what was typed", async () => {
    await openEditor("/purchases/new", "New Purchase");
    await pick("Select supplier…", "Kumar", "Kumar Hardware");
    await (await css('main input[placeholder="Optional"]')).sendKeys(BILL_NO);
    await scan(HINGE_CODE, 1);
    await markToasts();
    await saveWithCtrlS();
    await toast(`Bill ${BILL_NO} from this supplier is already entered as ${bill.voucher_no}`);
    assert.equal(await hash(), "#/purchases/new");
    assert.deepEqual(await productLines(), [{ product: "Brass Hinge 3in", quantity: "1", rate: "200" }]);
    assert.equal(await valueOf(await css('main input[placeholder="Optional"]')), BILL_NO);
    assert.equal((await app.command("purchases_list", { search: null })).ok.length, 1);
    await leaveEditor("/purchases");
  });

  story("a composition supplier shows its badge and no tax", async () => {
    await openEditor("/purchases/new", "New Purchase");
    await pick("Select supplier…", "Shah", "Shah Composition Traders");
    await waitUntil("the composition badge", async () => (await mainText()).includes("Composition supplier — no GST"));
    await scan(HINGE_CODE, 1);
    await waitUntil("the untaxed total", async () => (await shownTotal()) === 20000);
    const figures = await shownFigures();
    assert.equal(figures.cgst_amount + figures.sgst_amount, 0);
    await leaveEditor("/purchases");
  });

  story("sends goods back on a debit note at the bill's tax rate, though the product's rate has changed", async () => {
    const current = await productNow(hinge.id);
    const fields = Object.keys(product({ name: "", base_unit_id: 0 })).filter((key) => !key.startsWith("opening_stock"));
    const input = Object.fromEntries(fields.map((key) => [key, current[key]]));
    const updated = await app.command("products_update", {
      id: hinge.id,
      input: { ...input, tax_rate_id: rates[1200], opening_stock: null, opening_stock_rate: null, opening_stock_date: null },
    });
    assert.equal(updated.ok?.tax_rate, 1200, JSON.stringify(updated.err));

    await openEditor("/purchases/returns/new", "New Purchase Return");
    await pick("Not against a particular bill", bill.voucher_no, bill.voucher_no);
    await waitUntil("the bill's lines", async () => (await productLines()).length === 1);
    assert.deepEqual(await productLines(), [{ product: "Brass Hinge 3in", quantity: "2", rate: "200" }]);
    assert.equal(await valueOf(await css('main input[role="combobox"][aria-label="Supplier"]')), "Kumar Hardware");
    const quantity = await lineInput("Brass Hinge 3in", "Quantity");
    await replaceText(quantity, "1");
    // One hinge at ₹200 less 10 % is ₹180; at the bill's 18 % that is ₹212.40, rounded to ₹212.
    await waitUntil("the note's total", async () => (await shownTotal()) === 21200);
    await exactAmount();
    await waitUntil("the exact refund", async () => (await valueOf(await css('main input[aria-label="Refund received (₹)"]'))) === "212");
    const shown = await shownFigures();
    await driver.executeScript("arguments[0].scrollIntoView({ block: 'end' })", await xpath("//main//dl/div[dt[normalize-space()='Total']]"));
    await shoot("debit-note-editor");

    await markToasts();
    await saveWithCtrlS();
    await toast("Purchase return saved");
    await waitUntil("the debit-note list", async () => (await hash()) === "#/purchases/returns");
    const notes = (await app.command("purchase_returns_list", { search: null })).ok;
    assert.equal(notes.length, 1);
    note = await purchase(notes[0].id);
    assert.equal(note.original_purchase_id, bill.id);
    assert.deepEqual(storedFigures(note), shown, "the stored note is what the page showed");
    assert.equal(note.paid_amount, note.total, "fully refunded");
    assert.deepEqual(note.items.map((line) => [line.product_id, line.quantity, line.tax_rate]), [[hinge.id, 1000, 1800]]);
    assert.equal((await productNow(hinge.id)).quantity_on_hand, 11000);
    await xpath(`//*[@role='grid']//*[@role='gridcell' and normalize-space()=${JSON.stringify(note.voucher_no)}]`);
  });

  story("refuses to cancel the bill while the note stands, corrects it, then cancels and deletes the note", async () => {
    await goTo("/purchases");
    await waitForHeading("Purchases");
    const billTitle = `Purchase Bill ${bill.voucher_no}`;
    await openView(bill.voucher_no, billTitle);
    await waitUntil("the view's lines", async () => (await textOf(await xpath(dialogXpath(billTitle)))).includes("Brass Hinge 3in"));
    await shoot("purchase-view");

    const confirm = await cancelFromView(billTitle, "Entered twice");
    await markToasts();
    await confirm.sendKeys(Key.ENTER);
    await toast("This bill has returns against it. Cancel or delete those first.");
    assert.equal((await purchase(bill.id)).status, "confirmed");
    await (await xpath("//*[@role='alertdialog']//button[normalize-space()='Keep it']")).sendKeys(Key.ENTER);

    // Correct the bill: three hinges instead of two.
    await (await xpath(`${dialogXpath(billTitle)}//button[normalize-space()='Correct']`)).sendKeys(Key.ENTER);
    await waitUntil("the correction route", async () => (await hash()) === `#/purchases/${bill.id}/edit`);
    await waitForHeading("Correct Purchase");
    await waitUntil("the bill's lines", async () => (await productLines()).length === 1);
    await replaceText(await lineInput("Brass Hinge 3in", "Quantity"), "3");
    await markToasts();
    await saveWithCtrlS();
    await toast("Corrected voucher saved");
    await waitUntil("the bills list", async () => (await hash()) === "#/purchases");
    assert.equal((await purchase(bill.id)).status, "cancelled");
    const corrected = (await app.command("purchases_list", { search: null })).ok.find((row) => row.revised_from_id === bill.id);
    assert.ok(corrected, "a corrected bill");

    // The note now names the corrected bill.
    await goTo("/purchases/returns");
    await waitForHeading("Purchase Returns");
    const noteTitle = `Debit Note ${note.voucher_no}`;
    const view = await openView(note.voucher_no, noteTitle);
    await waitUntil("the note's first line", async () =>
      (await textOf(await view.findElement(By.css('[data-testid="purchase-first-line"]')))).includes(`Against ${corrected.voucher_no}`));

    const cancelNote = await cancelFromView(noteTitle, "Goods kept after all");
    await markToasts();
    await cancelNote.sendKeys(Key.ENTER);
    await toast("Voucher cancelled");
    // The view closed; opened again it shows the banner and no Correct or Cancel.
    await waitUntil("the view to close", async () => (await driver.findElements(By.xpath(dialogXpath(noteTitle)))).length === 0);
    await openView(note.voucher_no, noteTitle);
    const banner = await css('[data-testid="cancelled-banner"]');
    await waitUntil("the banner", async () => (await textOf(banner)).trim() === "Cancelled — Goods kept after all. Not counted in stock, GST or balances.");
    const buttons = await driver.executeScript("return [...document.querySelectorAll('[role=dialog] button')].map((b) => b.innerText.trim())");
    assert.ok(!buttons.includes("Correct") && !buttons.includes("Cancel"), JSON.stringify(buttons));
    await shoot("purchase-view-cancelled");
    await press(Key.ESCAPE);
    await waitUntil("the view to close", async () => (await driver.findElements(By.xpath(dialogXpath(noteTitle)))).length === 0);

    // Deleted from its list's delete column.
    const row = await xpath(`//*[@role='grid']//*[@role='row'][.//*[@role='gridcell' and normalize-space()=${JSON.stringify(note.voucher_no)}]]`);
    await (await row.findElement(By.css('button[aria-label="Delete"]'))).click();
    const ask = `//*[@role='alertdialog' and .//h2[normalize-space()=${JSON.stringify(`Delete ${note.voucher_no}?`)}]]`;
    await xpath(ask);
    await markToasts();
    await (await xpath(`${ask}//button[normalize-space()='Delete']`)).click();
    await toast(`${note.voucher_no} deleted`);
    await waitUntil("the empty list", async () => (await mainText()).includes("No purchase returns yet"));
    assert.equal((await app.command("purchases_get", { id: note.id })).ok, null);
    await shoot("purchase-returns-list");
    // Three hinges came in on the corrected bill; the cancelled note took nothing out.
    assert.equal((await productNow(hinge.id)).quantity_on_hand, 13000);
  });
});
