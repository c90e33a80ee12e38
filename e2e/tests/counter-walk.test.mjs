// A new shop's first bills, keyboard first, in the real window at its smallest size (1008 × 600):
// a credit note against an invoice the customer has not paid settles the invoice instead of paying
// out cash; a hex bolt sold by the box is priced per box; dates are typed as a cashier types them;
// cancelled credit and debit notes say so in their lists, whose numbers are never cut; and the
// bill's total stays in view while scan after scan pushes the totals card down; every code a
// scanner types at full speed becomes its line, in order, in the sale and the purchase editor. The
// masters and the
// bills a step starts from are made through the core; what a step is about is typed, and its result
// is read back through the core.
import assert from "node:assert/strict";
import { after, before, describe } from "node:test";
import { isDeepStrictEqual } from "node:util";

import { Key } from "selenium-webdriver";

import { launchReady, stopEnvironment } from "../lib/app.mjs";
import { pageHelpers, storyOf } from "../lib/page.mjs";
import { PUNE_SHOP, partyInput as party, productInput as product } from "../lib/records.mjs";
import { rupees, typeAsScanner, voucherEditor } from "../lib/voucher.mjs";

const MINIMUM = { width: 1008, height: 600 };
const LAPTOP = { width: 1280, height: 720 };
const BOLT_CODE = "8901030799001";
// Six cable ties for the scanner's speed, and codes no product has.
const TIE_CODES = Array.from({ length: 6 }, (_, index) => `89010307991${String(index + 10)}`);
const UNKNOWN_CODES = ["8901030799990", "8901030799991"];
// Eight more goods to scan, each its own line.
const ROW_CODES = Array.from({ length: 8 }, (_, index) => `89010307990${String(index + 10)}`);

const NO_DISCOUNT = { bill_discount_kind: "amount", bill_discount_percent: 0, bill_discount_amount: 0, extra_discounts: [] };
const line = (productId, unitId, quantity, rate) => ({
  product_id: productId,
  unit_id: unitId,
  quantity,
  rate,
  discount_kind: "percent",
  discount_percent: 0,
  discount_amount: 0,
});

