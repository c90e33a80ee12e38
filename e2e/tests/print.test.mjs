// Printing in the real window, to a CUPS scheduler the test starts itself: every kind of voucher on
// its papers, saved as PDF and read back (paper size, texts, where the first line sits), copies
// spooled to a queue, a queue that went away, and the counter receipt printed with Enter.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";

import { Key } from "selenium-webdriver";

import { launchReady, screenshotDir, stopEnvironment } from "../lib/app.mjs";
import { pageHelpers } from "../lib/page.mjs";
import { firstWordAt, MM_TO_PT, pdfInfo, pdfText, recordingOpener, savedPdf, seedBooks, startScheduler, wordTop } from "../lib/printing.mjs";


describe("printing", () => {
  let cups;
  let opener;
  let app;
  let driver;
  let books;
  const ids = {};
  const rollPages = [];

  const page = pageHelpers(() => driver, () => app, { timeoutMs: 30_000 });
  const { waitUntil, xpath, css, goTo, setValue, closeToasts, click } = page;
  const sheetText = () => driver.executeScript("return document.querySelector('.print-sheet')?.innerText ?? ''");
  // The toasts here name a file or a printer within a longer text: they are found by a part of it.
  const toastWith = async (text) => {
    const el = await xpath(`//*[@data-sonner-toast]//*[contains(normalize-space(.), ${JSON.stringify(text)})]`);
    return el;
  };
  const setSelect = async (label, value) => setValue(await css(`select[aria-label="${label}"]`), value);
  const setCopies = async (value) => setValue(await css('input[aria-label="Copies"]'), value);
  // The print panel's buttons, whose names run on with a key.
  const button = (name) => xpath(`//aside//button[starts-with(normalize-space(.), ${JSON.stringify(name)})]`);
  // Opens a print page and waits until its sheet and printers are shown.
  const openPrint = async (route, marker) => {
    await goTo(route);
    await waitUntil(`the sheet of ${route}`, async () => (await sheetText()).includes(marker));
    await xpath("//select[@aria-label='Printer']/option[normalize-space()='Counter (default)']");
  };
  // Save as PDF through the panel: answers the path the toast names.
  const savePdf = async () => {
    await closeToasts();
    await app.toastsGone();
    await (await button("Save as PDF")).click();
    await toastWith("Saved as PDF");
    return savedPdf(page);
  };
  const pdfInfoSafe = (file) => {
    try {
      return pdfInfo(file);
    } catch {
      return null;
    }
  };
  const near = (got, want, what) => assert.ok(Math.abs(got - want) <= 1, `${what}: ${got} pt, expected ${want.toFixed(2)} pt`);

  // The checks every saved PDF gets: the paper, its texts, and the first line at the margin.
  const checkPdf = (file, { widthMm, heightMm, marginMm, roll, texts }) => {
    const info = pdfInfo(file);
    near(info.width, widthMm * MM_TO_PT, `${path.basename(file)} width`);
    if (heightMm !== undefined) near(info.height, heightMm * MM_TO_PT, `${path.basename(file)} height`);
    if (roll) {
      const rest = info.pages > 1 ? execFileSync("pdftotext", ["-f", "2", file, "-"], { encoding: "utf8" }).trim() : "";
      rollPages.push({ file: path.basename(file), pages: info.pages, rest });
    }
    const text = pdfText(file);
    // Letter-spaced titles come out of pdftotext with spaces between their letters.
    const squeezed = text.replace(/\s+/g, "");
    for (const t of texts) {
      assert.ok(text.includes(t) || squeezed.includes(t.replace(/\s+/g, "")), `${path.basename(file)} lacks ${JSON.stringify(t)}:\n${text}`);
    }
    const at = firstWordAt(file);
    const margin = marginMm * MM_TO_PT;
    // The sheet's own padding is dropped on paper: the margin alone places the first line.
    assert.ok(at.x >= margin - 1 && at.x < margin * 1.6 + 2, `first word at x ${at.x} pt, margin ${margin.toFixed(1)} pt`);
    assert.ok(at.y >= margin - 1 && at.y < margin * 1.6 + 4, `first line at y ${at.y} pt, margin ${margin.toFixed(1)} pt`);
    return info;
  };

  before(async () => {
    cups = startScheduler(["Counter", "Office"], "Counter");
    opener = recordingOpener();
    app = await launchReady({ readyMs: 60_000 });
    driver = app.driver;
    books = await seedBooks(app);
    const { ok, saleInput, customer, supplier, piece, product } = books;
    ids.sale = books.sale.id;
    ids.saleNo = books.sale.invoice_no;
    const note = await ok("sale_returns_create", { input: { ...saleInput, original_id: ids.sale, items: [saleInput.items[0]] } });
    ids.note = note.id;
    ids.noteNo = note.invoice_no;
    const cancelled = await ok("sales_create", { input: { ...saleInput, customer_id: null, paid_amount: 59000, payment_mode: "upi", items: [saleInput.items[0]] } });
    await ok("sales_cancel", { id: cancelled.id, reason: "Wrong counter" });
    ids.cancelled = cancelled.id;
    const bill = await ok("purchases_create", {
      input: { supplier_id: supplier.id, doc_date: "2026-04-06", supplier_invoice_no: "JS-1", paid_amount: 0, payment_mode: "cash", items: [{ product_id: product.id, unit_id: piece, quantity: 5000, rate: 40000 }] },
    });
    ids.bill = bill.id;
    ids.billNo = bill.voucher_no;
    const payment = await ok("payments_record", {
      input: { direction: "in", customer_id: customer.id, supplier_id: null, doc_date: "2026-04-07", amount: 50000, mode: "upi", reference_no: "UTR77", notes: null },
    });
    ids.payment = payment.id;
    ids.paymentNo = payment.voucher_no;
    // The frame read the company before it was filled in: start the page afresh.
    await driver.navigate().refresh();
    await app.find('[data-pane="ribbon"] [role="tab"]', 60_000);
  });

  after(async () => {
    await app?.kill();
    await stopEnvironment();
    cups?.stop();
  });

  it("lists the private queues, default first, through the page's bridge", async () => {
    const listed = await app.command("print_printers");
    assert.deepEqual(listed.ok, [
      { name: "Counter", is_default: true },
      { name: "Office", is_default: false },
    ]);
  });

  it("saves each voucher on its papers as a PDF of that paper, with the voucher's texts", async () => {
    const sale = `/print/sale/${ids.sale}`;
    // pdftotext puts the reph of "र्ड" out of order, so the name is matched up to it.
    const saleTexts = [ids.saleNo, "TAX INVOICE", "₹", "राम हा"];
    const cases = [
      { name: "print-invoice-a4", route: `${sale}?size=a4`, marker: ids.saleNo, paper: { widthMm: 210, heightMm: 297, marginMm: 10 }, texts: [...saleTexts, "Sharma Hardware", "Amount in words", "Rupees"] },
      { name: "print-invoice-a5", route: `${sale}?size=a5`, marker: ids.saleNo, paper: { widthMm: 148, heightMm: 210, marginMm: 8 }, texts: [...saleTexts, "Sharma Hardware"] },
      { name: "print-invoice-80mm", route: `${sale}?size=80mm`, marker: ids.saleNo, paper: { widthMm: 80, marginMm: 2, roll: true }, texts: [...saleTexts, "SHARMA HARDWARE", "Thank you"] },
      { name: "print-invoice-58mm", route: `${sale}?size=58mm`, marker: ids.saleNo, paper: { widthMm: 58, marginMm: 2, roll: true }, texts: [ids.saleNo, "TAX INVOICE", "₹"] },
      { name: "print-credit-note", route: `/print/sale/${ids.note}?size=a4`, marker: ids.noteNo, paper: { widthMm: 210, heightMm: 297, marginMm: 10 }, texts: [ids.noteNo, "CREDIT NOTE", ids.saleNo, "₹"] },
      { name: "print-cancelled-invoice", route: `/print/sale/${ids.cancelled}?size=a4`, marker: "CANCELLED", paper: { widthMm: 210, heightMm: 297, marginMm: 10 }, texts: ["CANCELLED", "Cash", "₹"] },
      { name: "print-purchase-bill", route: `/print/purchase/${ids.bill}?size=a4`, marker: ids.billNo, paper: { widthMm: 210, heightMm: 297, marginMm: 10 }, texts: [ids.billNo, "PURCHASE BILL", "Jindal Steel", "Supplier", "₹"] },
      { name: "print-payment-a4", route: `/print/payment/${ids.payment}?size=a4`, marker: ids.paymentNo, paper: { widthMm: 210, heightMm: 297, marginMm: 10 }, texts: [ids.paymentNo, "RECEIPT", "Received with thanks from", "राम हा", "₹500.00", "Five Hundred"] },
      { name: "print-payment-80mm", route: `/print/payment/${ids.payment}?size=80mm`, marker: ids.paymentNo, paper: { widthMm: 80, marginMm: 2, roll: true }, texts: [ids.paymentNo, "RECEIPT", "राम हा", "₹500.00"] },
      { name: "print-payment-history", route: "/print/payment-history?period=custom&from=2026-04-01&to=2026-04-30", marker: ids.paymentNo, paper: { widthMm: 210, heightMm: 297, marginMm: 10 }, texts: ["PAYMENT HISTORY", "Sharma Hardware", "01 Apr 2026 to 30 Apr 2026", ids.paymentNo, "Money in", "Net"] },
    ];
    for (const c of cases) {
      await openPrint(c.route, c.marker);
      await closeToasts();
      await app.toastsGone();
      await app.screenshot(c.name);
      const file = await savePdf();
      const rollMm = await driver.executeScript("return Number(/size: \\S+ (\\d+)mm/.exec(document.head.querySelector('style[data-print-page]').textContent)?.[1] ?? 0)");
      const info = checkPdf(file, { ...c.paper, heightMm: c.paper.roll ? rollMm : c.paper.heightMm, texts: c.texts });
      if (c.paper.roll) assert.ok(rollMm >= 60, `the roll is ${rollMm} mm`);
      if (c.paper.roll && c.marker === ids.saleNo) {
        // The roll's length is worked out from the screen at 96 pixels an inch, so the paper must
        // print a pixel at 3/4 pt, or the bill outgrows its page: two lines of the shop's address
        // block lie as far apart on paper as on screen.
        const [onScreen, toLastLine] = await driver.executeScript(
          `const tops = {};
           const w = document.createTreeWalker(document.querySelector('.print-sheet'), NodeFilter.SHOW_TEXT);
           for (let n = w.nextNode(); n; n = w.nextNode()) {
             const r = document.createRange();
             r.selectNodeContents(n);
             tops[n.textContent.trim()] ??= r.getBoundingClientRect().top;
           }
           return [tops[arguments[1]] - tops[arguments[0]], tops[arguments[2]] - tops[arguments[0]]];`,
          "12 Chandni Chowk",
          "07ABCDE1234F1Z2",
          "Thank you — please visit again!",
        );
        const onPaper = wordTop(file, "07ABCDE1234F1Z2") - wordTop(file, "Chandni");
        assert.ok(onScreen > 0, `the address lines on the sheet: ${onScreen}`);
        assert.ok(Math.abs(onPaper / (onScreen * 0.75) - 1) < 0.03, `${c.name}: ${onPaper} pt apart on paper, ${onScreen} px on screen`);
        // Nothing near the roll's end is pushed down as if a page broke there: the last line lies
        // as far below the address on paper as on screen.
        const lastOnPaper = wordTop(file, "Thank") - wordTop(file, "Chandni");
        assert.ok(Math.abs(lastOnPaper - toLastLine * 0.75) <= 2, `${c.name}: last line ${lastOnPaper} pt below the address on paper, ${toLastLine} px on screen`);
      }
      assert.ok(info.pages >= 1);
    }
  });

  it("prints a roll as one page", () => {
    assert.ok(rollPages.length > 0);
    for (const { file, pages, rest } of rollPages) assert.equal(pages, 1, `${file} has ${pages} pages; past the first: ${JSON.stringify(rest)}`);
  });

  it("prints an invoice a credit note settled as settled, on the sheet and the roll, as its view shows it", async () => {
    // ₹1,770 sold on the customer's account with ₹590 paid by UPI; the note takes back the two-piece
    // line (₹1,180) and leaves it on the account, which settles the rest.
    const { ok, saleInput } = books;
    const settled = await ok("sales_create", { input: { ...saleInput, paid_amount: 59000, payment_mode: "upi", items: saleInput.items.slice(0, 2) } });
    const note = await ok("sale_returns_create", { input: { ...saleInput, original_id: settled.id, items: [saleInput.items[1]] } });
    const adjusted = `Adjusted by ${note.invoice_no}`;
    // The stored figures stay as they were: the invoice still records ₹590 paid of ₹1,770.
    const stored = await ok("sales_get", { id: settled.id });
    assert.deepEqual([stored.total, stored.paid_amount], [177000, 59000]);

    await page.resize({ width: 1280, height: 720 });
    await goTo(`/sales/${settled.id}`);
    // The note was made past the pages, which read the credit notes earlier: start them afresh.
    await driver.navigate().refresh();
    await waitUntil("the view's totals", async () => (await driver.executeScript("return document.querySelector('[data-testid=\"sale-totals\"]')?.innerText ?? ''")).includes(adjusted));
    const viewTotals = await driver.executeScript("return document.querySelector('[data-testid=\"sale-totals\"]').innerText");
    assert.match(viewTotals, /Paid \(UPI\)\s+₹590\.00/);
    assert.ok(!viewTotals.includes("Balance due"), viewTotals);

    const papers = [
      { size: "a4", paper: { widthMm: 210, heightMm: 297, marginMm: 10 }, paid: /Paid \(UPI\)\s+₹590\.00/, note: new RegExp(`${adjusted.replaceAll("/", "\\/")}\\s+₹1,180\\.00`), words: "nothing left due" },
      { size: "80mm", paper: { widthMm: 80, marginMm: 2, roll: true }, paid: /Paid\s+590\.00/, note: new RegExp(`${adjusted.replaceAll("/", "\\/")}\\s+1,180\\.00`) },
      { size: "58mm", paper: { widthMm: 58, marginMm: 2, roll: true }, paid: /Paid\s+590\.00/, note: /1,180\.00/ },
    ];
    for (const { size, paper, paid, note: noteRow, words } of papers) {
      for (const window of [{ width: 1280, height: 720 }, { width: 1008, height: 600 }]) {
        await page.resize(window);
        await openPrint(`/print/sale/${settled.id}?size=${size}`, settled.invoice_no);
        await waitUntil(`the ${size} sheet to count the note`, async () => (await sheetText()).includes(note.invoice_no));
        await closeToasts();
        await app.toastsGone();
        await app.screenshot(`print-settled-${size}-${window.width}x${window.height}`);
      }
      const file = await savePdf();
      const rollMm = await driver.executeScript("return Number(/size: \\S+ (\\d+)mm/.exec(document.head.querySelector('style[data-print-page]').textContent)?.[1] ?? 0)");
      checkPdf(file, { ...paper, heightMm: paper.roll ? rollMm : paper.heightMm, texts: [settled.invoice_no, "₹1,770.00"] });
      const text = pdfText(file);
      assert.match(text, paid, `${size}: ${text}`);
      assert.match(text, noteRow, `${size}: ${text}`);
      assert.ok(text.includes(note.invoice_no), `${size} names the note:\n${text}`);
      assert.ok(!/Balance due/.test(text), `${size} asks for no balance:\n${text}`);
      if (words !== undefined) assert.ok(text.replace(/\s+/g, " ").includes(words), `${size}: ${text}`);
      // A picture of the paper, to look at.
      execFileSync("pdftoppm", ["-png", "-r", "110", "-singlefile", file, path.join(screenshotDir, `print-settled-${size}-paper`)]);
    }
    await page.resize({ width: 1280, height: 720 });
  });

  it("opens a saved PDF with the desktop's viewer from the toast", async () => {
    await openPrint(`/print/sale/${ids.sale}?size=a4`, ids.saleNo);
    const file = await savePdf();
    await click(await xpath("//*[@data-sonner-toast]//button[normalize-space()='Open']"));
    await waitUntil("the opener to be called", async () => opener.opened().includes(file));
  });

  it("spools three copies to a queue as a PDF of the paper", async () => {
    await openPrint(`/print/sale/${ids.sale}?size=a4`, ids.saleNo);
    await setSelect("Printer", "Office");
    await setCopies("3");
    const before = new Set(fs.readdirSync(cups.spool));
    await closeToasts();
    await (await button("Print")).click();
    await toastWith("3 copies sent to Office");
    const spooled = () => fs.readdirSync(cups.spool).filter((f) => /^d\d+-001$/.test(f) && !before.has(f));
    await waitUntil("the job in the spool", async () => spooled().length === 1);
    const data = path.join(cups.spool, spooled()[0]);
    await waitUntil("the spooled file to be whole", async () => pdfInfoSafe(data) !== null);
    const info = pdfInfo(data);
    near(info.width, 210 * MM_TO_PT, "spooled width");
    near(info.height, 297 * MM_TO_PT, "spooled height");
    // The job's control file holds its IPP attributes: copies is an integer (tag 0x21).
    const controlFile = path.join(cups.spool, `c${spooled()[0].slice(1, -4)}`);
    await waitUntil("the job's control file", async () => fs.existsSync(controlFile));
    const control = fs.readFileSync(controlFile);
    const at = control.indexOf(Buffer.from("\x21\x00\x06copies", "latin1"));
    assert.ok(at >= 0, "the job has a copies attribute");
    assert.equal(control.readInt32BE(at + 9 + 2), 3);
  });

  it("tells the user when the chosen queue was removed after the list was read", async () => {
    await openPrint(`/print/sale/${ids.sale}?size=a5`, ids.saleNo);
    await setSelect("Printer", "Office");
    cups.remove("Office");
    await closeToasts();
    await (await button("Print")).click();
    await toastWith("That printer isn't available. Check it is switched on and connected.");
    await app.screenshot("print-printer-gone");
  });

  it("prints the counter receipt with Enter from the sale's Receipt button", async () => {
    await goTo(`/sales/${ids.sale}`);
    const receipt = await xpath("//main//button[normalize-space()='Receipt']");
    await receipt.click();
    await waitUntil("the receipt page", async () => (await driver.executeScript("return window.location.hash")) === `#/print/sale/${ids.sale}?size=80mm&auto=1`);
    await xpath("//select[@aria-label='Printer']/option[normalize-space()='Counter (default)']");
    await waitUntil("Print to take the focus", () => driver.executeScript("return document.activeElement?.textContent?.startsWith('Print') === true"));
    const before = fs.readdirSync(cups.spool).length;
    await closeToasts();
    await driver.switchTo().activeElement().sendKeys(Key.ENTER);
    await toastWith("Sent to Counter");
    await waitUntil("the receipt in the spool", async () => fs.readdirSync(cups.spool).length > before);
    // The address's paper was used, not saved.
    const settings = (await app.command("get_settings")).ok;
    assert.notEqual(settings.print_paper_size, "80mm");
  });
});
