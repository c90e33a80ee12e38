// Keys typed ahead into the product pickers that search through the page (the stock adjustment's
// Product, an unmatched line's "Product for …" in a trade invoice's review), through the X server:
// the same keys typed by a slow hand (300 ms a key) and a quick one (40 ms a key) give the same
// form, the same focus and the same stored adjustment. A quick hand's Return comes before the page
// has answered the typed text; it waits for that answer, and every key after it goes where a slow
// hand's would. A Return on text the options shown already answer (the same text as the last
// choice) takes its row at once.
//
// Here the core answers a search of forty goods within about 20 ms, well inside a quick hand's
// 40 ms: the Return waits, but no key comes while it does. So every script also runs with each
// product search answered 250 ms late, as on a busy shop computer, where the keys after the Return
// do come before the answer; those runs check that they did, or they would test nothing.
//
// One window serves every step; the masters are made through the core, and what a save stored is
// read back through the core.
import assert from "node:assert/strict";
import { after, before, describe } from "node:test";
import { isDeepStrictEqual } from "node:util";

import { By } from "selenium-webdriver";

import { launchReady, removeFolder, stopEnvironment } from "../lib/app.mjs";
import { COUNTER_SIZES, WINDOW_MARK, heardWhenStopped, scanItem, seedCounter } from "../lib/counter.mjs";
import { startFakes } from "../lib/fakes.mjs";
import { pageHelpers, storyOf } from "../lib/page.mjs";
import { keyScript, xKeys, windowAtSize } from "../lib/xkeys.mjs";

const SLOW = 300;
const FAST = 40;
const [LAPTOP, SMALLEST] = COUNTER_SIZES;

/** How the core answers the pickers' searches: as it does, or each answer held back `lateMs`. */
const AT_ONCE = { lateMs: 0, name: "" };
const LATE = { lateMs: 250, name: ", searches answered 250 ms late" };
/**
 * The runs of each script: the slow hand's, which every other run is held to; the quick hand's; and
 * the quick hand's with the searches answered late, where its keys do come before the answer.
 */
const RUNS = [
  { handMs: SLOW, timing: AT_ONCE },
  { handMs: FAST, timing: AT_ONCE },
  { handMs: FAST, timing: LATE },
];
const runName = ({ handMs, timing }) => `typed ${handMs} ms a key${timing.name}`;
const shotName = ({ handMs, timing }) => `${handMs}ms${timing.lateMs > 0 ? `-${timing.lateMs}ms-late` : ""}`;

// The steps of a key script (see keyScript).
const typed = (text) => ({ type: text });
const RETURN = { key: "Return" };
const TAB = { key: "Tab" };
const named = (steps) => steps.map((step) => (step.type !== undefined ? JSON.stringify(step.type) : step.key)).join(", ");

/** What a step waits for, at most, once its keys are all sent: the page is quick when it works. */
const SETTLE_MS = 6_000;
/** How late the product may be taken after the last key when the options already answered its text. */
const TAKEN_WITHIN_MS = 1_500;

const RELAY = "/api/trade";
const SHARMA_ACTIVE = { id: "link-sharma", partner_org: "org-sharma", partner_name: "Sharma Wholesale", status: "active", we_supply: false };
// Two lines whose codes no product carries: each gets a picker of its own.
const UNMATCHED = [
  { code: "WX-9", name: "Anchor bolt", qty_milli: 10000, rate_paise: 1200 },
  { code: "NL-4", name: "Cement nail", qty_milli: 5000, rate_paise: 300 },
];
const pickerFor = (line) => `Product for ${line.name}`;

