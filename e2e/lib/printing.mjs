// What the printing tests and the print benchmark share: a private CUPS scheduler with raw queues
// that keep what they spool, an opener that records instead of opening, a few vouchers to print,
// and readers of saved PDFs (poppler's pdfinfo and pdftotext).
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

import { repoRoot } from "./app.mjs";

const script = path.join(repoRoot, "scripts", "test-cupsd");

/** Starts cupsd in a folder of its own and points CUPS_SERVER (of this process and the programs it starts) at it. */
export function startScheduler(queues, defaultQueue) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "ferovanta-cups-"));
  const socket = execFileSync(script, ["start", dir], { encoding: "utf8" }).trim();
  process.env.CUPS_SERVER = socket;
  const lpadmin = (...args) => execFileSync("lpadmin", ["-h", socket, ...args], { encoding: "utf8" });
  for (const q of queues) lpadmin("-p", q, "-E", "-v", "file:/dev/null");
  if (defaultQueue) lpadmin("-d", defaultQueue);
  return {
    dir,
    socket,
    spool: path.join(dir, "spool"),
    remove: (queue) => lpadmin("-x", queue),
    stop: () => {
      execFileSync(script, ["stop", dir]);
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

/** Puts an xdg-open first on PATH that writes its argument to a file, as the opener's record. */
export function recordingOpener() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "ferovanta-opener-"));
  const log = path.join(dir, "opened.txt");
  fs.writeFileSync(path.join(dir, "xdg-open"), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`, { mode: 0o755 });
  process.env.PATH = `${dir}:${process.env.PATH}`;
  return { opened: () => (fs.existsSync(log) ? fs.readFileSync(log, "utf8").split("\n").filter(Boolean) : []) };
}

/**
 * Waits for the path of the PDF a save names in its toast, and then for the file to be written
 * whole enough for pdfinfo to read it; answers the path. `page` holds the page helpers.
 */
export async function savedPdf({ waitUntil, toastTexts }) {
  let file = "";
  await waitUntil("the saved path in the toast", async () => {
    file = /(\/\S.*?\.pdf)/.exec((await toastTexts()).join("\n"))?.[1] ?? "";
    return file !== "";
  });
  await waitUntil(`${file} to be written`, async () => {
    try {
      return fs.statSync(file).size > 0 && pdfInfo(file).pages >= 1;
    } catch {
      return false;
    }
  });
  return file;
}

/** pdfinfo -box: pages, and the media box's width and height in points. */
export function pdfInfo(file) {
  const text = execFileSync("pdfinfo", ["-box", file], { encoding: "utf8" });
  const pages = Number(/^Pages:\s+(\d+)/m.exec(text)?.[1]);
  const box = /^MediaBox:\s+([\d.-]+)\s+([\d.-]+)\s+([\d.-]+)\s+([\d.-]+)/m.exec(text);
  return { pages, width: Number(box?.[3]) - Number(box?.[1]), height: Number(box?.[4]) - Number(box?.[2]) };
}

export function pdfText(file) {
  return execFileSync("pdftotext", ["-layout", file, "-"], { encoding: "utf8" });
}

/** Where the first word of the first page sits, in points from the page's top left corner. */
export function firstWordAt(file) {
  const html = execFileSync("pdftotext", ["-bbox", "-f", "1", "-l", "1", file, "-"], { encoding: "utf8" });
  const words = [...html.matchAll(/<word xMin="([\d.]+)" yMin="([\d.]+)"/g)].map((m) => ({ x: Number(m[1]), y: Number(m[2]) }));
  return { x: Math.min(...words.map((w) => w.x)), y: Math.min(...words.map((w) => w.y)) };
}

/** How far from the top of page 1, in points, the first word that reads exactly `word` starts; NaN when none does. */
export function wordTop(file, word) {
  const html = execFileSync("pdftotext", ["-bbox", "-f", "1", "-l", "1", file, "-"], { encoding: "utf8" });
  for (const m of html.matchAll(/<word xMin="[\d.]+" yMin="([\d.]+)" xMax="[\d.]+" yMax="[\d.]+">([^<]*)<\/word>/g)) {
    if (m[2] === word) return Number(m[1]);
  }
  return Number.NaN;
}

export const MM_TO_PT = 72 / 25.4;

/**
 * The books the printing pages print: a shop with a Hindi-named customer, a product at 18%, and
 * `lines` lines on its invoice. Answers the ids.
 */
export async function seedBooks(app, { lines = 3 } = {}) {
  const ok = async (name, args) => {
    const reply = await app.command(name, args);
    if (!("ok" in reply)) throw new Error(`${name} failed: ${JSON.stringify(reply.err)}`);
    return reply.ok;
  };
  await ok("company_update", {
    input: {
      name: "Sharma Hardware",
      legal_name: null,
      gstin: "07ABCDE1234F1Z2",
      state_code: "07",
      address_line1: "12 Chandni Chowk",
      address_line2: null,
      city: "Delhi",
      state: "Delhi",
      pincode: "110006",
      phone: "9810012345",
      email: null,
      invoice_terms: "Goods once sold are not taken back.",
      bank_name: "State Bank of India",
      bank_account: "1234567890",
      bank_ifsc: "SBIN0000001",
      upi_id: "sharma@upi",
      financial_year_start_month: 4,
      gst_registration: "regular",
      books_locked_until: null,
    },
  });
  const units = await ok("units_list", {});
  const piece = units.find((u) => u.symbol === "Pcs").id;
  const rates = await ok("tax_rates_list", {});
  const gst18 = rates.find((r) => r.rate === 1800).id;
  const product = await ok("products_create", {
    input: {
      name: "Brass Hinge",
      sku: null, barcode: null, hsn_code: "8302", category_id: null, brand_id: null, base_unit_id: piece,
      secondary_unit_id: null, conversion_factor: null, tax_rate_id: gst18, mrp: null, purchase_price: 40000,
      sale_price: 50000, wholesale_price: null, reorder_level: 0, rack: null, is_service: false, is_active: true,
      notes: null, opening_stock: 100000000, opening_stock_rate: 40000, opening_stock_date: "2026-04-01",
    },
  });
  const partyFields = {
    company_name: null, gstin: null, state_code: "07", phone: "9811111111", email: null, address_line1: "4 Lajpat Nagar",
    address_line2: null, city: "Delhi", state: "Delhi", pincode: "110024", opening_balance: 0, opening_balance_date: null,
    credit_limit: 0, is_active: true, notes: null, gst_registration: "unregistered",
  };
  const customer = await ok("customers_create", { input: { ...partyFields, name: "राम हार्डवेयर" } });
  const supplier = await ok("suppliers_create", { input: { ...partyFields, name: "Jindal Steel" } });
  const items = Array.from({ length: lines }, (_, i) => ({ product_id: product.id, unit_id: piece, quantity: 1000 + i * 1000, rate: 50000 }));
  const saleInput = { customer_id: customer.id, doc_date: "2026-04-05", price_tier: "retail", paid_amount: 0, payment_mode: "cash", original_id: null, items };
  const sale = await ok("sales_create", { input: saleInput });
  return { ok, product, piece, customer, supplier, sale, saleInput };
}
