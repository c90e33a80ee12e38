// Keys typed ahead at the counter, through the X server: the same keys typed by a slow hand (300 ms
// a key) and a quick one (40 ms a key; a scanner's codes always 2 ms a key, then Return) give the
// same bill. Keys that come while the page is busy (a product search not answered yet, a code still
// looking up, a save running and the page moving on to the saved voucher, a change of page) reach
// what a slow hand's key would have reached, in order. A scanned code never answers a question and
// never makes a record: one scanned while a question stands over the editor becomes a line once the
// cashier answers, and goes with the bill when the answer is Leave. The masters are made through
// the core and what a save stored is read back through the core. One window serves every step, at
// the laptop's size and at the smallest.
import assert from "node:assert/strict";
import { after, before, describe } from "node:test";
import { isDeepStrictEqual } from "node:util";

import { By, Key } from "selenium-webdriver";

import { launchReady, stopEnvironment } from "../lib/app.mjs";
import { everyCoreBusy } from "../lib/busy.mjs";
import { COUNTER_SIZES, EDITORS, LEAVE_QUESTION, SCANNED, counterHelpers, scanItem, seedCounter } from "../lib/counter.mjs";
import { pageHelpers, storyOf } from "../lib/page.mjs";
import { partyInput as party } from "../lib/records.mjs";
import { voucherEditor } from "../lib/voucher.mjs";
import { keyScript, xKeys, windowAtSize } from "../lib/xkeys.mjs";

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const SLOW = 300;
const FAST = 40;
const PACES = [SLOW, FAST];

// The steps of a key script (see keyScript): text and keys at the hand's pace, a scanner's code.
const typed = (text) => ({ type: text });
const RETURN = { key: "Return" };
const scanned = (item) => ({ code: item.barcode });
const chord = (keys) => ({ args: ["key", "--delay", "0", keys] });
const returnsIn = (steps) => steps.filter((step) => step.key === "Return" || step.code !== undefined).length;

/** What a step waits for, at most, once its keys are all sent: the page is quick when it works. */
const SETTLE_MS = 6_000;
/**
 * How long a step gives the page to do what it must not do (answer a question with a code's Return,
 * save twice) before it reads that nothing happened.
 */
const MISCHIEF_MS = 1_000;

// The goods of the next customer, none of them among SCANNED.
const NEXT_CUSTOMER = [2, 4, 6, 9, 11].map(scanItem);
const UNKNOWN_CODE = "8904100000099";
const CREDIT_CUSTOMER = "Ten Rupee Traders";

