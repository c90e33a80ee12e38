// A hand scanner and a quick hand at the counter, with real key events through the X server: a
// product picker takes what was typed when Enter follows the last letter at once; a save sent
// right after a burst of codes waits for every code still coming; and the question before leaving
// never swallows a code scanned while it opens. WebKit's WebDriver types about 20 ms a key, too
// slow to show any of this, so the keys and the clicks that race them go through xdotool. The
// masters are made through the core, and what a save stored is read back through the core. One
// window serves every step, at the laptop's size and at the smallest.
import assert from "node:assert/strict";
import { after, before, describe } from "node:test";
import { isDeepStrictEqual } from "node:util";

import { Key, error } from "selenium-webdriver";

import { launchReady, stopEnvironment } from "../lib/app.mjs";
import { COUNTER_SIZES as SIZES, EDITORS, LEAVE_QUESTION, SCANNED, SCAN_GAP_MS, SCAN_ITEMS as ITEMS, billTotal, counterHelpers, seedCounter } from "../lib/counter.mjs";
import { pageHelpers, storyOf } from "../lib/page.mjs";
import { voucherEditor } from "../lib/voucher.mjs";
import { holdReplies, holdRepliesOn, letRepliesThrough } from "../lib/keytable.mjs";
import { keys, typedThenReturn, xKeys } from "../lib/xkeys.mjs";

/** How late each code's look-up is answered behind a press of Save. */
const LOOKUP_LATE_MS = 400;
/** How late the window hears that the page had a click's release, where a story says so. */
const RELEASE_TOLD_LATE_MS = 400;

