// Nothing typed or scanned is lost, reordered or lands in another box because something waited: the
// question before leaving with codes held behind it, the program starting (or its page reloading)
// while a scanner sends codes, a click, a drag or the wheel right after keys that wait, a save
// answered long after Ctrl+S, and the quick dialogs over the sale editor. Real keys and pointer
// moves go through the X server (xdotool); what was stored is read back through the core, and what
// the page shows is read from it. After each case the hand types on, and that must land too. One
// window serves the editor cases; the start-up cases start their own.
import assert from "node:assert/strict";
import { after, before, describe } from "node:test";

import { error } from "selenium-webdriver";

import { launchApp, removeFolder, stopEnvironment } from "../lib/app.mjs";
import { COUNTER_SIZES, EDITORS, SCANNED, billTotal, counterHelpers, scanItem, seedCounter } from "../lib/counter.mjs";
import { dragAcross, scannerOnDisplay, wheelOver } from "../lib/holds.mjs";
import { code, holdReplies, holdRepliesOn, key, letRepliesThrough, press, scriptArgs, typed } from "../lib/keytable.mjs";
import { pageHelpers, storyOf } from "../lib/page.mjs";
import { partyInput as party } from "../lib/records.mjs";
import { paiseOf, voucherEditor } from "../lib/voucher.mjs";
import { keys, keyScript, windowAtSize, xKeys } from "../lib/xkeys.mjs";

const [LAPTOP, SMALLEST] = COUNTER_SIZES;
const [SALE, PURCHASE] = EDITORS;
const SLOW = 300;
const FAST = 40;
/** A hand typing on after a case: nothing waits by then. */
const ON_PACE = 80;
const SEARCH_LATE = { products_list: 250 };
const CUSTOMER = "Ravi Traders";
const RETURN = key("Return");
const CODES = SCANNED.map((item) => item.barcode);
const NAMES = SCANNED.map((item) => item.name);
/** A code none of the twenty is: the line typed on after them. */
const ON_CODE = scanItem(2);

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const size = ({ width, height }) => `${width}x${height}`;

/** The program, its window and the counter's helpers, for the steps of one `describe`. */
function counterWindow(prefix) {
  const w = { app: null, driver: null, x: null, names: new Map() };
  w.page = pageHelpers(() => w.driver, () => w.app);
  w.editor = voucherEditor(w.page, () => w.driver);
  w.counter = counterHelpers({ page: w.page, editor: w.editor, driverOf: () => w.driver, names: w.names });
  w.story = storyOf(prefix, () => w.app);
  w.shoot = (name) => w.app.screenshot(`${prefix}-${name}`);
  w.atSize = windowAtSize(w.page.resize, () => w.x);
  w.seed = async () => {
    for (const [id, name] of await seedCounter(w.page.ok)) w.names.set(id, name);
    await w.page.ok("customers_create", { input: party({ name: CUSTOMER, phone: "9822012345", state_code: "27", state: "Maharashtra" }) });
  };
  /** What the editor's boxes hold now, for the checks and their messages. */
  w.boxes = () =>
    w.driver.executeScript(`
      const value = (selector) => document.querySelector(selector)?.value ?? null;
      const el = document.activeElement;
      const rows = [...document.querySelectorAll('main [data-line]')];
      return {
        scan: value('main input[aria-label="Scan a barcode"]'),
        customer: value('main input[role="combobox"][aria-label="Customer"]'),
        firstProduct: rows[0]?.querySelector('[role="combobox"]')?.value ?? null,
        firstQuantity: rows[0]?.querySelector('input[aria-label="Quantity"]')?.value ?? null,
        total: document.querySelector('[aria-label="Bill total"]')?.innerText ?? null,
        focus: el === null || el === document.body ? 'nothing (the page itself)' : el.getAttribute('aria-label') ?? (el.placeholder || el.innerText?.slice(0, 30) || el.tagName),
        hash: location.hash,
      };`);
  /** The bill total the page shows, in paise (null when it shows none). */
  w.shownTotal = async () => {
    const text = await w.driver.executeScript(
      "return [...document.querySelectorAll('[aria-label=\"Bill total\"] *')].map((e) => e.innerText.trim()).filter((t) => /^−?₹[\\d,]+\\.\\d\\d$/.test(t)).pop() ?? null");
    return text === null ? null : paiseOf(text);
  };
  w.reload = async () => {
    await w.driver.navigate().refresh();
    await w.page.css('[data-pane="ribbon"] [role="tab"]', 30_000);
    assert.equal(await holdRepliesOn(w.driver), true, "the page's replies go through the hold");
  };
  /** A fresh editor on a page loaded afresh, its scan box holding the focus; a purchase has its supplier. */
  w.freshEditor = async (target) => {
    await w.reload();
    await w.page.goTo(target.route);
    await w.page.waitForHeading(target.title);
    await w.page.waitUntil("the scan box to take the focus", async () => (await w.page.activeLabel()) === "Scan a barcode");
    if (target === PURCHASE) {
      await w.editor.pick("Select supplier…", "Kumar", "Kumar Hardware");
      await w.driver.executeScript("arguments[0].focus()", await w.editor.scanBox());
      await w.page.waitUntil("the scan box to take the focus again", async () => (await w.page.activeLabel()) === "Scan a barcode");
    }
  };
  w.productBox = (line) => async () => {
    const box = await w.page.css(`main [data-line="${line}"] input[role="combobox"][aria-label="Product"]`);
    await w.driver.executeScript("arguments[0].scrollIntoView({ block: 'nearest' })", box);
    return box;
  };
  w.quantityBox = (line) => () => w.page.css(`main [data-line="${line}"] input[aria-label="Quantity"]`);
  w.customerBox = () => w.page.css('main input[role="combobox"][aria-label="Customer"]');
  /** Sends steps (keytable's, with presses) at `handMs` a key. */
  w.send = async (steps, handMs) => w.x.send(await scriptArgs(steps, { handMs, pressGapMs: Math.max(handMs, 60) }, w.x, w.driver));
  /**
   * Saves with Ctrl+S and answers the one voucher of that kind stored since `before`, its lines as
   * "name × quantity @ rate"; fails when none or more than one was stored.
   */
  w.saveAndRead = async (target, before) => {
    await w.x.send(["key", "ctrl+s"]);
    return w.storedOne(target, before);
  };
  w.storedOne = async (target, before, timeoutMs) => {
    let made = [];
    await w.page.waitUntil(`the ${target.name} stored`, async () => (made = await w.counter.storedSince(target, before)).length > 0, timeoutMs)
      .catch(() => undefined);
    // A second save of the same bill would show up a moment later.
    await sleep(500);
    made = await w.counter.storedSince(target, before);
    assert.equal(made.length, 1, `one ${target.name} stored, not ${made.length} (the page shows ${JSON.stringify(await w.boxes())})`);
    const voucher = await w.counter.storedVoucher(target, made[0]);
    return { voucher, lines: voucher.items.map(w.counter.lineText) };
  };
  return w;
}

