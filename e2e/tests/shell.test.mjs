// The window shell as the user gets it: the page served from inside the program under its content
// security policy, the bridge to the core, the shell operations under the permission table, and
// closing the window.
import assert from "node:assert/strict";
import fs from "node:fs";
import { after, before, describe, it } from "node:test";

import { launchApp, stopEnvironment } from "../lib/app.mjs";
import { pageHelpers } from "../lib/page.mjs";
import { xKeys } from "../lib/xkeys.mjs";

const GREETING = "Hello, Ferovanta! The Ferovanta backend is alive.";

describe("the window shell", () => {
  let app;
  const { waitUntil } = pageHelpers(() => app.driver, () => app);

  before(async () => {
    app = await launchApp();
  });

  after(async () => {
    if (app && !app.closed) await app.kill();
    await stopEnvironment();
  });

  it("loads the page from inside the program and reaches the core through the page's bridge", async () => {
    // The page itself never greets; the call is made from the page's own context, through the
    // same script-message handler the pages use, under the page's content security policy.
    await app.driver.wait(
      () => app.driver.executeScript("return document.querySelector('main h1')?.innerText === 'Dashboard'"),
      30_000,
      "the start page never showed",
    );
    assert.equal(await app.driver.getCurrentUrl(), "app://localhost/index.html");
    assert.deepEqual(await app.command("greet", { name: "Ferovanta" }), { ok: GREETING });
    const shot = await app.screenshot("shell-start-page");
    const png = fs.readFileSync(shot);
    assert.deepEqual([...png.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
    assert.ok(png.length > 2000, `screenshot of ${png.length} bytes is too small to show the page`);
    // The greeting was the core's answer, not something the page made up.
    assert.match(app.output(), /greet invoked \(name = Ferovanta\)/);
  });

  it("serves documents with the content security policy, style-src left as it is", async () => {
    const header = await app.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      fetch("/index.html").then((r) => done(r.headers.get("content-security-policy")), (e) => done("failed: " + e));
    `);
    const directives = Object.fromEntries(
      header.split(";").map((d) => d.trim().split(/\s+/)).map(([name, ...sources]) => [name, sources]),
    );
    assert.deepEqual(directives["default-src"], ["'self'"]);
    assert.deepEqual(directives["img-src"], ["'self'", "asset:", "data:"]);
    assert.deepEqual(directives["style-src"], ["'self'", "'unsafe-inline'"]);
    assert.equal(directives["script-src"][0], "'self'");
    assert.ok(directives["script-src"].slice(1).every((s) => /^'(sha256-[A-Za-z0-9+/=]{44}|nonce-.+)'$/.test(s)),
      `script-src admits only 'self', hashes and nonces: ${header}`);
  });

  it("refuses an inline script, evaluated text and a request to another origin", async () => {
    const result = await app.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const violations = [];
      document.addEventListener("securitypolicyviolation", (e) => violations.push(e.effectiveDirective));
      const script = document.createElement("script");
      script.textContent = "window.__inlineRan = true;";
      document.body.appendChild(script);
      let evalRan = false;
      try { evalRan = window.eval("1 + 1") === 2; } catch (e) { evalRan = false; }
      fetch("http://127.0.0.1:9/").then(() => "answered", (e) => "refused").then((fetched) => {
        // The violation events are queued as tasks; give them a frame to arrive.
        setTimeout(() => done({ inlineRan: window.__inlineRan === true, evalRan, fetched, violations }), 50);
      });
    `);
    assert.equal(result.inlineRan, false, "the inline script ran");
    assert.equal(result.evalRan, false, "eval ran");
    assert.equal(result.fetched, "refused");
    assert.ok(result.violations.some((d) => d.startsWith("script-src")), `violations: ${result.violations}`);
    assert.ok(result.violations.includes("connect-src"), `violations: ${result.violations}`);
  });

  it("answers commands through the bridge with values and the dispatcher's texts", async () => {
    assert.deepEqual(await app.command("greet", { name: "E2E" }), {
      ok: "Hello, E2E! The Ferovanta backend is alive.",
    });
    assert.deepEqual(await app.command("Greet", { name: "E2E" }), { err: "Command Greet not found" });
    assert.deepEqual(await app.command("greet", {}), {
      err: "invalid args `name` for command `greet`: command greet missing required key name",
    });
    // A task command answers from the runtime's pool; the answer is carried back to the window.
    assert.deepEqual(await app.command("trade_lookup", {}), {
      err: "invalid args `computerId` for command `trade_lookup`: command trade_lookup missing required key computerId",
    });
    // A command is never mistaken for a shell operation, nor checked against its table.
    assert.deepEqual(await app.shell("greet", { name: "E2E" }), { err: "Command greet not allowed by ACL" });
  });

  it("hands a long reply over in pieces that, put back together, are the reply exactly", async () => {
    const raw = async (message) => {
      const answer = await app.driver.executeAsyncScript(
        `const done = arguments[arguments.length - 1];
         window.webkit.messageHandlers.ipc.postMessage(JSON.stringify(arguments[0]))
           .then((r) => done({ reply: r }), (e) => done({ failure: String(e) }));`,
        message,
      );
      return answer;
    };
    const heldOf = async (name, args) => {
      const { reply } = await raw({ kind: "command", name, args });
      assert.match(reply, /^\{"pieces":\{"id":\d+,"count":\d+,"rows":(true|false)\}\}$/);
      return JSON.parse(reply).pieces;
    };

    // Over two megabytes of greeting, with characters of three and four bytes all through it.
    const name = "ग्राहक 🔩 ".repeat(100_000);
    const text = await heldOf("greet", { name });
    assert.equal(text.rows, false);
    assert.ok(text.count >= 2, `${text.count} pieces`);
    const pieces = [];
    for (let index = 0; index < text.count; index += 1) {
      const { reply, failure } = await raw({ kind: "piece", name: "reply", args: { id: text.id, index } });
      assert.equal(failure, undefined);
      pieces.push(reply);
    }
    assert.equal(pieces.join(""), JSON.stringify({ ok: `Hello, ${name}! The Ferovanta backend is alive.` }));
    // Let go once the last piece went out; a piece nobody holds is refused, not answered empty.
    const again = await raw({ kind: "piece", name: "reply", args: { id: text.id, index: 0 } });
    assert.match(again.failure ?? "", /That reply is no longer held\./);

    // A list is cut between its rows, each piece a list of its own: enough products, with names
    // and notes as long as the product page allows, to pass one piece. Made in one script, as a
    // command a round trip would take minutes.
    const units = (await app.command("units_list", {})).ok;
    const rates = (await app.command("tax_rates_list", {})).ok;
    const products = 1800;
    const nameOf = (n) => `Long Note ${n} ${"मेहता".repeat(40)}`.slice(0, 150).trim();
    const notesOf = (n) => `${n} "quoted" मेहता;`.repeat(40).slice(0, 500).trim();
    await app.driver.manage().setTimeouts({ script: 600_000 });
    const failures = await app.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       const [count, unit, rate] = arguments;
       const ask = (message) => window.webkit.messageHandlers.ipc.postMessage(JSON.stringify(message));
       (async () => {
         const failed = [];
         for (let n = 1; n <= count; n += 1) {
           const input = {
             name: ("Long Note " + n + " " + "मेहता".repeat(40)).slice(0, 150), sku: null, barcode: null, hsn_code: null,
             category_id: null, brand_id: null, base_unit_id: unit, secondary_unit_id: null, conversion_factor: null,
             tax_rate_id: rate, mrp: null, purchase_price: 100, sale_price: 200, wholesale_price: null, reorder_level: 0,
             rack: null, is_service: false, is_active: true, notes: (n + ' "quoted" मेहता;').repeat(40).slice(0, 500),
             opening_stock: 0, opening_stock_rate: 0, opening_stock_date: null,
           };
           const reply = JSON.parse(await ask({ kind: "command", name: "products_create", args: { input } }));
           if (!("ok" in reply)) failed.push(JSON.stringify(reply.err));
         }
         return failed;
       })().then(done, (e) => done([String(e)]));`,
      products,
      units[0].id,
      rates[0].id,
    );
    await app.driver.manage().setTimeouts({ script: 30_000 });
    assert.deepEqual(failures, []);
    const list = await heldOf("products_list", { search: "Long Note" });
    assert.equal(list.rows, true);
    assert.ok(list.count >= 2, `${list.count} pieces`);
    const rows = [];
    for (let index = 0; index < list.count; index += 1) {
      rows.push(...JSON.parse((await raw({ kind: "piece", name: "reply", args: { id: list.id, index } })).reply));
    }
    const made = Array.from({ length: products }, (_, i) => [nameOf(i + 1), notesOf(i + 1)]);
    assert.deepEqual(
      rows.map((row) => [row.name, row.notes]).sort(),
      made.sort(),
    );
    assert.deepEqual((await app.command("products_list", { search: "Long Note" })).ok, rows);
  });

  it("lets the page set and read the title, full screen and theme, and nothing more", async () => {
    // The frame titles the window with the shop's name once the profile has loaded.
    const company = await app.command("company_get");
    const shopName = company.ok?.name || "Ferovanta";
    await app.driver.wait(async () => (await app.shell("window.title")).ok === shopName, 10000);
    assert.deepEqual(await app.shell("window.title"), { ok: shopName });
    assert.deepEqual(await app.shell("window.set_title", { title: "Ferovanta - Sales" }), { ok: null });
    assert.deepEqual(await app.shell("window.title"), { ok: "Ferovanta - Sales" });
    assert.deepEqual(await app.shell("window.set_title", {}), {
      err: "invalid args `title` for command `window.set_title`: command window.set_title missing required key title",
    });

    assert.deepEqual(await app.shell("window.set_theme", { theme: "dark" }), { ok: null });
    assert.deepEqual(await app.shell("window.theme"), { ok: "dark" });
    assert.equal(await app.driver.executeScript("return matchMedia('(prefers-color-scheme: dark)').matches"), true);
    assert.deepEqual(await app.shell("window.set_theme", { theme: "light" }), { ok: null });
    assert.deepEqual(await app.shell("window.theme"), { ok: "light" });
    assert.deepEqual(await app.shell("window.set_theme", { theme: null }), { ok: null });

    assert.deepEqual(await app.shell("window.set_fullscreen", { fullscreen: false }), { ok: null });
    assert.deepEqual(await app.shell("window.is_fullscreen"), { ok: false });

    const size = await app.shell("window.inner_size");
    assert.ok(Number.isInteger(size.ok.width) && size.ok.width > 0, JSON.stringify(size));
    assert.ok(Number.isInteger(size.ok.height) && size.ok.height > 0, JSON.stringify(size));

    for (const refused of ["window.set_size", "window.close", "window.minimize", "window.maximize",
      "window.center", "window.create", "webview.create", "webview.create_window", "app.set_theme"]) {
      assert.deepEqual(await app.shell(refused, {}), { err: `Command ${refused} not allowed by ACL` }, refused);
    }
    // The refused close really did nothing.
    assert.deepEqual(await app.shell("window.title"), { ok: "Ferovanta - Sales" });
  });

  it("tells the page's listeners when the window is resized, until they stop listening", async () => {
    await app.driver.executeScript(`
      window.__shellEvents = [];
      window.addEventListener("ferovanta:event", (e) => window.__shellEvents.push(e.detail));
    `);
    const listened = await app.shell("event.listen", { event: "window:resized" });
    assert.ok(Number.isInteger(listened.ok), JSON.stringify(listened));
    const rect = await app.driver.manage().window().getRect();
    const wanted = { width: rect.width === 1100 ? 1150 : 1100, height: 700 };
    await app.driver.manage().window().setRect(wanted);
    const events = await waitUntil("a resize event", async () => {
      const seen = await app.driver.executeScript("return window.__shellEvents");
      return seen.some((e) => e.event === "window:resized" && e.payload.width === wanted.width) ? seen : null;
    });
    const resized = events.filter((e) => e.event === "window:resized");
    assert.ok(resized.every((e) => e.id === listened.ok), JSON.stringify(resized));
    assert.deepEqual(resized.at(-1).payload, wanted);
    assert.deepEqual(await app.shell("window.inner_size"), { ok: wanted });

    // After unlisten only other listeners hear of the next resize.
    assert.deepEqual(await app.shell("event.unlisten", { id: listened.ok }), { ok: null });
    const second = await app.shell("event.listen", { event: "window:resized" });
    await app.driver.manage().window().setRect({ width: 1200, height: 720 });
    const later = await waitUntil("the second resize event", async () => {
      const seen = await app.driver.executeScript("return window.__shellEvents");
      return seen.some((e) => e.payload?.width === 1200) ? seen : null;
    });
    const afterUnlisten = later.slice(events.length).filter((e) => e.event === "window:resized");
    assert.ok(afterUnlisten.length > 0);
    assert.ok(afterUnlisten.every((e) => e.id === second.ok), JSON.stringify(afterUnlisten));
  });

  it("stays on the application's own content: no navigation away, no new windows", async () => {
    // .invalid never resolves: nothing leaves the machine even if the refusal failed.
    await app.driver.executeScript("window.location.href = 'https://example.invalid/elsewhere';");
    await waitUntil("the refusal to be logged", async () =>
      app.output().includes("navigation away from the application refused: https://example.invalid/elsewhere"));
    assert.equal(await app.driver.getCurrentUrl(), "app://localhost/index.html");
    assert.equal(await app.driver.executeScript("return window.open('app://localhost/index.html') === null"), true);
    assert.equal((await app.driver.getAllWindowHandles()).length, 1);
    // The page is still the live one that answers.
    assert.deepEqual(await app.command("greet", { name: "again" }), {
      ok: "Hello, again! The Ferovanta backend is alive.",
    });
  });

  it("takes only well-formed key messages, pairs a key by its press time and hands it back once", async () => {
    const driver = app.driver;
    const post = (message) =>
      driver.executeAsyncScript(
        `const done = arguments[arguments.length - 1];
         window.webkit.messageHandlers.keys.postMessage(arguments[0]).then(done, (e) => done("failed: " + e));`,
        typeof message === "string" ? message : JSON.stringify(message),
      );
    await driver.executeScript(`
      const box = document.createElement('input');
      box.id = 'key-path-box';
      box.style.cssText = 'position:fixed;left:40px;top:200px;width:240px;height:32px;z-index:99999';
      document.body.appendChild(box);
      window.__pressedAt = [];
      window.addEventListener('keydown', (e) => { if (e.key === 'q') window.__pressedAt.push(e.timeStamp); }, true);`);
    const box = await driver.findElement({ css: "#key-path-box" });
    const x = await xKeys(app);
    await x.send([...(await x.clickOn(box)), "key", "q"]);
    await waitUntil("the typed key in the box", async () => (await box.getAttribute("value")) === "q");
    const [ts] = await driver.executeScript("return window.__pressedAt");

    // A field of the wrong kind, a missing one or no JSON at all is refused, and the program lives on.
    for (const wrong of [
      { op: "replay", n: "7", again: false },
      { op: "replay", n: 7 },
      { op: "seen", type: "keydown", key: "q", ts: "x", n: 5 },
      { op: "seen", type: "keydown", key: "q", ts, n: -1 },
      { op: "seen", type: "mousedown", button: "left", ts },
      { op: "busy", busy: 1 },
      { op: 3 },
      [],
      "not json",
    ]) {
      assert.equal(await post(wrong), false, `${JSON.stringify(wrong)} is refused`);
    }
    assert.deepEqual(await app.command("greet", { name: "Ferovanta" }), { ok: GREETING });

    // Pairing is by the key and its press time: another time or another key is no key of the window's.
    assert.equal(await post({ op: "seen", type: "keydown", key: "q", ts: ts + 5, n: 900001 }), false);
    assert.equal(await post({ op: "seen", type: "keydown", key: "w", ts, n: 900001 }), false);
    assert.equal(await post({ op: "seen", type: "keydown", key: "q", ts, n: 900001 }), true);
    // Handed back, the very key types again; asked for twice, it goes once, unless the page says it
    // took back what the key did.
    assert.equal(await post({ op: "replay", n: 900001, again: false }), true);
    await waitUntil("the key handed back in the box", async () => (await box.getAttribute("value")) === "qq");
    assert.equal(await post({ op: "replay", n: 900001, again: false }), false);
    assert.equal(await post({ op: "replay", n: 900001, again: true }), true);
    await waitUntil("the key handed back again", async () => (await box.getAttribute("value")) === "qqq");
    await x.send(["key", "e"]);
    await waitUntil("typing on", async () => (await box.getAttribute("value")) === "qqqe");

    // Two keys that type nothing, pressed within the same millisecond, are told apart by their names.
    await driver.executeScript(`
      window.__named = [];
      window.addEventListener('keydown', (e) => { if (e.key === 'Control' || e.key === 'Home') window.__named.push([e.key, e.timeStamp]); }, true);`);
    // xdotool sends the two at once, but a busy X server can stamp them a few milliseconds apart,
    // which is not the case under test: they are sent again until they come within a millisecond.
    let ctrlAt;
    let homeAt;
    for (let attempt = 1; attempt <= 10; attempt += 1) {
      await driver.executeScript("window.__named.length = 0");
      await x.send(["keydown", "--delay", "0", "Control_L", "keydown", "--delay", "0", "Home", "keyup", "--delay", "0", "Home", "keyup", "--delay", "0", "Control_L"]);
      await waitUntil("Ctrl and Home heard", async () => (await driver.executeScript("return window.__named.length")) === 2);
      [[, ctrlAt], [, homeAt]] = await driver.executeScript("return window.__named");
      if (Math.abs(homeAt - ctrlAt) <= 1) break;
    }
    assert.ok(Math.abs(homeAt - ctrlAt) <= 1, `Ctrl and Home pressed within a millisecond (${ctrlAt}, ${homeAt})`);
    assert.equal(await post({ op: "seen", type: "keydown", key: "Home", ts: homeAt, n: 900002 }), true);
    assert.equal(await post({ op: "replay", n: 900002, again: false }), true);
    await waitUntil("a key handed back", async () => (await driver.executeScript("return window.__named.length")) === 3);
    assert.deepEqual((await driver.executeScript("return window.__named"))[2], ["Home", homeAt], "the key handed back is Home, not Ctrl");
    await x.send(["key", "r"]);
    await waitUntil("typing on after it, at the start where Home left the cursor", async () => (await box.getAttribute("value")) === "rqqqe");

    // Asked whether the page has every key pressed so far, the window answers with a time on the
    // page's clock after the last key pressed (its mark follows the keys), and its mark types nothing.
    const qs = (await driver.executeScript("return window.__pressedAt")).length;
    await x.send(["key", "q"]);
    await waitUntil("another q", async () => (await driver.executeScript("return window.__pressedAt")).length > qs);
    const lastQ = (await driver.executeScript("return window.__pressedAt")).at(-1);
    const caughtUp = await post({ op: "caught_up" });
    const now = await driver.executeScript("return performance.now()");
    assert.equal(typeof caughtUp, "number", `the window's answer: ${caughtUp}`);
    // A mark is stamped with the monotonic clock's whole milliseconds, and one sent within 2 ms of
    // the one before it is set 3 ms after that one, so each stands apart: the answer may read a few
    // milliseconds past now, never more.
    assert.ok(caughtUp > lastQ && caughtUp <= now + 5, `the answer (${caughtUp}) after the last press (${lastQ}), not after now (${now})`);
    await x.send(["key", "e"]);
    await waitUntil("typing on, nothing typed by the mark", async () => (await box.getAttribute("value")) === "rqeqqqe");
  });

  it("ends the program with exit code 0 when the window is closed", async () => {
    const status = await app.close();
    assert.equal(status, 0, app.output());
  });
});
