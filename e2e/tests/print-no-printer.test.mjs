// A shop's first computer has no printer yet, in the real window at 1008 × 600: the print page puts
// the focus on Save as PDF, Enter saves a PDF (read back with poppler), Ctrl+P says there is no
// printer, and the A4 sheet shows whole beside the panel. An error toast on the customer form and
// on the settings page stands clear of Save at both window sizes, its amount on one line.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";

import { By, Key } from "selenium-webdriver";

import { launchReady, stopEnvironment } from "../lib/app.mjs";
import { pageHelpers } from "../lib/page.mjs";
import { pdfInfo, pdfText, savedPdf, seedBooks, startScheduler } from "../lib/printing.mjs";

const MINIMUM = { width: 1008, height: 600 };
const LAPTOP = { width: 1280, height: 720 };
const NO_PRINTER = "No printers are installed. You can still save a PDF.";

describe("printing with no printer, and toasts clear of Save", () => {
  let cups;
  let app;
  let driver;
  let books;

  const page = pageHelpers(() => driver, () => app, { timeoutMs: 30_000 });
  const { waitUntil, xpath, css, goTo, heading, waitForHeading, resize, chord, closeToasts: closeNow, toastTexts } = page;
  // Closed and gone, so that the next toast is the only one to measure.
  const closeToasts = async () => {
    await closeNow();
    await app.toastsGone();
  };
  const activeText = () => driver.executeScript("return document.activeElement?.textContent?.trim() ?? ''");

  // The toast's box once it has come to rest (it slides in, and moves when its corner changes).
  const settledToast = async (type) => {
    let last = "";
    let still = 0;
    await waitUntil(`the ${type} toast to settle`, async () => {
      const now = await driver.executeScript(
        `const t = document.querySelector('[data-sonner-toast][data-type="' + arguments[0] + '"][data-mounted="true"]');
         return t === null ? null : JSON.stringify(t.getBoundingClientRect());`,
        type,
      );
      still = now !== null && now === last ? still + 1 : 0;
      last = now;
      return still >= 4;
    });
    return JSON.parse(last);
  };
  const apart = (a, b) => a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top;
  // The boxes of the buttons of the form's action bar.
  const actionBoxes = (scope) =>
    driver.executeScript(
      `return [...document.querySelectorAll(arguments[0] + ' [data-action-bar] button')].map((b) => {
         const r = b.getBoundingClientRect();
         return { name: b.textContent.trim(), left: r.left, top: r.top, right: r.right, bottom: r.bottom };
       });`,
      scope,
    );
  // How many lines each money figure in the toast's text takes (1 when it is whole).
  const amountLines = () =>
    driver.executeScript(`
      const t = document.querySelector('[data-sonner-toast][data-type="error"] [data-title]');
      const node = [...t.childNodes].find((n) => n.nodeType === Node.TEXT_NODE);
      const lines = [];
      for (const m of node.textContent.matchAll(/[-\\u2212]?\\u2060?₹[\\d,]+\\.\\d\\d/g)) {
        const range = document.createRange();
        range.setStart(node, m.index);
        range.setEnd(node, m.index + m[0].length);
        const tops = new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top)));
        lines.push(tops.size);
      }
      return lines;`);

  before(async () => {
    // A scheduler with no queue at all: the computer has no printer.
    cups = startScheduler([], null);
    app = await launchReady({ readyMs: 60_000 });
    driver = app.driver;
    books = await seedBooks(app);
    await driver.navigate().refresh();
    await app.find('[data-pane="ribbon"] [role="tab"]', 60_000);
    await resize(MINIMUM);
  });

  after(async () => {
    await app?.kill();
    await stopEnvironment();
    cups?.stop();
  });

  it("finds no printer", async () => {
    assert.deepEqual((await app.command("print_printers")).ok, []);
  });

  it("opens the counter receipt with the focus on Save as PDF, saves with Enter, and says so on Ctrl+P", async () => {
    const { sale } = books;
    await goTo(`/print/sale/${sale.id}?size=80mm&auto=1`);
    await xpath(`//aside//*[normalize-space()=${JSON.stringify(NO_PRINTER)}]`);
    await waitUntil("Save as PDF to take the focus", async () => (await activeText()) === "Save as PDF");
    assert.equal(
      await driver.executeScript("return [...document.querySelectorAll('aside button')].find((b) => b.textContent.trim().startsWith('Print')).disabled"),
      true,
      "Print is disabled",
    );

    await closeToasts();
    await driver.switchTo().activeElement().sendKeys(Key.ENTER);
    const file = await savedPdf(page);
    const text = pdfText(file);
    for (const expected of [sale.invoice_no, "TAX INVOICE", "SHARMA HARDWARE", "₹"]) {
      assert.ok(text.includes(expected), `the PDF lacks ${expected}:\n${text}`);
    }
    assert.ok(Math.abs(pdfInfo(file).width - (80 * 72) / 25.4) <= 1, "the PDF is an 80 mm roll");
    // Enter is ready to save again.
    await waitUntil("Save as PDF to have the focus again", async () => (await activeText()) === "Save as PDF");

    await closeToasts();
    await chord(Key.CONTROL, "p");
    await xpath(`//*[@data-sonner-toast]//*[normalize-space()=${JSON.stringify(NO_PRINTER)}]`);
    assert.ok(!(await toastTexts()).some((t) => t.includes("That printer isn't available")), "no word of a switched-off printer");
  });

  it("shows the whole A4 sheet beside the panel at 1008 × 600, readable, and saves it with Enter", async () => {
    const { sale } = books;
    await closeToasts();
    await goTo(`/print/sale/${sale.id}?size=a4`);
    await xpath(`//aside//*[normalize-space()=${JSON.stringify(NO_PRINTER)}]`);
    await waitUntil("Save as PDF to take the focus", async () => (await activeText()) === "Save as PDF");
    const layout = await driver.executeScript(`
      const sheet = document.querySelector('.print-sheet').getBoundingClientRect();
      const preview = document.querySelector('.print-preview').getBoundingClientRect();
      const panel = document.querySelector('aside').getBoundingClientRect();
      const number = [...document.querySelectorAll('.print-sheet *')].find((e) => e.children.length === 0 && e.textContent.trim() === arguments[0]);
      const total = [...document.querySelectorAll('.print-sheet *')].filter((e) => e.children.length === 0 && /₹/.test(e.textContent)).map((e) => e.getBoundingClientRect().right);
      const font = parseFloat(getComputedStyle(document.querySelector('.print-sheet')).fontSize);
      const scale = Number(document.querySelector('[data-testid="print-fit"]').dataset.scale ?? 1);
      return { sheet: { left: sheet.left, right: sheet.right }, previewRight: preview.right, panelLeft: panel.left,
               number: number?.getBoundingClientRect().right ?? null, rightmostMoney: Math.max(...total), shownFont: font * scale };`,
      sale.invoice_no,
    );
    assert.ok(layout.sheet.right <= layout.panelLeft, `the sheet ends at ${layout.sheet.right}, the panel starts at ${layout.panelLeft}`);
    assert.ok(layout.sheet.left >= 0, `the sheet starts at ${layout.sheet.left}`);
    assert.ok(layout.number !== null && layout.number <= layout.panelLeft, `the invoice number ends at ${layout.number}`);
    assert.ok(layout.rightmostMoney <= layout.panelLeft, `the amounts end at ${layout.rightmostMoney}`);
    // Smaller than on paper, still the size of small print on screen.
    assert.ok(layout.shownFont >= 8, `the sheet's text is shown at ${layout.shownFont}px`);
    await closeToasts();
    await app.screenshot("print-no-printer-a4-1008x600");

    await driver.switchTo().activeElement().sendKeys(Key.ENTER);
    const file = await savedPdf(page);
    const info = pdfInfo(file);
    // On paper the sheet is its own size, not the screen's.
    assert.ok(Math.abs(info.width - (210 * 72) / 25.4) <= 1 && Math.abs(info.height - (297 * 72) / 25.4) <= 1, JSON.stringify(info));
    const text = pdfText(file);
    for (const expected of [sale.invoice_no, "TAX INVOICE", "Sharma Hardware", "Amount in words"]) {
      assert.ok(text.includes(expected), `the PDF lacks ${expected}:\n${text}`);
    }
    await app.screenshot("print-no-printer-a4-saved-1008x600");
  });

  for (const size of [MINIMUM, LAPTOP]) {
    it(`stands the customer form's error toast clear of Save at ${size.width} × ${size.height}, its amounts whole`, async () => {
      await resize(size);
      await goTo("/customers");
      await waitForHeading("Customers");
      await closeToasts();
      await chord(Key.CONTROL, "n");
      await waitForHeading("New Customer");
      const name = await driver.findElement(By.css('main input[placeholder="Party / ledger name"]'));
      await name.sendKeys("Big Balance Traders");
      const opening = await xpath("//main//label[starts-with(normalize-space(.), 'Opening balance')]/following-sibling::input");
      await driver.executeScript("arguments[0].scrollIntoView({block: 'center'})", opening);
      await opening.sendKeys("-1000000000");
      // The page lets it through; the core refuses it with its limits.
      await chord(Key.CONTROL, "s");
      await css('[data-sonner-toast][data-type="error"]');
      const refusal = "Opening balance must be between -₹999,999,999.00 and ₹999,999,999.00";
      assert.equal((await toastTexts()).find((t) => t.includes("Opening balance")).replaceAll("\u2060", ""), refusal);
      assert.equal(await heading(), "New Customer", "the form stays, with what was typed");

      // Wherever the form is scrolled to, Save and Cancel lie clear of the toast (a fresh one each
      // time: a toast goes after a few seconds).
      for (const block of ["end", "center", "start"]) {
        await closeToasts();
        await driver.executeScript("document.querySelector('main [data-action-bar]').scrollIntoView({ block: arguments[0] })", block);
        await chord(Key.CONTROL, "s");
        const toast = await settledToast("error");
        const buttons = await actionBoxes("main");
        assert.equal(buttons.length, 2);
        for (const b of buttons) assert.ok(apart(toast, b), `at ${block}, the toast ${JSON.stringify(toast)} lies over ${b.name} ${JSON.stringify(b)}`);
        if (block === "end") {
          // Nothing stands in front of Save: a click there reaches it.
          const reaches = await driver.executeScript(`
            const save = [...document.querySelectorAll('main [data-action-bar] button')].find((b) => b.textContent.trim() === 'Save');
            const r = save.getBoundingClientRect();
            return save.contains(document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));`);
          assert.equal(reaches, true);
          assert.deepEqual(await amountLines(), [1, 1], "each amount of the refusal on one line");
          await app.screenshot(`customer-form-error-toast-${size.width}x${size.height}`);
        }
      }
      await closeToasts();
      // Leave the half-made customer without saving it.
      await driver.actions({ async: true }).keyDown(Key.ESCAPE).keyUp(Key.ESCAPE).perform();
      const leave = await xpath("//*[@role='alertdialog']//button[normalize-space()='Leave']");
      await leave.click();
      await waitForHeading("Customers");
    });

    it(`stands the settings page's error toast clear of Save at ${size.width} × ${size.height}`, async () => {
      await resize(size);
      await goTo("/settings");
      await xpath("//form[@data-testid='company-form']");
      await closeToasts();
      // The books hold a sale, so the core refuses to move the year's first month.
      const month = await xpath("//form[@data-testid='company-form']//label[normalize-space(text()[1])='Financial year starts']");
      const select = await driver.findElement(By.id(await month.getAttribute("for")));
      await driver.executeScript("arguments[0].scrollIntoView({block: 'center'})", select);
      await select.findElement(By.xpath("./option[normalize-space()='January']")).click();
      for (const block of ["end", "center"]) {
        await closeToasts();
        await driver.executeScript("document.querySelector('main [data-action-bar]').scrollIntoView({ block: arguments[0] })", block);
        await chord(Key.CONTROL, "s");
        const toast = await settledToast("error");
        const buttons = await actionBoxes("main");
        assert.equal(buttons.length, 1);
        assert.ok(apart(toast, buttons[0]), `at ${block}, the toast ${JSON.stringify(toast)} lies over Save ${JSON.stringify(buttons[0])}`);
      }
      await app.screenshot(`settings-error-toast-${size.width}x${size.height}`);
      assert.equal((await app.command("company_get")).ok.financial_year_start_month, 4, "nothing was saved");
      // Back as it was, so leaving the page asks nothing.
      await select.findElement(By.xpath("./option[normalize-space()='April']")).click();
      await closeToasts();
    });
  }
});
