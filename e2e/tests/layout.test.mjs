// The frame at the sizes a shop's screen gives it, in the real window: list pages keep their grid's
// rows at the minimum size, the status bar shows only whole keys, a new page opens at its top, the
// ribbon follows the page, the print pages lead back, a toast stands clear of Save, and a long list
// left while it loads comes back whole.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";

import { By, Key } from "selenium-webdriver";

import { launchReady, stopEnvironment } from "../lib/app.mjs";
import { pageHelpers } from "../lib/page.mjs";
import { partyInput, productInput, seededMasters, seedSales } from "../lib/records.mjs";

const MINIMUM = { width: 1008, height: 600 };
const LAPTOP = { width: 1280, height: 720 };
// Sales in the book of the list left while it loads: their answer crosses in several pieces.
const SALES_IN_BOOK = 4000;

describe("the frame at the window's sizes", () => {
  let app;
  let driver;
  let customer;

  const { waitUntil, xpath, pressKeys, chord, hash, goTo, waitForHeading, resize, click, ok } = pageHelpers(() => driver, () => app);
  const selectedTab = () => driver.executeScript("return document.querySelector('[role=\"tab\"][aria-selected=\"true\"]')?.textContent");
  const today = () => driver.executeScript(`
    const d = new Date();
    return d.getFullYear() + "-" + String(d.getMonth() + 1).padStart(2, "0") + "-" + String(d.getDate()).padStart(2, "0");`);

  // The grid as the user sees it: how many rows fit whole in its visible rows area, how many are
  // drawn there whole, and whether all of that lies inside the visible page area.
  const gridRoom = () =>
    driver.executeScript(`
      const main = document.querySelector('main[data-pane="content"]').getBoundingClientRect();
      const area = document.querySelector('[data-grid-rows]');
      if (area === null) return null;
      const box = area.getBoundingClientRect();
      const bottom = box.top + area.clientHeight;
      const rowHeight = parseFloat(getComputedStyle(document.documentElement).getPropertyValue('--fv-row-h')) * 16;
      const whole = [...area.querySelectorAll('[data-row-index]')].filter((row) => {
        const r = row.getBoundingClientRect();
        return r.top >= box.top - 0.5 && r.bottom <= bottom + 0.5 && r.bottom <= main.bottom + 0.5;
      }).length;
      return { fits: Math.floor((area.clientHeight + 0.5) / rowHeight), whole, inView: box.top >= main.top && bottom <= main.bottom + 0.5,
               pageScrolls: document.querySelector('main').scrollHeight > document.querySelector('main').clientHeight + 1 };`);

  // Every key of the status bar: its text and whether any of it is cut.
  const statusKeys = () =>
    driver.executeScript(`
      const row = document.querySelector('[data-testid="status-shortcuts"]');
      const edge = row.getBoundingClientRect().right;
      return {
        rowCut: row.scrollWidth > row.clientWidth,
        keys: [...row.querySelectorAll('button[data-status-key]')].map((key) => ({
          keys: key.dataset.statusKey,
          text: key.innerText.replace(/\\s+/g, " ").trim(),
          cut: key.scrollWidth > key.clientWidth || [...key.querySelectorAll('*')].some((part) => part.scrollWidth > part.clientWidth)
            || key.getBoundingClientRect().right > edge + 0.5,
        })),
      };`);

  before(async () => {
    app = await launchReady();
    driver = app.driver;
    customer = await ok("customers_create", { input: partyInput({ name: "Asha Builders", phone: "9810012345" }) });
    // Eight receipts this month: more rows than the minimum window must show.
    const date = await today();
    for (let index = 1; index <= 8; index += 1) {
      await ok("payments_record", {
        input: { direction: "in", customer_id: customer.id, supplier_id: null, doc_date: date, amount: 10_000 * index, mode: "cash", reference_no: `R-${index}`, notes: null },
      });
    }
  });

  after(async () => {
    if (app && !app.closed) await app.kill();
    await stopEnvironment();
  });

  it("shows at least five rows of the payments grid at 1008 × 600, the filters folded behind a button", async () => {
    await resize(MINIMUM);
    await goTo("/payments");
    await waitForHeading("Payments");
    await waitUntil("the receipts in the grid", async () => (await app.count("[data-row-index]")) >= 5);
    const room = await waitUntil("five whole rows in view", async () => {
      const now = await gridRoom();
      return now !== null && now.whole >= 5 && now.inView ? now : null;
    });
    assert.equal(room.pageScrolls, false, "the page itself does not scroll");
    await app.screenshot("layout-payments-1008x600");

    // The folded filters are a click away, and fold again on a second click.
    const toggle = await app.find('[data-testid="filters-toggle"]');
    assert.equal(await toggle.getText(), "Filters");
    assert.equal(await app.count('[data-testid="list-filters"]'), 0);
    await click(toggle);
    await app.find('[data-testid="list-filters"] [aria-label="Filters"]');
    await app.screenshot("layout-payments-1008x600-filters");
    await click(toggle);
    await waitUntil("the filters to fold", async () => (await app.count('[data-testid="list-filters"]')) === 0);

    // With room to spare everything comes back: filters, subtitle and the full summary.
    await resize({ width: 1600, height: 1000 });
    await waitUntil("the filters back", async () => (await app.count('[data-testid="list-filters"]')) === 1);
    assert.equal(await app.count('[data-testid="filters-toggle"]'), 0);
    assert.ok((await driver.findElement(By.css("main header")).getText()).includes("Money in and out"));
    assert.equal(await app.count("[data-compact]"), 0, "the summary cards are full size");
  });

  it("keeps room for five rows on every list page at 1008 × 600", async () => {
    await resize(MINIMUM);
    const pages = [
      ["/products", "Products"],
      ["/categories", "Categories"],
      ["/brands", "Brands"],
      ["/units", "Units"],
      ["/tax-rates", "Tax Rates"],
      ["/customers", "Customers"],
      ["/suppliers", "Suppliers"],
      ["/sales", "Sales"],
      ["/sales/returns", "Sale Returns"],
      ["/purchases", "Purchases"],
      ["/purchases/returns", "Purchase Returns"],
      ["/expenses", "Expenses"],
      ["/stock-ledger", "Stock Ledger"],
      ["/payments", "Payments"],
    ];
    const short = [];
    for (const [route, title] of pages) {
      await goTo(route);
      await waitForHeading(title);
      const room = await waitUntil(`the grid of ${route}`, async () => {
        const now = await gridRoom();
        return now !== null && now.fits >= 5 && now.inView ? now : null;
      }).catch(async () => ({ ...(await gridRoom()), timedOut: true }));
      if (room.timedOut || room.pageScrolls) short.push(`${route}: ${JSON.stringify(room)}`);
    }
    assert.deepEqual(short, []);
  });

  it("shows only whole keys in the status bar, from the minimum width up", async () => {
    await goTo("/payments");
    await waitForHeading("Payments");
    // Every key with its label, as a wide window shows them.
    await resize({ width: 1920, height: 1000 });
    await waitUntil("every label", async () => (await statusKeys()).keys.every((key) => key.text !== key.keys));
    const wide = (await statusKeys()).keys.map((key) => key.text);
    const labels = Object.fromEntries((await statusKeys()).keys.map((key) => [key.keys, key.text]));
    for (const size of [MINIMUM, { width: 1100, height: 700 }, LAPTOP, { width: 1920, height: 1000 }]) {
      await resize(size);
      // The bar measures again once the window has its new width; growing, it gives labels back
      // over more than one measure, so a wide window is read once all of them are back.
      const bar = await waitUntil(`the keys to fit at ${size.width}`, async () => {
        const now = await statusKeys();
        const settled = size.width !== 1920 || now.keys.every((key) => key.text !== key.keys);
        return settled && !now.rowCut && now.keys.every((key) => !key.cut) ? now : null;
      });
      for (const key of bar.keys) {
        assert.ok(key.text === key.keys || key.text === labels[key.keys], `at ${size.width} a key reads ${JSON.stringify(key.text)}`);
      }
      const shown = bar.keys.map((key) => key.keys);
      // The page's own keys and the most used function key stay in view.
      for (const keys of ["Ctrl+N", "Ctrl+P", "F8"]) assert.ok(shown.includes(keys), `${keys} at ${size.width}: ${shown}`);
      if (size.width === MINIMUM.width) await app.screenshot("layout-frame-1008x600");
      if (size.width === LAPTOP.width) await app.screenshot("layout-frame-1280x720");
      if (size.width === 1920) {
        assert.deepEqual(bar.keys.map((key) => key.text), wide, "a wide window shows every key with its label");
      }
    }
  });

  it("opens the new sale at its top after a scrolled page", async () => {
    await resize(MINIMUM);
    await pressKeys(Key.F1);
    await waitUntil("the about route", async () => (await hash()) === "#/about");
    await app.find('[data-testid="diagnostics-rows"]');
    const scrolled = await driver.executeScript(`
      const main = document.querySelector('main[data-pane="content"]');
      main.scrollTop = main.scrollHeight;
      return main.scrollTop;`);
    assert.ok(scrolled > 200, `the about page scrolled (${scrolled})`);
    await pressKeys(Key.F8);
    await waitForHeading("New Sale");
    const top = await driver.executeScript(`
      const main = document.querySelector('main[data-pane="content"]');
      const title = main.querySelector('h1').getBoundingClientRect();
      return { scrollTop: main.scrollTop, titleInView: title.top >= main.getBoundingClientRect().top };`);
    assert.deepEqual(top, { scrollTop: 0, titleInView: true });
    await app.screenshot("layout-new-sale-1008x600");
  });

  it("moves the ribbon to the tab of the page, and draws key tips beside the key caps", async () => {
    await goTo("/categories");
    await waitForHeading("Categories");
    assert.equal(await selectedTab(), "Masters");
    await pressKeys(Key.F12);
    await waitUntil("the settings route", async () => (await hash()) === "#/settings");
    await waitUntil("the Reports & Tools tab", async () => (await selectedTab()) === "Reports & Tools");
    await pressKeys(Key.F4);
    await waitUntil("the Stock & Money tab", async () => (await selectedTab()) === "Stock & Money");

    await pressKeys(Key.ALT, "r");
    await waitUntil("the command tips", async () => (await app.count("[data-keytip]")) === 5);
    const overlaps = await driver.executeScript(`
      return [...document.querySelectorAll('#ribbon-body button')].flatMap((button) => {
        const cap = button.querySelector('kbd');
        const tip = button.querySelector('[data-keytip]');
        if (cap === null || tip === null) return [];
        const a = cap.getBoundingClientRect();
        const b = tip.getBoundingClientRect();
        const apart = a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top;
        return apart ? [] : [button.innerText.replace(/\\s+/g, " ")];
      });`);
    assert.deepEqual(overlaps, [], "no key tip covers a key cap");
    assert.equal(await app.count("#ribbon-body kbd"), 4, "the four function keys of the tab are drawn");
    await app.screenshot("layout-keytips-reports");
    await pressKeys(Key.ESCAPE, Key.ESCAPE);
    await waitUntil("the key tips to go", async () => (await app.count("[data-keytip]")) === 0);
  });

  it("leads back from a print page with Esc and with Back", async () => {
    await goTo("/payments");
    await waitForHeading("Payments");
    for (const leave of ["Esc", "Back"]) {
      await chord(Key.CONTROL, "p");
      await waitUntil("the print page", async () => (await hash()) === "#/print/payment-history");
      await app.find('[data-testid="full-window-bar"]');
      assert.equal(await app.count('[data-pane="ribbon"]'), 0, "a print page fills the window");
      if (leave === "Esc") {
        await app.screenshot("layout-print-page");
        await pressKeys(Key.ESCAPE);
      } else {
        await click(await driver.findElement(By.xpath("//*[@data-testid='full-window-bar']//button[normalize-space()='Back']")));
      }
      await waitUntil(`${leave} back to the payments`, async () => (await hash()) === "#/payments");
      await waitForHeading("Payments");
    }
  });

  it("keeps an error toast clear of Save, however the form is scrolled, at 1280 × 720", async () => {
    await resize(LAPTOP);
    await goTo("/payments");
    await waitForHeading("Payments");
    const before = (await ok("payments_list", { search: null })).length;
    await click(await driver.findElement(By.xpath("//main//button[normalize-space()='Record']")));
    await waitForHeading("Record Payment");
    const picker = await driver.findElement(By.css('main [role="combobox"][aria-label="Customer"]'));
    await click(picker);
    await picker.sendKeys("Asha");
    await click(await xpath("//*[@role='listbox']//*[@role='option'][contains(., 'Asha Builders')]"));
    const amount = await driver.findElement(By.xpath("//main//label[starts-with(normalize-space(.), 'Amount')]/following-sibling::*[1]/descendant-or-self::input"));
    await amount.sendKeys("250");

    // The books are closed up to today, so the core refuses the receipt with an error toast.
    const date = await today();
    await ok("company_update", { input: { name: "My Hardware Store", gst_registration: "regular", books_locked_until: date } });
    const save = await driver.findElement(By.xpath("//main//button[normalize-space()='Save']"));
    await click(save);
    await app.find('[data-sonner-toast][data-type="error"]');
    // The toast slides in, and moves when a corner suits it better; measured once it is at rest.
    const settled = async () => {
      let last = "";
      let still = 0;
      await waitUntil("the toast to settle", async () => {
        const now = await driver.executeScript(`
          const toast = document.querySelector('[data-sonner-toast][data-type="error"][data-mounted="true"]');
          const bar = document.querySelector('[data-pane="status"]').getBoundingClientRect();
          if (toast === null || toast.getBoundingClientRect().bottom > bar.top) return null;
          return JSON.stringify(toast.getBoundingClientRect());`);
        still = now !== null && now === last ? still + 1 : 0;
        last = now;
        return still >= 3;
      });
      return JSON.parse(last);
    };
    const first = await settled();
    await ok("company_update", { input: { name: "My Hardware Store", gst_registration: "regular", books_locked_until: null } });

    // The page scrolled so that Save's middle is level with the toast's, as it was for the user
    // who met a toast over Save: the toast makes way.
    await driver.executeScript(`
      const main = document.querySelector('main[data-pane="content"]');
      const centre = (r) => (r.top + r.bottom) / 2;
      main.scrollTop += centre(arguments[0].getBoundingClientRect()) - centre(arguments[1]);`, save, first);
    const toast = await settled();
    const spot = await driver.executeScript(`
      const s = arguments[0].getBoundingClientRect();
      const t = arguments[1];
      const apart = s.right <= t.left || t.right <= s.left || s.bottom <= t.top || t.bottom <= s.top;
      const x = Math.round((s.left + s.right) / 2), y = Math.round((s.top + s.bottom) / 2);
      return { apart, x, y, save: [s.left, s.top, s.right, s.bottom], toast: [t.left, t.top, t.right, t.bottom], hitsSave: arguments[0].contains(document.elementFromPoint(x, y)) };`, save, toast);
    assert.equal(spot.apart, true, `the toast lies clear of Save: ${JSON.stringify(spot)}`);
    assert.equal(spot.hitsSave, true, `a click on Save reaches it: ${JSON.stringify(spot)}`);
    await app.screenshot("layout-toast-clear-of-save");
    assert.equal(await app.count('[data-sonner-toast][data-type="error"]'), 1, "the toast is still shown");
    await driver.actions({ async: true }).move({ origin: "viewport", x: spot.x, y: spot.y }).press().release().perform();

    await waitForHeading("Payments");
    await waitUntil("the receipt saved", async () => (await ok("payments_list", { search: null })).length === before + 1);
  });
  it("brings the sales list back whole when it was left while its rows crossed, at both sizes", async () => {
    // Enough sales for the answer to cross in several pieces; each carries a long note, as some do,
    // so that a few thousand are enough.
    const { pieces, rates } = await seededMasters(ok);
    const date = await today();
    const product = await ok("products_create", {
      input: productInput({ name: "Tower Bolt", base_unit_id: pieces.id, tax_rate_id: rates[1800], sale_price: 10000, opening_stock: 1_000_000_000, opening_stock_rate: 5000, opening_stock_date: date }),
    });
    const input = {
      customer_id: customer.id, doc_date: date, price_tier: "retail", paid_amount: 0, payment_mode: "credit", original_id: null,
      notes: "Deliver to the back gate after 6 pm; ring the site supervisor first. ".repeat(7),
      items: [{ product_id: product.id, unit_id: pieces.id, quantity: 1000, rate: 10000 }],
    };
    const oldest = await ok("sales_create", { input });
    await seedSales(driver, input, SALES_IN_BOOK - 1);
    const whole = (await ok("sales_list", { search: null })).length;

    for (const size of [LAPTOP, MINIMUM]) {
      await resize(size);
      // A fresh page away from the list: nothing cached, so the list crosses again.
      await goTo("/customers");
      await driver.executeScript("window.__oldPage = true");
      await driver.navigate().refresh();
      await waitUntil("the page loaded afresh", async () => (await driver.executeScript("return window.__oldPage !== true && document.querySelector('[data-pane=\"ribbon\"] [role=\"tab\"]') !== null")) === true);
      // Opens the list and leaves it in the frame its first rows are drawn in.
      const left = await driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        const until = performance.now() + 60000;
        window.location.hash = "#/sales";
        const look = () => {
          const grid = document.querySelector('[role="grid"][aria-label="Sales"]');
          if (grid?.querySelector('[data-row-index]')) {
            const state = { busy: grid.getAttribute("aria-busy"), rows: Number(grid.getAttribute("aria-rowcount")) - 1 };
            window.location.hash = "#/customers";
            done(state);
          } else if (performance.now() > until) done(null);
          else requestAnimationFrame(look);
        };
        look();`);
      assert.ok(left !== null && left.busy === "true" && left.rows < whole, `left mid-way at ${size.width} × ${size.height}: ${JSON.stringify(left)} of ${whole}`);
      await waitForHeading("Customers");
      // From here on, the grid must never show fewer rows than the list has without saying it is busy.
      await driver.executeScript(`
        window.__partialShown = [];
        window.__partialWatch?.disconnect();
        const check = () => {
          const grid = document.querySelector('[role="grid"][aria-label="Sales"]');
          if (grid === null || grid.querySelector('[data-row-index]') === null) return;
          const rows = Number(grid.getAttribute("aria-rowcount")) - 1;
          if (grid.getAttribute("aria-busy") !== "true" && rows !== arguments[0]) window.__partialShown.push(rows);
        };
        window.__partialWatch = new MutationObserver(check);
        window.__partialWatch.observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ["aria-busy", "aria-rowcount"] });`, whole);
      await goTo("/sales");
      await waitForHeading("Sales");
      const grid = await driver.findElement(By.css('[role="grid"][aria-label="Sales"]'));
      await waitUntil("every sale in the grid, not busy", async () => (await grid.getAttribute("aria-rowcount")) === String(whole + 1) && (await grid.getAttribute("aria-busy")) === "false");
      assert.deepEqual(await driver.executeScript("window.__partialWatch.disconnect(); return window.__partialShown"), []);
      // The grid ends with the oldest sale.
      await driver.executeScript("document.querySelector('[data-grid-rows]').focus()");
      await pressKeys(Key.END);
      await xpath(`//*[@data-row-index="${whole - 1}"]`);
      const lastNumber = () => driver.executeScript(`return document.querySelector('[data-row-index="${whole - 1}"] [role="gridcell"]')?.textContent ?? ""`);
      await waitUntil("the oldest sale on the last row", async () => (await lastNumber()) === oldest.invoice_no).catch(async () => assert.equal(await lastNumber(), oldest.invoice_no));
      await app.screenshot(`layout-sales-whole-after-leaving-${size.width}x${size.height}`);
    }
  });
});