describe("a new shop's first bills at 1008 × 600", () => {
  let app;
  let driver;
  let pieces;
  let box;
  let bolt;
  let ravi;
  let invoice;

  const page = pageHelpers(() => driver, () => app);
  const { waitUntil, xpath, css, hash, valueOf, heading, activeLabel, press, saveWithCtrlS, resize, ok, leaveButton, leaveTo: goTo, closeToasts } = page;
  const editor = voucherEditor(page, () => driver);

  /** What a row's field holds, read in the page: the rows are drawn afresh as they fill. */
  const rowValue = (index, label) =>
    driver.executeScript(
      `return document.querySelector('main [data-line="' + arguments[0] + '"] [aria-label="' + arguments[1] + '"]')?.value ?? null`,
      index,
      label,
    );
  const scanBox = async () => {
    const scan = await css('main input[aria-label="Scan a barcode"]');
    await waitUntil("the scan box to take the focus", async () => (await activeLabel()) === "Scan a barcode");
    return scan;
  };
  /** Scans a code new to the bill; the box empties at Enter, the line comes once the code is looked up. */
  const scan = async (code) => {
    const lines = () => app.count("main [data-line] input[aria-label=Quantity]:not([disabled])");
    const before = await lines();
    const scanInput = await css('main input[aria-label="Scan a barcode"]');
    await scanInput.sendKeys(code, Key.ENTER);
    await waitUntil(`the scan of ${code}`, async () => (await valueOf(scanInput)) === "" && (await lines()) === before + 1);
  };
  /** A row's field, by the row's position from 0. */
  const rowField = (index, label) => css(`main [data-line="${index}"] [aria-label=${JSON.stringify(label)}]`);
  const pick = async (label, typed, optionText) => {
    const picker = await css(`main input[role="combobox"][aria-label=${JSON.stringify(label)}]`);
    await picker.click();
    if (typed !== "") await picker.sendKeys(typed);
    await xpath(`//*[@role='listbox']//*[@role='option'][contains(., ${JSON.stringify(optionText)})]`);
    await waitUntil(`${optionText} to lead the list`, () =>
      driver.executeScript(
        "return document.querySelector('[role=listbox] [role=option][aria-selected=true]')?.innerText.includes(arguments[0]) ?? false",
        optionText,
      ));
    await picker.sendKeys(Key.ENTER);
  };
  /** Types over what a date box holds, then leaves it. */
  const typeDate = async (typed) => {
    const dateBox = await css('main input[data-field="date"]');
    await driver.executeScript("arguments[0].focus(); arguments[0].select()", dateBox);
    await press(typed, Key.TAB);
    return dateBox;
  };
  const saved = async (what, listRoute) => {
    await saveWithCtrlS();
    await waitUntil(`${what} saved`, async () => (await hash()) !== `#${listRoute}/new`);
  };
  const shoot = (name) => app.screenshot(`counter-walk-${name}`);

  const story = storyOf("counter-walk", () => app);

  before(async () => {
    app = await launchReady();
    driver = app.driver;
    await resize(MINIMUM);
    await ok("company_update", { input: PUNE_SHOP });
    const units = await ok("units_list", { search: null });
    pieces = units.find((unit) => unit.symbol === "Pcs");
    box = units.find((unit) => unit.symbol === "Box");
    const gst18 = (await ok("tax_rates_list", { search: null })).find((rate) => rate.rate === 1800);
    // ₹10.50 a piece, 1 Box = 12.
    bolt = await ok("products_create", {
      input: product({
        name: "Hex Bolt M8",
        sku: "HB-M8",
        barcode: BOLT_CODE,
        base_unit_id: pieces.id,
        secondary_unit_id: box.id,
        conversion_factor: 12000,
        tax_rate_id: gst18.id,
        purchase_price: 800,
        sale_price: 1050,
        opening_stock: 1000000,
        opening_stock_rate: 800,
        opening_stock_date: "2025-04-01",
      }),
    });
    for (const [index, code] of ROW_CODES.entries()) {
      await ok("products_create", {
        input: product({
          name: `Wall Plug ${index + 1}`,
          barcode: code,
          base_unit_id: pieces.id,
          tax_rate_id: gst18.id,
          sale_price: 500 + index * 100,
          opening_stock: 100000,
          opening_stock_rate: 300,
          opening_stock_date: "2025-04-01",
        }),
      });
    }
    ravi = await ok("customers_create", { input: party({ name: "Ravi Traders", phone: "9845000000", state_code: "27" }) });
    // A credit invoice nothing has been paid on: 200 bolts, ₹2,478.00 with GST.
    invoice = await ok("sales_create", {
      input: {
        customer_id: ravi.id,
        doc_date: "2025-12-01",
        price_tier: "retail",
        paid_amount: 0,
        payment_mode: "credit",
        original_id: null,
        ...NO_DISCOUNT,
        items: [line(bolt.id, pieces.id, 200000, 1050)],
      },
    });
  });

  after(async () => {
    if (app && !app.closed) await app.kill();
    await stopEnvironment();
  });

  story("a credit note against the unpaid invoice, saved as it defaults, takes it off the invoice and refunds nothing", async () => {
    const owedBefore = await ok("customer_outstanding", { id: ravi.id });
    assert.equal(owedBefore, invoice.total);
    await goTo("/sales/returns/new");
    await waitUntil("the new return", async () => (await heading()) === "New Sale Return");
    await scanBox();
    await pick("Against invoice", "", invoice.invoice_no);
    await waitUntil("the invoice's line", async () => (await rowValue(0, "Quantity")) === "200");
    // Two pieces come back, on the 10th of December typed as six digits.
    const quantity = await rowField(0, "Quantity");
    await driver.executeScript("arguments[0].select()", quantity);
    await quantity.sendKeys("2");
    const dateBox = await typeDate("101225");
    assert.equal(await valueOf(dateBox), "10/12/2025");

    const refunded = await css('main input[aria-label="Refunded (₹)"]');
    await waitUntil("the refund to default to nothing", async () => (await refunded.getAttribute("placeholder")) === "0.00");
    assert.equal(await valueOf(refunded), "");
    const cash = await xpath("//main//*[@role='radio' and normalize-space()='Cash']");
    assert.equal(await cash.getAttribute("aria-checked"), "true", "the mode stays Cash: only a refund would be paid by it");
    await xpath("//main//*[normalize-space()='Leave blank to take it all off what the invoice still owes — nothing is refunded']");
    await driver.executeScript("arguments[0].scrollIntoView({ block: 'center' })", refunded);
    await shoot("credit-note-default");

    await saved("the credit note", "/sales/returns");
    await waitUntil("the credit-note list", async () => (await hash()) === "#/sales/returns");
    const notes = await ok("sale_returns_list", { search: null });
    assert.equal(notes.length, 1);
    const note = await ok("sales_get", { id: notes[0].id });
    assert.equal(note.original_sale_id, invoice.id);
    assert.equal(note.doc_date, "2025-12-10");
    assert.equal(note.items[0].quantity, 2000);
    // ₹21.00 + 18 % = ₹24.78, rounded to ₹25.00: nothing paid out, all of it off what Ravi owes.
    assert.equal(note.total, 2500);
    assert.equal(note.paid_amount, 0);
    const payments = await ok("payments_list", { search: null });
    assert.deepEqual(payments.filter((payment) => payment.customer_id === ravi.id), [], "no refund was recorded");
    assert.equal(await ok("customer_outstanding", { id: ravi.id }), owedBefore - note.total);
  });

  story("a box of hex bolts is priced per box, and the date typed d/m/yy is the one stored", async () => {
    await goTo("/sales/new");
    await waitUntil("the new sale", async () => (await heading()) === "New Sale");
    await scanBox();
    await scan(BOLT_CODE);

    assert.equal(await rowValue(0, "Rate"), "10.5");
    const rateUnit = () => driver.executeScript("return document.querySelector('main [data-line=\"0\"] [data-field=\"rate-unit\"]')?.textContent ?? null");
    await waitUntil("the rate's unit", async () => (await rateUnit()) === "/Pcs");
    // The unit list is the platform's own drop-down, whose menu WebDriver cannot drive here: Box is
    // chosen in it as the menu would choose it.
    const unit = await rowField(0, "Unit");
    await driver.executeScript(
      `const select = arguments[0];
       select.value = String(arguments[1]);
       select.dispatchEvent(new Event("change", { bubbles: true }));`,
      unit,
      box.id,
    );
    await waitUntil("the box rate", async () => (await rowValue(0, "Rate")) === "126");
    assert.equal(await rateUnit(), "/Box");
    const quantity = await rowField(0, "Quantity");
    await driver.executeScript("arguments[0].select()", quantity);
    await quantity.sendKeys("5");
    // 5 boxes × ₹126.00 = ₹630.00, + 18 % = ₹743.40.
    await waitUntil("the line's amount", async () => (await (await css('main [data-line="0"] [data-field="amount"]')).getText()) === "₹743.40");
    const dateBox = await typeDate("8/12/25");
    assert.equal(await valueOf(dateBox), "08/12/2025");
    await shoot("box-rate");

    await saved("the sale", "/sales");
    const match = await waitUntil("the saved sale's view", async () => /^#\/sales\/(\d+)$/.exec(await hash()));
    const sale = await ok("sales_get", { id: Number(match[1]) });
    assert.equal(sale.doc_date, "2025-12-08");
    assert.deepEqual(
      sale.items.map((item) => [item.product_id, item.unit_id, item.quantity, item.rate, item.line_total]),
      [[bolt.id, box.id, 5000, 12600, 74340]],
    );
  });

  story("reads a date typed as eight digits, and refuses one it cannot read by name", async () => {
    await goTo("/purchases/new");
    await waitUntil("the new purchase", async () => (await heading()) === "New Purchase");
    await scanBox();
    const dateBox = await typeDate("10122025");
    assert.equal(await valueOf(dateBox), "10/12/2025");
    await typeDate("10/12/202");
    assert.equal(await dateBox.getAttribute("aria-invalid"), "true");
    await saveWithCtrlS();
    // The supplier is asked for first; then the date is named.
    await xpath("//main//*[normalize-space()='Select a supplier']");
    await xpath("//main//*[normalize-space()='Enter a valid purchase date']");
    await shoot("unreadable-date");
  });

  story("cancelled credit and debit notes say so in their lists, and no voucher number is cut", async () => {
    // The credit note of the first step is cancelled from its view: the reason typed, Esc, the
    // dialog opened again empty, a new reason and Enter.
    const [note] = await ok("sale_returns_list", { search: null });
    await goTo(`/sales/${note.id}`);
    const cancelButton = await xpath("//main//button[normalize-space()='Cancel voucher']");
    const reasonField = async () => {
      await cancelButton.sendKeys(Key.ENTER);
      const field = await xpath("//*[@role='alertdialog']//input[@placeholder='e.g. Wrong customer, duplicate entry']");
      await waitUntil("the reason to take the focus", () => driver.executeScript("return document.activeElement === arguments[0]", field));
      return field;
    };
    let field = await reasonField();
    await press("Wrong return");
    await press(Key.ESCAPE);
    await waitUntil("the dialog to close", async () => (await app.count("[role=alertdialog]")) === 0);
    field = await reasonField();
    assert.equal(await valueOf(field), "");
    await press("Customer kept the goods", Key.ENTER);
    await waitUntil("the credit note cancelled", async () => (await ok("sales_get", { id: note.id })).status === "cancelled");
    assert.equal((await ok("sales_get", { id: note.id })).cancel_reason, "Customer kept the goods");

    // A bill and its debit note from the supplier, the note cancelled through the core.
    const kumar = await ok("suppliers_create", { input: party({ name: "Kumar Hardware", state_code: "27", gst_registration: "regular" }) });
    const bill = await ok("purchases_create", {
      input: { supplier_id: kumar.id, doc_date: "2025-12-02", supplier_invoice_no: "KH-118", paid_amount: 0, payment_mode: "cash", original_id: null, ...NO_DISCOUNT, items: [line(bolt.id, pieces.id, 100000, 800)] },
    });
    const debit = await ok("purchase_returns_create", {
      input: { supplier_id: kumar.id, doc_date: "2025-12-03", supplier_invoice_no: null, paid_amount: 0, payment_mode: "cash", original_id: bill.id, ...NO_DISCOUNT, items: [line(bolt.id, pieces.id, 10000, 800)] },
    });
    await ok("purchases_cancel", { id: debit.id, reason: "Supplier refused the return" });

    const lists = [
      ["/sales", "Sales", invoice.invoice_no, null],
      ["/sales/returns", "Sale Returns", note.invoice_no, "Cancelled"],
      ["/purchases", "Purchases", bill.voucher_no, null],
      ["/purchases/returns", "Purchase Returns", debit.voucher_no, "Cancelled"],
    ];
    for (const [route, title, number, status] of lists) {
      await goTo(route);
      await waitUntil(`the ${title} list`, async () => (await heading()) === title);
      const cell = await xpath(`//*[@role='grid']//*[@role='gridcell' and normalize-space()=${JSON.stringify(number)}]`);
      const shown = await driver.executeScript(
        `const cell = arguments[0];
         const row = cell.closest('[role=row]');
         const cells = [...row.querySelectorAll('[role=gridcell]')];
         const headers = [...document.querySelectorAll('[role=columnheader]')].map((h) => h.innerText.trim());
         return {
           cut: cells.filter((c) => c.scrollWidth > c.clientWidth).map((c) => c.innerText),
           status: cells[headers.indexOf('STATUS')]?.innerText ?? cells[headers.indexOf('Status')]?.innerText ?? null,
           struck: [...row.querySelectorAll('s')].map((s) => s.innerText),
         };`,
        cell,
      );
      assert.deepEqual(shown.cut, [], `nothing is cut in the ${title} list`);
      assert.equal(shown.status === "" ? null : shown.status, status, `the status in the ${title} list`);
      if (status === "Cancelled") {
        assert.equal(shown.struck.length, 3, `the cancelled number, party and amount are struck in the ${title} list`);
        assert.equal(shown.struck[0], number);
      } else {
        assert.deepEqual(shown.struck, []);
      }
      await shoot(`list-${route.replaceAll("/", "-").slice(1)}`);
    }
  });

  story("keeps the bill's total and its last scanned line in view while scans push the totals down, at both sizes", async () => {
    for (const size of [MINIMUM, LAPTOP]) {
      await resize(size);
      await goTo("/sales/new");
      await waitUntil("the new sale", async () => (await heading()) === "New Sale");
      await scanBox();
      for (const code of ROW_CODES) await scan(code);
      await waitUntil("the eight lines", async () => (await app.count("main [data-line] input[aria-label=Quantity]:not([disabled])")) === ROW_CODES.length);
      const viewNow = () => driver.executeScript(`
        const main = document.querySelector('main[data-pane="content"]').getBoundingClientRect();
        const shown = document.querySelector('[data-editor-body]').getBoundingClientRect();
        const bar = document.querySelector('[data-testid="total-bar"]').getBoundingClientRect();
        // The blank line at the foot is not a scan: it may sit partly below the fold.
        const scanned = [...document.querySelectorAll('main [data-line]')].filter((line) => line.querySelector('input[aria-label=Quantity]:not([disabled])') !== null);
        const last = scanned[scanned.length - 1].getBoundingClientRect();
        return {
          barInView: bar.top >= main.top && bar.bottom <= main.bottom + 0.5 && bar.top >= shown.bottom,
          lastLineInView: last.top >= shown.top && last.bottom <= Math.min(shown.bottom, bar.top) + 0.5,
          barTotal: document.querySelector('[data-testid="total-bar-total"]').innerText,
        };`);
      // The editor scrolls the scanned line into view once it is drawn.
      let view;
      await waitUntil(`the last scanned line in view above the bar at ${size.width} × ${size.height}`, async () => {
        view = await viewNow();
        return view.lastLineInView;
      });
      assert.equal(view.barInView, true, `the total stays in view at ${size.width} × ${size.height}`);
      // 8 plugs at ₹5.00 … ₹12.00 is ₹68.00, + 18 % = ₹80.24, rounded to ₹80.00.
      assert.equal(view.barTotal, "₹80.00");
      await shoot(`total-in-view-${size.width}x${size.height}`);

      // The rows' own fields are reached without landing under the bar.
      const last = await rowField(ROW_CODES.length - 1, "Quantity");
      await driver.executeScript("arguments[0].focus()", last);
      // In view in the part of the page that scrolls, which ends above the bar.
      await waitUntil("the focused quantity in view above the bar", () =>
        driver.executeScript(`
          const field = arguments[0].getBoundingClientRect();
          const shown = document.querySelector('[data-editor-body]').getBoundingClientRect();
          const bar = document.querySelector('[data-testid="total-bar"]').getBoundingClientRect();
          return document.activeElement === arguments[0] && field.top >= shown.top - 0.5 && field.bottom <= shown.bottom + 0.5 && shown.bottom <= bar.top;`, last));

      // Esc leaves the bill, after asking.
      await press(Key.ESCAPE);
      await waitUntil("the question before leaving", async () => (await leaveButton()) !== null);
      await (await leaveButton()).click();
      await waitUntil("the sales list", async () => (await hash()) === "#/sales");
    }
  });

  story("adds every code a scanner types at full speed, once and in order, in the sale and the purchase editor, at both sizes", async () => {
    const gst18 = (await ok("tax_rates_list", { search: null })).find((rate) => rate.rate === 1800);
    for (const [index, code] of TIE_CODES.entries()) {
      await ok("products_create", {
        input: product({
          name: `Cable Tie ${index + 1}`,
          barcode: code,
          base_unit_id: pieces.id,
          tax_rate_id: gst18.id,
          sale_price: 1100 + index * 100,
          purchase_price: 650 + index * 50,
        }),
      });
    }
    // The first tie twice (once more near the end), a code nothing has in the middle and another last.
    const [unknownMiddle, unknownLast] = UNKNOWN_CODES;
    const codes = [...TIE_CODES.slice(0, 3), unknownMiddle, TIE_CODES[3], TIE_CODES[4], TIE_CODES[0], TIE_CODES[5], unknownLast];
    const expectedLines = (rateOf) =>
      TIE_CODES.map((_, index) => ({ product: `Cable Tie ${index + 1}`, quantity: index === 0 ? "2" : "1", rate: rateOf(index) }));
    const editors = [
      // ₹11 + ₹11 + ₹12 … ₹16 = ₹92.00, + 18 % = ₹108.56, rounded to ₹109.00.
      { route: "/sales/new", title: "New Sale", list: "#/sales", rateOf: (index) => String(11 + index), total: 10900 },
      // ₹6.50 + ₹6.50 + ₹7.00 … ₹9.00 = ₹53.00, + 18 % = ₹62.54, rounded to ₹63.00.
      { route: "/purchases/new", title: "New Purchase", list: "#/purchases", rateOf: (index) => String(6.5 + index * 0.5), total: 6300 },
    ];
    // A toast goes after a few seconds, before a slow burst is over: each is noted as it comes. A
    // toast is counted when its text is on screen more often than before, so a toast drawn afresh
    // (the toasts move when the window is resized) is not counted twice.
    const noteToasts = () =>
      driver.executeScript(`
        window.__toastsSeen?.observer.disconnect();
        const seen = { texts: [], onScreen: new Map() };
        seen.observer = new MutationObserver(() => {
          const now = new Map();
          for (const toast of document.querySelectorAll('[data-sonner-toast]:not([data-removed="true"])')) {
            if (toast.textContent !== '') now.set(toast.textContent, (now.get(toast.textContent) ?? 0) + 1);
          }
          for (const [text, count] of now) for (let n = seen.onScreen.get(text) ?? 0; n < count; n += 1) seen.texts.push(text);
          seen.onScreen = now;
        });
        seen.observer.observe(document.body, { childList: true, subtree: true, characterData: true });
        window.__toastsSeen = seen;`);
    const toastCount = (text) => driver.executeScript("return window.__toastsSeen.texts.filter((t) => t.includes(arguments[0])).length", text);
    const lastLineInView = () =>
      driver.executeScript(`
        const rows = [...document.querySelectorAll('main [data-line]')].filter((row) => row.querySelector('[role=combobox]')?.value !== '');
        const last = rows[rows.length - 1].getBoundingClientRect();
        const shown = document.querySelector('[data-editor-body]').getBoundingClientRect();
        const bar = document.querySelector('[data-testid="total-bar"]').getBoundingClientRect();
        // Below the scan bar, which stays at the top of the editor while the lines scroll under it.
        const scanBar = document.querySelector('[data-scan-bar]').getBoundingClientRect();
        return last.top >= Math.max(shown.top, scanBar.bottom) - 0.5 && last.bottom <= Math.min(shown.bottom, bar.top) + 0.5;`);

    for (const size of [MINIMUM, LAPTOP]) {
      await resize(size);
      for (const target of editors) {
        // Both speeds and codes back to back at the smallest size, the fastest at the laptop's.
        for (const everyMs of size === MINIMUM ? [250, 60, 0] : [0]) {
          const round = `${target.title} at ${everyMs === 0 ? "codes back to back" : `a code every ${everyMs} ms`}, ${size.width} × ${size.height}`;
          await goTo(target.route);
          await waitUntil(`the ${target.title}`, async () => (await heading()) === target.title);
          await scanBox();
          // The last round's toasts are closed first: this round's are counted from none.
          await closeToasts();
          await waitUntil("the last round's toasts closed", async () => (await app.count('[data-sonner-toast]:not([data-removed="true"])')) === 0);
          await noteToasts();
          await typeAsScanner(await editor.scanBox(), codes, { everyMs });

          const expected = expectedLines(target.rateOf);
          let lines;
          await waitUntil(`every tie on its line (${round})`, async () => {
            lines = await editor.productLines();
            // The page's objects come back with their keys in an order of the driver's own.
            return isDeepStrictEqual(lines, expected);
          }).catch(() => undefined);
          assert.deepEqual(lines, expected, `every tie once, in scan order (${round})`);
          await waitUntil(`the total (${round})`, async () =>
            (await driver.executeScript("return document.querySelector('[data-testid=\"total-bar-total\"]').innerText")) === rupees(target.total));
          // Each code that found nothing has its own toast; the last one stays in the box, selected.
          const told = () => Promise.all(UNKNOWN_CODES.map((unknown) => toastCount(`No product has the barcode ${unknown}`)));
          await waitUntil(`a toast for each unknown code (${round})`, async () => (await told()).every((count) => count > 0)).catch(() => undefined);
          assert.deepEqual(await told(), [1, 1], `one toast for each unknown code (${round}); seen: ${JSON.stringify(await driver.executeScript("return window.__toastsSeen.texts"))}`);
          const box = await editor.scanBox();
          await waitUntil(`the last unknown code selected in the box (${round})`, () =>
            driver.executeScript(
              "const box = arguments[0]; return document.activeElement === box && box.value === arguments[1] && box.selectionStart === 0 && box.selectionEnd === box.value.length",
              box,
              unknownLast,
            ));
          await waitUntil(`the last scanned line in view above the total (${round})`, lastLineInView);
          if (everyMs === 0) await app.screenshot(`scanner-speed-${target.route.split("/")[1]}-${size.width}x${size.height}`);

          await press(Key.ESCAPE);
          await waitUntil("the question before leaving", async () => (await leaveButton()) !== null);
          await (await leaveButton()).click();
          await waitUntil(`the list after ${target.title}`, async () => (await hash()) === target.list);
        }
      }
    }
  });
});