describe("keys typed ahead into the product pickers that search through the page", () => {
  let fakes;
  let app;
  let driver;
  let x;

  const page = pageHelpers(() => driver, () => app);
  const { waitUntil, countReaches, css, xpath, goTo, resize, click, closeToasts, toast, ok } = page;
  const ids = new Map(); // product name → id
  // The window, started on the data the file seeds: started again on the same data should WebKit's
  // driver lose it (see storyOf).
  let dataHome;
  let atSize;
  const launch = async () => {
    app = await launchReady({ env: { FEROVANTA_TEST_ORIGIN: fakes.origin }, dataHome, keepData: true });
    dataHome = app.dataHome;
    driver = app.driver;
    x = await xKeys(app);
    atSize = windowAtSize(resize, () => x);
  };
  const relaunch = async () => {
    await app.kill();
    await launch();
  };
  const story = storyOf("picker-type-ahead", () => app, { relaunch });
  const shoot = (name) => app.screenshot(`picker-type-ahead-${name}`);
  const sizeName = (size) => `${size.width}x${size.height}`;

  /**
   * Holds back by `lateMs` the core's answer to every product search of the page now loaded, on
   * the page's own road to the core; answers whether that road now goes through the hold.
   */
  const answerSearchesLate = (lateMs) =>
    driver.executeScript(`
      const late = arguments[0];
      const ipc = window.webkit.messageHandlers.ipc;
      const handler = Object.getPrototypeOf(ipc);
      const post = handler.postMessage;
      handler.postMessage = function (message) {
        const reply = post.call(this, message);
        if (!String(message).includes('"name":"products_list"')) return reply;
        return reply.then((value) => new Promise((resolve) => setTimeout(() => resolve(value), late)));
      };
      return ipc.postMessage !== post;`, lateMs);

  // What the page heard of the keys sent through the X server: each key pressed, with when (on the
  // page's clock), and when a picker's list closed. A key the page holds back is stopped before any
  // later listener hears it: it is also heard when something stops it.
  const watchTyping = () =>
    driver.executeScript(`
      window.__typing?.stop();
      ${WINDOW_MARK}
      const typing = { keys: [], closes: [] };
      const seen = new WeakSet();
      // A key that waited comes to the page again, handed back by the window with its own press
      // time: it was heard when it first came.
      const pressed = new Set();
      const note = (event) => {
        if (!event.isTrusted || event.type !== 'keydown' || seen.has(event) || windowMark(event)) return;
        seen.add(event);
        const key = event.key + ' ' + event.code + ' ' + Math.round(event.timeStamp);
        if (pressed.has(key)) return;
        pressed.add(key);
        typing.keys.push({ key: event.key, at: event.timeStamp });
      };
      typing.note = note;
      ${heardWhenStopped("__typing")}
      const observer = new MutationObserver((records) => {
        for (const record of records) {
          if (record.target.getAttribute('role') === 'combobox' && record.oldValue === 'true' && record.target.getAttribute('aria-expanded') === 'false') {
            typing.closes.push(performance.now());
          }
        }
      });
      observer.observe(document.body, { subtree: true, attributes: true, attributeFilter: ['aria-expanded'], attributeOldValue: true });
      window.addEventListener('keydown', note, true);
      typing.stop = () => {
        typing.note = null;
        observer.disconnect();
        window.removeEventListener('keydown', note, true);
      };
      window.__typing = typing;`);
  const typingSeen = () => driver.executeScript("const t = window.__typing; return { keys: t.keys, closes: t.closes }");
  /**
   * The keys pressed after the first Return and before the picker it was typed into took its row:
   * the keys a quick hand typed ahead of the page's answer.
   */
  const typedAhead = ({ keys, closes }) => {
    const enter = keys.find((k) => k.key === "Enter");
    if (enter === undefined) return [];
    const taken = closes.find((at) => at >= enter.at) ?? Number.POSITIVE_INFINITY;
    return keys.filter((k) => k.at > enter.at && k.at < taken).map((k) => k.key);
  };

  /**
   * The page at `route`, loaded afresh with the core answering searches as `timing` says: nothing
   * the page kept from an earlier step stays, above all the answers to earlier searches (a text
   * searched before is answered at once from them).
   */
  const freshPage = async (route, timing) => {
    await driver.navigate().refresh();
    await css('[data-pane="ribbon"] [role="tab"]', 30_000);
    if (timing.lateMs > 0) assert.equal(await answerSearchesLate(timing.lateMs), true, "the page's searches go through the hold");
    await goTo(route);
  };

  /**
   * Sends `steps` through the X server at `handMs` a key, after a press on `target` when given;
   * waits until the page heard every key and `settle` answers, and answers what it answered and
   * what the page heard.
   */
  const typeInto = async (target, steps, handMs, settle) => {
    await watchTyping();
    await x.send([...(target === null ? [] : await x.clickOn(target)), ...keyScript(steps, { handMs })]);
    const count = steps.reduce((sum, step) => sum + (step.type !== undefined ? step.type.length : 1), 0);
    await countReaches(async () => (await typingSeen()).keys.length, count, SETTLE_MS);
    const heard = (await typingSeen()).keys;
    assert.equal(heard.length, count, `the page heard every key sent through the X server: ${JSON.stringify(heard.map((k) => k.key))}`);
    const state = await settle();
    return { state, seen: await typingSeen() };
  };

  /** The name of an element: its aria-label, else its field's label, else its text. */
  const NAME_OF = `
    const nameOf = (el) => el === null || el === document.body ? null :
      el.getAttribute('aria-label') ?? el.labels?.[0]?.textContent.replace('*', '').trim() ?? el.innerText?.trim() ?? el.tagName;`;

  // ---------------------------------------------------------------- the stock adjustment

  const productBox = () => css('main [data-testid="adjust-form"] input[role="combobox"][aria-label="Product"]');
  /**
   * The adjustment form as a person reads it: the product the picker shows (or the text typed into
   * it while its list is open), where the cursor is, the figures typed, and the fields' errors.
   */
  const formState = () =>
    driver.executeScript(`${NAME_OF}
      const form = document.querySelector('main [data-testid="adjust-form"]');
      const byLabel = {};
      for (const el of form.querySelectorAll('input, select, textarea')) {
        const name = nameOf(el);
        if (name) byLabel[name] = el.value;
      }
      const picker = form.querySelector('input[role="combobox"][aria-label="Product"]');
      return {
        product: picker.getAttribute('aria-expanded') === 'true' ? 'typing "' + picker.value + '"' : picker.value,
        focus: nameOf(document.activeElement),
        quantity: byLabel['Quantity'],
        cost: byLabel['Cost / unit (₹)'] ?? null,
        reason: byLabel['Reason'],
        errors: [...form.querySelectorAll('[role="alert"]')].map((alert) => alert.innerText.trim()),
      };`);
  /** Waits until the form reads `expected`, and answers the last state read. */
  const settledForm = async (expected) => {
    let state;
    await waitUntil("the form", async () => isDeepStrictEqual((state = await formState()), expected), SETTLE_MS).catch(() => undefined);
    return state;
  };
  const form = (product, focus, { quantity = "", cost = "", reason = "", errors = [] } = {}) => ({ product, focus, quantity, cost, reason, errors });

  /** The adjustments stored for `product` (a name), each as "name: in|out quantity @ rate in paise, notes". */
  const storedAdjustments = async (product) => {
    const ledger = await ok("stock_ledger", { product_id: ids.get(product), from: null, to: null });
    return ledger
      .filter((move) => move.movement_type === "adjustment")
      .map((move) => {
        const [way, quantity] = move.quantity_in > 0 ? ["in", move.quantity_in] : ["out", move.quantity_out];
        return { id: move.id, text: `${product}: ${way} ${quantity / 1000} @ ${move.rate}${move.notes ? `, ${move.notes}` : ""}` };
      });
  };
  /** Waits until the adjustments stored since `before` read `expected` (a save runs on after its key), and answers the last read. */
  const settledStore = async (product, before, expected) => {
    const known = new Set(before.map((move) => move.id));
    let stored;
    await waitUntil("the stored adjustments", async () => {
      stored = (await storedAdjustments(product)).filter((move) => !known.has(move.id)).map((move) => move.text);
      return isDeepStrictEqual(stored, expected);
    }, SETTLE_MS).catch(() => undefined);
    return stored;
  };

  /** A fresh adjustment page, its picker untouched. */
  const freshAdjustment = async (timing) => {
    await freshPage("/stock-adjustment", timing);
    const picker = await productBox();
    await waitUntil("an empty form", async () => {
      const { product, quantity } = await formState();
      return product === "" && quantity === "";
    });
    await closeToasts();
    await x.focus();
    return picker;
  };

  // Each starts with a press through the X server on the Product picker of an untouched form.
  // Found by typing slowly: Tab from the chosen product goes to Direction, then Quantity, then
  // (for an increase) Cost, Date, Reason and Save Adjustment; Return in a box of the form saves it,
  // on the chosen product as well. `then` is what the hand types on, at the same pace.
  const STOCK_SCRIPTS = [
    {
      name: '"item 37", Return, Tab, Tab, "5"',
      product: "Scan Item 37",
      steps: [typed("item 37"), RETURN, TAB, TAB, typed("5")],
      form: form("Scan Item 37", "Quantity", { quantity: "5" }),
      then: { steps: [RETURN], form: form("", "Quantity"), stored: ["Scan Item 37: in 5 @ 4300"] },
    },
    {
      name: '"item 21", Return, Tab, Tab, "2", Return',
      product: "Scan Item 21",
      steps: [typed("item 21"), RETURN, TAB, TAB, typed("2"), RETURN],
      form: form("", "Quantity"),
      stored: ["Scan Item 21: in 2 @ 2700"],
    },
    {
      name: '"item 12", Return, Tab, Tab, "2", Tab, "150", Tab, Tab, "recount", Return',
      product: "Scan Item 12",
      steps: [typed("item 12"), RETURN, TAB, TAB, typed("2"), TAB, typed("150"), TAB, TAB, typed("recount"), RETURN],
      form: form("", "Reason"),
      stored: ["Scan Item 12: in 2 @ 15000, recount"],
    },
    {
      name: '"item 25", Return, Return',
      product: "Scan Item 25",
      steps: [typed("item 25"), RETURN, RETURN],
      form: form("Scan Item 25", "Product", { errors: ["Quantity is required"] }),
      then: { steps: [TAB, TAB, typed("3"), RETURN], form: form("", "Quantity"), stored: ["Scan Item 25: in 3 @ 3100"] },
    },
  ];

  /** What the slow hand's run of a script gave: every quicker run is held to it, at any size. */
  const slowRuns = new Map();
  /**
   * Asserts what a run gave: the expected result, and the slow hand's; with late answers the quick
   * hand's keys after Return must have come before the answer, or the run tested nothing.
   */
  const holdRun = (key, { handMs, timing }, result, expected, seen) => {
    const ahead = typedAhead(seen);
    if (handMs === SLOW) slowRuns.set(key, result);
    assert.deepEqual(result, expected, `${runName({ handMs, timing })}; the keys typed ahead of the search's answer: ${JSON.stringify(ahead)}`);
    if (handMs !== SLOW && slowRuns.has(key)) assert.deepEqual(result, slowRuns.get(key), "the same as the slow hand's");
    if (timing.lateMs > 0 && handMs === FAST) assert.ok(ahead.length > 0, "the quick hand's keys after Return came before the late answer");
  };

  const stockStories = (size, runs, scripts) => {
    const at = `${size.width} × ${size.height}`;
    for (const script of scripts) {
      for (const run of runs) {
        const { handMs, timing } = run;
        const outcome = script.then === undefined ? `stores ${script.stored.join(", ")}` : `reads ${script.form.product}, then stores ${script.then.stored.join(", ")}`;
        story(`stock adjustment: ${script.name} ${runName(run)} ${outcome}, at ${at}`, async () => {
          await atSize(size);
          const before = await storedAdjustments(script.product);
          const picker = await freshAdjustment(timing);
          const { state, seen } = await typeInto(picker, script.steps, handMs, () => settledForm(script.form));
          const stored = await settledStore(script.product, before, script.stored ?? []);
          if (handMs === FAST) await shoot(`stock-${STOCK_SCRIPTS.indexOf(script) + 1}-${shotName(run)}-${sizeName(size)}`);
          holdRun(`stock ${script.name}`, run, { form: state, stored }, { form: script.form, stored: script.stored ?? [] }, seen);

          if (script.then !== undefined) {
            const { state: next } = await typeInto(null, script.then.steps, handMs, () => settledForm(script.then.form));
            const storedThen = await settledStore(script.product, before, script.then.stored);
            assert.deepEqual({ form: next, stored: storedThen }, { form: script.then.form, stored: script.then.stored }, `typing on with ${named(script.then.steps)}`);
          }
        });
      }
    }
  };

  // ---------------------------------------------------------------- the same text again

  // When the picker, opened on the page, first showed `label` closed again (on the page's clock).
  const watchTaken = (label) =>
    driver.executeScript(`
      clearInterval(window.__takenWatch?.timer);
      const watch = { opened: false, at: null };
      watch.timer = setInterval(() => {
        const box = document.querySelector('main [data-testid="adjust-form"] input[role="combobox"][aria-label="Product"]');
        if (box === null) return;
        if (box.getAttribute('aria-expanded') === 'true') {
          watch.opened = true;
          return;
        }
        if (watch.opened && box.value === arguments[0]) {
          watch.at = performance.now();
          clearInterval(watch.timer);
        }
      }, 10);
      window.__takenWatch = watch;`, label);
  const takenAt = () => driver.executeScript("return window.__takenWatch?.at ?? null");

  const AGAIN = [typed("item 37"), RETURN, TAB, TAB, typed("4")];
  const sameTextAgain = (size) => {
    const at = `${size.width} × ${size.height}`;
    const product = scanItem(37).name;
    const chosen = form(product, "Product");
    const typedOn = form(product, "Quantity", { quantity: "4" });
    for (const run of RUNS) {
      const { handMs, timing } = run;
      story(`stock adjustment: Scan Item 37 chosen slowly, then "item 37" again, ${named(AGAIN.slice(1))} ${runName(run)}, at ${at}`, async () => {
        await atSize(size);
        const before = await storedAdjustments(product);
        const picker = await freshAdjustment(timing);
        const { state: first } = await typeInto(picker, [typed("item 37"), RETURN], SLOW, () => settledForm(chosen));
        assert.deepEqual(first, chosen, "the first choice, made slowly");

        // The press on the picker and the keys go out together: the page's last search, for
        // "item 37", is what the options shown still answer when Return comes.
        await watchTaken(product);
        const { state, seen } = await typeInto(picker, AGAIN, handMs, () => settledForm(typedOn));
        const seenAt = await takenAt();
        const lastKeyAt = seen.keys.at(-1).at;
        if (handMs === FAST) await shoot(`same-text-again-${shotName(run)}-${sizeName(size)}`);
        const key = "same text again";
        if (handMs === SLOW) slowRuns.set(key, state);
        assert.deepEqual(state, typedOn, runName(run));
        if (handMs !== SLOW && slowRuns.has(key)) assert.deepEqual(state, slowRuns.get(key), "the same as the slow hand's");
        if (handMs === FAST) {
          const late = seenAt === null ? "never" : Math.round(seenAt - lastKeyAt);
          assert.ok(typeof late === "number" && late <= TAKEN_WITHIN_MS, `${product} taken within ${TAKEN_WITHIN_MS} ms of the last key, not ${late} ms after it`);
        }

        // On, as the hand goes: Return saves it.
        const stored = [`${product}: in 4 @ 4300`];
        const { state: saved } = await typeInto(null, [RETURN], handMs, () => settledForm(form("", "Quantity")));
        assert.deepEqual({ form: saved, stored: await settledStore(product, before, stored) }, { form: form("", "Quantity"), stored }, "Return saves the adjustment");
      });
    }
  };

  // ---------------------------------------------------------------- the trade invoice's review

  const tradeButton = (name) => xpath(`//main//button[not(@role="tab")][normalize-space(.)=${JSON.stringify(name)}]`);
  const reviewLines = () => driver.findElements(By.css('main [data-testid="invoice-review"] [data-testid="review-line"]'));
  /** Each unmatched line's choice as its picker shows it (or the text typed while its list is open), and where the cursor is. */
  const reviewState = () =>
    driver.executeScript(`${NAME_OF}
      const choices = {};
      for (const box of document.querySelectorAll('main [data-testid="invoice-review"] input[role="combobox"]')) {
        choices[box.getAttribute('aria-label')] = box.getAttribute('aria-expanded') === 'true' ? 'typing "' + box.value + '"' : box.value;
      }
      return { choices, focus: nameOf(document.activeElement) };`);
  const settledReview = async (expected) => {
    let state;
    await waitUntil("the review", async () => isDeepStrictEqual((state = await reviewState()), expected), SETTLE_MS).catch(() => undefined);
    return state;
  };
  const review = (first, second, focus) => ({ choices: { [pickerFor(UNMATCHED[0])]: first, [pickerFor(UNMATCHED[1])]: second }, focus });

  const openInbox = async () => {
    const inbox = await xpath('//main//*[@role="tab"][starts-with(normalize-space(.), "Inbox")]');
    await click(inbox);
    await waitUntil("the Inbox tab", async () => (await inbox.getAttribute("aria-selected")) === "true");
  };
  /** The invoice's review on a fresh trade page: nothing chosen, no search answered yet. */
  const freshReview = async (timing) => {
    await freshPage("/trade", timing);
    await openInbox();
    await click(await tradeButton("Review"));
    await waitUntil("the review's lines", async () => (await reviewLines()).length === UNMATCHED.length);
    assert.deepEqual((await reviewState()).choices, review("", "").choices, "a review with nothing chosen");
    await closeToasts();
    await x.focus();
    return css(`main [data-testid="invoice-review"] input[role="combobox"][aria-label="${pickerFor(UNMATCHED[0])}"]`);
  };

  // Each starts with a press through the X server on the first line's picker. Tab goes from one
  // line's picker to the next one's; Return on a chosen picker here does nothing.
  const TRADE_SCRIPTS = [
    {
      name: '"item 37", Return, Tab',
      steps: [typed("item 37"), RETURN, TAB],
      review: review("Scan Item 37", "", pickerFor(UNMATCHED[1])),
    },
    {
      name: '"item 37", Return, Tab, "item 12", Return',
      steps: [typed("item 37"), RETURN, TAB, typed("item 12"), RETURN],
      review: review("Scan Item 37", "Scan Item 12", pickerFor(UNMATCHED[1])),
    },
  ];

  const tradeStories = () => {
    for (const script of TRADE_SCRIPTS) {
      for (const run of RUNS) {
        story(`trade review: ${script.name} into "${pickerFor(UNMATCHED[0])}" ${runName(run)}`, async () => {
          const picker = await freshReview(run.timing);
          const { state, seen } = await typeInto(picker, script.steps, run.handMs, () => settledReview(script.review));
          if (run.handMs === FAST) await shoot(`trade-${TRADE_SCRIPTS.indexOf(script) + 1}-${shotName(run)}`);
          holdRun(`trade ${script.name}`, run, state, script.review, seen);
        });
      }
    }
  };

  // ---------------------------------------------------------------- the window

  before(async () => {
    fakes = await startFakes();
    await launch();
    for (const [id, name] of await seedCounter(ok)) ids.set(name, id);
  });

  after(async () => {
    if (app && !app.closed) await app.kill();
    if (dataHome !== undefined) removeFolder(dataHome);
    await fakes?.stop();
    await stopEnvironment();
  });

  // The slow hand runs at the laptop's size; the quick one is held to it there and, once, at the
  // smallest size.
  stockStories(LAPTOP, RUNS, STOCK_SCRIPTS);
  sameTextAgain(LAPTOP);
  stockStories(SMALLEST, RUNS.filter((run) => run.handMs === FAST && run.timing === LATE), STOCK_SCRIPTS.slice(0, 1));

  describe("the trade invoice's review", () => {
    before(async () => {
      await atSize(LAPTOP);
      await goTo("/trade");
      await openInbox();
      await fakes.script({ method: "POST", path: `${RELAY}/links`, status: 200, json: { items: [SHARMA_ACTIVE] } });
      const payload = { v: 1, invoice_no: "SW-201", date: "2025-04-02", items: UNMATCHED };
      await fakes.script({
        method: "POST",
        path: `${RELAY}/inbox`,
        status: 200,
        json: { items: [{ id: "doc-201", link_id: "link-sharma", doc_type: "invoice", remote_ref: "SW-201", payload: JSON.stringify(payload) }] },
      });
      await click(await tradeButton("Check for updates"));
      await toast("1 new document(s) received");
    });

    tradeStories();
  });
});