/** "Scan Item 07 × 1 @ 1700" for each item, at the editor's price. */
const linesOf = (target, items, quantity = 1) => items.map((item) => `${item.name} × ${quantity} @ ${item[target.price]}`);
/** What a bill lacks and what it holds twice or out of order, in words. */
function billInWords(lines, expected) {
  const missing = expected.filter((name) => !lines.includes(name));
  const extra = lines.filter((name) => !expected.includes(name));
  return `it has ${lines.length} lines${missing.length ? `; missing ${missing.join(", ")}` : ""}${extra.length ? `; more than scanned: ${extra.join(", ")}` : ""}`;
}

// Two parts at the top level: each part's time counts against the runner's limit on its own.
after(() => stopEnvironment());

describe("keys and clicks across the key path's holds", () => {
  describe("in the editors, one window", () => {
    const w = counterWindow("keys-across-holds");
    const { waitUntil, hash, leaveButton, ok } = w.page;

    before(async () => {
      w.app = await launchApp();
      w.driver = w.app.driver;
      await w.page.css('[data-pane="ribbon"] [role="tab"]', 30_000);
      await w.seed();
      w.x = await xKeys(w.app);
    });
    after(async () => {
      if (w.app && !w.app.closed) await w.app.kill();
    });

    // ------------------------------------------------------------ the leave question, codes held behind it

    const keepButton = () =>
      w.driver.executeScript(`
        const dialog = [...document.querySelectorAll('[role=alertdialog],[role=dialog]')].find((d) => d.innerText.includes('Leave without saving?'));
        return dialog ? [...dialog.querySelectorAll('button')].find((b) => b.innerText.trim() === 'Keep editing') ?? null : null;`);

    /**
     * One run: twenty codes, `leave` after the tenth, "Keep editing" 1.5 s later (once the question
     * shows: a hand answers what it sees). Answers what went wrong, and whether the X server itself
     * stamped a code's keys further apart than a scanner sends them (the page then rightly took
     * them for a hand's, and the run tells nothing of the page).
     */
    const leaveRun = async (target, leave, answer) => {
      // The last run saved its bill (or left it): a new editor is fresh without loading the page again.
      await w.counter.openFresh(target);
      const before = await w.counter.storedIds(target);
      await w.counter.listenToKeysAndPresses();
      const sentAt = Date.now();
      await w.x.send(keys(CODES, { delayMs: 2, after: { 9: ["key", "--delay", "2", leave] } }));
      // A loaded machine hands the page its keys late: the question is waited for as long as a slow machine may take.
      const asked = await waitUntil("the question before leaving", async () => (await w.counter.heard()).question || (await hash()) !== `#${target.route}`, 20_000)
        .then(async () => (await w.counter.heard()).question, () => false);
      await sleep(Math.max(0, 1_500 - (Date.now() - sentAt)));
      let stillAsking = (await leaveButton()) !== null;
      if (answer === "Enter") await w.x.send(["key", "Return"]);
      else if (stillAsking) {
        // The question may close between the look above and finding its button to click.
        const keep = await keepButton();
        const aim = keep === null ? null : await w.x.clickOn(keep).catch((err) => {
          if (err instanceof error.StaleElementReferenceError) return null;
          throw err;
        });
        if (aim === null) stillAsking = false;
        else await w.x.send(aim);
      }
      await waitUntil("the question to close", async () => (await leaveButton()) === null, 10_000).catch(() => undefined);
      const problems = [];
      if (!asked) problems.push(`${leave} after the tenth code never asked "Leave without saving?"`);
      else if (!stillAsking) problems.push("the question had closed before it was answered (a scanned key answered it)");
      if ((await hash()) !== `#${target.route}`) {
        problems.push(`the editor was left: the window shows ${await hash()}`);
        return { problems, split: false };
      }
      await w.counter.heardReturns(CODES.length + (answer === "Enter" ? 1 : 0)).catch((e) => problems.push(e.message.split("\n")[0]));
      const lines = (await w.counter.settledLines(NAMES, "every code on the bill", 15_000)) ?? [];
      const { charGapMs, splitCodes } = await w.counter.heard();
      if (JSON.stringify(lines) !== JSON.stringify(NAMES)) {
        const split = new Set(splitCodes.map((c) => c.code));
        const lost = SCANNED.filter((item) => !lines.includes(item.name));
        if (lost.length > 0 && lost.every((item) => split.has(item.barcode)) && JSON.stringify(lines) === JSON.stringify(NAMES.filter((n) => lost.every((item) => item.name !== n)))) {
          return { problems: [`only codes the X server stamped apart are missing (${[...split].join(", ")})`], split: true };
        }
        problems.push(`the bill is not the twenty codes in order: ${billInWords(lines, NAMES)} (${JSON.stringify(lines)}); a code's keys came up to ${Math.round(charGapMs)} ms apart`);
      }
      const total = await w.shownTotal();
      const expectedTotal = billTotal(SCANNED.map((item) => item[target.price]));
      if (total !== expectedTotal) problems.push(`the page's total reads ${total} paise, not ${expectedTotal}`);
      // Typing on: one more code is line 21, and the bill saves whole.
      await w.x.send(keys([ON_CODE.barcode], { delayMs: 2 }));
      const withOn = [...NAMES, ON_CODE.name];
      const lines21 = (await w.counter.settledLines(withOn, "the code typed on as line 21", 15_000)) ?? [];
      if (JSON.stringify(lines21) !== JSON.stringify(withOn)) {
        problems.push(`the code typed on did not become line 21: ${billInWords(lines21, withOn)}; the focus is on ${(await w.boxes()).focus}`);
        return { problems, split: false };
      }
      const { voucher, lines: stored } = await w.saveAndRead(target, before);
      const expectedStored = linesOf(target, [...SCANNED, ON_CODE]);
      if (JSON.stringify(stored) !== JSON.stringify(expectedStored)) problems.push(`the stored bill has ${stored.length} lines: ${JSON.stringify(stored)}`);
      const storedTotal = billTotal([...SCANNED, ON_CODE].map((item) => item[target.price]));
      if (voucher.total !== storedTotal) problems.push(`the stored total is ${voucher.total} paise, not ${storedTotal}`);
      return { problems, split: false };
    };

    // The keys that leave each editor for another page (the same page again does not ask: F8 in a
    // sale, F9 in a purchase); in the purchase editor Esc stands for them.
    // Five runs of the first, one of each other way: the whole file must end within the harness's
    // ten minutes on a loaded machine.
    const LEAVES = [
      { target: SALE, leave: "Escape", answer: "Enter", runs: 5 },
      { target: SALE, leave: "F2", answer: "Enter", runs: 1 },
      { target: SALE, leave: "F9", answer: "Enter", runs: 1 },
      { target: SALE, leave: "Escape", answer: "a click", runs: 1 },
      { target: PURCHASE, leave: "Escape", answer: "Enter", runs: 1 },
      { target: PURCHASE, leave: "Escape", answer: "a click", runs: 1 },
    ];
    for (const { target, leave, answer, runs } of LEAVES) {
      w.story(`${target.name}: twenty codes, ${leave} after the tenth, "Keep editing" by ${answer} 1.5 s later: ${runs === 1 ? "the run" : `${runs} runs, each`} whole, and line 21 typed on`, async () => {
        await w.atSize(LAPTOP);
        const failed = [];
        const voided = [];
        // Runs that test the page; a run whose codes the X server split is told and run again.
        let run = 1;
        for (let tries = 0; run <= runs && tries < runs + 3; tries += 1) {
          const { problems, split } = await leaveRun(target, leave, answer);
          if (split) {
            voided.push(`try ${tries + 1}: ${problems[0]}`);
            continue;
          }
          if (run === 1 || problems.length > 0) await w.shoot(`leave-${target.name}-${leave}-${answer === "Enter" ? "enter" : "click"}-run${run}`);
          if (problems.length > 0) failed.push(`run ${run}: ${problems.join("; ")}`);
          run += 1;
        }
        assert.ok(run > runs, `too many runs the X server split (a loaded machine), ${run - 1} of ${runs} ran:\n${voided.join("\n")}`);
        assert.deepEqual(failed, [], `runs that were not whole:\n${failed.join("\n")}`);
      });
    }

    // ------------------------------------------------------------ a click right after twenty codes

    // A click right after the codes must not take their digits: on line 1's Quantity box (typed on,
    // its quantity becomes 3) and on the Customer box.
    const CLICKS = [
      {
        what: "line 1's Quantity box",
        box: w.quantityBox(0),
        clean: (b) => (b.firstQuantity === "1" ? null : `line 1's Quantity box has '${b.firstQuantity}'`),
        focus: "Quantity",
        on: [key("ctrl+a"), typed("3"), key("Tab")],
      },
      {
        what: "the Customer box",
        box: w.customerBox,
        focus: "Customer",
        clean: (b) => (b.customer === "" ? null : `Customer box has '${b.customer}'`),
        on: [typed("ravi"), RETURN],
        customer: true,
      },
    ];
    /** Whether the bill's last line stands whole in the editor, below the scan bar. */
    const lastLineInView = () =>
      w.driver.executeScript(`
        const body = document.querySelector('[data-editor-body]');
        const lines = [...document.querySelectorAll('[data-line]')].filter((line) => line.querySelector('[data-field="product"] input')?.value);
        const last = lines.at(-1);
        if (!body || !last) return false;
        const view = body.getBoundingClientRect();
        const top = Math.max(view.top, document.querySelector('[data-scan-bar]')?.getBoundingClientRect().bottom ?? view.top);
        const box = last.getBoundingClientRect();
        return box.top >= top - 1 && box.bottom <= view.bottom + 1;`);
    /** Whether the box `boxOf` finds stands whole in the editor's view. */
    const boxInView = async (boxOf) =>
      w.driver.executeScript(
        "const r = arguments[0].getBoundingClientRect(), v = document.querySelector('[data-editor-body]').getBoundingClientRect(); return r.top >= v.top - 1 && r.bottom <= v.bottom + 1;",
        await boxOf(),
      );
    /**
     * One run: the codes, then a click on the box, then typing on. The quick hand clicks the box where
     * it saw it as it scanned, in the same run of keys as the codes: the window holds the press until
     * the page has them all, and the bill must not move under it meanwhile. The slow hand waits until
     * the bill has settled with its last line in view, brings the box back into view and clicks it.
     */
    const clickRun = async (click, at, tag, quick) => {
      await w.freshEditor(SALE);
      const before = await w.counter.storedIds(SALE);
      await w.counter.listenToKeysAndPresses();
      if (quick) {
        // The bill shows where its first line goes, as a hand that scrolls a little leaves it (at the
        // smallest size the first scan would move the bill to show it), with the box still in view.
        await w.driver.executeScript(`
          const body = document.querySelector('[data-editor-body]');
          const slot = document.querySelector('[data-line="0"]').getBoundingClientRect();
          body.scrollTop += Math.max(0, Math.ceil(slot.bottom - body.getBoundingClientRect().bottom));`);
        assert.ok(await boxInView(click.box), "quick: the box in view before the codes");
        await w.x.send([...keys(CODES, { delayMs: 2 }), ...(await w.x.clickOn(await click.box()))]);
        await w.counter.heardReturns(CODES.length);
      } else {
        await w.x.send(keys(CODES, { delayMs: 2 }));
        await w.counter.heardReturns(CODES.length);
        const drawn = (await w.counter.settledLines(NAMES, "every code on the bill before the click", 8_000)) ?? [];
        assert.deepEqual(drawn, NAMES, `slow: every code is a line before the click: ${billInWords(drawn, NAMES)}`);
        await waitUntil("the last line in view before the click", lastLineInView, 15_000);
        // Back up the bill to where the box is.
        await w.driver.executeScript("arguments[0].scrollIntoView({ block: 'center' });", await click.box());
        await waitUntil("the box in view", () => boxInView(click.box), 5_000);
        await w.x.send(await w.x.clickOn(await click.box()));
      }
      const lines = (await w.counter.settledLines(NAMES, "every code on the bill", 8_000)) ?? [];
      const boxes = await w.boxes();
      const { pressedOn } = await w.counter.heard();
      await w.shoot(`click-${tag}-${quick ? "quick" : "slow"}-${size(at)}`);
      const where = `${quick ? "quick" : "slow"}: the press landed on ${pressedOn}; the focus is on ${boxes.focus}`;
      assert.equal(click.clean(boxes), null, `the clicked box got no digits: ${click.clean(boxes)}; ${where}`);
      assert.equal(boxes.scan, "", `the scan box is empty, not '${boxes.scan}'; ${where}`);
      // The bill did not move away from the box after it was clicked: the hand sees what it types.
      assert.ok(await boxInView(click.box), `the clicked box is still in view; ${where}`);
      await w.send(click.on, ON_PACE);
      const { voucher, lines: stored } = await w.saveAndRead(SALE, before).catch((error) => {
        error.message = `${where}, before typing on: ${error.message}`;
        throw error;
      });
      return { lines, focus: boxes.focus, stored, customer: voucher.customer_id, where };
    };
    const clickCase = async (click, at, tag) => {
      await w.atSize(at);
      const slow = await clickRun(click, at, tag, false);
      // The slow hand is the reference: its click must land where it aimed.
      assert.equal(slow.focus, click.focus, `slow: the focus on the box clicked (${slow.where})`);
      if (click.customer) assert.notEqual(slow.customer, null, `slow: the customer typed on is the sale's (${slow.where})`);
      const quick = await clickRun(click, at, tag, true);
      assert.deepEqual(quick.lines, slow.lines, `the lines after the click, as a slow hand left them (${quick.where})`);
      assert.equal(quick.focus, slow.focus, `the click took the focus where a slow hand's did (${slow.where}; ${quick.where})`);
      assert.deepEqual(quick.stored, slow.stored, `typing on after the click stored what it stores typed slowly (${quick.where})`);
      assert.equal(quick.customer, slow.customer, "the customer typed on, as typed slowly");
    };
    for (const at of [LAPTOP, SMALLEST]) {
      for (const click of CLICKS) {
        w.story(`sale: twenty codes and at once a click on ${click.what}: every code a line, the box without digits, at ${at.width} × ${at.height}`, () =>
          clickCase(click, at, click.customer ? "customer" : "quantity"));
      }
    }

    // ------------------------------------------------------------ a drag and the wheel while keys wait

    /** Twelve lines scanned first, so the lines list scrolls. */
    const TWELVE = SCANNED.slice(0, 12);
    const pointerRows = [
      {
        name: '"item 12", Return, "25", a drag across the Quantity box, "4", Return',
        lines: 0,
        steps: async () => [
          press("line 1's product", w.productBox(0)), typed("item 12"), RETURN, typed("25"),
          { args: await dragAcross(w.x, w.driver, await w.quantityBox(0)()) }, typed("4"), RETURN,
        ],
        stored: ["Scan Item 12 × 4 @ 2200"],
      },
      {
        name: 'on line 13 "item 12", Return, "25", the wheel over the lines between a press on its Quantity box and the release, "4", Return',
        lines: 12,
        steps: async () => {
          const box = await w.quantityBox(12)();
          const [, px, py] = await w.x.clickOn(box);
          return [
            press("line 13's product", w.productBox(12)), typed("item 12"), RETURN, typed("25"),
            { args: ["mousemove", px, py, "mousedown", "1", "click", "--repeat", "3", "--delay", "30", "4", "mouseup", "1"] }, typed("4"), RETURN,
          ];
        },
      },
      {
        name: 'on line 13 "item 12", Return, "25", the wheel up over the lines, a click where line 13\'s Quantity box was, "7", Tab',
        lines: 12,
        steps: async () => [
          press("line 13's product", w.productBox(12)), typed("item 12"), RETURN, typed("25"),
          { args: await wheelOver(w.x, await w.quantityBox(6)(), { down: false }) },
          { args: await w.x.clickOn(await w.quantityBox(12)()) }, key("ctrl+a"), typed("7"), key("Tab"),
        ],
      },
    ];
    const pointerRun = async (row, handMs) => {
      await w.freshEditor(SALE);
      for (const [index, item] of TWELVE.slice(0, row.lines).entries()) await w.editor.scan(item.barcode, index + 1);
      await w.driver.executeScript("arguments[0].scrollIntoView({ block: 'center' })", await w.productBox(row.lines)());
      const before = await w.counter.storedIds(SALE);
      const steps = await row.steps();
      await holdReplies(w.driver, SEARCH_LATE);
      try {
        await w.send(steps, handMs);
      } finally {
        await letRepliesThrough(w.driver).catch(() => undefined);
      }
      await sleep(1_000);
      try {
        return (await w.saveAndRead(SALE, before)).lines;
      } catch (error) {
        error.message = `typed ${handMs} ms a key: ${error.message}`;
        throw error;
      }
    };
    for (const row of pointerRows) {
      w.story(`sale, the product search answered late: ${row.name}, typed ${SLOW} and ${FAST} ms a key, stores the same`, async () => {
        await w.atSize(LAPTOP);
        const slow = await pointerRun(row, SLOW);
        if (row.stored !== undefined) assert.deepEqual(slow.slice(row.lines), row.stored, `typed ${SLOW} ms a key it stored ${JSON.stringify(slow)}`);
        const fast = await pointerRun(row, FAST);
        await w.shoot(`pointer-${pointerRows.indexOf(row) + 1}-fast`);
        assert.deepEqual(fast, slow, `typed ${FAST} ms a key it stored ${JSON.stringify(fast.slice(row.lines))} after the first ${row.lines}, where ${SLOW} ms a key stored ${JSON.stringify(slow.slice(row.lines))}`);
      });
    }

    // ------------------------------------------------------------ a save answered 12 s late

    w.story("sale: the save answered 12 s late, F8 and a code 0.3 s after Ctrl+S: the saved bill has its own lines, the code is line 1 of the next", async () => {
      await w.atSize(LAPTOP);
      await w.freshEditor(SALE);
      const own = [scanItem(3), scanItem(5), scanItem(8)];
      await w.x.send(keys(own.map((item) => item.barcode), { delayMs: 2 }));
      await w.counter.linesAre(own.map((item) => item.name), "the bill's own three lines");
      const before = await w.counter.storedIds(SALE);
      await holdReplies(w.driver, { sales_create: 12_000 });
      await w.x.send(["key", "ctrl+s", "sleep", "0.3", "key", "F8", ...keys([scanItem(9).barcode], { delayMs: 2 })]);
      await sleep(2_000);
      await w.shoot("late-save-waiting");
      await letRepliesThrough(w.driver);
      const { lines } = await w.storedOne(SALE, before, 20_000);
      assert.deepEqual(lines, linesOf(SALE, own), `the saved bill holds only its own lines: ${JSON.stringify(lines)}`);
      await waitUntil("the next bill", async () => (await w.page.heading()) === SALE.title && (await hash()) === `#${SALE.route}`, 20_000)
        .catch(() => undefined);
      const next = (await w.counter.settledLines([scanItem(9).name], "the code as line 1 of the next bill", 15_000)) ?? [];
      await w.shoot("late-save-next-bill");
      assert.deepEqual(next, [scanItem(9).name], `the code after F8 is line 1 of the next bill; the page shows ${JSON.stringify(await w.boxes())}`);
      // Typing on: another code is line 2, and the next bill saves with both.
      await w.x.send(keys([scanItem(10).barcode], { delayMs: 2 }));
      const after12 = await w.counter.storedIds(SALE);
      const { lines: nextStored } = await w.saveAndRead(SALE, after12);
      assert.deepEqual(nextStored, linesOf(SALE, [scanItem(9), scanItem(10)]), "the next bill as stored");
    });

    // ------------------------------------------------------------ the quick dialogs over the sale editor

    const dialogTitled = (title) =>
      w.driver.executeScript("return [...document.querySelectorAll('[role=dialog]')].find((d) => d.querySelector('h2')?.innerText.trim() === arguments[0]) ?? null", title);
    const onlyCreateRow = (text) =>
      waitUntil(`the list to offer only to add "${text}"`, () =>
        w.driver.executeScript(
          `const rows = [...document.querySelectorAll('[role=listbox] [role=option]')];
           return rows.length === 1 && rows[0].innerText.includes(arguments[0]) && rows[0].getAttribute('aria-selected') === 'true';`,
          `“${text}”`,
        ));
    /** Types `text` into `box` (found then) and opens its quick creation, as a hand that never waits. */
    const quickCreate = async (box, text, title) => {
      await w.x.send(keyScript([{ args: await w.x.clickOn(await box()) }, typed(text)], { handMs: ON_PACE }));
      await onlyCreateRow(text);
      await w.x.send(["key", "Return"]);
      await waitUntil(`the dialog "${title}"`, () => dialogTitled(title));
      await sleep(400);
    };

    w.story('sale: a code scanned 0.8 s after the "New customer" dialog saves is a line', async () => {
      await w.atSize(LAPTOP);
      await w.freshEditor(SALE);
      const before = await w.counter.storedIds(SALE);
      await quickCreate(w.customerBox, "Zed 7", "New customer");
      await w.x.send(["key", "Return", "sleep", "0.8", ...keys([scanItem(14).barcode], { delayMs: 2 })]);
      const lines = (await w.counter.settledLines([scanItem(14).name], "the code on the bill", 8_000)) ?? [];
      const boxes = await w.boxes();
      await w.shoot("new-customer-then-code");
      assert.equal(boxes.customer, "Zed 7", `the new customer is the sale's: the Customer box has '${boxes.customer}'`);
      assert.deepEqual(lines, [scanItem(14).name], `the code is a line: ${billInWords(lines, [scanItem(14).name])}; the focus is on ${boxes.focus}`);
      await w.x.send(keys([scanItem(15).barcode], { delayMs: 2 }));
      await w.counter.linesAre([scanItem(14).name, scanItem(15).name], "the code typed on is line 2");
      const { lines: stored } = await w.saveAndRead(SALE, before);
      assert.deepEqual(stored, linesOf(SALE, [scanItem(14), scanItem(15)]), "the stored bill");
    });

    const dialogRows = [
      {
        name: 'Esc on the "New item" dialog of a name no product has, then "item 12", Return, "2", Return',
        open: async () => quickCreate(w.productBox(0), "zzq", "New item"),
        steps: [key("Escape"), typed("item 12"), RETURN, typed("2"), RETURN],
        stored: ["Scan Item 12 × 2 @ 2200"],
      },
      {
        name: 'on line 3 "item 25", Return, "3", Shift+Tab, Shift+Tab, Space on line 2\'s remove button, then a code',
        open: async () => {
          await w.editor.scan(scanItem(3).barcode, 1);
          await w.editor.scan(scanItem(5).barcode, 2);
        },
        steps: [
          press("line 3's product", w.productBox(2)), typed("item 25"), RETURN, typed("3"), key("shift+Tab"), key("shift+Tab"), key("space"),
          press("the scan box", () => w.editor.scanBox()), code(scanItem(30).barcode),
        ],
        stored: ["Scan Item 03 × 1 @ 1300", "Scan Item 25 × 3 @ 3500", "Scan Item 30 × 1 @ 4000"],
      },
    ];
    for (const row of dialogRows) {
      w.story(`sale, the product search answered late: ${row.name}, typed ${SLOW} and ${FAST} ms a key, keeps the line`, async () => {
        await w.atSize(LAPTOP);
        const stored = {};
        for (const handMs of [SLOW, FAST]) {
          await w.freshEditor(SALE);
          await row.open();
          const before = await w.counter.storedIds(SALE);
          await holdReplies(w.driver, SEARCH_LATE);
          try {
            await w.send(row.steps, handMs);
          } finally {
            await letRepliesThrough(w.driver).catch(() => undefined);
          }
          await sleep(1_000);
          const boxes = await w.boxes();
          if (handMs === FAST) await w.shoot(`dialog-${dialogRows.indexOf(row) + 1}-fast`);
          stored[handMs] = await w.saveAndRead(SALE, before).then((saved) => saved.lines, (error) => {
            error.message = `typed ${handMs} ms a key: ${error.message}`;
            throw error;
          });
          assert.deepEqual(stored[handMs], row.stored, `typed ${handMs} ms a key it stored ${JSON.stringify(stored[handMs])}; before the save the page showed ${JSON.stringify(boxes)}`);
        }
      });
    }
  });
});

