// The counter as the window tests that type through the X server set it up and read it: forty
// goods with barcodes, a supplier for the purchase editor, a fresh sale or purchase editor with its
// scan box holding the focus, what a save stored (read back through the core), and what the page
// heard of the keys and presses sent to it.
import assert from "node:assert/strict";
import { isDeepStrictEqual } from "node:util";

import { PUNE_SHOP, partyInput as party, productInput as product, seededMasters } from "./records.mjs";

export const COUNTER_SIZES = [
  { width: 1280, height: 720 },
  { width: 1008, height: 600 },
];

/**
 * Page script: from now on, an event a listener of the page stops is also handed to
 * `window[watcher].note`, so a watcher laid after the page's own listeners hears it all the same.
 * The patch is laid once a page; the watcher may be replaced.
 */
/**
 * Page source: whether a key event is one of the window's own (Ctrl+Alt+Shift on F24, with no key
 * name, a mark the window sends the page to learn where it stands; on F23 and F22, before and after
 * keys it hands back); nobody typed it.
 */
export const WINDOW_MARK = `const windowMark = (event) => ((event.code === 'F24' && event.key === 'Unidentified') || event.code === 'F23' || event.code === 'F22') && event.ctrlKey && event.altKey && event.shiftKey;`;

export const heardWhenStopped = (watcher) => `
  if (!window.__stopsNoted?.includes('${watcher}')) {
    (window.__stopsNoted ??= []).push('${watcher}');
    for (const name of ['stopPropagation', 'stopImmediatePropagation']) {
      const stop = Event.prototype[name];
      Event.prototype[name] = function () {
        window.${watcher}?.note?.(this);
        return stop.call(this);
      };
    }
  }`;

/** "Scan Item 01" … "Scan Item 40", each with its own barcode; whole rupees, taxed at 18 %. */
export const SCAN_ITEMS = Array.from({ length: 40 }, (_, index) => {
  const n = index + 1;
  const nn = String(n).padStart(2, "0");
  // Whole rupees, so each line's 9 % + 9 % is whole paise and the bill's total is plain to work out.
  return { name: `Scan Item ${nn}`, barcode: `89041000000${nn}`, sale_price: 1000 + n * 100, purchase_price: 600 + n * 100 };
});
/** The good named "Scan Item NN". */
export const scanItem = (n) => SCAN_ITEMS[n - 1];
/** The page takes two keys pressed at most this far apart for a scanner's, as the program does. */
export const SCAN_GAP_MS = 30;
/** Twenty of them in an order that is neither the products' nor the barcodes'. */
export const SCANNED = Array.from({ length: 20 }, (_, k) => SCAN_ITEMS[(k * 7) % 40]);

export const EDITORS = [
  { name: "sale", route: "/sales/new", list: "/sales", title: "New Sale", price: "sale_price", newKey: "F8" },
  { name: "purchase", route: "/purchases/new", list: "/purchases", title: "New Purchase", price: "purchase_price", newKey: "F9" },
];
export const SUPPLIER = "Kumar Hardware";
export const LEAVE_QUESTION = "Leave without saving?";

/** The bill's total: 18 % GST on whole-rupee lines, rounded to the rupee. */
export const billTotal = (prices) => Math.round((prices.reduce((sum, price) => sum + price, 0) * 118) / 100 / 100) * 100;

/**
 * Makes the shop, the goods (with ample opening stock) and the supplier through the core (`ok`, a
 * command that must succeed). Answers each product's name by its id.
 */
export async function seedCounter(ok) {
  await ok("company_update", { input: PUNE_SHOP });
  const { pieces, rates } = await seededMasters(ok);
  const names = new Map();
  for (const item of SCAN_ITEMS) {
    const made = await ok("products_create", {
      input: product({
        ...item,
        base_unit_id: pieces.id,
        tax_rate_id: rates[1800],
        opening_stock: 1000000,
        opening_stock_rate: item.purchase_price,
        opening_stock_date: "2025-04-01",
      }),
    });
    names.set(made.id, item.name);
  }
  await ok("suppliers_create", {
    input: party({ name: SUPPLIER, gstin: "27AAACK1234M1ZL", state_code: "27", state: "Maharashtra", gst_registration: "regular" }),
  });
  return names;
}

/**
 * The counter's moves over the page helpers (`page`), the editor's (`editor`), the WebDriver
 * (`driverOf()`) and the product names `seedCounter` answered.
 */
