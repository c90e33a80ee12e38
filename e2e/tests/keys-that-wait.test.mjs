// Keys that wait behind something the page started (a page opening with its data, a product search
// an Enter waits on, a save being written) must then do exactly what they do for a hand slow enough
// never to wait: an arrow, Home, a selection, Delete, a letter on a drop-down, Shift+Tab, Enter in a
// text area; and a hand's keys in a dialog over a voucher editor (a space on a check box, a held
// key, a click after typed keys) go on as they come, never taken for a scanner's. Each script of
// the table is typed through the X server (real key events) once at 300 ms a key and once at 40 ms
// a key; what the two stored, read back through the core, must be the same, and the slow hand's
// must be what the table says. The wait is made certain, not hoped for: the page's replies to the
// commands a row names come late. For the slow hand a fixed time late (a product search 250 ms, a
// save 600 ms, the lists a page opens with 150 ms); for a quicker one they are held until the page
// has heard the row's keys, however late a busy machine hands them over. Each row names its key
// under test, and a quick run must show that this key did what the row is about: it waited (the
// page kept it back as it came, and the window handed it back later) or, at a dialog, it went on at
// once while the dialog stood; else the run tested nothing. After each run the hand types on, and
// that must land too. One window serves every step, at the laptop's size and, for some scripts, at
// the smallest; a few run again with every core kept busy.
import assert from "node:assert/strict";
import { after, before, describe } from "node:test";

import { launchReady, stopEnvironment } from "../lib/app.mjs";
import { everyCoreBusy } from "../lib/busy.mjs";
import { COUNTER_SIZES, EDITORS, SUPPLIER, counterHelpers, scanItem, seedCounter } from "../lib/counter.mjs";
import {
  code,
  goesOn,
  heardInWords,
  heardSoFar,
  heldDown,
  holdRepliesOn,
  key,
  keyUnderTest,
  keysHeard,
  keysIn,
  pageBusy,
  press,
  pressInWords,
  pressUnderTest,
  scriptArgs,
  sendWhileHeld,
  settledRead,
  spoken,
  typed,
  underTestHeld,
  waits,
  watchKeys,
} from "../lib/keytable.mjs";
import { pageHelpers, storyOf } from "../lib/page.mjs";
import { partyInput as party } from "../lib/records.mjs";
import { voucherEditor } from "../lib/voucher.mjs";
import { keyScript, xKeys, windowAtSize } from "../lib/xkeys.mjs";

const SLOW = 300;
const FAST = 40;
/** The pace of the hand typing on after a run: nothing waits then, whatever the pace. */
const ON_PACE_MS = 80;
/**
 * How long a quick hand's hold waits at most for the page to hear the row's keys: far longer than
 * any run's keys take to reach it, however busy the machine.
 */
const HOLD_LIMIT_MS = 30_000;
/** A hand that went from the keys to the mouse: its press comes this long after its last key. */
const QUICK_PRESS_MS = 60;
const [LAPTOP, SMALLEST] = COUNTER_SIZES;
const [SALE, PURCHASE] = EDITORS;

/**
 * How late the core's answer comes for the slow hand: a search answers after its Enter but before
 * its next key; a save stays unwritten for its first keys after Ctrl+S (they wait, as any hand's
 * would); a page's lists come before its first keys on the page. A quicker hand's replies wait
 * for the page to hear its last key instead (see releaseKey).
 */
const SEARCH_LATE_MS = 250;
const SAVE_LATE_MS = 600;
const LISTS_LATE_MS = 150;

const RETURN = key("Return");
const TAB = key("Tab");
const SHIFT_TAB = key("shift+Tab");
const ctrl = (letter) => key(`ctrl+${letter}`);

const CUSTOMER = "Ravi Traders";

/** A stored customer or supplier as the table writes it. */
const partyRecord = (name, { opening_balance = 0, is_active = true, notes = null } = {}) => ({ name, opening_balance, is_active, notes });