describe("keys and clicks across the key path's holds, from the start", () => {
  // ------------------------------------------------------------------ the program starting under a scanner

  describe("a program started while a scanner sends codes", () => {
    const w = counterWindow("keys-across-holds-start");
    const { waitUntil, ok } = w.page;
    let dataHome;
    const STARTUP_CODES = SCANNED.slice(0, 8).map((item) => item.barcode);

    before(async () => {
      // The goods are stored first, by a run of the program that then closes: the codes sent at the
      // next start are ones the shop knows.
      const seeding = await launchApp({ keepData: true });
      w.app = seeding;
      w.driver = seeding.driver;
      await w.page.css('[data-pane="ribbon"] [role="tab"]', 30_000);
      await w.seed();
      dataHome = seeding.dataHome;
      await seeding.close();
    });
    after(async () => {
      if (w.app && !w.app.closed) await w.app.kill();
      if (dataHome) removeFolder(dataHome);
    });

    const expenses = async () => (await ok("expenses_list", { search: null })).map((e) => ({ id: e.id, category: e.category_name, amount: e.amount, mode: e.mode }));
    const customers = async () => (await ok("customers_list", { search: null })).map((c) => c.name);

    /** After the start (or the reload), the hand's keys: each must land where typed, none held from the start. */
    const typeOnAfterStart = async (tag, customer) => {
      const { heading } = w.page;
      // Expenses typed ahead as the scanner stops: F6, Ctrl+N, Tab, Tab, "5", Return.
      const before = new Set((await expenses()).map((e) => e.id));
      await w.send([key("F6"), key("ctrl+n"), key("Tab"), key("Tab"), typed("5"), RETURN], FAST);
      let made = [];
      await waitUntil("the expense typed ahead", async () => (made = (await expenses()).filter((e) => !before.has(e.id))).length > 0, 10_000)
        .catch(() => undefined);
      await sleep(500);
      made = (await expenses()).filter((e) => !before.has(e.id)).map(({ id, ...rest }) => rest);
      assert.deepEqual(made, [{ category: null, amount: 500, mode: "cash" }], `the expense typed ahead after the ${tag} is made, once, as typed; the page shows ${await heading()}`);

      // A new sale: nothing from the start types itself into it later.
      await w.send([key("F8")], ON_PACE);
      await waitUntil("the new sale", async () => (await heading()) === SALE.title);
      await sleep(1_500);
      const quiet = await w.boxes();
      await w.shoot(`${tag}-new-sale`);
      assert.deepEqual([quiet.scan, quiet.firstProduct], ["", ""], `the new sale's boxes stay empty after the ${tag}: scan box '${quiet.scan}', product box '${quiet.firstProduct}'`);

      // Editing keys behind a late search, a click 100 ms after them, then a code.
      assert.equal(await holdRepliesOn(w.driver), true, "the page's replies go through the hold");
      const salesBefore = await w.counter.storedIds(SALE);
      await holdReplies(w.driver, SEARCH_LATE);
      const scanBox = await w.editor.scanBox();
      try {
        await w.send([
          press("line 1's product", w.productBox(0)), typed("item 21"), RETURN, typed("25"), key("Home"), typed("1"), key("End"), key("BackSpace"), typed("4"),
          { sleep: 100 }, { args: await w.x.clickOn(scanBox) }, code(scanItem(5).barcode),
        ], FAST);
      } finally {
        await letRepliesThrough(w.driver).catch(() => undefined);
      }
      await sleep(1_000);
      const edited = await w.boxes();
      const { lines } = await w.saveAndRead(SALE, salesBefore);
      assert.deepEqual(lines, ["Scan Item 21 × 124 @ 3100", "Scan Item 05 × 1 @ 1500"],
        `after the ${tag}, "item 21", Return, "25", Home, "1", End, BackSpace, "4", a click on the scan box and a code stored ${JSON.stringify(lines)}; before the save the page showed ${JSON.stringify(edited)}`);

      // F3 opens its page, and a customer typed there is made.
      await waitUntil("the saved sale's view", async () => /^#\/sales\/\d+$/.test(await w.page.hash()));
      await w.send([key("F3")], ON_PACE);
      await waitUntil("the Customers page after F3", async () => (await heading()) === "Customers", 10_000).catch(() => undefined);
      assert.equal(await heading(), "Customers", `F3 opened the Customers page; the page shows ${await heading()}`);
      await w.send([key("ctrl+n"), typed(customer), RETURN], ON_PACE);
      await waitUntil(`the customer ${customer}`, async () => (await customers()).includes(customer), 10_000).catch(() => undefined);
      assert.ok((await customers()).includes(customer), `the customer typed on the Customers page is made: ${JSON.stringify(await customers())}`);
    };

    w.story("the program starts while codes come every 200–500 ms: none is held for later, and the hand's keys after it land", async () => {
      const scanner = await scannerOnDisplay(STARTUP_CODES);
      let sent;
      try {
        w.app = await launchApp({ dataHome });
        w.driver = w.app.driver;
        await w.page.css('[data-pane="ribbon"] [role="tab"]', 30_000);
        await sleep(1_500);
      } finally {
        ({ sent } = await scanner.stop());
      }
      await w.shoot("start-under-scanner");
      assert.ok(sent.some((s) => s.focused), `codes reached the window while it started: ${sent.length} sent, none after it had the keyboard`);
      w.x = await xKeys(w.app);
      await typeOnAfterStart("start", "n1");
    });

    w.story("the page reloads while codes come every 200–500 ms: none is held for later, and the hand's keys after it land", async () => {
      // The reload starts from the dashboard, whatever the story before left.
      await w.page.leaveTo("/");
      await w.x.focus();
      const scanner = await scannerOnDisplay(STARTUP_CODES, { findWindow: false });
      try {
        await sleep(700);
        await w.driver.executeScript("location.reload()");
        await sleep(300);
        await w.page.css('[data-pane="ribbon"] [role="tab"]', 30_000);
        await sleep(1_500);
      } finally {
        await scanner.stop();
      }
      await w.shoot("reload-under-scanner");
      await w.x.focus();
      await typeOnAfterStart("reload", "n2");
    });
  });
});
