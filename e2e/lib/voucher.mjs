// A sale or purchase editor as the window tests read and fill it: money as the pages write it, the
// scan box, the product lines, the totals panel and the pickers.
import assert from "node:assert/strict";

import { By, Key } from "selenium-webdriver";

/** Money as the pages write it: ₹, Indian digit groups, two decimals, a true minus sign. */
export function rupees(paise) {
  const magnitude = Math.abs(paise);
  const whole = String(Math.floor(magnitude / 100));
  const grouped = whole.length <= 3 ? whole : `${whole.slice(0, -3).replace(/\B(?=(\d{2})+$)/g, ",")},${whole.slice(-3)}`;
  return `${paise < 0 ? "\u2212" : ""}₹${grouped}.${String(magnitude % 100).padStart(2, "0")}`;
}

/** The paise of a money text as the pages show it ("₹1,234.50", "−₹3.00", "713.00"). */
export function paiseOf(text) {
  const plain = text.replace(/[₹,\s]/g, "").replace("\u2212", "-");
  assert.match(plain, /^-?\d+\.\d{2}$/, `not money: ${JSON.stringify(text)}`);
  return Math.round(Number(plain) * 100);
}

/** The figures a stored voucher holds that the totals panel shows. */
export const storedFigures = (voucher) => ({
  subtotal: voucher.subtotal,
  cgst_amount: voucher.cgst_amount,
  sgst_amount: voucher.sgst_amount,
  round_off: voucher.round_off,
  total: voucher.total,
});

/**
 * Types `codes` into the scan box `box` as a hand scanner does: each code's characters and Enter in
 * one burst of real key events, one code every `everyMs`, never waiting for what the page does with
 * a code before the next comes. (One WebDriver call per code: the driver sends a call's keys back
 * to back, where a key action of its own would wait for the page to take each key.) Answers once
 * the last code was sent, with the time between two codes as sent, on average.
 */
export async function typeAsScanner(box, codes, { everyMs }) {
  // No time between codes at all: one call, every code's keys back to back, as a scanner that has
  // stored a batch of codes sends them.
  if (everyMs === 0) {
    await box.sendKeys(...codes.flatMap((code) => [code, Key.ENTER]));
    return 0;
  }
  const started = Date.now();
  for (const [index, code] of codes.entries()) {
    const wait = started + index * everyMs - Date.now();
    if (wait > 0) await new Promise((resolve) => setTimeout(resolve, wait));
    await box.sendKeys(code, Key.ENTER);
  }
  return codes.length > 1 ? (Date.now() - started) / (codes.length - 1) : 0;
}

/** The editor's helpers over the page helpers of `pageHelpers` and `driverOf()`, the WebDriver. */
export function voucherEditor(page, driverOf) {
  const { waitUntil, xpath, css, valueOf, goTo, waitForHeading } = page;
  const driver = () => driverOf();
  const scanBox = () => css('main input[aria-label="Scan a barcode"]');
  /** The rows holding a product, each as its product's name, quantity and rate as typed. */
  const productLines = () =>
    driver().executeScript(`
      return [...document.querySelectorAll('main [data-line]')]
        .map((row) => ({
          product: row.querySelector('[role="combobox"]')?.value ?? "",
          quantity: row.querySelector('input[aria-label="Quantity"]')?.value ?? null,
          rate: row.querySelector('input[aria-label="Rate"]')?.value ?? null,
        }))
        .filter((line) => line.product !== "");`);
  const scan = async (code, linesAfter) => {
    const box = await scanBox();
    await box.sendKeys(code, Key.ENTER);
    // The box clears itself once the product is on a line.
    await waitUntil(`the scan of ${code}`, async () => (await valueOf(box)) === "" && (await productLines()).length === linesAfter);
  };
  // A controlled input's value is a property, not always an attribute, so the row is found by script.
  const lineInput = async (productName, label) => {
    const row = await driver().executeScript(
      `return [...document.querySelectorAll('main [data-line]')].find((row) => row.querySelector('[role="combobox"]')?.value === arguments[0]) ?? null`,
      productName,
    );
    assert.ok(row, `no line of ${productName}`);
    return row.findElement(By.css(`input[aria-label="${label}"]`));
  };
  /** The live figures under the discounts, in paise, named as the stored voucher names them. */
  const shownFigures = async () => {
    const figures = await driver().executeScript(`
      return Object.fromEntries([...document.querySelectorAll('main dl > div')]
        .map((row) => [row.querySelector('dt')?.innerText.trim(), row.querySelector('dd')?.innerText.trim()]));`);
    const money = (label) => (figures[label] === undefined ? 0 : paiseOf(figures[label]));
    return {
      subtotal: money("Taxable value"),
      cgst_amount: money("CGST"),
      sgst_amount: money("SGST"),
      round_off: money("Round off"),
      total: money("Total"),
    };
  };
  /** Types into the picker with that placeholder and takes the option once it leads the list. */
  const pick = async (placeholder, typed, optionText) => {
    const picker = await css(`main input[role="combobox"][placeholder=${JSON.stringify(placeholder)}]`);
    await picker.sendKeys(typed);
    await xpath(`//*[@role='listbox']//*[@role='option'][contains(., ${JSON.stringify(optionText)})]`);
    await waitUntil(`${optionText} to lead the list`, () =>
      driver().executeScript(
        "return document.querySelector('[role=listbox] [role=option][aria-selected=true]')?.innerText.includes(arguments[0]) ?? false",
        optionText,
      ));
    await picker.sendKeys(Key.ENTER);
    return picker;
  };
  const openEditor = async (route, title) => {
    await goTo(route);
    await waitForHeading(title);
    await scanBox();
  };
  return { scanBox, productLines, scan, lineInput, shownFigures, pick, openEditor };
}
