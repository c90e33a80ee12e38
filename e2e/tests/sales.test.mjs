// Selling at the counter in the real window, from the keyboard: a cash sale scanned in with a
// discount on the total, found again in the sales list; credit sales inside and past the
// customer's limit; a credit note against the cash sale after its product's tax rate changed; and
// the cash sale cancelled from its view. Masters are made through the core; everything else is
// typed.
import assert from "node:assert/strict";
import { after, before, describe } from "node:test";

import { By, Key } from "selenium-webdriver";

import { launchReady, stopEnvironment } from "../lib/app.mjs";
import { pageHelpers, storyOf } from "../lib/page.mjs";
import { PUNE_SHOP, productInput as product, partyInput as party, seededMasters } from "../lib/records.mjs";
import { paiseOf, rupees, storedFigures, voucherEditor } from "../lib/voucher.mjs";

const OPENING_DATE = "2025-04-01";
const HINGE_CODE = "8901030701122";
const ELBOW_CODE = "8906001204567";

describe("selling at the counter", () => {
  let app;
  let driver;
  let hinge;
  let elbow;
  let customer;
  let rates;
  let cashSale;
  let creditNote;

  const page = pageHelpers(() => driver, () => app);
  const {
    waitUntil, xpath, css, hash, goTo, textOf, valueOf, waitForHeading, mainText, activeLabel, markToasts,
    toast, shoot, press, saveWithCtrlS, replaceText, ok
  } = page;
  const { productLines, scan, lineInput, shownFigures, pick, openEditor } = voucherEditor(page, () => driver);

  // ------------------------------------------------------------------ the editor as the test reads it

  /** The page's own Total, in paise, as the totals panel shows it. */
  const shownTotal = async () => {
    const value = await xpath("//main//dl/div[dt[normalize-space()='Total']]/dd");
    return paiseOf(await textOf(value));
  };
  const moneyField = (label) => css(`main input[aria-label="${label}"]`);
  const chooseCredit = async () => {
    const group = await css('main [role="radiogroup"][aria-label="Payment mode"]');
    const checked = await group.findElement(By.css('[role="radio"][aria-checked="true"]'));
    assert.equal(await textOf(checked), "Cash");
    // The modes wrap around: Credit is the last one, one step left of Cash.
    await checked.sendKeys(Key.ARROW_LEFT);
    await waitUntil("Credit chosen", async () =>
      (await textOf(await group.findElement(By.css('[role="radio"][aria-checked="true"]')))) === "Credit");
  };
  /** Saves with Ctrl+S and answers the id the page went to. */
  const saveSale = async (toastText = "Sale saved") => {
    await markToasts();
    await saveWithCtrlS();
    await toast(toastText);
    const match = await waitUntil("the voucher view", async () => /^#\/sales\/(\d+)$/.exec(await hash()));
    return Number(match[1]);
  };
  const onHand = async (id) => (await app.command("stock_summary", { search: null })).ok.find((row) => row.product_id === id).quantity_on_hand;
  const sale = (id) => ok("sales_get", { id });
  const viewTotal = async () => paiseOf(await textOf(await css('[data-testid="sale-total"]')));

  const story = storyOf("sales", () => app);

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
        sale_price: 25000,
        opening_stock: 20000,
        opening_stock_rate: 15000,
        opening_stock_date: OPENING_DATE,
      }),
    });
    elbow = await ok("products_create", {
      input: product({
        name: "PVC Elbow 1in",
        sku: "ELB-25",
        barcode: ELBOW_CODE,
        base_unit_id: pieces.id,
        tax_rate_id: rates[1200],
        sale_price: 4000,
        opening_stock: 50000,
        opening_stock_rate: 2500,
        opening_stock_date: OPENING_DATE,
      }),
    });
    customer = await ok("customers_create", {
      input: party({ name: "Asha Builders", phone: "9810012345", state_code: "27", state: "Maharashtra", credit_limit: 100000 }),
    });
  });

  after(async () => {
    if (app && !app.closed) await app.kill();
    await stopEnvironment();
  });

  story("sells two scanned items for cash with a discount on the total, and stores the total it showed", async () => {
    await openEditor("/sales/new", "New Sale");
    await scan(HINGE_CODE, 1);
    await scan(ELBOW_CODE, 2);
    // The same barcode again counts one more on its line instead of adding a line.
    await scan(HINGE_CODE, 2);
    assert.deepEqual(await productLines(), [
      { product: "Brass Hinge 3in", quantity: "2", rate: "250" },
      { product: "PVC Elbow 1in", quantity: "1", rate: "40" },
    ]);

    const quantity = await lineInput("PVC Elbow 1in", "Quantity");
    await replaceText(quantity, "3");
    // Enter walks on to the rate of the same line.
    await quantity.sendKeys(Key.ENTER);
    await waitUntil("the rate to take the focus", async () => (await activeLabel()) === "Rate");

    const discount = await css('main input[aria-label="Discount on total"]');
    await discount.sendKeys("10");
    await waitUntil("the discount in the totals", async () => (await mainText()).includes(rupees(-1000)));
    const received = await moneyField("Received (₹)");
    assert.equal(await valueOf(received), "");
    const total = await shownTotal();
    const shown = await shownFigures();
    // A blank received field stands for the full amount, which its placeholder shows.
    assert.equal(paiseOf(await received.getAttribute("placeholder")), total);
    await shoot("sale-editor");

    const id = await saveSale();
    const saved = await sale(id);
    assert.equal(saved.total, total, "the stored total is the one the page showed");
    assert.deepEqual(storedFigures(saved), shown, "the page's taxes and rounding are the core's");
    assert.equal(saved.subtotal, 61000, "₹620 of goods less ₹10 off the total");
    assert.equal(saved.discount_amount, 1000);
    assert.equal(saved.customer_id, null);
    assert.equal(saved.paid_amount, total);
    assert.equal(saved.payment_mode, "cash");
    assert.deepEqual(
      saved.items.map((line) => [line.product_id, line.quantity, line.rate, line.tax_rate]),
      [
        [hinge.id, 2000, 25000, 1800],
        [elbow.id, 3000, 4000, 1200],
      ],
    );
    cashSale = saved;

    await waitUntil("the view's total", async () => (await viewTotal().catch(() => null)) === total);
    assert.match(await mainText(), new RegExp(saved.invoice_no.replace(/[/.]/g, "\\$&")));
    await shoot("sale-view");
    assert.equal(await onHand(hinge.id), 18000);
    assert.equal(await onHand(elbow.id), 47000);
  });

  story("finds the invoice in the sales list and opens it with Enter", async () => {
    await goTo("/sales");
    await waitForHeading("Sales");
    const row = await xpath(`//*[@role='grid']//*[@role='row'][.//*[@role='gridcell' and normalize-space()=${JSON.stringify(cashSale.invoice_no)}]]`);
    const cells = await driver.executeScript("return [...arguments[0].querySelectorAll('[role=gridcell]')].map((c) => c.innerText)", row);
    assert.deepEqual(cells.slice(2, 6), ["Walk-in", "", rupees(cashSale.total), rupees(cashSale.total)]);
    const rows = await css("[data-grid-rows]");
    await rows.sendKeys(Key.HOME);
    await waitUntil("the invoice selected", async () => (await row.getAttribute("aria-selected")) === "true");
    await rows.sendKeys(Key.ENTER);
    await waitUntil("the invoice's view", async () => (await hash()) === `#/sales/${cashSale.id}`);
    await waitUntil("the view's total", async () => (await viewTotal().catch(() => null)) === cashSale.total);
  });

  story("sells on credit within the customer's limit", async () => {
    await openEditor("/sales/new", "New Sale");
    await pick("Walk-in customer", "Asha", "Asha Builders");
    await chooseCredit();
    const received = await moneyField("Received (₹)");
    assert.equal(await received.isEnabled(), false, "nothing is received on a credit sale");
    await scan(HINGE_CODE, 1);
    assert.equal(await shownTotal(), 29500);
    const id = await saveSale();
    const saved = await sale(id);
    assert.equal(saved.customer_id, customer.id);
    assert.equal(saved.payment_mode, "credit");
    assert.equal(saved.paid_amount, 0);
    assert.equal(saved.total, 29500);
    assert.equal((await app.command("customer_outstanding", { id: customer.id })).ok, 29500);
  });

  story("asks before selling past the credit limit, and saves anyway when told to", async () => {
    await openEditor("/sales/new", "New Sale");
    await pick("Walk-in customer", "Asha", "Asha Builders");
    await chooseCredit();
    for (let scans = 0; scans < 3; scans += 1) await scan(HINGE_CODE, 1);
    assert.deepEqual(await productLines(), [{ product: "Brass Hinge 3in", quantity: "3", rate: "250" }]);
    assert.equal(await shownTotal(), 88500);
    await waitUntil("the over-limit line", async () => (await mainText()).includes("Over credit limit"));

    await markToasts();
    await saveWithCtrlS();
    const dialog = "//*[@role='dialog' and .//h2[normalize-space()='Over the credit limit']]";
    const question = await xpath(dialog);
    assert.match(await textOf(question), /Asha Builders would owe ₹1,180\.00, past their limit of ₹1,000\.00\. Save the bill anyway\?/);
    assert.equal((await app.command("customer_outstanding", { id: customer.id })).ok, 29500, "nothing saved before the answer");
    await (await xpath(`${dialog}//button[normalize-space()='Save anyway']`)).sendKeys(Key.ENTER);
    await toast("Sale saved");
    const match = await waitUntil("the voucher view", async () => /^#\/sales\/(\d+)$/.exec(await hash()));
    const saved = await sale(Number(match[1]));
    assert.equal(saved.total, 88500);
    assert.equal(saved.paid_amount, 0);
    assert.equal((await app.command("customer_outstanding", { id: customer.id })).ok, 118000);
  });

  story("credits the cash sale's goods back at the rates it charged, though the elbow's rate has changed", async () => {
    // The elbow went on the invoice at 12 %; it is now taxed at 18 %.
    const current = (await app.command("products_get", { id: elbow.id })).ok;
    const fields = Object.keys(product({ name: "", base_unit_id: 0 })).filter((key) => !key.startsWith("opening_stock"));
    const input = Object.fromEntries(fields.map((key) => [key, current[key]]));
    const updated = await app.command("products_update", {
      id: elbow.id,
      input: { ...input, tax_rate_id: rates[1800], opening_stock: null, opening_stock_rate: null, opening_stock_date: null },
    });
    assert.equal(updated.ok?.tax_rate, 1800, JSON.stringify(updated.err));

    await openEditor("/sales/returns/new", "New Sale Return");
    await pick("Not against a particular invoice", cashSale.invoice_no, cashSale.invoice_no);
    await waitUntil("the invoice's lines", async () => (await productLines()).length === 2);
    assert.deepEqual(await productLines(), [
      { product: "Brass Hinge 3in", quantity: "2", rate: "250" },
      { product: "PVC Elbow 1in", quantity: "3", rate: "40" },
    ]);
    // Only one of the three elbows comes back.
    const quantity = await lineInput("PVC Elbow 1in", "Quantity");
    await replaceText(quantity, "1");
    await quantity.sendKeys(Key.ENTER);
    // 2 × ₹250 at 18 % and 1 × ₹40 at the invoice's 12 %: ₹590.00 + ₹44.80, rounded to ₹635.
    await waitUntil("the return's total", async () => (await shownTotal()) === 63500);
    const refunded = await moneyField("Refunded (₹)");
    assert.equal(await valueOf(refunded), "");
    assert.equal(paiseOf(await refunded.getAttribute("placeholder")), 63500);
    const shown = await shownFigures();
    // The lines above and the totals below in one picture.
    await driver.executeScript("arguments[0].scrollIntoView({ block: 'end' })", await xpath("//main//dl/div[dt[normalize-space()='Total']]"));
    await shoot("credit-note-editor");

    await markToasts();
    await saveWithCtrlS();
    await toast("Sale return saved");
    await waitUntil("the credit-note list", async () => (await hash()) === "#/sales/returns");
    const notes = (await app.command("sale_returns_list", { search: null })).ok;
    assert.equal(notes.length, 1);
    creditNote = await sale(notes[0].id);
    assert.equal(creditNote.original_sale_id, cashSale.id);
    assert.equal(creditNote.total, 63500, "the stored credit note is what the page showed");
    assert.equal(creditNote.paid_amount, 63500, "a blank refund pays back the whole note");
    assert.deepEqual(storedFigures(creditNote), shown);
    assert.deepEqual(
      creditNote.items.map((line) => [line.product_id, line.quantity, line.tax_rate]),
      [
        [hinge.id, 2000, 1800],
        [elbow.id, 1000, 1200],
      ],
    );
    await xpath(`//*[@role='grid']//*[@role='gridcell' and normalize-space()=${JSON.stringify(creditNote.invoice_no)}]`);
    assert.equal(await onHand(elbow.id), 48000);
  });

  story("cancels the cash sale from its view once its credit note is cancelled", async () => {
    await goTo(`/sales/${cashSale.id}`);
    await waitUntil("the view's total", async () => (await viewTotal().catch(() => null)) === cashSale.total);
    const toolbarCancel = await xpath("//main//button[normalize-space()='Cancel voucher']");
    await toolbarCancel.sendKeys(Key.ENTER);
    // A critical question: the dialog is an alert dialog.
    const dialog = "//*[@role='alertdialog' and .//h2[normalize-space()='Cancel this voucher?']]";
    await xpath(dialog);
    const reason = await xpath(`${dialog}//input[@placeholder='e.g. Wrong customer, duplicate entry']`);
    await waitUntil("the reason to take the focus", () => driver.executeScript("return document.activeElement === arguments[0]", reason));
    await press("Billed to the wrong counter");
    const confirm = await xpath(`${dialog}//button[normalize-space()='Cancel voucher']`);

    // The credit note still stands against it, so the core refuses and the dialog stays.
    await markToasts();
    await confirm.sendKeys(Key.ENTER);
    await toast("This invoice has returns against it. Cancel or delete those first.");
    await xpath(dialog);
    assert.equal((await sale(cashSale.id)).status, "confirmed");

    const cancelledNote = await app.command("sales_cancel", { id: creditNote.id, reason: null });
    assert.equal(cancelledNote.ok?.status, "cancelled", JSON.stringify(cancelledNote.err));
    await markToasts();
    await confirm.sendKeys(Key.ENTER);
    await toast("Voucher cancelled");
    const notice = await css('[data-testid="cancelled-notice"]');
    await waitUntil("the cancelled notice", async () =>
      (await textOf(notice)).trim() ===
      "This invoice was cancelled — Billed to the wrong counter. It no longer counts towards stock, GST or balances.");
    assert.equal((await textOf(await css('[data-testid="watermark"]'))).trim().toLowerCase(), "cancelled");
    // A cancelled invoice can no longer be corrected or cancelled.
    const buttons = await driver.executeScript("return [...document.querySelectorAll('main button')].map((b) => b.innerText.trim())");
    assert.ok(!buttons.includes("Correct") && !buttons.includes("Cancel voucher"), JSON.stringify(buttons));
    await shoot("sale-view-cancelled");

    const cancelled = await sale(cashSale.id);
    assert.equal(cancelled.status, "cancelled");
    assert.equal(cancelled.cancel_reason, "Billed to the wrong counter");
    // Both vouchers' stock is undone: only the two credit sales (1 + 3 hinges) remain.
    assert.equal(await onHand(hinge.id), 16000);
    assert.equal(await onHand(elbow.id), 50000);

    // The list keeps it, struck through and marked.
    await goTo("/sales");
    await waitForHeading("Sales");
    // The list re-renders its rows as its query refreshes, so each look finds the row afresh.
    const listed = () =>
      driver.executeScript(
        `const row = [...document.querySelectorAll('[role="grid"] [role="row"][data-row-index]')]
           .find((r) => r.querySelector('[role="gridcell"]')?.innerText.trim() === arguments[0]);
         if (!row) return null;
         const first = row.querySelector('[role="gridcell"]');
         return {
           status: row.querySelectorAll('[role="gridcell"]')[3].innerText.trim(),
           decoration: getComputedStyle(first.firstElementChild ?? first).textDecorationLine,
         };`,
        cashSale.invoice_no,
      );
    await waitUntil("the cancelled mark", async () => (await listed())?.status === "Cancelled");
    assert.match((await listed()).decoration, /line-through/);
    await shoot("sales-list");
  });
});
