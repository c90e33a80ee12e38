// The clerk's keyboard habits in the real window, at its smallest size (1008 × 600) and at a
// laptop's (1280 × 720): text typed into a list and left with Tab is taken when it matches and kept,
// marked, when it does not, so nothing is saved with a choice nobody made; Ctrl+S saves the product
// form from any of its steps; the payment and expense forms open on the field filled first; a date
// box clicked into takes the digits typed next as the new date; and each scanned line stays in view
// above the bill's total. Masters are made through the core; what a step is about is typed, and its
// result is read back through the core.
import assert from "node:assert/strict";
import { after, before, describe } from "node:test";

import { By, Key } from "selenium-webdriver";

import { launchReady, stopEnvironment } from "../lib/app.mjs";
import { literal, pageHelpers, storyOf } from "../lib/page.mjs";
import { PUNE_SHOP, partyInput as party, productInput as product } from "../lib/records.mjs";

const MINIMUM = { width: 1008, height: 600 };
const LAPTOP = { width: 1280, height: 720 };
// Eight goods to scan, each its own line.
const CODES = Array.from({ length: 8 }, (_, index) => `89010307995${String(index + 10)}`);

describe("the clerk's keyboard habits", () => {
  let app;
  let driver;
  let karn;
  let gst18;

  const page = pageHelpers(() => driver, () => app);
  const { waitUntil, xpath, css, hash, click, valueOf, waitForHeading, activeLabel, markToasts, toast, press, chord, saveWithCtrlS, resize, ok, leaveTo: goTo } = page;

  const story = storyOf("counter-habits", () => app);
  const shoot = (name) => app.screenshot(`counter-habits-${name}`);

  /** A new sale, whatever bill an earlier step left open. */
  const freshSale = async () => {
    await goTo("/sales");
    await goTo("/sales/new");
    await waitForHeading("New Sale");
    await waitUntil("the focus on the scan box", async () => (await activeLabel()) === "Scan a barcode");
  };
  const picker = (label) => css(`main input[role="combobox"][aria-label=${JSON.stringify(label)}]`);
  /** The label of the field that has the focus: its own, or the one its field gives it. */
  const focusedField = () =>
    driver.executeScript("const el = document.activeElement; return el?.getAttribute('aria-label') ?? el?.labels?.[0]?.innerText.replace('*', '').trim() ?? null");
  const step = () => driver.executeScript("return document.querySelector('[data-testid=\"product-step\"]')?.textContent ?? null");
  const openStep = async (name) => {
    await click(await xpath(`//main//*[@role='tab' and normalize-space()=${literal(name)}]`));
    await waitUntil(`the ${name} step`, async () => (await step())?.endsWith(name));
  };
  const newProduct = async (name) => {
    await goTo("/products");
    await waitForHeading("Products");
    await chord(Key.CONTROL, "n");
    await waitForHeading("New Product");
    const nameBox = await css('main input[placeholder="Product name"]');
    await waitUntil("the focus on the name", async () => (await driver.executeScript("return document.activeElement === arguments[0]", nameBox)) === true);
    await nameBox.sendKeys(name);
    await openStep("Units & Tax");
    const base = await xpath("//main//label[normalize-space(text()[1])='Base unit']/following-sibling::select");
    await base.findElement(By.xpath("./option[normalize-space()='Pieces (Pcs)']")).click();
  };
  const savedProduct = async (name) => {
    await waitForHeading("Products");
    const found = (await ok("products_list", { search: name })).filter((p) => p.name === name);
    assert.equal(found.length, 1, `${name} saved once`);
    return found[0];
  };
  const listOpen = () => driver.executeScript("return document.querySelectorAll('[role=listbox]').length > 0");
  /** A picker as the clerk sees it, for a wait on it that timed out: its text, its list, where the cursor is. */
  const pickerInWords = async (box) => {
    const state = await driver.executeScript(
      `const box = arguments[0];
       const rows = [...document.querySelectorAll('[role=listbox] [role=option]')].map((row) => row.innerText.trim() + (row.getAttribute('aria-selected') === 'true' ? ' (highlighted)' : ''));
       const focus = document.activeElement;
       return { value: box.value, open: box.getAttribute('aria-expanded'), rows, focus: focus?.getAttribute('aria-label') ?? focus?.tagName ?? null };`,
      box,
    );
    return `the picker reads ${JSON.stringify(state.value)}, its list ${state.open === "true" ? `is open with ${JSON.stringify(state.rows)}` : "is closed"}, and the cursor is on ${state.focus}`;
  };
  const noMatchMark = () =>
    driver.executeScript("const box = document.querySelector(arguments[0]); return box ? document.getElementById(box.getAttribute('aria-describedby'))?.innerText ?? null : null", 'main input[role="combobox"][aria-invalid="true"]');
  /** The line holding a product lies whole inside the part of the editor that scrolls, above the total bar. */
  const lineInView = (name) =>
    driver.executeScript(
      `const row = [...document.querySelectorAll('main [data-line]')].find((r) => r.querySelector('[role=combobox]')?.value === arguments[0]);
       if (!row) return false;
       const line = row.getBoundingClientRect();
       const shown = document.querySelector('[data-editor-body]').getBoundingClientRect();
       const bar = document.querySelector('[data-testid="total-bar"]').getBoundingClientRect();
       return line.top >= shown.top - 0.5 && line.bottom <= shown.bottom + 0.5 && shown.bottom <= bar.top + 0.5;`,
      name,
    );

  before(async () => {
    app = await launchReady();
    driver = app.driver;
    await resize(MINIMUM);
    await ok("company_update", { input: PUNE_SHOP });
    const pieces = (await ok("units_list", { search: null })).find((unit) => unit.symbol === "Pcs");
    gst18 = (await ok("tax_rates_list", { search: null })).find((rate) => rate.rate === 1800);
    for (const [index, code] of CODES.entries()) {
      await ok("products_create", {
        input: product({ name: `Wall Plug ${index + 1}`, barcode: code, base_unit_id: pieces.id, tax_rate_id: gst18.id, sale_price: 500 + index * 100 }),
      });
    }
    karn = await ok("customers_create", { input: party({ name: "Karn Electricals", phone: "9810012345", state_code: "27" }) });
    await ok("customers_create", { input: party({ name: "Asha Builders", phone: "9810054321", state_code: "27" }) });
  });

  after(async () => {
    if (app && !app.closed) await app.kill();
    await stopEnvironment();
  });

  story("takes GST 18% for GST 18 typed into the tax rate and left with Tab, and saves the product with it", async () => {
    await newProduct("Brass Hinge 4in");
    const rate = await picker("Tax rate");
    await click(rate);
    await press("GST 18", Key.TAB);
    await waitUntil("GST 18% taken", async () => (await valueOf(rate)) === "GST 18%");
    assert.equal(await listOpen(), false);
    assert.equal(await focusedField(), "Secondary unit", "Tab moved on to the next field");
    await shoot("tax-rate-taken-1008x600");
    // Saved from the step that shows Next, not Save.
    await markToasts();
    await saveWithCtrlS();
    await toast("Saved");
    const hinge = await savedProduct("Brass Hinge 4in");
    assert.equal(hinge.tax_rate_id, gst18.id);
    assert.equal(hinge.tax_rate, 1800);
  });

  story("keeps a tax rate that matches nothing, marked No matches, and saves nothing until it is mended", async () => {
    for (const size of [MINIMUM, LAPTOP]) {
      await resize(size);
      const name = `Tower Bolt ${size.width}`;
      await newProduct(name);
      const rate = await picker("Tax rate");
      await click(rate);
      await press("GST 99", Key.TAB);
      await waitUntil("the text kept", async () => (await valueOf(rate)) === "GST 99");
      assert.equal(await noMatchMark(), "No matches");
      await shoot(`tax-rate-no-matches-${size.width}x${size.height}`);

      await markToasts();
      await saveWithCtrlS();
      await toast("Tax rate: nothing matches “GST 99” — pick from the list or clear it");
      assert.equal(await activeLabel(), "Tax rate", "the focus is back in the rate");
      assert.equal((await ok("products_list", { search: name })).length, 0, "nothing saved");

      // Mended in place: the text is still there to correct.
      await chord(Key.CONTROL, "a");
      await press("GST 5", Key.TAB);
      await waitUntil("GST 5% taken", async () => (await valueOf(rate)) === "GST 5%");
      await markToasts();
      await saveWithCtrlS();
      await toast("Saved");
      assert.equal((await savedProduct(name)).tax_rate, 500);
    }
    await resize(MINIMUM);
  });

  story("saves the product form with Ctrl+S from each of its four steps", async () => {
    const steps = [
      ["General", 'main input[placeholder="Product name"]'],
      ["Pricing", 'main input[placeholder="0.00"]'],
      ["Units & Tax", 'main input[role="combobox"][aria-label="Tax rate"]'],
      ["Stock", 'main input[placeholder="0"]'],
    ];
    for (const [index, [name, field]] of steps.entries()) {
      const productName = `Step Save ${index + 1}`;
      await newProduct(productName);
      await openStep(name);
      await click(await css(field));
      if (index === 0) await shoot("ctrl-s-general-step-1008x600");
      await markToasts();
      await saveWithCtrlS();
      await toast("Saved");
      await savedProduct(productName);
    }
  });

  story("opens a new payment on its party and a new expense on its category", async () => {
    await goTo("/payments");
    await waitForHeading("Payments");
    await chord(Key.CONTROL, "n");
    await waitForHeading("Record Payment");
    await waitUntil("the focus on the customer", async () => (await activeLabel()) === "Customer");
    // The party is typed and taken with Tab, as a clerk goes on to the amount.
    await press("asha");
    await xpath("//*[@role='listbox']//*[@role='option'][contains(., 'Asha Builders')]");
    await press(Key.TAB);
    await waitUntil("Asha taken", async () => (await valueOf(await picker("Customer"))) === "Asha Builders");
    await shoot("payment-opens-on-party-1008x600");
    await press(Key.ESCAPE);
    await waitForHeading("Payments");

    await goTo("/expenses");
    await waitForHeading("Expenses");
    await chord(Key.CONTROL, "n");
    await waitForHeading("New Expense");
    await waitUntil("the focus on the category", async () => (await focusedField()) === "Category");
    await press(Key.ESCAPE);
    await waitForHeading("Expenses");
  });

  story("takes the customer typed and left with Tab, and the invoice date a click and eight digits type over", async () => {
    await freshSale();
    await press(CODES[0], Key.ENTER);
    await waitUntil("the scanned line", async () => (await app.count("main [data-line] input[aria-label=Quantity]:not([disabled])")) === 1);

    const customer = await picker("Customer");
    await click(customer);
    await press("Karn", Key.TAB);
    await waitUntil("Karn Electricals taken", async () => (await valueOf(customer)) === "Karn Electricals").catch(async (error) => {
      error.message += `; ${await pickerInWords(customer)}`;
      throw error;
    });

    // A click in the date box selects the date, so the digits typed replace it.
    const dateBox = await css('main input[data-field="date"]');
    await click(dateBox);
    assert.deepEqual(
      await driver.executeScript("return [arguments[0].selectionStart, arguments[0].selectionEnd, arguments[0].value.length]", dateBox),
      [0, 10, 10],
    );
    await press("05112025");
    await waitUntil("the typed date alone in the box", async () => (await valueOf(dateBox)) === "05112025");
    await press(Key.TAB);
    await waitUntil("the date written out", async () => (await valueOf(dateBox)) === "05/11/2025");
    await shoot("sale-customer-and-date-1008x600");

    await saveWithCtrlS();
    const match = await waitUntil("the saved sale", async () => /^#\/sales\/(\d+)$/.exec(await hash()));
    const sale = await ok("sales_get", { id: Number(match[1]) });
    assert.equal(sale.customer_id, karn.id);
    assert.equal(sale.doc_date, "2025-11-05");
  });

  story("keeps a customer that matches nothing in the box and saves no walk-in sale in its place", async () => {
    const before = (await ok("sales_list", { search: null })).length;
    await freshSale();
    await press(CODES[1], Key.ENTER);
    await waitUntil("the scanned line", async () => (await app.count("main [data-line] input[aria-label=Quantity]:not([disabled])")) === 1);
    const customer = await picker("Customer");
    await click(customer);
    await press("Zeenat", Key.TAB);
    await waitUntil("the text kept", async () => (await valueOf(customer)) === "Zeenat");
    assert.equal(await noMatchMark(), "No matches");
    await shoot("sale-customer-no-matches-1008x600");
    await markToasts();
    await saveWithCtrlS();
    await toast("Customer: nothing matches “Zeenat” — pick from the list or clear it");
    assert.equal((await ok("sales_list", { search: null })).length, before, "no sale saved");
  });

  story("keeps each scanned line in view above the bill's total, at both sizes", async () => {
    for (const size of [MINIMUM, LAPTOP]) {
      await resize(size);
      await freshSale();
      for (const [index, code] of CODES.entries()) {
        const box = await css('main input[aria-label="Scan a barcode"]');
        await box.sendKeys(code, Key.ENTER);
        await waitUntil(`line ${index + 1} in view`, () => lineInView(`Wall Plug ${index + 1}`));
      }
      await shoot(`scanned-lines-in-view-${size.width}x${size.height}`);
      // A second scan of the first product adds to its line, which is brought back into view.
      await (await css('main input[aria-label="Scan a barcode"]')).sendKeys(CODES[0], Key.ENTER);
      await waitUntil("the first line in view again", async () =>
        (await lineInView("Wall Plug 1")) &&
        (await driver.executeScript("return document.querySelector('main [data-line=\"0\"] input[aria-label=Quantity]').value")) === "2");
      assert.equal(await activeLabel(), "Scan a barcode", "the scan box keeps the focus");
      await shoot(`rescanned-line-in-view-${size.width}x${size.height}`);
    }
  });
});