export function counterHelpers({ page, editor, driverOf, names }) {
  const { waitUntil, countReaches, goTo, leaveTo, heading, activeLabel, ok } = page;
  const driver = () => driverOf();

  /** A fresh editor of that kind, its scan box holding the focus; a purchase has its supplier unless `supplier` is false. */
  const openFresh = async (target, { supplier = true } = {}) => {
    await leaveTo(target.list);
    await goTo(target.route);
    await waitUntil(`the ${target.title}`, async () => (await heading()) === target.title);
    await waitUntil("the scan box to take the focus", async () => (await activeLabel()) === "Scan a barcode");
    if (target.name === "purchase" && supplier) {
      await editor.pick("Select supplier…", "Kumar", SUPPLIER);
      await driver().executeScript("arguments[0].focus()", await editor.scanBox());
      await waitUntil("the scan box to take the focus again", async () => (await activeLabel()) === "Scan a barcode");
    }
  };
  /** The ids of the stored vouchers of that kind. */
  const storedIds = async (target) =>
    new Set((await ok(target.name === "sale" ? "sales_list" : "purchases_list", { search: null })).map((row) => row.id));
  const storedVoucher = (target, id) => ok(target.name === "sale" ? "sales_get" : "purchases_get", { id });
  /** The vouchers of that kind stored since `before` (a set of `storedIds`). */
  const storedSince = async (target, before) => [...(await storedIds(target))].filter((id) => !before.has(id));
  /** A stored line as "name × quantity @ rate in paise". */
  const lineText = (line) => `${names.get(line.product_id)} × ${line.quantity / 1000} @ ${line.rate}`;
  /** A stored line as "name × quantity". */
  const lineBill = (line) => `${names.get(line.product_id)} × ${line.quantity / 1000}`;
  /** The page's product lines as "name × quantity". */
  const billOnPage = async () => (await editor.productLines()).map((line) => `${line.product} × ${line.quantity}`);
  /** Waits until the page shows `expected` as its product names, or for as long as a wait lasts; answers the names last read. */
  const settledLines = async (expected, what, timeoutMs) => {
    let lines;
    await waitUntil(what, async () => {
      lines = (await editor.productLines()).map((line) => line.product);
      return isDeepStrictEqual(lines, expected);
    }, timeoutMs).catch(() => undefined);
    return lines;
  };
  /** Waits until the page shows `expected` as its product names, then asserts it (the last read in the message). */
  const linesAre = async (expected, what, timeoutMs) => assert.deepEqual(await settledLines(expected, what, timeoutMs), expected, what);

  // What the page heard: every Return; each press of the pointer (the button it fell on, else the
  // element, and how far the editor had scrolled), the first also on its own; whether the question
  // before leaving was ever drawn; when the last key came from the keyboard itself (a key the
  // window hands the page again, once it waited, does not count); and the widest gap between the press times of two characters
  // (or a character and the Return after it) with no other key between them, which for a scanner's codes says whether the X server kept
  // their pace, and the codes (the characters before a Return) two of whose keys, the Return
  // among them, came further apart than a scanner sends them, each with its widest gap; and how many keys the page
  // made itself, for want of the keyboard's own (the window did not have one it was asked for). A listener of the page's
  // laid before this one may stop an event before it gets here: an event is also heard when
  // something stops it, so nothing the page holds back goes uncounted.
  const listenToKeysAndPresses = () =>
    driver().executeScript(`
      window.__heard?.stop();
      const scanGapMs = arguments[1];
      ${WINDOW_MARK}
      const heard = { returns: 0, pressedOn: null, presses: [], question: false, lastKeyAt: null, charGapMs: 0, charAt: null, splitCodes: [], typed: "", typedGapMs: 0, imitated: 0, moves: [] };
      // Where the focus went and each key landed, the last few: a key in the wrong box reads there.
      const what = (el) => el === window ? 'the window' : el === document.body ? 'BODY' :
        (el?.getAttribute?.('aria-label') ?? el?.tagName ?? String(el)) + (el?.closest?.('[data-line]') ? ' line ' + el.closest('[data-line]').getAttribute('data-line') : '');
      const move = (text) => {
        heard.moves.push(Math.round(performance.now()) + ' ' + text);
        if (heard.moves.length > 60) heard.moves.shift();
      };
      const onFocus = (event) => move(event.type + ' ' + what(event.target) + (document.hasFocus() ? '' : ' (the window without the focus)'));
      const counted = new WeakSet();
      // A key that waited is handed to the page again by the window: the same key, with the same
      // press time. It was heard when it first came.
      const keysHeard = new Set();
      const note = (event) => {
        // A key the page makes itself: the window did not have the key it was asked for.
        if (!event.isTrusted && event.type === 'keydown' && !counted.has(event)) {
          counted.add(event);
          heard.imitated += 1;
          return;
        }
        if (!event.isTrusted || counted.has(event) || windowMark(event)) return;
        counted.add(event);
        if (event.type === 'keydown') {
          const key = event.key + ' ' + event.code + ' ' + Math.round(event.timeStamp);
          if (keysHeard.has(key)) return;
          keysHeard.add(key);
          heard.lastKeyAt = performance.now();
          if (event.key === 'Enter') heard.returns += 1;
          const character = event.key.length === 1;
          // A code's Enter counts as its characters do: one stamped apart from the last character
          // ends no code on the page either.
          if ((character || event.key === 'Enter') && heard.charAt !== null) {
            const gap = event.timeStamp - heard.charAt;
            heard.charGapMs = Math.max(heard.charGapMs, gap);
            heard.typedGapMs = Math.max(heard.typedGapMs, gap);
          }
          heard.charAt = character ? event.timeStamp : null;
          move('key ' + event.key + ' in ' + what(document.activeElement));
          if (character) {
            heard.typed += event.key;
            return;
          }
          if (event.key === 'Enter' && heard.typedGapMs > scanGapMs) heard.splitCodes.push({ code: heard.typed, gapMs: heard.typedGapMs });
          heard.typed = "";
          heard.typedGapMs = 0;
          return;
        }
        if (event.type !== 'pointerdown' && event.type !== 'mousedown') return;
        // A press is heard as a pointerdown and then a mousedown: it counts once.
        if (event.type === 'mousedown' && heard.pointerDown) {
          heard.pointerDown = false;
          return;
        }
        heard.pointerDown = event.type === 'pointerdown';
        const button = event.target.closest?.('button');
        const scrolled = document.querySelector('[data-editor-body]')?.scrollTop ?? 0;
        const on = (button ? 'button ' + (button.getAttribute('aria-label') ?? button.innerText.trim()) : event.target.tagName) +
          ', the editor scrolled ' + Math.round(scrolled) + ' px';
        heard.presses.push(on);
        heard.pressedOn ??= on;
      };
      ${heardWhenStopped("__heard")}
      const observer = new MutationObserver(() => {
        if ([...document.querySelectorAll('[role=alertdialog],[role=dialog]')].some((d) => d.innerText.includes(arguments[0]))) heard.question = true;
      });
      observer.observe(document.body, { childList: true, subtree: true });
      for (const type of ['keydown', 'pointerdown', 'mousedown']) window.addEventListener(type, note, true);
      for (const type of ['focusin', 'focusout', 'blur', 'focus']) window.addEventListener(type, onFocus, true);
      heard.note = note;
      heard.stop = () => {
        heard.note = null;
        observer.disconnect();
        for (const type of ['keydown', 'pointerdown', 'mousedown']) window.removeEventListener(type, note, true);
        for (const type of ['focusin', 'focusout', 'blur', 'focus']) window.removeEventListener(type, onFocus, true);
      };
      window.__heard = heard;`, LEAVE_QUESTION, SCAN_GAP_MS);
  const heard = () =>
    driver().executeScript("const h = window.__heard; return { returns: h.returns, pressedOn: h.pressedOn, presses: h.presses, question: h.question, lastKeyAt: h.lastKeyAt, charGapMs: h.charGapMs, splitCodes: h.splitCodes, imitated: h.imitated, moves: h.moves, now: performance.now() }");
  /** Asserts that the page heard `count` Returns: the keys sent through the X server all reached it. */
  const heardReturns = async (count) => {
    await countReaches(async () => (await heard()).returns, count);
    const { returns, lastKeyAt, now } = await heard();
    const last = lastKeyAt === null ? "it heard no key" : `the last key reached it ${Math.round(now - lastKeyAt)} ms before`;
    assert.equal(returns, count, `the page heard every Return sent through the X server (${last})`);
  };

  return { openFresh, storedIds, storedVoucher, storedSince, lineText, lineBill, billOnPage, settledLines, linesAre, listenToKeysAndPresses, heard, heardReturns };
}
