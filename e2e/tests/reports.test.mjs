// The dashboard and the reports in the real window, as a shop keeper uses them: a month of a
// registered shop in Maharashtra made through the core (dated from the first of this month to
// today), the dashboard it opens on, every report read against its command, the period cleared,
// CSV and GST-return files saved and checked, the exports folder opened, and a whole report printed.
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, it } from "node:test";

import { launchReady, removeFolder, stopEnvironment } from "../lib/app.mjs";
import { pageHelpers } from "../lib/page.mjs";
import { seededMasters } from "../lib/records.mjs";

const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];

const pad = (n) => String(n).padStart(2, "0");
const iso = (date) => `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
/** "DD MMM YYYY" (or "DD MMM"), as the pages write dates; "—" for none. */
function shownDate(text, withYear = true) {
  if (text === null || text === "") return "—";
  const [y, m, d] = text.split("-");
  return withYear ? `${d} ${MONTHS[Number(m) - 1]} ${y}` : `${d} ${MONTHS[Number(m) - 1]}`;
}
/** Money as the pages write it: ₹, Indian digit groups, two decimals, a true minus sign. */
function rupees(paise) {
  const magnitude = Math.abs(paise);
  const whole = String(Math.floor(magnitude / 100));
  const grouped = whole.length <= 3 ? whole : `${whole.slice(0, -3).replace(/\B(?=(\d{2})+$)/g, ",")},${whole.slice(-3)}`;
  return `${paise < 0 ? "\u2212" : ""}₹${grouped}.${pad(magnitude % 100)}`;
}
/** Money as the CSV files write it: plain, a hyphen for the minus. */
function plain(paise) {
  const magnitude = Math.abs(paise);
  return `${paise < 0 ? "-" : ""}${Math.floor(magnitude / 100)}.${pad(magnitude % 100)}`;
}
const sum = (rows, key) => rows.reduce((total, row) => total + row[key], 0);

/** A CSV file of the exports: the byte-order mark, CR LF lines, cells quoted only when needed. */
function readCsv(file) {
  const bytes = fs.readFileSync(file);
  assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf], `${file} starts with the byte-order mark`);
  const text = bytes.subarray(3).toString("utf8");
  assert.ok(text.endsWith("\r\n"), `${file} ends its last line with CR LF`);
  const rows = [];
  let row = [];
  let cell = "";
  let quoted = false;
  for (let i = 0; i < text.length; i += 1) {
    const c = text[i];
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') {
        cell += '"';
        i += 1;
      } else if (c === '"') quoted = false;
      else cell += c;
    } else if (c === '"') quoted = true;
    else if (c === ",") {
      row.push(cell);
      cell = "";
    } else if (c === "\r" && text[i + 1] === "\n") {
      row.push(cell);
      rows.push(row);
      row = [];
      cell = "";
      i += 1;
    } else cell += c;
  }
  return rows;
}

describe("the dashboard and the reports", () => {
  let app;
  let driver;
  let standIn; // a folder with a recording xdg-open, first on the program's PATH
  const opened = () => (fs.existsSync(path.join(standIn, "opened.txt")) ? fs.readFileSync(path.join(standIn, "opened.txt"), "utf8") : "");

  const now = new Date();
  const today = iso(now);
  const monthStart = iso(new Date(now.getFullYear(), now.getMonth(), 1));
  const trendFrom = iso(new Date(now.getFullYear(), now.getMonth(), now.getDate() - 13));
  /** The n-th of this month, or today when the month has not got that far. */
  const day = (n) => iso(new Date(now.getFullYear(), now.getMonth(), Math.min(n, now.getDate())));
  const MONTH = { from: monthStart, to: today };

  const { waitUntil, xpath, css, button, hash, waitForHeading, click, setValue, closeToasts, shoot, ok } =
    pageHelpers(() => driver, () => app, { timeoutMs: 20_000 });
  // Keeps what the page reads equal to `want`, polling while the page catches up.
  const waitForEqual = async (what, read, want) => {
    let last;
    await waitUntil(what, async () => {
      last = await read();
      return JSON.stringify(last) === JSON.stringify(want);
    }).catch(async (err) => {
      const card = await driver.executeScript("return document.querySelector('[data-report-card]')?.innerText ?? null");
      err.message += `\n  shown:  ${JSON.stringify(last)}\n  wanted: ${JSON.stringify(want)}\n  card: ${JSON.stringify(card)}`;
      throw err;
    });
  };

  // ------------------------------------------------------------------ what the pages show

  const figure = (key) => driver.executeScript("return document.querySelector(`[data-figure='${arguments[0]}'] [data-value]`)?.innerText ?? null", key);
  const gridRows = () =>
    driver.executeScript(`
      return [...document.querySelectorAll('[data-report-card] [role=grid] [role=row][data-row-index]')]
        .sort((a, b) => Number(a.dataset.rowIndex) - Number(b.dataset.rowIndex))
        .map((row) => [...row.querySelectorAll('[role=gridcell]')].map((cell) => cell.innerText.trim()));`);
  const footer = () =>
    driver.executeScript("return [...document.querySelectorAll('[data-report-card] [data-grid-footer] [role=gridcell]')].map((cell) => cell.innerText.trim())");
  const periodLine = () => driver.executeScript("return document.querySelector('[data-report-period]')?.innerText ?? null");
  const openReport = async (id, label) => {
    await click(await css(`nav[aria-label="Reports"] button[data-report="${id}"]`));
    await waitForHeading(label);
    await waitUntil(`the ${label} card`, async () => (await driver.executeScript("return document.querySelector('[data-report-card]')?.dataset.reportCard")) === id);
  };
  const dateField = (label) => xpath(`//main//label[normalize-space(.)=${JSON.stringify(label)}]/following-sibling::input[1]`);
  /** Waits for the success toast of an export and answers the saved file's path. */
  const savedFile = async (prefix) => {
    const message = await xpath(`//*[@data-sonner-toast]//*[starts-with(text(), ${JSON.stringify(`Saved ${prefix}-`)})]`);
    // Read as the page holds it: the toast may still be sliding in, and WebDriver reads no text then.
    const name = (await driver.executeScript("return arguments[0].textContent", message)).slice("Saved ".length);
    assert.match(name, new RegExp(`^${prefix}-\\d{13}\\.csv$`));
    const file = path.join(app.dataDir, "exports", name);
    assert.ok(fs.existsSync(file), `${file} was written`);
    return file;
  };

  const registerCells = (row) => [shownDate(row.date), row.voucher_no ?? "—", row.party ?? "—", rupees(row.taxable), rupees(row.tax), rupees(row.total)];
  const daybookCells = (row) => [
    shownDate(row.date),
    row.doc_type,
    row.reference ?? "—",
    row.party ?? "—",
    rupees(row.value),
    row.inflow === 0 ? "—" : rupees(row.inflow),
    row.outflow === 0 ? "—" : rupees(row.outflow),
  ];
  const outstandingCells = (row) => [row.name, row.phone ?? "—", rupees(row.outstanding)];

  before(async () => {
    standIn = fs.mkdtempSync(path.join(os.tmpdir(), "ferovanta-e2e-opener-"));
    fs.writeFileSync(path.join(standIn, "xdg-open"), `#!/bin/sh\nprintf '%s\\n' "$@" >> '${path.join(standIn, "opened.txt")}'\n`, { mode: 0o755 });
    app = await launchReady({ env: { PATH: `${standIn}:${process.env.PATH}` } });
    driver = app.driver;
    await driver.manage().window().setRect({ width: 1440, height: 960 });
    await driver.manage().setTimeouts({ script: 60_000 });

    // The month of the reports core's hand-worked book, moved to this month.
    await ok("company_update", { input: { name: "Ferovanta Hardware", gstin: "27AAPFU0939F1ZV", state_code: "27", gst_registration: "regular" } });
    const { pieces, rates } = await seededMasters(ok);
    const piece = pieces.id;
    const product = (name, extra) => ok("products_create", { input: { name, base_unit_id: piece, ...extra } });
    const hammer = await product("Hammer", { tax_rate_id: rates[1800], opening_stock: 100000, opening_stock_rate: 30000, opening_stock_date: monthStart });
    const seeds = await product("Seed packet", { tax_rate_id: rates[0], opening_stock: 10000, opening_stock_rate: 1000, opening_stock_date: monthStart, reorder_level: 20000 });
    await product("Washer", { reorder_level: 5000 });
    const customer = (name, extra = {}) => ok("customers_create", { input: { name, ...extra } });
    const asha = await customer("Asha Traders", { gstin: "27AAACG1234K1ZT" });
    const bharat = await customer("Bharat Hardware", { gstin: "24AAACR5055K1ZD", phone: "98200 12345" });
    const chetan = await customer("Chetan", { state_code: "29", gst_registration: "unregistered" });
    const dev = await customer("Dev");
    const hammers = (quantity, rate) => [{ product_id: hammer.id, unit_id: piece, quantity, rate }];
    const sell = (doc_date, items, customer_id, extra = {}) =>
      ok(extra.original_id === undefined ? "sales_create" : "sale_returns_create", { input: { doc_date, items, ...(customer_id ? { customer_id } : {}), ...extra } });

    await sell(day(2), hammers(1000, 100000), asha.id);
    await sell(day(3), hammers(2000, 100000), bharat.id);
    const big = await sell(day(4), hammers(2000, 5000000), chetan.id);
    await sell(day(5), hammers(1000, 8474600), chetan.id);
    const cancelled = await sell(day(7), hammers(1000, 100000), asha.id);
    await ok("sales_cancel", { id: cancelled.id, reason: "typed twice" });
    await ok("expenses_create", { input: { doc_date: day(8), amount: 100000, tax_amount: 18000, payee: "Landlord", mode: "cash" } });
    // The counter sale is today's, so today's card has a figure.
    await sell(today, [
      { product_id: hammer.id, unit_id: piece, quantity: 1000, rate: 100000 },
      { product_id: seeds.id, unit_id: piece, quantity: 1000, rate: 50000 },
    ]);
    await ok("payments_record", { input: { direction: "in", customer_id: asha.id, doc_date: day(10), amount: 118000, mode: "cash" } });
    await ok("payments_record", { input: { direction: "in", customer_id: dev.id, doc_date: day(12), amount: 50000, mode: "upi" } });
    await sell(day(20), hammers(1000, 5000000), chetan.id, { original_id: big.id });

    const nails = await product("Nail box", { tax_rate_id: rates[1800] });
    const western = await ok("suppliers_create", { input: { name: "Western Tools", gstin: "27AAACW4321K1ZB" } });
    const naresh = await ok("suppliers_create", { input: { name: "Naresh", state_code: "27", gst_registration: "unregistered" } });
    const boxes = (quantity) => [{ product_id: nails.id, unit_id: piece, quantity, rate: 20000 }];
    const bill = await ok("purchases_create", { input: { supplier_id: western.id, doc_date: day(9), supplier_invoice_no: "WT-77", items: boxes(10000) } });
    await ok("purchases_create", { input: { supplier_id: naresh.id, doc_date: day(11), items: boxes(5000) } });
    await ok("purchase_returns_create", { input: { supplier_id: western.id, original_id: bill.id, doc_date: day(15), items: boxes(2000) } });

    // The program opens on the dashboard: start it again on this book.
    await driver.navigate().refresh();
  });

  after(async () => {
    if (app && !app.closed) await app.kill();
    await stopEnvironment();
    if (standIn) removeFolder(standIn);
  });

  it("opens on the dashboard: six figures equal to the core's, fourteen days of trend and the month's top products", async () => {
    await waitForHeading("Dashboard");
    assert.ok(["", "#/"].includes(await hash()), await hash());
    const summary = await ok("dashboard_summary", { today, month_start: monthStart, trend_from: trendFrom });
    assert.ok(summary.today_sales > 0 && summary.month_sales > summary.today_sales, JSON.stringify(summary));
    for (const key of ["today_sales", "month_sales", "stock_value", "receivables", "payables"]) {
      await waitForEqual(`the ${key} card`, () => figure(key), rupees(summary[key]));
    }
    assert.equal(await figure("low_stock_count"), String(summary.low_stock_count));
    assert.equal(summary.low_stock_count, 2);
    const weekday = now.toLocaleDateString("en-GB", { weekday: "long" });
    assert.equal(
      await driver.executeScript("return document.querySelector('main header p')?.innerText"),
      `Today, ${weekday}, ${shownDate(today)}`,
    );

    await css('[data-chart="sales-trend"] .recharts-area-curve');
    assert.equal(await driver.executeScript("return document.querySelector('[data-chart=\"sales-trend\"]').dataset.points"), "14");
    const ticks = (chart, axis) =>
      driver.executeScript(
        `return [...document.querySelectorAll('[data-chart="${chart}"] .recharts-${axis}-tick-labels .recharts-cartesian-axis-tick-value')].map((t) => t.textContent)`,
      );
    const days = await ticks("sales-trend", "xAxis");
    assert.equal(days[0], shownDate(trendFrom, false), JSON.stringify(days));
    assert.equal(days.at(-1), shownDate(today, false), JSON.stringify(days));

    await css('[data-chart="top-products"] .recharts-bar-rectangle');
    assert.equal(await app.count('[data-chart="top-products"] .recharts-bar-rectangle'), summary.top_products.length);
    const names = await ticks("top-products", "yAxis");
    assert.deepEqual(names, summary.top_products.map((p) => p.name));
    // The window's Intl comes from the system's ICU, not Node's: its Indian short forms are checked here.
    const amounts = await ticks("top-products", "xAxis");
    assert.ok(amounts.every((text) => /^₹\d+(\.\d)?(K|L|Cr)?$/.test(text)), JSON.stringify(amounts));
    assert.ok(amounts.some((text) => text.endsWith("L")), `lakhs on the axis: ${JSON.stringify(amounts)}`);
    const top = summary.top_products[0];
    // The pointer goes to the middle of the first bar, found by its place on the screen.
    const bar = await driver.executeScript(`
      const bar = document.querySelector('[data-chart="top-products"] .recharts-bar-rectangle');
      bar.scrollIntoView({ block: "center" });
      const r = bar.getBoundingClientRect();
      return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };`);
    await driver.actions({ async: true }).move({ origin: "viewport", x: bar.x, y: bar.y }).perform();
    const grouped = new Intl.NumberFormat("en-IN", { maximumFractionDigits: 2 }).format(top.value / 100);
    const tip = () => driver.executeScript("return document.querySelector('[data-chart=\"top-products\"] .recharts-tooltip-item')?.textContent.replace(/\\s+/g, ' ') ?? null");
    await waitForEqual("the bar's tip", tip, `Sales : ₹${grouped}`);
    await driver.actions({ async: true }).move({ origin: "viewport", x: 1, y: 1 }).perform();
    await shoot("dashboard-light");

    // Dark mode: the charts draw again in the dark theme's colours.
    const stroke = () => driver.executeScript("return document.querySelector('[data-chart=\"sales-trend\"] .recharts-area-curve')?.getAttribute('stroke')");
    const lightStroke = await stroke();
    await click(await css('button[aria-label="Switch to dark theme"]'));
    await waitUntil("the dark chart", async () => (await stroke()) !== lightStroke);
    assert.equal(
      await stroke(),
      await driver.executeScript("return getComputedStyle(document.documentElement).getPropertyValue('--fv-accent').trim()"),
    );
    await shoot("dashboard-dark");
    await click(await css('button[aria-label="Switch to light theme"]'));
    await waitUntil("the light chart", async () => (await stroke()) === lightStroke);
  });

  it("opens the sales register from the month's card, its Total equal to the card", async () => {
    const card = await figure("month_sales");
    await click(await css("[data-figure='month_sales']"));
    await waitUntil("the reports page", async () => (await hash()) === "#/reports");
    await waitForHeading("Sales Register");
    const rows = await ok("report_sales_register", MONTH);
    await waitForEqual("the register", gridRows, rows.map(registerCells));
    assert.equal(await periodLine(), `${shownDate(monthStart)} — ${shownDate(today)}`);
    const totals = await footer();
    assert.deepEqual(totals, ["Total", rupees(sum(rows, "taxable")), rupees(sum(rows, "tax")), rupees(sum(rows, "total"))]);
    assert.equal(totals.at(-1), card);
    await shoot("report-sales_register");
  });

  it("shows every report with the figures of its command", async () => {
    await openReport("purchase_register", "Purchase Register");
    const bills = await ok("report_purchase_register", MONTH);
    assert.equal(bills.length, 2);
    await waitForEqual("the purchase register", gridRows, bills.map(registerCells));
    assert.deepEqual(await footer(), ["Total", rupees(sum(bills, "taxable")), rupees(sum(bills, "tax")), rupees(sum(bills, "total"))]);
    await shoot("report-purchase_register");

    await openReport("gst_summary", "GST Summary");
    const gst = await ok("report_gst_summary", MONTH);
    const side = (name) =>
      driver.executeScript(
        `return [...document.querySelectorAll('[data-gst-side="${name}"] dl div')].filter((d) => d.querySelector(':scope > dt'))
           .map((d) => [d.querySelector('dt').innerText.trim(), d.querySelector('dd').innerText.trim()]);`,
      );
    const output = gst.output_cgst + gst.output_sgst + gst.output_igst;
    const input = gst.input_cgst + gst.input_sgst + gst.input_igst;
    await waitForEqual("the output tax", () => side("output"), [
      ["Taxable value", rupees(gst.output_taxable)],
      ["of which nil-rated / exempt", rupees(gst.output_nil_taxable)],
      ["CGST", rupees(gst.output_cgst)],
      ["SGST", rupees(gst.output_sgst)],
      ["IGST", rupees(gst.output_igst)],
      ["Total tax", rupees(output)],
    ]);
    assert.deepEqual(await side("input"), [
      ["Taxable value", rupees(gst.input_taxable)],
      ["CGST", rupees(gst.input_cgst)],
      ["SGST", rupees(gst.input_sgst)],
      ["IGST", rupees(gst.input_igst)],
      ["Total tax", rupees(input)],
    ]);
    assert.ok(output > input);
    assert.equal(await driver.executeScript("return document.querySelector('[data-net-gst]').innerText.replace(/\\s+/g, ' ').trim()"), `Net GST payable ${rupees(output - input)}`);
    const filing = await driver.executeScript("return [...document.querySelectorAll('[data-filing-bar] button')].map((b) => b.innerText.trim())");
    assert.deepEqual(filing, ["GSTR-1 B2B", "GSTR-1 B2CL", "GSTR-1 B2CS", "GSTR-1 CDNR", "GSTR-1 CDNUR", "GSTR-1 HSN (B2B)", "GSTR-1 HSN (B2C)", "GSTR-3B"]);
    await shoot("report-gst_summary-filing");

    await openReport("profit", "Profit");
    const profit = await ok("report_profit", MONTH);
    const tiles = () => driver.executeScript("return [...document.querySelectorAll('[data-profit]')].map((t) => [t.dataset.profit, t.querySelector('p:last-child').textContent.trim()])");
    await waitForEqual("the profit tiles", tiles, [
      ["revenue", rupees(profit.revenue)],
      ["cogs", rupees(profit.cogs)],
      ["gross_profit", rupees(profit.gross_profit)],
    ]);
    assert.equal(await driver.executeScript("return document.querySelector('[data-filing-bar]')"), null);
    await shoot("report-profit");

    for (const [id, label, command] of [
      ["receivables", "Receivables", "report_receivables"],
      ["payables", "Payables", "report_payables"],
    ]) {
      await openReport(id, label);
      const rows = await ok(command, {});
      await waitForEqual(`the ${label}`, gridRows, rows.map(outstandingCells));
      assert.deepEqual(await footer(), rows.length === 0 ? [] : ["Total", rupees(sum(rows, "outstanding"))]);
      assert.equal(await periodLine(), "As on today");
      assert.equal(await app.count("main input[data-date-box]"), 0);
      await shoot(`report-${id}`);
    }
    // Dev's advance is a negative balance, and counts in the total like the dashboard's card.
    await openReport("receivables", "Receivables");
    const receivables = await ok("report_receivables", {});
    assert.ok(receivables.some((row) => row.outstanding < 0), JSON.stringify(receivables));
    const summary = await ok("dashboard_summary", { today, month_start: monthStart, trend_from: trendFrom });
    await waitForEqual("the receivables total", footer, ["Total", rupees(summary.receivables)]);

    await openReport("daybook", "Day Book");
    const entries = await ok("report_daybook", MONTH);
    assert.equal(entries.length, 12);
    await waitForEqual("the day book", gridRows, entries.map(daybookCells));
    assert.deepEqual(await footer(), ["Total", rupees(sum(entries, "value")), rupees(sum(entries, "inflow")), rupees(sum(entries, "outflow"))]);
    assert.equal(await periodLine(), `${shownDate(monthStart)} — ${shownDate(today)}`);
    await shoot("report-daybook");
  });

  it("opens the period at the start when From is cleared, and keeps it across reports", async () => {
    await setValue(await dateField("From"), "");
    await waitUntil("the open period line", async () => (await periodLine()) === `— — ${shownDate(today)}`);
    const entries = await ok("report_daybook", { from: null, to: today });
    await waitForEqual("the day book to today", gridRows, entries.map(daybookCells));

    await openReport("receivables", "Receivables");
    assert.equal(await periodLine(), "As on today");
    await openReport("sales_register", "Sales Register");
    assert.equal(await periodLine(), `— — ${shownDate(today)}`);
    assert.equal(await driver.executeScript("return arguments[0].value", await dateField("From")), "");
    const rows = await ok("report_sales_register", { from: null, to: today });
    await waitForEqual("the register to today", gridRows, rows.map(registerCells));
  });

  it("saves the report and two filing files in the exports folder, and opens the folder", async () => {
    const register = await ok("report_sales_register", { from: null, to: today });
    await click(await button("Export CSV"));
    const registerFile = await savedFile("sales-register");
    const registerCsv = readCsv(registerFile);
    assert.deepEqual(registerCsv[0], ["Date", "Voucher No", "Party", "Taxable", "Tax", "Total"]);
    assert.deepEqual(
      registerCsv.slice(1),
      register.map((row) => [row.date, row.voucher_no ?? "", row.party ?? "", plain(row.taxable), plain(row.tax), plain(row.total)]),
    );
    assert.equal(
      await driver.executeScript("return [...document.querySelectorAll('[data-sonner-toast]')].map((t) => t.innerText).join(' ')").then((text) => text.includes("In your Ferovanta exports folder.")),
      true,
    );
    await driver.actions({ async: true }).move({ origin: "viewport", x: 1, y: 1 }).perform();
    await app.screenshot("reports-export-toast");

    // "Open folder" reaches the desktop's opener with the exports folder, and nothing else starts.
    await click(await xpath("//*[@data-sonner-toast]//button[normalize-space(.)='Open folder']"));
    await waitUntil("the opener to be called", async () => opened() !== "");
    assert.equal(opened().trim(), path.join(app.dataDir, "exports"));
    await closeToasts();
    await app.toastsGone();

    await openReport("gst_summary", "GST Summary");
    await setValue(await dateField("From"), monthStart);
    await waitUntil("the month again", async () => (await periodLine()) === `${shownDate(monthStart)} — ${shownDate(today)}`);
    const gst = await ok("report_gst_summary", MONTH);

    await click(await button("GSTR-3B"));
    const gstr3b = readCsv(await savedFile("gstr3b"));
    assert.deepEqual(gstr3b[0], ["Table", "Description", "Taxable Value", "IGST", "CGST", "SGST/UTGST", "Cess"]);
    assert.deepEqual(gstr3b.slice(1).map((row) => row[0]), ["3.1(a)", "3.1(c)", "4(A)(5)", "Net"]);
    assert.deepEqual(gstr3b[1].slice(2, 6), [plain(gst.output_taxable - gst.output_nil_taxable), plain(gst.output_igst), plain(gst.output_cgst), plain(gst.output_sgst)]);
    assert.deepEqual(gstr3b[3].slice(2, 6), [plain(gst.input_taxable), plain(gst.input_igst), plain(gst.input_cgst), plain(gst.input_sgst)]);
    await closeToasts();

    await click(await button("GSTR-1 B2B"));
    const b2b = readCsv(await savedFile("gstr1-b2b"));
    assert.equal(b2b[0].length, 13);
    assert.deepEqual(b2b[0].slice(0, 3), ["GSTIN/UIN of Recipient", "Receiver Name", "Invoice Number"]);
    // The invoices to registered customers in the month: Asha's and Bharat's (the cancelled one left out).
    const monthRegister = await ok("report_sales_register", MONTH);
    const registered = monthRegister.filter((row) => row.party === "Asha Traders" || row.party === "Bharat Hardware");
    assert.deepEqual(
      b2b.slice(1).map((row) => [row[1], row[2], row[4], row[11]]),
      registered.map((row) => [row.party, row.voucher_no, plain(row.total), plain(row.taxable)]),
    );
    await closeToasts();
    await app.toastsGone();
  });

  it("prints the whole day book: every row is in the document when the print dialog is asked for", async () => {
    await openReport("daybook", "Day Book");
    const entries = await ok("report_daybook", MONTH);
    await waitForEqual("the day book", gridRows, entries.map(daybookCells));
    await driver.executeScript(`
      window.__printed = [];
      window.print = () => window.__printed.push({
        rows: document.querySelectorAll('[data-print-row]').length,
        total: [...(document.querySelector('[data-print-total]')?.cells ?? [])].map((cell) => cell.textContent.trim()),
        title: document.querySelector('[data-report-title]')?.innerText,
        unprinted: [...document.querySelectorAll('.no-print')].map((element) => element.tagName + ":" + (element.getAttribute('aria-label') ?? element.dataset.filingBar ?? "")),
      });`);
    await click(await button("Print"));
    await waitUntil("the print call", async () => (await driver.executeScript("return window.__printed.length")) === 1);
    const [printed] = await driver.executeScript("return window.__printed");
    assert.equal(printed.rows, entries.length);
    assert.deepEqual(printed.total, ["Total", rupees(sum(entries, "value")), rupees(sum(entries, "inflow")), rupees(sum(entries, "outflow"))]);
    assert.equal(printed.title, "Day Book");
    // The side list and the bar of fields and buttons stay off the paper.
    assert.ok(printed.unprinted.includes("NAV:Reports"), JSON.stringify(printed.unprinted));
    assert.ok(printed.unprinted.length >= 2, JSON.stringify(printed.unprinted));
    await driver.executeScript("window.dispatchEvent(new Event('afterprint'))");
    await waitUntil("the printed copy to go", async () => (await app.count("[data-print-row]")) === 0);
  });
});