describe("keys that wait, typed slowly and quickly, store the same", () => {
  let app;
  let driver;
  let x;

  const page = pageHelpers(() => driver, () => app);
  const { waitUntil, css, goTo, resize, ok } = page;
  const editor = voucherEditor(page, () => driver);
  const names = new Map(); // product id → name
  const { billOnPage, lineText } = counterHelpers({ page, editor, driverOf: () => driver, names });
  const story = storyOf("keys-that-wait", () => app);
  const shoot = (name) => app.screenshot(`keys-that-wait-${name}`);
  const atSize = windowAtSize(resize, () => x);
  const units = new Map(); // unit id → symbol
  const rates = new Map(); // tax rate id → rate

  before(async () => {
    app = await launchReady();
    driver = app.driver;
    for (const [id, name] of await seedCounter(ok)) names.set(id, name);
    await ok("customers_create", { input: party({ name: CUSTOMER, phone: "9822012345", state_code: "27", state: "Maharashtra" }) });
    for (const unit of await ok("units_list", { search: null })) units.set(unit.id, unit.symbol);
    for (const rate of await ok("tax_rates_list", { search: null })) rates.set(rate.id, rate.rate);
    x = await xKeys(app);
  });

  after(async () => {
    if (app && !app.closed) await app.kill();
    await stopEnvironment();
  });

  // ---------------------------------------------------------------- what was stored

  /** Each kind of record: its ids now, and the records made since `before` (a set of ids) as the table writes them. */
  const voucherLines = (get) => async (row) => (await ok(get, { id: row.id })).items.map(lineText);
  const KINDS = {
    customers: { list: () => ok("customers_list", { search: null }), show: (c) => partyRecord(c.name, c) },
    suppliers: { list: () => ok("suppliers_list", { search: null }), show: (s) => partyRecord(s.name, s) },
    expenses: {
      list: () => ok("expenses_list", { search: null }),
      show: (e) => ({ category: e.category_name, amount: e.amount, mode: e.mode }),
    },
    payments: {
      list: () => ok("payments_list", { search: null }),
      show: (p) => ({ direction: p.direction, party: p.party_name, amount: p.amount, mode: p.mode }),
    },
    products: {
      list: () => ok("products_list", { search: null, limit: 1000 }),
      show: (p) => ({
        name: p.name,
        mrp: p.mrp,
        purchase_price: p.purchase_price,
        sale_price: p.sale_price,
        unit: units.get(p.base_unit_id) ?? null,
        tax: rates.get(p.tax_rate_id) ?? null,
      }),
    },
    sales: { list: () => ok("sales_list", { search: null }), show: voucherLines("sales_get") },
    purchases: { list: () => ok("purchases_list", { search: null }), show: voucherLines("purchases_get") },
  };
  const idsOf = async (kind) => new Set((await KINDS[kind].list()).map((row) => row.id));
  const madeSince = async (kind, before) => {
    const made = (await KINDS[kind].list()).filter((row) => !before.has(row.id)).sort((a, b) => a.id - b.id);
    const shown = [];
    for (const row of made) shown.push(await KINDS[kind].show(row));
    return shown;
  };

  // ---------------------------------------------------------------- where a script starts

  /** The page loaded afresh: nothing an earlier run left (an answer kept, a dialog, a half-typed form) stays. */
  const reload = async () => {
    await driver.navigate().refresh();
    await css('[data-pane="ribbon"] [role="tab"]', 30_000);
    assert.equal(await holdRepliesOn(driver), true, "the page's replies go through the hold");
  };
  const dialogTitled = (title) =>
    driver.executeScript(
      "return [...document.querySelectorAll('[role=dialog]')].find((d) => d.querySelector('h2')?.innerText.trim() === arguments[0]) ?? null",
      title,
    );
  /** The box of the field labelled `label` (its text starts so) in the dialog titled `title`, scrolled into view. */
  const fieldIn = (title, label) => async () =>
    driver.executeScript(
      `const dialog = [...document.querySelectorAll('[role=dialog]')].find((d) => d.querySelector('h2')?.innerText.trim() === arguments[0]);
       const box = [...(dialog?.querySelectorAll('label') ?? [])].find((l) => l.textContent.trim().startsWith(arguments[1]))?.control ?? null;
       box?.scrollIntoView({ block: 'nearest' });
       return box;`,
      title,
      label,
    );
  const buttonIn = (title, text) => async () =>
    driver.executeScript(
      `const dialog = [...document.querySelectorAll('[role=dialog]')].find((d) => d.querySelector('h2')?.innerText.trim() === arguments[0]);
       const button = [...(dialog?.querySelectorAll('button') ?? [])].find((b) => b.innerText.trim() === arguments[1]) ?? null;
       button?.scrollIntoView({ block: 'nearest' });
       return button;`,
      title,
      text,
    );
  /** A fresh editor of that kind on a page loaded afresh, its scan box holding the focus; a purchase has its supplier unless `supplier` is false. */
  const freshEditor = async (target, { supplier = true } = {}) => {
    await reload();
    await goTo(target.route);
    await page.waitForHeading(target.title);
    await waitUntil("the scan box to take the focus", async () => (await page.activeLabel()) === "Scan a barcode");
    if (target === PURCHASE && supplier) {
      await editor.pick("Select supplier…", "Kumar", SUPPLIER);
      await driver.executeScript("arguments[0].focus()", await editor.scanBox());
    }
  };
  const productBox = (line) => () => css(`main [data-line="${line}"] input[role="combobox"][aria-label="Product"]`);
  const scanBox = () => editor.scanBox();
  const focused = () =>
    driver.executeScript("const el = document.activeElement; return el?.getAttribute('aria-label') ?? el?.placeholder ?? el?.tagName ?? null");
  /** Waits until the open list's only row is the one that makes a record of the typed text. */
  const onlyCreateRow = (text) =>
    waitUntil(`the list to offer only to add "${text}"`, () =>
      driver.executeScript(
        `const rows = [...document.querySelectorAll('[role=listbox] [role=option]')];
         return rows.length === 1 && rows[0].innerText.includes(arguments[0]) && rows[0].getAttribute('aria-selected') === 'true';`,
        `“${text}”`,
      ));
  /** Opens the quick creation of a record named `text` from `picker` (found then), typed as a hand that never waits. */
  const quickCreate = async (picker, text, title) => {
    await x.send(keyScript([{ args: await x.clickOn(await picker()) }, typed(text)], { handMs: ON_PACE_MS }));
    await onlyCreateRow(text);
    await x.send(keyScript([RETURN], { handMs: ON_PACE_MS }));
    const dialog = await waitUntil(`the dialog "${title}"`, () => dialogTitled(title));
    await waitUntil("the dialog to stand still, its first box holding the focus", () =>
      driver.executeScript(
        `return !document.getAnimations().some((a) => a.playState === 'running' && arguments[0].contains(a.effect?.target ?? null)) &&
           arguments[0].contains(document.activeElement) && document.activeElement.tagName === 'INPUT'`,
        dialog,
      ));
  };

  const START = {
    dashboard: {
      where: "from the dashboard",
      open: async () => {
        await reload();
        await goTo("/");
      },
    },
    savingSale: {
      where: "in a sale of one line, its save written late",
      open: async () => {
        await freshEditor(SALE);
        await editor.scan(scanItem(3).barcode, 1);
      },
    },
    sale: {
      where: "in a new sale",
      open: () => freshEditor(SALE),
    },
    saleScanBarOnTop: {
      where: "in a new sale scrolled to its scan bar",
      // The scan bar sticks to the top of the editor once scrolled there, so a press aimed at the
      // scan box before the keys go out still lands on it after Return brings a new line into view.
      open: async () => {
        await freshEditor(SALE);
        await driver.executeScript(`
          const body = document.querySelector('[data-editor-body]');
          body.scrollTop += document.querySelector('[data-scan-bar]').getBoundingClientRect().top - body.getBoundingClientRect().top;`);
      },
    },
    purchase: {
      where: "in a new purchase",
      open: () => freshEditor(PURCHASE),
    },
    purchaseOfOneLine: {
      where: "in a purchase of Scan Item 12 × 1",
      open: async () => {
        await freshEditor(PURCHASE);
        await editor.scan(scanItem(12).barcode, 1);
      },
    },
    newCustomer: {
      where: 'in the sale\'s "New customer" dialog',
      open: async (name) => {
        await freshEditor(SALE);
        await quickCreate(() => css('main input[role="combobox"][placeholder="Walk-in customer"]'), name, "New customer");
      },
    },
    newSupplier: {
      where: 'in the purchase\'s "New supplier" dialog',
      open: async (name) => {
        await freshEditor(PURCHASE, { supplier: false });
        await quickCreate(() => css('main input[role="combobox"][placeholder="Select supplier…"]'), name, "New supplier");
      },
    },
    newItemPrices: {
      where: 'in the purchase\'s "New item" dialog, at its prices',
      open: async (name) => {
        await freshEditor(PURCHASE);
        await quickCreate(productBox(0), name, "New item");
        // Return in the name moves on to the prices, the MRP taking the focus.
        await x.send(keyScript([RETURN], { handMs: ON_PACE_MS }));
        await waitUntil("the MRP to take the focus", () =>
          driver.executeScript("return document.activeElement?.labels?.[0]?.textContent.startsWith('MRP') ?? false"));
      },
    },
  };

  // ---------------------------------------------------------------- typing on

  /** The hand types on after a run: the keys, then what must show or be stored. */
  const ON = {
    nextCustomer: { steps: [ctrl("n"), typed("n1"), RETURN], kind: "customers", stored: [partyRecord("n1")] },
    nextExpense: { steps: [ctrl("n"), TAB, TAB, typed("5"), RETURN], kind: "expenses", stored: [{ category: null, amount: 500, mode: "cash" }] },
    nextPayment: {
      steps: [ctrl("n"), typed("ravi"), RETURN, TAB, typed("20"), RETURN],
      kind: "payments",
      stored: [{ direction: "in", party: CUSTOMER, amount: 2000, mode: "cash" }],
    },
    nextProduct: {
      steps: [ctrl("n"), typed("W6"), RETURN, RETURN, typed("pie"), RETURN, RETURN],
      kind: "products",
      stored: [{ name: "W6", mrp: null, purchase_price: null, sale_price: null, unit: "Pcs", tax: null }],
    },
    newSale: { steps: [key("F8"), code(scanItem(7).barcode)], bill: ["Scan Item 07 × 1"] },
    newPurchase: { steps: [key("F9"), code(scanItem(7).barcode)], bill: ["Scan Item 07 × 1"] },
    scanned: { steps: [press("the scan box", scanBox), code(scanItem(7).barcode)], bill: ["Scan Item 07 × 1"] },
    quantity: { steps: [typed("4"), RETURN], bill: ["Bolt M8 × 4"] },
  };

  // ---------------------------------------------------------------- the table

  // `steps` mark the key under test: `waits` (a row with replies held back) or `goesOn` (a row in a
  // dialog over an editor). `late`: the commands whose replies come late, and by how much.
  // `prefill`: what the dialog's first box holds when the script starts. `stored`: what the script
  // stores, as the kind's reader writes it. `on`: how the hand types on. `small`/`busy`: the quick
  // hand runs again at the smallest size, or with every core kept busy. `paces`: quick paces
  // besides 40 ms. `shoot`: a screenshot of the quick runs.
  const pageLists = (...commands) => Object.fromEntries(commands.map((command) => [command, LISTS_LATE_MS]));
  const SEARCHES = { products_list: SEARCH_LATE_MS };
  const TABLE = [
    {
      name: 'Ctrl+S, F3, Ctrl+N, "ab", Home, "x", Return',
      start: START.savingSale,
      late: { sales_create: SAVE_LATE_MS, ...pageLists("customers_list") },
      steps: [ctrl("s"), key("F3"), ctrl("n"), typed("ab"), waits(key("Home")), typed("x"), RETURN],
      kind: "customers",
      stored: [partyRecord("xab")],
      on: ON.nextCustomer,
      shoot: true,
    },
    {
      name: 'Ctrl+S, F3, Ctrl+N, "abcd", Shift+Left, Shift+Left, "x", Return',
      start: START.savingSale,
      late: { sales_create: SAVE_LATE_MS, ...pageLists("customers_list") },
      steps: [ctrl("s"), key("F3"), ctrl("n"), typed("abcd"), waits(key("shift+Left")), key("shift+Left"), typed("x"), RETURN],
      kind: "customers",
      stored: [partyRecord("abx")],
      on: ON.nextCustomer,
      busy: true,
    },
    {
      name: 'Ctrl+S, F3, Ctrl+N, "abc", Left, Left, Delete, Home, "z", Return',
      start: START.savingSale,
      late: { sales_create: SAVE_LATE_MS, ...pageLists("customers_list") },
      steps: [ctrl("s"), key("F3"), ctrl("n"), typed("abc"), key("Left"), key("Left"), waits(key("Delete")), key("Home"), typed("z"), RETURN],
      kind: "customers",
      stored: [partyRecord("zac")],
      on: ON.nextCustomer,
    },
    {
      name: 'Ctrl+S, F3, Ctrl+N, "ab", Ctrl+A, "xy", Return',
      start: START.savingSale,
      late: { sales_create: SAVE_LATE_MS, ...pageLists("customers_list") },
      steps: [ctrl("s"), key("F3"), ctrl("n"), typed("ab"), waits(ctrl("a")), typed("xy"), RETURN],
      kind: "customers",
      stored: [partyRecord("xy")],
      on: ON.nextCustomer,
    },
    {
      name: 'F6, Ctrl+N, "tele" on the category, Tab, Tab, "77", Return',
      start: START.dashboard,
      late: pageLists("expenses_list", "expense_categories_list"),
      steps: [key("F6"), ctrl("n"), typed("tele"), waits(TAB), TAB, typed("77"), RETURN],
      kind: "expenses",
      stored: [{ category: "Telephone & Internet", amount: 7700, mode: "cash" }],
      on: ON.nextExpense,
      small: true,
      shoot: true,
    },
    {
      // Behind a save written late: from the dashboard the form's lists may come before the mode is
      // reached, and nothing holds the keys there.
      name: 'Ctrl+S, F5, Ctrl+N, "ravi", Return, Tab, "1500", Tab, "u" on the mode, Shift+Tab, Return',
      start: START.savingSale,
      late: { sales_create: SAVE_LATE_MS, ...pageLists("payments_history", "customers_list", "suppliers_list") },
      steps: [ctrl("s"), key("F5"), ctrl("n"), typed("ravi"), RETURN, TAB, typed("1500"), TAB, waits(typed("u")), SHIFT_TAB, RETURN],
      kind: "payments",
      stored: [{ direction: "in", party: CUSTOMER, amount: 150000, mode: "upi" }],
      on: ON.nextPayment,
    },
    {
      name: 'F2, Ctrl+N, "Hinge", Return, "120", Tab, Tab, "100", Return, "pie" on the unit, Tab, "18" in the tax rate, Return, Return, Return',
      start: START.dashboard,
      late: pageLists("products_list", "units_list", "tax_rates_list", "categories_list", "brands_list"),
      steps: [
        key("F2"), ctrl("n"), typed("Hinge"), RETURN, typed("120"), TAB, TAB, typed("100"), RETURN,
        typed("pie"), waits(TAB), typed("18"), RETURN, RETURN, RETURN,
      ],
      kind: "products",
      stored: [{ name: "Hinge", mrp: 12000, purchase_price: null, sale_price: 10000, unit: "Pcs", tax: 1800 }],
      on: ON.nextProduct,
    },
    {
      name: '"item 12", Return, "5", Shift+Tab, "item 25", Return, "3", Return, Ctrl+S',
      start: START.sale,
      late: SEARCHES,
      steps: [
        press("the first line's product", productBox(0)), typed("item 12"), RETURN, typed("5"), waits(SHIFT_TAB), typed("item 25"), RETURN, typed("3"), RETURN,
        ctrl("s"),
      ],
      kind: "sales",
      stored: [["Scan Item 25 × 3 @ 3500"]],
      on: ON.newSale,
      small: true,
      busy: true,
      shoot: true,
    },
    {
      name: 'on the second line "item 25", Return, "3", Shift+Tab, Shift+Tab to the first line\'s remove button, Return, Ctrl+S',
      start: START.purchaseOfOneLine,
      late: SEARCHES,
      steps: [
        press("the second line's product", productBox(1)), typed("item 25"), RETURN, typed("3"), waits(SHIFT_TAB), SHIFT_TAB, RETURN, ctrl("s"),
      ],
      kind: "purchases",
      stored: [["Scan Item 25 × 3 @ 3100"]],
      on: ON.newPurchase,
    },
    {
      name: '"item 12", Return, "2", Return, Return, Return, a press on the scan box, two codes, Ctrl+S',
      start: START.saleScanBarOnTop,
      late: SEARCHES,
      steps: [
        press("the first line's product", productBox(0)), typed("item 12"), RETURN, waits(typed("2")), RETURN, RETURN, RETURN,
        press("the scan box", scanBox), code(scanItem(12).barcode), code(scanItem(5).barcode), ctrl("s"),
      ],
      kind: "sales",
      stored: [["Scan Item 12 × 3 @ 2200", "Scan Item 05 × 1 @ 1500"]],
      on: ON.newSale,
      small: true,
    },
    {
      name: '"item 37", Return, "2", Return, Return, Return, "item 37" again on the second line, Return, "3", Return, Ctrl+S',
      start: START.purchase,
      late: SEARCHES,
      steps: [
        press("the first line's product", productBox(0)), typed("item 37"), RETURN, typed("2"), RETURN, RETURN, RETURN,
        typed("item 37"), RETURN, waits(typed("3")), RETURN, ctrl("s"),
      ],
      kind: "purchases",
      stored: [["Scan Item 37 × 2 @ 4300", "Scan Item 37 × 3 @ 4300"]],
      on: ON.newPurchase,
    },
    {
      name: '"item 21", Return, "25", Home, "1", End, BackSpace, "4", Return, Ctrl+S',
      start: START.sale,
      late: SEARCHES,
      steps: [
        press("the first line's product", productBox(0)), typed("item 21"), RETURN, typed("25"), waits(key("Home")), typed("1"), key("End"), key("BackSpace"),
        typed("4"), RETURN, ctrl("s"),
      ],
      kind: "sales",
      stored: [["Scan Item 21 × 124 @ 3100"]],
      on: ON.newSale,
    },
    {
      name: '"abc", Left, "X", Return',
      start: START.newCustomer,
      prefill: "Zed 1",
      steps: [typed("abc"), goesOn(key("Left")), typed("X"), RETURN],
      kind: "customers",
      stored: [partyRecord("Zed 1abXc")],
      on: ON.scanned,
      paces: [80],
      busy: true,
      shoot: true,
    },
    {
      name: 'Ctrl+A, Delete, "Vijay", Home, "Sri ", Return',
      start: START.newCustomer,
      prefill: "Zed 2",
      steps: [ctrl("a"), key("Delete"), typed("Vijay"), goesOn(key("Home")), typed("Sri "), RETURN],
      kind: "customers",
      stored: [partyRecord("Sri Vijay")],
      on: ON.scanned,
    },
    {
      name: 'a press on Opening balance, "5000", a press on Save',
      start: START.newCustomer,
      prefill: "Zed 3",
      steps: [
        press("Opening balance", fieldIn("New customer", "Opening balance")), typed("500"), goesOn(typed("0")),
        press("Save", buttonIn("New customer", "Save")),
      ],
      kind: "customers",
      stored: [partyRecord("Zed 3", { opening_balance: 500000 })],
      on: ON.scanned,
      small: true,
    },
    {
      name: 'Tab, Tab, "250" in Sale price, a press on Next, Down on the unit, Return, Return',
      start: START.newItemPrices,
      prefill: "Bolt M8",
      steps: [TAB, TAB, typed("250"), press("Next", buttonIn("New item", "Next")), goesOn(key("Down")), RETURN, RETURN],
      kind: "products",
      stored: [{ name: "Bolt M8", mrp: null, purchase_price: null, sale_price: 25000, unit: "Bag", tax: null }],
      on: ON.quantity,
    },
    {
      name: 'Ctrl+A, Ctrl+X, "M/s ", Ctrl+V, End, " Co", Return',
      start: START.newSupplier,
      prefill: "Zed 4",
      steps: [ctrl("a"), ctrl("x"), typed("M/s "), goesOn(ctrl("v")), key("End"), typed(" Co"), RETURN],
      kind: "suppliers",
      stored: [partyRecord("M/s Zed 4 Co")],
      on: ON.scanned,
    },
    {
      name: 'BackSpace held down, "Kiran", Ctrl+Left, "Sri ", Return',
      start: START.newSupplier,
      prefill: "Zed 5",
      steps: [goesOn(heldDown("BackSpace", 1_200)), typed("Kiran"), ctrl("Left"), typed("Sri "), RETURN],
      kind: "suppliers",
      stored: [partyRecord("Sri Kiran")],
      on: ON.scanned,
    },
    {
      name: 'a press on Notes, "net 30", Return, "cheque only", Shift+Tab, space on Active, a press on Save',
      start: START.newSupplier,
      prefill: "Zed 6",
      steps: [
        press("Notes", fieldIn("New supplier", "Notes")), typed("net 30"), RETURN, typed("cheque only"), SHIFT_TAB, goesOn(key("space")),
        press("Save", buttonIn("New supplier", "Save")),
      ],
      kind: "suppliers",
      stored: [partyRecord("Zed 6", { is_active: false, notes: "net 30\ncheque only" })],
      on: ON.scanned,
    },
  ];

  // ---------------------------------------------------------------- one run

  const runName = (handMs) => `typed ${handMs} ms a key`;
  const caseName = (row) => `${row.start.where}: ${row.prefill === undefined ? "" : `"${row.prefill}" in the first box, then `}${row.name}`;
  /** What the slow hand's run of each row stored: every quicker run is held to it, at any size. */
  const slowRecords = new Map();

  /**
   * Sends `steps` at `handMs` a key; a press comes at the hand's pace, or 60 ms after the key
   * before it for a quick hand.
   */
  const send = async (steps, handMs) => {
    const args = await scriptArgs(steps, { handMs, pressGapMs: Math.max(handMs, QUICK_PRESS_MS) }, x, driver);
    await x.send(args);
  };

  /** The hand types on; what it typed must land (stored, or on the bill on the page). */
  const typeOn = async (on) => {
    const before = on.kind === undefined ? null : await idsOf(on.kind);
    await watchKeys(driver);
    await send(on.steps, ON_PACE_MS);
    const what = `typing on with ${spoken(on.steps)}`;
    const keys = { heard: () => keysHeard(driver), sent: keysIn(on.steps), busy: () => pageBusy(driver) };
    if (on.kind !== undefined) {
      const stored = await settledRead(() => madeSince(on.kind, before), on.stored, keys);
      assert.deepEqual(stored, on.stored, `${what} stored ${JSON.stringify(stored)}`);
    } else {
      const bill = await settledRead(billOnPage, on.bill, keys);
      assert.deepEqual(bill, on.bill, `${what}: the bill on the page reads ${JSON.stringify(bill)} (the focus is on ${JSON.stringify(await focused())})`);
    }
  };

  const runRow = async (row, handMs, size, tag) => {
    const tested = keyUnderTest(row.steps);
    await atSize(size);
    await row.start.open(row.prefill);
    const before = await idsOf(row.kind);
    await watchKeys(driver);
    // The slow hand's replies come a fixed time late, shorter than its pace: its keys come after
    // them. A quicker hand's are held until the page has heard the row's keys, so its keys come
    // before them however late a busy machine hands them over.
    const { gate, held, until } = await sendWhileHeld(driver, {
      steps: row.steps,
      late: row.late ?? {},
      fixed: handMs === SLOW,
      send: () => send(row.steps, handMs),
      limitMs: HOLD_LIMIT_MS,
    });
    const keys = { heard: () => keysHeard(driver), sent: keysIn(row.steps), busy: () => pageBusy(driver) };
    const stored = await settledRead(() => madeSince(row.kind, before), row.stored, keys);
    const heard = await heardSoFar(driver, { opensPage: row.start === START.dashboard });
    const { words } = heardInWords(heard);
    const underTest = pressUnderTest(heard, tested);
    if (row.shoot && handMs !== SLOW) await shoot(`${tag}-${TABLE.indexOf(row) + 1}-${handMs}ms-${size.width}x${size.height}`);

    const key = caseName(row);
    const said = `${runName(handMs)} it stored ${JSON.stringify(stored)}`;
    const fate = `${tested.spoken}, the key under test: ${pressInWords(underTest)}`;
    if (handMs === SLOW) {
      slowRecords.set(key, stored);
      assert.deepEqual(stored, row.stored, `${said}, where the table says ${JSON.stringify(row.stored)}: the script or the table is wrong`);
    } else {
      const slow = slowRecords.has(key) ? JSON.stringify(slowRecords.get(key)) : "nothing yet (its slow run did not run)";
      assert.deepEqual(stored, row.stored, `${said}; ${runName(SLOW)} it stored ${slow}; ${fate}; ${words}`);
      if (slowRecords.has(key)) assert.deepEqual(stored, slowRecords.get(key), `${said}, the same as ${runName(SLOW)}; ${fate}; ${words}`);
      if (gate !== null) assert.equal(gate.by, "key", `the replies held back (${held.join(", ")}) were let go because the page heard ${until.key}, not because ${HOLD_LIMIT_MS / 1000} s passed; ${words}`);
      // A quick run whose key under test went straight through, where it had to wait, tested
      // nothing; so did one whose key met no dialog, where it had to go on at one.
      assert.ok(underTestHeld(heard, tested), `${fate} (it ${tested.waits ? "had to wait" : "had to go on at once at the dialog"}); ${words}`);
    }

    await typeOn(row.on);
    // Nothing more came of the run's keys meanwhile (a second save, say).
    const since = await madeSince(row.kind, before);
    const expected = [...row.stored, ...(row.on.kind === row.kind ? row.on.stored : [])];
    assert.deepEqual(since, expected, `what the run and the typing on stored, once all was done; ${words}`);
  };

  // The masters a run makes are put away after it, so the next run's typed name finds only what
  // the table expects (a quick creation offers to add a name no record answers). A party with an
  // opening balance cannot be deleted: it is renamed and made inactive instead.
  const MASTERS = ["customers", "suppliers", "products"];
  const putAway = async (kind, row) => {
    const reply = await app.command(`${kind}_delete`, { id: row.id });
    if (reply.err === undefined || kind === "products") {
      assert.equal(reply.err, undefined, `${kind}_delete: ${JSON.stringify(reply.err)}`);
      return;
    }
    const fields = Object.keys(party({ name: "" }));
    const input = Object.fromEntries(fields.map((field) => [field, row[field]]));
    await ok(`${kind}_update`, { id: row.id, input: { ...input, name: `put away ${row.id}`, is_active: false } });
  };
  const withMastersPutAway = async (kinds, body) => {
    const before = new Map();
    for (const kind of kinds) before.set(kind, await idsOf(kind));
    try {
      await body();
    } finally {
      for (const kind of kinds) {
        for (const row of await KINDS[kind].list()) if (!before.get(kind).has(row.id)) await putAway(kind, row);
      }
    }
  };

  const rowStory = (row, handMs, size, tag = "fast") =>
    story(`${caseName(row)}, ${runName(handMs)}, at ${size.width} × ${size.height}`, () =>
      withMastersPutAway(MASTERS.filter((kind) => kind === row.kind || kind === row.on.kind), () => runRow(row, handMs, size, tag)));

  // The slow hand runs first at the laptop's size: its records are what the quicker runs at either
  // size are held to.
  for (const row of TABLE) {
    for (const handMs of [SLOW, ...(row.paces ?? []), FAST]) rowStory(row, handMs, LAPTOP);
  }
  for (const row of TABLE.filter((r) => r.small)) rowStory(row, FAST, SMALLEST);

  // ---------------------------------------------------------------- on a machine with no core to spare

  describe("with every core kept busy", () => {
    everyCoreBusy(120);
    for (const row of TABLE.filter((r) => r.busy)) rowStory(row, FAST, LAPTOP, "busy");
  });
});