describe("keys typed ahead at the counter", () => {
  let app;
  let driver;
  let x;

  const page = pageHelpers(() => driver, () => app);
  const { waitUntil, css, hash, leaveTo, activeLabel, valueOf, markToasts, watchToasts, toastsShown, resize, ok } = page;
  const editor = voucherEditor(page, () => driver);
  const names = new Map(); // product id → name
  const { openFresh, storedIds, storedVoucher, storedSince, lineBill, billOnPage, linesAre, listenToKeysAndPresses, heard, heardReturns } =
    counterHelpers({ page, editor, driverOf: () => driver, names });
  const story = storyOf("counter-type-ahead", () => app);
  const shoot = (name) => app.screenshot(`counter-type-ahead-${name}`);
  const sizeName = (size) => `${size.width}x${size.height}`;
  /** What a wrong bill's message tells: what the page heard, and the program's last lines of output. */
  const whatHappened = async () =>
    `the page heard ${JSON.stringify(await heard())}; the program's last words: ${JSON.stringify(app.output().trim().split("\n").slice(-15))}`;

  const atSize = windowAtSize(resize, () => x);
  const productBox = (line) => css(`main [data-line="${line}"] input[role="combobox"][aria-label="Product"]`);
  /** Where the cursor is: the focused box's label and the line (0 for the first) it is on, if any. */
  const cursor = () =>
    driver.executeScript(`
      const el = document.activeElement;
      const line = el?.closest?.('[data-line]')?.getAttribute('data-line');
      return { label: el?.getAttribute('aria-label') ?? el?.innerText?.trim() ?? null, line: line === undefined || line === null ? null : Number(line) };`);
  /** Waits until the page's bill (each line "name × quantity") is `expected`, and answers the last one read. */
  const settledBill = async (expected, timeoutMs = SETTLE_MS) => {
    let bill;
    await waitUntil("the bill", async () => isDeepStrictEqual((bill = await billOnPage()), expected), timeoutMs).catch(() => undefined);
    return bill;
  };
  /** The dialog whose heading reads `title`, or null. */
  const dialogTitled = (title) =>
    driver.executeScript(
      "return [...document.querySelectorAll('[role=dialog],[role=alertdialog]')].find((d) => d.querySelector('h2')?.innerText.trim() === arguments[0]) ?? null",
      title,
    );
  const buttonIn = (dialog, label) =>
    driver.executeScript("return [...arguments[0].querySelectorAll('button')].find((b) => b.innerText.trim() === arguments[1]) ?? null", dialog, label);
  /** Waits until the dialog has stopped moving in, so a press through the X server lands where its button shows. */
  const dialogStill = (dialog) =>
    waitUntil("the dialog to stand still", () =>
      driver.executeScript("return !document.getAnimations().some((a) => a.playState === 'running' && arguments[0].contains(a.effect?.target ?? null))", dialog));
  const openQuestion = async (title) => {
    const dialog = await waitUntil(`the question "${title}"`, () => dialogTitled(title), SETTLE_MS);
    await dialogStill(dialog);
    return dialog;
  };
  // The watch the page keeps on one line of its bill: when (on the page's clock) the line at `index`
  // first read `expected` ("name × quantity").
  const watchLine = (index, expected) =>
    driver.executeScript(`
      clearInterval(window.__lineWatch?.timer);
      const watch = { at: null };
      const read = () => {
        const row = document.querySelector('main [data-line="' + arguments[0] + '"]');
        return row === null ? null : (row.querySelector('[role="combobox"]')?.value ?? '') + ' × ' + (row.querySelector('input[aria-label="Quantity"]')?.value ?? '');
      };
      watch.timer = setInterval(() => {
        if (read() !== arguments[1]) return;
        watch.at = performance.now();
        clearInterval(watch.timer);
      }, 10);
      window.__lineWatch = watch;`, index, expected);
  const lineSeenAt = () => driver.executeScript("return window.__lineWatch?.at ?? null");

  before(async () => {
    app = await launchReady();
    driver = app.driver;
    for (const [id, name] of await seedCounter(ok)) names.set(id, name);
    // Ten rupees of credit: any bill on credit goes past it.
    await ok("customers_create", {
      input: party({ name: CREDIT_CUSTOMER, phone: "9822012345", state_code: "27", state: "Maharashtra", credit_limit: 1000 }),
    });
    x = await xKeys(app);
  });

  after(async () => {
    if (app && !app.closed) await app.kill();
    await stopEnvironment();
  });

  // ---------------------------------------------------------------- the same keys, slow and fast

  // Each starts with a press through the X server on the first line's product box. From a line's
  // quantity, Return goes to its rate, then its discount, then the next line's product box.
  const SCRIPTS = [
    {
      name: '"item 37", Return, "2", Return',
      steps: () => [typed("item 37"), RETURN, typed("2"), RETURN],
      bill: ["Scan Item 37 × 2"],
      cursor: { label: "Rate", line: 0 },
    },
    {
      name: 'two typed lines, three Returns from the quantity to the next line ("item 12" × 2, "item 25" × 3)',
      steps: () => [typed("item 12"), RETURN, typed("2"), RETURN, RETURN, RETURN, typed("item 25"), RETURN, typed("3"), RETURN],
      bill: ["Scan Item 12 × 2", "Scan Item 25 × 3"],
      cursor: { label: "Rate", line: 1 },
    },
    {
      name: 'a code scanned into the product box, "2", Return',
      steps: () => [scanned(scanItem(8)), typed("2"), RETURN],
      bill: ["Scan Item 08 × 2"],
      cursor: { label: "Rate", line: 0 },
    },
    {
      // The scan box counts a code of a product already on the bill as one more of it. The editor is
      // scrolled first so the scan bar stands at its top, where it stays (it sticks there) while
      // Return brings the second line into view: the press aimed at the box before the keys go out
      // lands on it.
      name: "a typed line, then a press on the scan box and two codes, one of them the typed line's",
      prepare: () =>
        driver.executeScript(`
          const body = document.querySelector('[data-editor-body]');
          body.scrollTop += document.querySelector('[data-scan-bar]').getBoundingClientRect().top - body.getBoundingClientRect().top;`),
      steps: async () => [
        typed("item 12"), RETURN, typed("2"), RETURN, RETURN, RETURN,
        { args: await x.clickOn(await editor.scanBox()) },
        scanned(scanItem(12)), scanned(scanItem(5)),
      ],
      bill: ["Scan Item 12 × 3", "Scan Item 05 × 1"],
      cursor: { label: "Scan a barcode", line: null },
    },
  ];

  /**
   * Opens a fresh editor, lays it out as the script needs (`prepare`), presses on the first line's
   * product box through the X server, sends the script's steps at `handMs` a key and answers the
   * bill once it reads `expected` (or what it read last), and where the cursor is then.
   */
  const runScript = async (target, { steps: stepsOf, prepare }, handMs, expected) => {
    await openFresh(target);
    await prepare?.();
    const first = await productBox(0);
    const steps = await stepsOf();
    await listenToKeysAndPresses();
    await x.send([...(await x.clickOn(first)), ...keyScript(steps, { handMs })]);
    await heardReturns(returnsIn(steps));
    const bill = await settledBill(expected);
    return { bill, cursor: await cursor() };
  };

  /**
   * The bill a slow hand's run of a script gave, by editor and script. A slow hand's keys each find
   * the page settled, wherever it has scrolled to, so its bill is the one every run of the script
   * is held to, at any size.
   */
  const slowBills = new Map();

  /** The stories of the scripts of SCRIPTS, at each of `paces`, in `target` at `size`, named with `prefix`. */
  const scriptStories = (target, size, { paces = PACES, prefix = "" } = {}) => {
    const at = `${size.width} × ${size.height}`;
    for (const script of SCRIPTS) {
      for (const handMs of paces) {
        story(`${prefix}${target.name}: ${script.name} at ${handMs} ms a key gives ${script.bill.join(", ")}, at ${at}`, async () => {
          await atSize(size);
          const { bill, cursor: where } = await runScript(target, script, handMs, script.bill);
          const key = `${target.name} ${script.name}`;
          if (handMs === SLOW) slowBills.set(key, bill);
          if (handMs === FAST) await shoot(`${prefix === "" ? "" : "busy-"}script-${SCRIPTS.indexOf(script) + 1}-${target.name}-${sizeName(size)}`);
          const told = isDeepStrictEqual(bill, script.bill) ? "" : `; ${await whatHappened()}`;
          assert.deepEqual(bill, script.bill, `the bill typed ${handMs} ms a key (the cursor ended in ${JSON.stringify(where)})${told}`);
          if (handMs !== SLOW && slowBills.has(key)) assert.deepEqual(bill, slowBills.get(key), "the same bill as the slow hand's");
          await waitUntil("the cursor", async () => isDeepStrictEqual(await cursor(), script.cursor), 2_000).catch(() => undefined);
          assert.deepEqual(await cursor(), script.cursor, "where the cursor ends up");
        });
      }
    }
  };

  // ---------------------------------------------------------------- saves

  /** Twenty codes, Ctrl+S, the key of a new voucher 600 ms later and the next customer's five codes. */
  const saveThenNextCustomer = (target, size, prefix = "") => {
    const at = `${size.width} × ${size.height}`;
    story(`${prefix}${target.name}: twenty codes, Ctrl+S, ${target.newKey} 600 ms later and five more codes: one ${target.name} of twenty lines, the five on the new bill, at ${at}`, async () => {
      await atSize(size);
      await openFresh(target);
      const before = await storedIds(target);
      await listenToKeysAndPresses();
      await x.send(keyScript([
        ...SCANNED.map(scanned), chord("ctrl+s"), { sleep: 600 }, chord(target.newKey), ...NEXT_CUSTOMER.map(scanned),
      ], { handMs: FAST }));
      await heardReturns(SCANNED.length + NEXT_CUSTOMER.length);
      await waitUntil(`the ${target.name} saved`, async () => (await storedSince(target, before)).length > 0, SETTLE_MS).catch(() => undefined);
      const nextBill = NEXT_CUSTOMER.map((item) => `${item.name} × 1`);
      await settledBill(nextBill);
      await shoot(`${prefix === "" ? "" : "busy-"}next-customer-${target.name}-${sizeName(size)}`);
      const onPage = await hash() === `#${target.route}` ? await billOnPage() : null;
      assert.deepEqual({ page: await hash(), bill: onPage }, { page: `#${target.route}`, bill: nextBill }, "the next customer's codes on a new bill");
      const added = await storedSince(target, before);
      assert.equal(added.length, 1, `one ${target.name} stored: ${JSON.stringify(added)}`);
      const stored = await storedVoucher(target, added[0]);
      assert.deepEqual(stored.items.map(lineBill), SCANNED.map((item) => `${item.name} × 1`), "the first customer's twenty codes, in scan order");
    });
  };

  // Codes that are many, one that finds nothing, a stray Alt among them, the next customer's.
  const scanStories = (target, size) => {
    const at = `${size.width} × ${size.height}`;
    saveThenNextCustomer(target, size);

    story(`${target.name}: a code no product has among twenty, then Ctrl+S, stores nothing and hands the code back, at ${at}`, async () => {
      await atSize(size);
      await openFresh(target);
      const before = await storedIds(target);
      await markToasts();
      await watchToasts();
      const steps = [...SCANNED.slice(0, 10).map(scanned), { code: UNKNOWN_CODE }, ...SCANNED.slice(10, 19).map(scanned), chord("ctrl+s")];
      await listenToKeysAndPresses();
      await x.send(keyScript(steps, { handMs: FAST }));
      await heardReturns(20);
      const known = [...SCANNED.slice(0, 10), ...SCANNED.slice(10, 19)];
      await linesAre(known.map((item) => item.name), "the other nineteen codes' lines kept, in order", SETTLE_MS);
      const toast = `No product has the barcode ${UNKNOWN_CODE}`;
      await waitUntil(`the toast "${toast}"`, async () => (await toastsShown()).includes(toast), SETTLE_MS).catch(() => undefined);
      await sleep(MISCHIEF_MS);
      await shoot(`unknown-code-${target.name}-${sizeName(size)}`);
      assert.deepEqual(await storedSince(target, before), [], "nothing stored");
      assert.equal(await hash(), `#${target.route}`, "still in the editor");
      assert.ok((await toastsShown()).includes(toast), `the toast "${toast}"; the toasts shown read ${JSON.stringify(await toastsShown())}`);
      const box = await driver.executeScript(`
        const box = document.querySelector('main input[aria-label="Scan a barcode"]');
        return { value: box.value, selected: box.value.slice(box.selectionStart, box.selectionEnd), focused: document.activeElement === box };`);
      assert.deepEqual(box, { value: UNKNOWN_CODE, selected: UNKNOWN_CODE, focused: true }, "the unknown code back in the scan box, selected");
    });

    story(`${target.name}: Alt pressed alone amid ten codes leaves every code a line, at ${at}`, async () => {
      await atSize(size);
      await openFresh(target);
      const codes = SCANNED.slice(0, 10);
      await listenToKeysAndPresses();
      await x.send(keyScript([...codes.slice(0, 5).map(scanned), { args: ["key", "--delay", "2", "Alt_L"] }, ...codes.slice(5).map(scanned)], { handMs: FAST }));
      await heardReturns(codes.length);
      await linesAre(codes.map((item) => item.name), "every code on the bill, in order", SETTLE_MS);
      await shoot(`alt-amid-codes-${target.name}-${sizeName(size)}`);
    });
  };

  const saveStories = (target, size) => {
    const at = `${size.width} × ${size.height}`;

    for (const gapMs of [100, 900]) {
      story(`${target.name}: Ctrl+S twice, ${gapMs} ms apart, after three codes stores one ${target.name}, at ${at}`, async () => {
        await atSize(size);
        await openFresh(target);
        const before = await storedIds(target);
        const codes = SCANNED.slice(0, 3);
        await x.send(keyScript([...codes.map(scanned), chord("ctrl+s"), { sleep: gapMs }, chord("ctrl+s")], { handMs: FAST }));
        await waitUntil(`the ${target.name} saved`, async () => (await storedSince(target, before)).length > 0, SETTLE_MS).catch(() => undefined);
        // A second save would land about as quickly as the first.
        await sleep(MISCHIEF_MS);
        const added = await storedSince(target, before);
        assert.equal(added.length, 1, `one ${target.name} stored: ${JSON.stringify(added)}`);
        assert.deepEqual((await storedVoucher(target, added[0])).items.map(lineBill), codes.map((item) => `${item.name} × 1`));
      });
    }

    // At the laptop's size Save stays where it is until the third line comes into view; at the
    // smallest, scanned lines scroll it away from the first.
    story(`${target.name}: a double press on Save after the first of twenty codes stores one ${target.name} of all twenty, in order, at ${at}`, async () => {
      await atSize(size);
      await openFresh(target);
      const before = await storedIds(target);
      const [move, sx, sy] = await x.clickOn(await css('main button[aria-label="Save"]'));
      const double = [move, sx, sy, "click", "--repeat", "2", "--delay", "80", "1"];
      await listenToKeysAndPresses();
      await x.send(keyScript([scanned(SCANNED[0]), { args: double }, ...SCANNED.slice(1).map(scanned)], { handMs: FAST }));
      await heardReturns(SCANNED.length);
      await waitUntil(`the ${target.name} saved`, async () => (await storedSince(target, before)).length > 0, SETTLE_MS).catch(() => undefined);
      await sleep(MISCHIEF_MS);
      const added = await storedSince(target, before);
      if (added.length === 0) {
        const { presses } = await heard();
        assert.fail(`nothing stored; the presses landed on ${presses.join("; ")}; the scan box reads ${JSON.stringify(await valueOf(await editor.scanBox()))}`);
      }
      assert.equal(added.length, 1, `one ${target.name} stored: ${JSON.stringify(added)}`);
      const stored = await storedVoucher(target, added[0]);
      assert.deepEqual(stored.items.map(lineBill), SCANNED.map((item) => `${item.name} × 1`), "all twenty codes, once each, in scan order");
    });

    story(`${target.name}: Ctrl+S then Esc at once while the second code still looks up stores both lines, at ${at}`, async () => {
      await atSize(size);
      await openFresh(target);
      const before = await storedIds(target);
      const [first, second] = SCANNED;
      await x.send(keyScript([scanned(first)], { handMs: FAST }));
      await linesAre([first.name], "the first line");
      await listenToKeysAndPresses();
      await x.send(keyScript([scanned(second), chord("ctrl+s"), chord("Escape")], { handMs: FAST }));
      await waitUntil(`the ${target.name} saved`, async () => (await storedSince(target, before)).length > 0, SETTLE_MS).catch(() => undefined);
      await sleep(MISCHIEF_MS);
      await shoot(`save-then-esc-${target.name}-${sizeName(size)}`);
      const { question } = await heard();
      const added = await storedSince(target, before);
      assert.equal(added.length, 1, `one ${target.name} stored: ${JSON.stringify(added)}; the question before leaving ${question ? "was" : "was not"} asked`);
      assert.deepEqual((await storedVoucher(target, added[0])).items.map(lineBill), [`${first.name} × 1`, `${second.name} × 1`], "both lines stored");
      assert.equal(question, false, "the Esc came after the save: nothing was left to ask about");
      assert.notEqual(await hash(), `#${target.route}`, "the editor is gone");
    });

    story(`${target.name}: Esc while the bill's only codes still look up asks before leaving, at ${at}`, async () => {
      await atSize(size);
      await openFresh(target);
      const codes = SCANNED.slice(0, 2);
      await listenToKeysAndPresses();
      await x.send(keyScript([...codes.map(scanned), chord("Escape")], { handMs: FAST }));
      await waitUntil("the question before leaving", async () => (await heard()).question, SETTLE_MS).catch(() => undefined);
      const asked = await heard();
      await shoot(`esc-while-looking-up-${target.name}-${sizeName(size)}`);
      assert.ok(asked.question, `the question "${LEAVE_QUESTION}" was asked; the page is at ${await hash()}`);
      const keep = await buttonIn(await openQuestion(LEAVE_QUESTION), "Keep editing");
      await page.click(keep);
      await linesAre(codes.map((item) => item.name), "Keep editing keeps both codes' lines", SETTLE_MS);
    });
  };

  // ---------------------------------------------------------------- questions and dialogs

  const chooseCredit = async () => {
    const group = await css('main [role="radiogroup"][aria-label="Payment mode"]');
    const checked = await group.findElement(By.css('[role="radio"][aria-checked="true"]'));
    // The modes wrap around: Credit is the last one, one step left of Cash.
    await checked.sendKeys(Key.ARROW_LEFT);
    await waitUntil("Credit chosen", async () =>
      (await page.textOf(await group.findElement(By.css('[role="radio"][aria-checked="true"]')))) === "Credit");
  };

  const questionStories = (target, size) => {
    const at = `${size.width} × ${size.height}`;
    const partyLabel = target.name === "sale" ? "Customer" : "Supplier";

    if (target.name === "sale") {
      story(`sale: a code scanned while "Over the credit limit" asks does not press Save anyway; Save anyway then stores all three lines, at ${at}`, async () => {
        await atSize(size);
        await openFresh(target);
        const before = await storedIds(target);
        await editor.pick("Walk-in customer", "Ten Rupee", CREDIT_CUSTOMER);
        await chooseCredit();
        await driver.executeScript("arguments[0].focus()", await editor.scanBox());
        await waitUntil("the scan box to take the focus", async () => (await activeLabel()) === "Scan a barcode");
        const [a, b, c] = SCANNED;
        await x.send(keyScript([scanned(a), scanned(b), chord("ctrl+s")], { handMs: FAST }));
        const dialog = await openQuestion("Over the credit limit");
        await waitUntil("Save anyway to take the focus", async () =>
          (await driver.executeScript("return document.activeElement?.innerText.trim() ?? null")) === "Save anyway", SETTLE_MS).catch(() => undefined);
        assert.equal(await driver.executeScript("return document.activeElement?.innerText.trim() ?? null"), "Save anyway", "Save anyway has the focus");

        await x.send(keyScript([scanned(c)], { handMs: FAST }));
        await sleep(MISCHIEF_MS);
        await shoot(`credit-question-${sizeName(size)}`);
        assert.notEqual(await dialogTitled("Over the credit limit"), null, "the question still stands: the code's Return did not answer it");
        assert.deepEqual(await storedSince(target, before), [], "nothing stored before the answer");

        await page.click(await buttonIn(dialog, "Save anyway"));
        await waitUntil("the sale saved", async () => (await storedSince(target, before)).length > 0, SETTLE_MS).catch(() => undefined);
        const added = await storedSince(target, before);
        assert.equal(added.length, 1, `one sale stored: ${JSON.stringify(added)}`);
        assert.deepEqual((await storedVoucher(target, added[0])).items.map(lineBill), [a, b, c].map((item) => `${item.name} × 1`), "all three codes on the sale");
      });
    }

    story(`${target.name}: two codes scanned into the open ${partyLabel} picker make no ${partyLabel.toLowerCase()}, at ${at}`, async () => {
      await atSize(size);
      await openFresh(target, { supplier: false });
      const list = target.name === "sale" ? "customers_list" : "suppliers_list";
      const partiesBefore = (await ok(list, { search: null })).map((p) => p.name);
      await markToasts();
      await watchToasts();
      const picker = await css(`main input[role="combobox"][aria-label="${partyLabel}"]`);
      await x.send(await x.clickOn(picker));
      await waitUntil(`the ${partyLabel} list to open`, async () => (await picker.getAttribute("aria-expanded")) === "true");
      await listenToKeysAndPresses();
      await x.send(keyScript(SCANNED.slice(0, 2).map(scanned), { handMs: FAST }));
      await heardReturns(2);
      await sleep(MISCHIEF_MS);
      await shoot(`party-picker-${target.name}-${sizeName(size)}`);
      const added = `${partyLabel} added`;
      assert.ok(!(await toastsShown()).includes(added), `no toast "${added}"; the toasts shown read ${JSON.stringify(await toastsShown())}`);
      assert.deepEqual((await ok(list, { search: null })).map((p) => p.name), partiesBefore, `no ${partyLabel.toLowerCase()} made`);
    });

    for (const answer of ["Keep editing", "Leave"]) {
      const outcome = answer === "Leave" ? "leaves nothing of it" : "makes it a line";
      story(`${target.name}: a code scanned while the question before leaving stands, then ${answer}, ${outcome}, at ${at}`, async () => {
        await atSize(size);
        await openFresh(target);
        const before = await storedIds(target);
        const [a, b] = SCANNED;
        await x.send(keyScript([scanned(a)], { handMs: FAST }));
        await linesAre([a.name], "the first line");
        // Heard from before the question opens: what it holds, it holds from then on.
        await listenToKeysAndPresses();
        await x.send(keyScript([chord("Escape")], { handMs: FAST }));
        const dialog = await openQuestion(LEAVE_QUESTION);
        const button = await buttonIn(dialog, answer);
        await x.send(keyScript([scanned(b), { args: await x.clickOn(button) }], { handMs: FAST }));
        await heardReturns(1);
        if (answer === "Keep editing") {
          await linesAre([a.name, b.name], "the code scanned under the question is a line", SETTLE_MS);
          assert.equal(await hash(), `#${target.route}`, "still in the editor");
          await shoot(`leave-question-keep-${target.name}-${sizeName(size)}`);
        } else {
          await waitUntil("the list", async () => (await hash()) === `#${target.list}`, SETTLE_MS).catch(() => undefined);
          assert.equal(await hash(), `#${target.list}`, "Leave goes to the list");
          await sleep(MISCHIEF_MS);
          await shoot(`leave-question-leave-${target.name}-${sizeName(size)}`);
          assert.deepEqual(await storedSince(target, before), [], "nothing stored");
          const holding = await driver.executeScript("return [...document.querySelectorAll('input')].filter((i) => i.value.includes(arguments[0])).map((i) => i.getAttribute('aria-label') ?? i.placeholder)", b.barcode);
          assert.deepEqual(holding, [], "no box on the list holds the code");
          await openFresh(target);
          await sleep(MISCHIEF_MS);
          assert.deepEqual(await editor.productLines(), [], "the next bill starts empty");
          assert.equal(await valueOf(await editor.scanBox()), "", "and its scan box too");
        }
      });
    }
  };

  // A form of the masters asks before dropping what was typed: the keys of a hand (not a scanner)
  // while it asks are the hand's answer to the question, never text for the form.
  const handUnderQuestion = (size) => {
    const at = `${size.width} × ${size.height}`;
    for (const handMs of PACES) {
      story(`the customer form: "abc" typed ${handMs} ms a key while the question before leaving stands is not typed into the name, at ${at}`, async () => {
        await atSize(size);
        // Through another page, so a form an earlier step left open is dropped on the way.
        await leaveTo("/sales");
        await leaveTo("/customers");
        await page.waitForHeading("Customers");
        await page.chord(Key.CONTROL, "n");
        await page.waitForHeading("New Customer");
        const name = await css('main input[placeholder="Party / ledger name"]');
        await waitUntil("the name to take the focus", () => driver.executeScript("return document.activeElement === arguments[0]", name));
        await x.send(keyScript([typed("Vikas"), chord("Escape")], { handMs: FAST }));
        const dialog = await openQuestion(LEAVE_QUESTION);
        await x.send(keyScript([typed("abc")], { handMs }));
        await x.send(await x.clickOn(await buttonIn(dialog, "Keep editing")));
        await waitUntil("the question to close", async () => (await dialogTitled(LEAVE_QUESTION)) === null);
        // Held keys would be typed back a moment after the answer.
        await sleep(MISCHIEF_MS);
        await shoot(`customer-form-${handMs}ms-${sizeName(size)}`);
        assert.equal(await valueOf(name), "Vikas", "the name as typed before the question");
        // Away without saving.
        await x.send(keyScript([chord("Escape")], { handMs: FAST }));
        await page.click(await buttonIn(await openQuestion(LEAVE_QUESTION), "Leave"));
        await page.waitForHeading("Customers");
      });
    }
  };

  // ---------------------------------------------------------------- the same text on the next line

  const sameTextNextLine = (target, size, { slow = true } = {}) => {
    const at = `${size.width} × ${size.height}`;
    const steps = [typed("item 37"), RETURN, typed("2"), RETURN, RETURN, RETURN, typed("item 37"), RETURN, typed("5"), RETURN];
    const key = `${target.name} same text`;
    if (slow) {
      story(`${target.name}: "item 37" on the first line and again on the second, typed slowly, at ${at}`, async () => {
        await atSize(size);
        await markToasts();
        await watchToasts();
        const { bill, cursor: where } = await runScript(target, { steps: () => steps }, SLOW, ["Scan Item 37 × 2", "Scan Item 37 × 5"]);
        slowBills.set(key, bill);
        // Two lines of the product, or one that counts both when the editor joins a product met twice.
        const right = isDeepStrictEqual(bill, ["Scan Item 37 × 2", "Scan Item 37 × 5"]) || isDeepStrictEqual(bill, ["Scan Item 37 × 7"]);
        if (!right) await shoot(`same-text-slow-${target.name}-${sizeName(size)}`);
        // A wrong bill says what the page heard, where the cursor ended and what it said: a hand's
        // keys taken for a code, or keys that landed in another box, read differently there.
        assert.ok(
          right,
          right ? "" : `the slow hand's bill: ${JSON.stringify(bill)}; the cursor ended in ${JSON.stringify(where)}; the toasts shown read ${JSON.stringify(await toastsShown())}; ${await whatHappened()}`,
        );
      });
    }
    story(`${target.name}: "item 37" again on the second line typed ${FAST} ms a key gives the slow hand's bill within 1.5 s of the last key, at ${at}`, async () => {
      await atSize(size);
      const expected = slowBills.get(key) ?? ["Scan Item 37 × 2", "Scan Item 37 × 5"];
      const watched = { steps: () => steps, prepare: () => watchLine(expected.length - 1, expected.at(-1)) };
      const { bill } = await runScript(target, watched, FAST, expected);
      await shoot(`same-text-${target.name}-${sizeName(size)}`);
      const seenAt = await lineSeenAt();
      const { lastKeyAt } = await heard();
      const late = seenAt === null ? "never" : Math.round(seenAt - lastKeyAt);
      // Both told at once: the bill, and how long after the last key its last line read right.
      assert.deepEqual(
        { bill, lastLineWhole: typeof late === "number" && late <= 1500 ? "within 1.5 s of the last key" : `${late} ms after the last key` },
        { bill: expected, lastLineWhole: "within 1.5 s of the last key" },
        "the slow hand's bill, its last line filled well before a 3 s give-up",
      );
    });
  };

  // What the size changes (Return and scanned lines scroll the editor, from the first line at the
  // smallest size) runs at both sizes, the slow hand's runs once, at the laptop's: they are what
  // the quick runs at either size are held to. The saves' races and the questions, the same at any
  // size, run at one each.
  const [LAPTOP, SMALLEST] = COUNTER_SIZES;
  for (const size of COUNTER_SIZES) {
    for (const target of EDITORS) {
      scriptStories(target, size, { paces: size === LAPTOP ? PACES : [FAST] });
      sameTextNextLine(target, size, { slow: size === LAPTOP });
      scanStories(target, size);
      if (size === LAPTOP) saveStories(target, size);
      else questionStories(target, size);
    }
    if (size === SMALLEST) handUnderQuestion(size);
  }

  // ---------------------------------------------------------------- on a machine with no core to spare

  describe("with every core kept busy", () => {
    everyCoreBusy(300);
    // The quick hand is the one a busy machine can outrun; it is held to the slow hand's bills above.
    scriptStories(EDITORS[0], LAPTOP, { paces: [FAST], prefix: "busy cores, " });
    saveThenNextCustomer(EDITORS[0], LAPTOP, "busy cores, ");
  });
});
