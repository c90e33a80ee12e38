// The master data as a shop keeper keeps it, in the real window: the company profile with its GSTIN
// and logo, a unit, a tax rate, a brand, a category, a customer and a supplier, and a product with
// opening stock made through all four steps of its form and found again by search. Every list and
// form is photographed under build/screenshots/.
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";
import { after, before, describe } from "node:test";

import { By, Key } from "selenium-webdriver";

import { launchReady, stopEnvironment } from "../lib/app.mjs";
import { literal, pageHelpers, storyOf } from "../lib/page.mjs";

/** A small PNG drawn here: the shop's red with a white block, so the badge visibly changes. */
function logoPng(size = 64) {
  const chunk = (type, data) => {
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, "ascii"), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(zlib.crc32(body));
    return Buffer.concat([length, body, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header.set([8, 2, 0, 0, 0], 8); // 8-bit RGB, no interlace
  const rows = [];
  for (let y = 0; y < size; y += 1) {
    const row = Buffer.alloc(1 + size * 3);
    for (let x = 0; x < size; x += 1) {
      const inner = x >= size / 4 && x < (size * 3) / 4 && y >= size / 4 && y < (size * 3) / 4;
      row.set(inner ? [255, 255, 255] : [179, 18, 43], 1 + x * 3);
    }
    rows.push(row);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", zlib.deflateSync(Buffer.concat(rows))),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

describe("the master data pages", () => {
  let app;
  let driver;
  let tempDir;

  const { waitUntil, xpath, button, goTo, waitForHeading, click, valueOf: value, markToasts, toast } = pageHelpers(() => driver, () => app);
  const dialogScope = (title) => `//*[@role='dialog' and .//h2[normalize-space()=${literal(title)}]]`;
  // A field's control, found through its label as a person finds it.
  const control = async (label, scope = "//main") => {
    const element = await xpath(`${scope}//label[normalize-space(text()[1])=${literal(label)}]`);
    return driver.findElement(By.id(await element.getAttribute("for")));
  };
  const fill = async (label, text, scope) => {
    const input = await control(label, scope);
    await input.clear();
    await input.sendKeys(text);
    return input;
  };
  const choose = async (label, optionText, scope) => {
    const select = await control(label, scope);
    await waitUntil(`the option ${optionText}`, async () => (await select.findElements(By.xpath(`./option[normalize-space()=${literal(optionText)}]`))).length > 0);
    await select.findElement(By.xpath(`./option[normalize-space()=${literal(optionText)}]`)).click();
    return select;
  };
  // Toasts stay a few seconds, so one from an earlier save must not pass for the answer to this one;
  // the answer stays on screen for the screenshot that follows.
  const toastAfter = async (text, action) => {
    await markToasts();
    await action();
    await toast(text, { keep: true });
  };
  const gridRow = (text) => xpath(`//*[@role='grid']//*[@role='row'][.//*[normalize-space(text())=${literal(text)}]]`);
  const rowText = async (text) => driver.executeScript("return arguments[0].textContent", await gridRow(text));
  const toTop = () => driver.executeScript("document.querySelector('[data-pane=\"content\"]')?.scrollTo(0, 0)");
  const shot = async (name) => {
    await driver.executeScript("document.activeElement?.blur?.()");
    return app.screenshot(name);
  };
  // A long form's lower part, with the named field in the middle of the window.
  const shotAround = async (name, label) => {
    await driver.executeScript("arguments[0].scrollIntoView({block: 'center'})", await control(label));
    return shot(name);
  };
  const openList = async (route, heading) => {
    await goTo(route);
    await waitForHeading(heading);
    await xpath("//*[@role='grid']");
  };
  const newRecord = async (label, heading) => {
    // The page's own button, wherever its header puts it.
    await click(await button(label, ""));
    await waitForHeading(heading);
  };
  // Saves a list page's form and waits for the list it returns to.
  const saveForm = async (listHeading) => {
    await toastAfter("Saved", async () => click(await button("Save", "//main")));
    await waitForHeading(listHeading);
  };
  const story = storyOf("masters", () => app);

  before(async () => {
    tempDir = fs.mkdtempSync(path.join(os.tmpdir(), "ferovanta-masters-"));
    app = await launchReady();
    driver = app.driver;
  });

  after(async () => {
    if (app && !app.closed) await app.kill();
    await stopEnvironment();
    fs.rmSync(tempDir, { recursive: true, force: true });
  });

  story("fills the company profile with a GSTIN that chooses its state, and keeps the legal name it does not show", async () => {
    // Another path (an import, an older version) stored a legal name; the page must not wipe it.
    const seeded = await app.command("company_update", {
      input: { name: "My Hardware Store", legal_name: "Sharma Hardware Private Limited", gst_registration: "unregistered" },
    });
    assert.equal(seeded.ok?.legal_name, "Sharma Hardware Private Limited");

    await goTo("/settings");
    await waitForHeading("Settings");
    await app.find('[data-testid="company-form"]');
    const name = await control("Shop name");
    await waitUntil("the stored shop name", async () => (await value(name)) === "My Hardware Store");
    await fill("Shop name", "Sharma Hardware & Sanitary");
    await choose("GST registration", "Regular — charges GST (Tax Invoice)");

    // Regular with no GSTIN cannot be saved.
    await click(await button("Save", "//main"));
    await xpath("//main//*[@role='alert' and normalize-space()='Enter your GSTIN, or set GST registration to Not registered']");

    await fill("GSTIN", "27aapfu0939f1zv");
    const state = await control("State");
    await waitUntil("the state chosen by the GSTIN", async () => (await value(state)) === "27");
    assert.equal(await value(await control("State code")), "27");
    await fill("Phone", "98220 12345 / 020-24451234");
    await fill("Email", "accounts@sharmahardware.in");
    await fill("Address line 1", "112 Laxmi Road");
    await fill("Address line 2", "Near Mandai");
    await fill("City", "Pune");
    await fill("PIN code", "411 002");
    await fill("Bank name", "State Bank of India");
    await fill("Account number", "3012 4567 8901");
    await fill("IFSC", "sbin0001234");
    await fill("UPI ID", "sharmahardware@okhdfc");
    await fill("Terms & conditions", "Goods once sold will not be taken back. Subject to Pune jurisdiction.");
    await shotAround("settings-company-form-invoice", "Account number");
    await toTop();
    await shot("settings-company-form");

    await toastAfter("Company profile saved", async () => click(await button("Save", "//main")));
    const saved = (await app.command("company_get")).ok;
    assert.equal(saved.name, "Sharma Hardware & Sanitary");
    assert.equal(saved.legal_name, "Sharma Hardware Private Limited");
    assert.equal(saved.gstin, "27AAPFU0939F1ZV");
    assert.equal(saved.state_code, "27");
    assert.equal(saved.state, "Maharashtra");
    assert.equal(saved.pincode, "411002");
    assert.equal(saved.bank_account, "301245678901");
    assert.equal(saved.bank_ifsc, "SBIN0001234");
    assert.equal(saved.gst_registration, "regular");
    // The form mirrors the reply: the GSTIN now shows as stored.
    await waitUntil("the stored GSTIN in the form", async () => (await value(await control("GSTIN"))) === "27AAPFU0939F1ZV");
  });

  story("uploads a logo picked from a file, shows it in the frame, and replaces the initials", async () => {
    const file = path.join(tempDir, "shop-logo.png");
    fs.writeFileSync(file, logoPng());
    const block = await app.find('[data-testid="logo-block"]');
    await button("Upload logo", "//*[@data-testid='logo-block']");
    await toastAfter("Logo updated", async () => (await app.find('[data-testid="logo-file"]')).sendKeys(file));
    await button("Replace logo", "//*[@data-testid='logo-block']");
    const logo = (await app.command("company_logo")).ok;
    assert.equal(logo, `data:image/png;base64,${fs.readFileSync(file).toString("base64")}`);
    await waitUntil("the logo in the logo block and the ribbon", async () =>
      (await driver.findElements(By.xpath(`//img[@src=${literal(logo)}]`))).length >= 2);
    assert.match(await block.getText(), /Shown in the app and on your printed invoices\./);
    await toTop();
    await shot("settings-logo");
  });

  story("adds a unit, and shows the core's refusal of a duplicate name unchanged", async () => {
    await openList("/units", "Units");
    await gridRow("Pieces");
    await shot("units-list");

    await newRecord("New Unit", "New Unit");
    await fill("Name", "Coil");
    await fill("Symbol", "coil");
    await shot("unit-form");
    await saveForm("Units");
    await gridRow("Coil");

    const refusal = (await app.command("units_create", { input: { name: "COIL", symbol: "x" } })).err?.message;
    assert.equal(refusal, "A unit with this name already exists");
    await newRecord("New Unit", "New Unit");
    await fill("Name", "coil");
    await fill("Symbol", "Cl");
    await toastAfter(refusal, async () => click(await button("Save", "//main")));
    await waitForHeading("New Unit");
    await shot("unit-duplicate-refused");
    await click(await button("Cancel", "//main"));
    await waitForHeading("Units");
  });

  story("adds a tax rate shown as a percentage", async () => {
    await openList("/tax-rates", "Tax Rates");
    await gridRow("GST 18%");
    await newRecord("New Rate", "New Tax Rate");
    await fill("Name", "GST 0.25% (rough diamonds)");
    await fill("Rate (%)", "0.25");
    await shot("tax-rate-form");
    await saveForm("Tax Rates");
    assert.match(await rowText("GST 0.25% (rough diamonds)"), /0\.25%/);
    await shot("tax-rates-list");
  });

  story("adds a brand and a category", async () => {
    await openList("/brands", "Brands");
    await newRecord("New Brand", "New Brand");
    await fill("Name", "Supreme");
    await fill("Description", "PVC pipes and fittings");
    await shot("brand-form");
    await saveForm("Brands");
    assert.match(await rowText("Supreme"), /PVC pipes and fittings/);
    await shot("brands-list");

    await openList("/categories", "Categories");
    await newRecord("New Category", "New Category");
    await fill("Name", "Plumbing");
    await saveForm("Categories");
    await gridRow("Plumbing");
    await newRecord("New Category", "New Category");
    await fill("Name", "Hand Tools");
    await fill("Description", "Hammers, spanners, screwdrivers");
    await shot("category-form");
    await saveForm("Categories");
    assert.match(await rowText("Hand Tools"), /Hammers, spanners, screwdrivers/);
    assert.match(await rowText("Plumbing"), /—/);
    await shot("categories-list");
  });

  story("adds a customer who owes a negative opening balance, and a supplier on composition", async () => {
    await openList("/customers", "Customers");
    await newRecord("New Customer", "New Customer");
    await fill("Name", "Ravi Constructions");
    await fill("Company name", "Ravi Constructions LLP");
    await fill("Phone", "98765 43210");
    await fill("GSTIN", "24AAACR5055K1ZD");
    await waitUntil("Gujarat chosen by the GSTIN", async () => (await value(await control("State"))) === "24");
    await fill("City", "Surat");
    await fill("PIN code", "395003");
    await fill("Opening balance (₹)", "-500");
    await fill("Credit limit (₹)", "50000");
    await shotAround("customer-form-financials", "Opening balance (₹)");
    await toTop();
    await shot("customer-form");
    await saveForm("Customers");
    const customer = (await app.command("customers_list", { search: "Ravi" })).ok[0];
    assert.equal(customer.opening_balance, -50000);
    assert.equal(customer.credit_limit, 5000000);
    assert.equal(customer.state, "Gujarat");
    assert.match(await rowText("Ravi Constructions"), /98765 43210.*24AAACR5055K1ZD.*−₹500\.00.*Active/);
    await shot("customers-list");

    await openList("/suppliers", "Suppliers");
    await newRecord("New Supplier", "New Supplier");
    await fill("Name", "Gupta Sanitary Suppliers");
    await fill("Phone", "0671-2345678");
    await fill("GSTIN", "21aaaco1234b1zg");
    await waitUntil("Odisha chosen by the GSTIN", async () => (await value(await control("State"))) === "21");
    await choose("GST registration", "Composition — no GST on their bills");
    await fill("Opening balance (₹)", "1250.50");
    await shotAround("supplier-form-tax", "GST registration");
    await toTop();
    await shot("supplier-form");
    await saveForm("Suppliers");
    const supplier = (await app.command("suppliers_list", { search: "Gupta" })).ok[0];
    assert.equal(supplier.gstin, "21AAACO1234B1ZG");
    assert.equal(supplier.gst_registration, "composition");
    assert.equal(supplier.opening_balance, 125050);
    assert.match(await rowText("Gupta Sanitary Suppliers"), /₹1,250\.50/);
    await shot("suppliers-list");
  });

  story("creates a product with opening stock through all four steps, and finds it by search", async () => {
    await openList("/products", "Products");
    await shot("products-list-empty");
    await newRecord("New Product", "New Product");
    const step = () => driver.executeScript("return document.querySelector('[data-testid=\"product-step\"]').textContent");

    await fill("Name", "Supreme PVC Elbow 1 inch");
    await fill("SKU / Code", "ELB-25");
    await fill("Barcode", "8901234567895");
    await choose("Brand", "Supreme");
    await fill("Rack / Location", "B-2");
    await fill("HSN / SAC", "3917");
    // A category made on the spot is chosen in the form once its dialog closes.
    await click(await xpath("//main//button[@aria-label='New category']"));
    const dialog = dialogScope("New category");
    await fill("Name", "Pipe Fittings", dialog);
    await shot("product-new-category-dialog");
    await toastAfter("Category added", async () => click(await button("Save", dialog)));
    const category = await control("Category");
    await waitUntil("the new category chosen", async () =>
      (await driver.executeScript("return arguments[0].selectedOptions[0]?.textContent", category)) === "Pipe Fittings");
    await shot("product-step-1-general");

    await click(await button("Next", "//main"));
    await waitUntil("the pricing step", async () => (await step()) === "Step 2 of 4 · Pricing");
    await fill("MRP (₹)", "45");
    await fill("Purchase price (₹)", "25");
    await fill("Sale price (₹)", "38");
    const wholesale = await fill("Wholesale price (₹)", "32");
    await shot("product-step-2-pricing");
    // Enter moves on, as Next does.
    await wholesale.sendKeys(Key.ENTER);
    await waitUntil("the units step", async () => (await step()) === "Step 3 of 4 · Units & Tax");

    await choose("Base unit", "Pieces (Pcs)");
    // The tax rate is a searchable list: "GST 18" typed, space and all, finds GST 18%.
    const rate = await driver.findElement(By.css('main input[role="combobox"][aria-label="Tax rate"]'));
    await rate.sendKeys("GST 18");
    await waitUntil("GST 18% alone in the list", async () =>
      JSON.stringify(await driver.executeScript("return [...document.querySelectorAll('[role=listbox] [role=option]')].map((o) => o.textContent)")) === '["GST 18%"]');
    await rate.sendKeys(Key.ENTER);
    await waitUntil("GST 18% chosen", async () => (await value(rate)) === "GST 18%");
    assert.equal(await step(), "Step 3 of 4 · Units & Tax", "Enter chose the rate and stayed on the step");
    await choose("Secondary unit", "Box (Box)");
    await (await control("Secondary unit")).sendKeys(Key.ENTER);
    await xpath("//main//*[@role='alert' and normalize-space()='How many base units make one secondary unit?']");
    assert.equal(await step(), "Step 3 of 4 · Units & Tax");
    await fill("Conversion factor", "12");
    await xpath("//main//p[normalize-space()='How many Pcs make 1 Box']");
    await shot("product-step-3-units");
    await click(await button("Next", "//main"));
    await waitUntil("the stock step", async () => (await step()) === "Step 4 of 4 · Stock");

    await fill("Reorder level", "20");
    await fill("Opening stock", "150");
    await shot("product-step-4-stock");
    await saveForm("Products");
    await gridRow("Supreme PVC Elbow 1 inch");

    const [product] = (await app.command("products_list", { search: "ELB-25" })).ok;
    assert.equal(product.quantity_on_hand, 150000);
    assert.equal(product.average_cost, 2500, "the opening rate defaults to the purchase price");
    assert.equal(product.conversion_factor, 12000);
    assert.equal(product.category_name, "Pipe Fittings");
    assert.equal(product.tax_rate, 1800);
    assert.match(await rowText("Supreme PVC Elbow 1 inch"), /ELB-25.*Pipe Fittings.*₹38\.00.*150 Pcs.*Active/);
    await shot("products-list");

    // A second item that is low on stock, so the list shows the caution colour.
    await newRecord("New Product", "New Product");
    await fill("Name", "Taparia Screwdriver Set");
    await choose("Category", "Hand Tools");
    await click(await button("Next", "//main"));
    await fill("Sale price (₹)", "349");
    await click(await button("Next", "//main"));
    await choose("Base unit", "Numbers (Nos)");
    await click(await button("Next", "//main"));
    await fill("Reorder level", "5");
    await fill("Opening stock", "3");
    await fill("Opening rate (₹)", "240");
    await saveForm("Products");
    await gridRow("Taparia Screwdriver Set");

    const search = await driver.findElement(By.css("main input[data-page-search]"));
    await search.sendKeys("elb");
    await waitUntil("the search to leave one product", async () =>
      (await app.count("//*[@role='grid']//*[@role='row' and .//*[@role='gridcell']]", { xpath: true })) === 1);
    await gridRow("Supreme PVC Elbow 1 inch");
    await shot("products-search");
    await search.clear();
    await search.sendKeys("8901234567895");
    await gridRow("Supreme PVC Elbow 1 inch");
    await search.sendKeys(Key.chord(Key.CONTROL, "a"), Key.BACK_SPACE);
    await gridRow("Taparia Screwdriver Set");
    await shot("products-list-low-stock");
  });

  story("opens the product for editing with its stock, not its opening fields", async () => {
    await driver.actions({ async: true }).doubleClick(await gridRow("Supreme PVC Elbow 1 inch")).perform();
    await waitForHeading("Edit Product");
    await click(await xpath("//main//*[@role='tab' and normalize-space()='Stock']"));
    await xpath("//main//*[normalize-space()='On hand: 150 · Avg cost: ₹25.00 · Value: ₹3,750.00']");
    assert.equal((await driver.findElements(By.xpath("//main//label[normalize-space(text()[1])='Opening stock']"))).length, 0);
    await shot("product-edit-stock");
    await click(await button("Cancel", "//main"));
    await waitForHeading("Products");
  });
});
