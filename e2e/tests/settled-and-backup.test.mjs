// At the smallest window, 1008 × 600: an invoice a credit note settled no longer asks for the money
// (its view names the note and shows nothing due, and asks again once the note is cancelled), and
// the status bar and the backup card give one last-backup time after "Backup now" and "Check".
import assert from "node:assert/strict";
import { after, before, describe } from "node:test";

import { launchReady, stopEnvironment } from "../lib/app.mjs";
import { pageHelpers, storyOf } from "../lib/page.mjs";
import { PUNE_SHOP, partyInput as party, productInput as product, seededMasters } from "../lib/records.mjs";

const MINIMUM = { width: 1008, height: 600 };
const PASSPHRASE = "counter book 2026";
const NO_DISCOUNT = { bill_discount_kind: "amount", bill_discount_percent: 0, bill_discount_amount: 0, extra_discounts: [] };

describe("a settled invoice and one backup time, at 1008 × 600", () => {
  let app;
  let ravi;
  let invoice;
  let note;
  const driver = () => app.driver;
  const { waitUntil, xpath, button, goTo, click, textIn, waitForText, setValue, toast, resize, ok } = pageHelpers(driver, () => app, {
    timeoutMs: 20_000,
  });
  const story = storyOf("settled-and-backup", () => app);
  const type = async (selector, value) => setValue(await app.find(selector), value);
  /** The view's totals as [label, figure] pairs, top to bottom. */
  const totals = () =>
    driver().executeScript(
      "return [...document.querySelectorAll('[data-testid=\"sale-totals\"] > div')].map((row) => [row.querySelector('dt').innerText.trim(), row.querySelector('dd').innerText.trim()])",
    );
  const bar = () => textIn('[data-testid="backup-state"]');
  const card = () => textIn('[data-testid="last-backup"]');

  before(async () => {
    app = await launchReady();
    await resize(MINIMUM);
    await ok("company_update", { input: PUNE_SHOP });
    const { pieces, rates } = await seededMasters(ok);
    const hinge = await ok("products_create", {
      input: product({ name: "Brass Hinge 4in", base_unit_id: pieces.id, tax_rate_id: rates[1800], sale_price: 125254, opening_stock: 10000, opening_stock_rate: 90000, opening_stock_date: "2025-04-01" }),
    });
    ravi = await ok("customers_create", { input: party({ name: "Ravi Traders", phone: "9845000000", state_code: "27" }) });
    const line = { product_id: hinge.id, unit_id: pieces.id, quantity: 1000, rate: 125254, discount_kind: "percent", discount_percent: 0, discount_amount: 0 };
    const sale = { customer_id: ravi.id, doc_date: "2025-12-01", price_tier: "retail", original_id: null, ...NO_DISCOUNT, items: [line] };
    // One hinge on credit: ₹1,252.54 and 18 % GST make ₹1,478.00, nothing paid.
    invoice = await ok("sales_create", { input: { ...sale, paid_amount: 0, payment_mode: "credit" } });
    assert.equal(invoice.total, 147800);
    // It comes back, and the note refunds nothing, as the return editor saves it by default.
    note = await ok("sale_returns_create", { input: { ...sale, doc_date: "2025-12-10", original_id: invoice.id, paid_amount: 0, payment_mode: "cash" } });
    assert.deepEqual([note.total, note.paid_amount], [147800, 0]);
  });

  after(async () => {
    if (app && !app.closed) await app.kill();
    await stopEnvironment();
  });

  story("the invoice the credit note settled asks for nothing more, and names the note", async () => {
    assert.equal(await ok("customer_outstanding", { id: ravi.id }), 0);
    await goTo(`/sales/${invoice.id}`);
    const summary = `Payment: On credit · ₹1,478.00 adjusted by ${note.invoice_no} · nothing left due`;
    await waitForText('[data-testid="sale-payment-summary"]', summary);
    assert.deepEqual((await totals()).slice(-2), [
      ["Total", "₹1,478.00"],
      [`Adjusted by ${note.invoice_no}`, "₹1,478.00"],
    ]);
    await xpath("//*[@data-testid='sale-heading']//*[@data-tone='success' and normalize-space()='Settled']");
    // The stored figures stay as they were: only the view reads the note with the invoice.
    const stored = await ok("sales_get", { id: invoice.id });
    assert.deepEqual([stored.total, stored.paid_amount], [147800, 0]);
    await app.screenshot("settled-invoice-heading-1008x600");
    await driver().executeScript("document.querySelector('[data-testid=\"sale-payment-summary\"]').scrollIntoView({ block: 'center' })");
    await app.screenshot("settled-invoice-1008x600");
  });

  story("cancelling the note from its view puts the balance back on the invoice", async () => {
    await goTo(`/sales/${note.id}`);
    await click(await button("Cancel voucher", "//*[@data-testid='sale-toolbar']"));
    await app.find('[role="alertdialog"]');
    await click(await button("Cancel voucher", "//*[@role='alertdialog']"));
    await toast("Voucher cancelled");
    await app.find('[data-testid="cancelled-notice"]');
    await goTo(`/sales/${invoice.id}`);
    await waitForText('[data-testid="sale-payment-summary"]', "Payment: On credit · ₹1,478.00 due");
    assert.deepEqual((await totals()).slice(-2), [
      ["Total", "₹1,478.00"],
      ["Balance due", "₹1,478.00"],
    ]);
    assert.equal(await ok("customer_outstanding", { id: ravi.id }), 147800);
    await app.screenshot("settled-invoice-note-cancelled-1008x600");
  });

  story("after Backup now and Check the status bar and the backup card give the same backup", async () => {
    await goTo("/backup");
    await type('input[placeholder="At least 8 characters"]', PASSPHRASE);
    await type('input[placeholder="Type it again"]', PASSPHRASE);
    await click(await button("Save passphrase"));
    await toast("Passphrase saved");
    await waitForText('[data-testid="backup-state"]', "No backup yet");
    await waitForText('[data-testid="last-backup"]', "Last backup: never");

    await click(await button("Backup now"));
    await toast("Encrypted backup created");
    await waitForText('[data-testid="backup-state"]', "Backed up just now");
    const [newest] = await ok("backup_list");
    const row = await app.find(`[data-testid="backup-row"][data-file="${newest.file}"]`);
    const shown = (await driver().executeScript("return arguments[0].querySelector('span').innerText.trim()", row)) ?? "";
    assert.match(shown, /^\d\d [A-Z][a-z]{2} \d{4}, \d{1,2}:\d\d [AP]M$/);
    assert.equal(await card(), `Last backup: ${shown}`);
    // Backup now records no automatic backup: the time comes from the folder, for both.
    assert.equal((await ok("get_settings")).last_local_backup_at, undefined);
    await app.screenshot("backup-bar-and-card-1008x600");

    await click(await button("Check", `//*[@data-testid='backup-row' and @data-file='${newest.file}']`));
    await waitUntil("the check's answer", async () => ((await textIn('[data-testid="verify-detail"]')) ?? "").startsWith("Restorable"), 60_000);
    assert.equal(await bar(), "Backed up just now");
    assert.equal(await card(), `Last backup: ${shown}`);
    assert.equal(await app.find('[data-testid="backup-state"]').then((el) => el.getAttribute("data-tone")), "normal");
    await driver().executeScript("document.querySelector('[data-testid=\"last-backup\"]').scrollIntoView({ block: 'center' })");
    await app.screenshot("backup-checked-bar-and-card-1008x600");
  });
});