describe("a scanner and a quick hand through the X server", () => {
  let app;
  let driver;
  let x;

  const page = pageHelpers(() => driver, () => app);
  const { waitUntil, css, hash, leaveTo, leaveButton, activeLabel, resize, ok } = page;
  const editor = voucherEditor(page, () => driver);
  const story = storyOf("counter-scanner-keys", () => app);
  const shoot = (name) => app.screenshot(`counter-scanner-keys-${name}`);
  const sizeName = (size) => `${size.width}x${size.height}`;

  // The window hears late that the page had a click's release, as when the machine holds up the
  // window just then: the keys typed after the click wait in the window until it hears, and reach
  // the page long after the click.
  const tellReleasesLate = (ms) =>
    driver.executeScript(`
      const keys = window.webkit.messageHandlers.keys;
      const post = Object.getPrototypeOf(keys).postMessage.bind(keys);
      keys.postMessage = (text) => {
        const message = JSON.parse(text);
        if (message.op !== 'seen' || (message.type !== 'pointerup' && message.type !== 'mouseup')) return post(text);
        return new Promise((resolve) => setTimeout(resolve, arguments[0])).then(() => post(text));
      };`, ms);
  const tellReleasesOnTime = () => driver.executeScript("delete window.webkit.messageHandlers.keys.postMessage;");

  const atSize = async (size) => {
    await resize(size);
    // The window moved and changed size: its keyboard focus and the page's place are taken again.
    await x.focus();
  };
  const names = new Map(); // product id → name
  const { openFresh, storedIds, storedVoucher, lineText, settledLines, linesAre, listenToKeysAndPresses, heard, heardReturns } =
    counterHelpers({ page, editor, driverOf: () => driver, names });

  before(async () => {
    app = await launchReady();
    driver = app.driver;
    for (const [id, name] of await seedCounter(ok)) names.set(id, name);
    x = await xKeys(app);
    // The keys reach the page: one code typed through the X server into the scan box becomes its line.
    await openFresh(EDITORS[0]);
    await x.send(keys([ITEMS[0].barcode], { delayMs: 2 }));
    await linesAre([ITEMS[0].name], "a code typed through the X server is on the bill");
    await leaveTo(EDITORS[0].list);
  });

  after(async () => {
    if (app && !app.closed) await app.kill();
    await stopEnvironment();
  });

  for (const size of SIZES) {
    const at = `${size.width} × ${size.height}`;

    for (const target of EDITORS) {
      // A slow hand who waits for the list first, which shows the picker and the keys work as they are
      // driven here; then quick hands whose Return follows the last letter at once.
      for (const { delayMs, pauseS } of [{ delayMs: 300, pauseS: 0.5 }, { delayMs: 80 }, { delayMs: 40 }]) {
        const hand = pauseS === undefined ? "with Return at once" : `and Return after ${pauseS * 1000} ms`;
        story(`${target.name}: "item 37" typed ${delayMs} ms a key ${hand} puts Scan Item 37 on the line, at ${at}`, async () => {
          await atSize(size);
          await openFresh(target);
          const picker = await css('main [data-line] input[role="combobox"][placeholder="Add product…"]');
          await x.send(await x.clickOn(picker));
          await waitUntil("the first line's product box to take the focus", () =>
            driver.executeScript("return document.activeElement === arguments[0]", picker));
          await x.send(typedThenReturn("item 37", delayMs, pauseS));
          let lines = [];
          // The open box shows what was typed: the line holds a product once the box has closed on one.
          await waitUntil("the product box to close on a product", async () =>
            (await picker.getAttribute("aria-expanded")) === "false" && (lines = await editor.productLines()).length > 0).catch(() => undefined);
          await shoot(`picker-${target.name}-${delayMs}ms-${sizeName(size)}`);
          assert.deepEqual(lines.map((line) => line.product), ["Scan Item 37"], "the line holds the product typed");
          // As after any choice there, the cursor moves on to the line's quantity.
          await waitUntil("the quantity to take the focus", async () => (await activeLabel()) === "Quantity");
        });
      }
    }

    for (const target of EDITORS) {
      // A scanned line is brought into view by scrolling the editor, header and Save with it: at
      // 1280 × 720 from the third line, at the smallest size from the first. A press aimed at Save
      // after a whole burst would race those lines and land beside it, so the press goes in after
      // the second code, where Save still stands, and the eighteen codes after it are the ones
      // still coming. At the smallest size the counter saves with Ctrl+S.
      const pressed = { how: "the Save button", when: "pressed after the second of twenty scanned codes" };
      const HOWS = [
        { how: "Ctrl+S", when: "right after twenty scanned codes" },
        ...(size.height < 720 ? [] : [pressed, { ...pressed, releaseToldLate: true }]),
      ];
      for (const { how, when, releaseToldLate } of HOWS) {
        const late = releaseToldLate ? ", the window told late that the page had the click" : "";
        story(`${target.name}: ${how} ${when} saves all twenty, once each, in order${late}, at ${at}`, async () => {
          await atSize(size);
          await openFresh(target);
          const before = await storedIds(target);
          const codes = SCANNED.map((item) => item.barcode);
          const save = await css('main button[aria-label="Save"]');
          if (how !== "Ctrl+S") {
            assert.equal(await holdRepliesOn(driver), true, "the page's replies go through the hold");
            await holdReplies(driver, { products_by_barcode: LOOKUP_LATE_MS });
          }
          const burst = how === "Ctrl+S"
            ? keys(codes, { delayMs: 2, then: ["ctrl+s"] })
            : keys(codes, { delayMs: 2, after: { 1: await x.clickOn(save) } });
          await listenToKeysAndPresses();
          if (releaseToldLate) await tellReleasesLate(RELEASE_TOLD_LATE_MS);
          try {
            await x.send(burst);
            await heardReturns(codes.length);
          } finally {
            if (releaseToldLate) await tellReleasesOnTime();
          }
          await letRepliesThrough(driver);

          const saved = async () => [...(await storedIds(target))].filter((id) => !before.has(id));
          await waitUntil(`the ${target.name} saved`, async () => (await saved()).length > 0).catch(() => undefined);
          const added = await saved();
          if (how !== "Ctrl+S" && added.length === 0) {
            // Nothing saved: where the press landed tells a Save the lines moved from under the pointer
            // from a press the page never heard.
            const { pressedOn } = await heard();
            assert.fail(`nothing saved; the press through the X server landed on ${pressedOn}`);
          }
          assert.equal(added.length, 1, `one ${target.name} saved: ${JSON.stringify(added)}`);
          const stored = await storedVoucher(target, added[0]);
          if (target.name === "sale") {
            await waitUntil("the sale's view", async () => (await hash()) === `#/sales/${stored.id}`);
            await waitUntil("the view's total", async () => (await page.textIn('[data-testid="sale-total"]')) !== null);
          } else {
            await waitUntil("the purchases list", async () => (await hash()) === "#/purchases");
          }
          await shoot(`saved-${target.name}-${how === "Ctrl+S" ? "ctrl-s" : "button"}-${sizeName(size)}`);
          assert.deepEqual(
            stored.items.map(lineText),
            SCANNED.map((item) => `${item.name} × 1 @ ${item[target.price]}`),
            `every code on the stored bill, once and in scan order; it has ${stored.items.length} lines`,
          );
          assert.equal(stored.total, billTotal(SCANNED.map((item) => item[target.price])), "the stored total");
        });
      }
    }

    // On a busy machine the window itself may be held up while the page is free: the keys the X
    // server sends meanwhile reach the page late, long after they were pressed, one after another.
    // A scanner may also send a code's keys all at once: the X server then stamps two presses of one
    // digit with the same millisecond, and each must still be known as its own key.
    const escapes = EDITORS.flatMap((target) => (size === SIZES[0] ? [false, true] : [false]).map((heldUp) => ({ target, heldUp, delayMs: 2 })));
    if (size === SIZES[0]) escapes.push({ target: EDITORS[0], heldUp: false, delayMs: 0 });
    for (const { target, heldUp, delayMs } of escapes) {
      const meanwhile = (heldUp ? ", the window held up while the question opens" : "") + (delayMs === 0 ? ", each code's keys sent at once" : "");
      story(`${target.name}: Esc after the 10th of twenty codes asks first, and Keep editing keeps all twenty${meanwhile}, at ${at}`, async () => {
        await atSize(size);
        const before = await storedIds(target);
        const expected = SCANNED.map((item) => item.name);
        const scanUnderTheQuestion = async () => {
          await openFresh(target);
          await listenToKeysAndPresses();
          const sending = x.send(keys(SCANNED.map((item) => item.barcode), { delayMs, after: { 9: ["key", "--delay", String(delayMs), "Escape"] } }));

          await waitUntil("the question before leaving", async () => (await heard()).question);
          // The codes after the Esc are still on their way: the window stops in the middle of one.
          if (heldUp) await app.holdUp(350);
          await sending;
          // The question waits for its answer: a scanned key must not answer it.
          let answeredByTheTest = (await leaveButton()) !== null;
          await shoot(`question-${target.name}-${sizeName(size)}`);
          if (answeredByTheTest) {
            const keep = await driver.executeScript(`
              const dialog = [...document.querySelectorAll('[role=alertdialog],[role=dialog]')].find((d) => d.innerText.includes(arguments[0]));
              return dialog === undefined ? null : [...dialog.querySelectorAll('button')].find((b) => b.innerText.trim() === 'Keep editing') ?? null;`, LEAVE_QUESTION);
            // A question gone since it was found was answered by something else: the checks below say so.
            answeredByTheTest = keep !== null;
            if (answeredByTheTest) {
              try {
                await page.click(keep);
              } catch (err) {
                // Closed between finding the button and clicking it: the same as gone before it was found.
                if (!(err instanceof error.StaleElementReferenceError) || (await leaveButton()) !== null) throw err;
                answeredByTheTest = false;
              }
              await waitUntil("the question to close", async () => (await leaveButton()) === null);
            }
          }
          assert.equal(await hash(), `#${target.route}`, "still in the editor");
          // The codes scanned while the question stood reach the page once it has its answer.
          await heardReturns(SCANNED.length);
          const lines = await settledLines(expected, "every code on the bill");
          const { charGapMs, splitCodes, imitated } = await heard();
          return { answeredByTheTest, lines, charGapMs, splitCodes, imitated };
        };
        // What a bill lacks and which codes came apart, for the messages.
        const keysTold = ({ lines, charGapMs, splitCodes }) => {
          const missing = SCANNED.filter((item) => !(lines ?? []).includes(item.name)).map((item) => `${item.barcode} (${item.name})`);
          const split = splitCodes.map(({ code, gapMs }) => `${code} (${Math.round(gapMs)} ms)`);
          return `two keys of a code were pressed up to ${Math.round(charGapMs)} ms apart; missing from the bill: ${missing.join(", ") || "none"}; codes with two keys (a character and the next, or the last and Return) more than ${SCAN_GAP_MS} ms apart: ${split.join(", ") || "none"}`;
        };

        let scanned = await scanUnderTheQuestion();
        if (!isDeepStrictEqual(scanned.lines, expected)) {
          // A busy machine can make the X server stamp two keys of one code further apart than a
          // scanner ever sends them, and the page rightly takes the first of them for a hand's:
          // that code alone may then be missing (its Enter, a hand's then, may also have answered
          // the question), and the run says nothing of the page. Only then
          // are the codes scanned once more; a bill short of any other code, or wrong in any other
          // way, fails here.
          const lost = SCANNED.filter((item) => !(scanned.lines ?? []).includes(item.name));
          const split = new Set(scanned.splitCodes.map(({ code }) => code));
          const onlyTheSplitLost = lost.length > 0 && lost.every((item) => split.has(item.barcode)) &&
            isDeepStrictEqual(scanned.lines, expected.filter((name) => !lost.some((item) => item.name === name)));
          assert.ok(onlyTheSplitLost, `every code on the bill, once and in order, the first time: it reads ${JSON.stringify(scanned.lines)}; ${keysTold(scanned)}`);
          scanned = await scanUnderTheQuestion();
        }
        assert.deepEqual(scanned.lines, expected, `every code on the bill, once and in order (${keysTold(scanned)})`);
        await shoot(`kept-${target.name}${heldUp ? "-held-up" : ""}-${sizeName(size)}`);
        assert.ok(scanned.answeredByTheTest, `the question was still open for its answer, not closed by a scanned key (${keysTold(scanned)})`);
        assert.equal(scanned.imitated, 0, "every key the codes sent reached the page as the keyboard sent it, none made up by the page");
        assert.deepEqual([...(await storedIds(target))].filter((id) => !before.has(id)), [], "nothing saved");

        // Leaving now drops the bill, after the same question.
        await page.press(Key.ESCAPE);
        await waitUntil("the question before leaving", async () => (await leaveButton()) !== null);
        await (await leaveButton()).click();
        await waitUntil(`the list after the ${target.name}`, async () => (await hash()) === `#${target.list}`);
      });
    }
  }
});
