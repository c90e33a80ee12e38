// The application frame in the real window: ribbon, key tips, function keys, the about page with
// the core's diagnostics, the appearance preferences surviving a reload, and no developer page
// among the routes (the grid is measured by bench/grid-first-render.mjs).
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";

import { By, Key } from "selenium-webdriver";

import { launchReady, stopEnvironment } from "../lib/app.mjs";
import { pageHelpers } from "../lib/page.mjs";

describe("the application frame", () => {
  let app;
  let driver;

  const { waitUntil, pressKeys, hash, waitForHeading, goTo, click, toast } = pageHelpers(() => driver, () => app);
  const keyTips = () =>
    driver.executeScript("return Array.from(document.querySelectorAll('[data-keytip]'), (tip) => tip.textContent)");
  const rootState = () =>
    driver.executeScript(`
      const root = document.documentElement;
      return { dark: root.classList.contains("dark"), density: root.dataset.density, textScale: root.dataset.textscale,
               stored: window.localStorage.getItem("kx-theme") };`);

  before(async () => {
    app = await launchReady();
    driver = app.driver;
    // Policy violations on any page of this run fail the last test.
    await driver.executeScript(`
      window.__violations = [];
      document.addEventListener("securitypolicyviolation", (e) => window.__violations.push(e.effectiveDirective + " " + e.blockedURI));`);
  });

  after(async () => {
    if (app && !app.closed) await app.kill();
    await stopEnvironment();
  });

  it("loads the frame: ribbon tabs, the dashboard page, the status bar with version and shortcuts", async () => {
    const tabs = await driver.findElements(By.css('[data-pane="ribbon"] [role="tab"]'));
    assert.deepEqual(await Promise.all(tabs.map((tab) => tab.getText())), [
      "Home",
      "Masters",
      "Transactions",
      "Stock & Money",
      "Reports & Tools",
    ]);
    await waitForHeading("Dashboard");
    await app.waitForText('[data-testid="app-version"]', "v0.9.0");
    const status = await app.find('[data-testid="status-shortcuts"]');
    await waitUntil("the function keys in the status bar", async () => (await status.getText()).includes("F12"));
    assert.match(await status.getText(), /F1\s*Help[\s\S]*F8\s*New Sale[\s\S]*F12\s*Settings/);
    // The window carries the shop's name, or the product's while the shop has none.
    const company = await app.command("company_get");
    const shopName = (company.ok?.name ?? "").trim() || "Ferovanta";
    await waitUntil("the window title", async () => (await app.shell("window.title")).ok === shopName);
    await app.screenshot("frame-light");
  });

  it("shows key tips on a bare Alt tap and opens the new-sale editor with Alt, H, N", async () => {
    await pressKeys(Key.ALT);
    await waitUntil("the tab key tips", async () => (await keyTips()).length === 5);
    assert.deepEqual(await keyTips(), ["H", "M", "T", "S", "R"]);
    await app.screenshot("frame-keytips");

    await pressKeys("m");
    await waitUntil("the Masters command tips", async () => (await keyTips()).length === 7);
    assert.deepEqual(await keyTips(), ["P", "C", "B", "U", "T", "S", "L"]);
    await pressKeys(Key.ESCAPE, Key.ESCAPE);
    await waitUntil("the key tips to go", async () => (await keyTips()).length === 0);

    await pressKeys(Key.ALT, "h", "n");
    await waitUntil("the new-sale route", async () => (await hash()) === "#/sales/new");
    await waitForHeading("New Sale");
    assert.deepEqual(await keyTips(), []);
  });

  it("opens the about page with F1, its diagnostics filled from the core", async () => {
    await pressKeys(Key.F1);
    await waitUntil("the about route", async () => (await hash()) === "#/about");
    const rows = await app.find('[data-testid="diagnostics-rows"]');
    const diagnostics = (await app.command("app_diagnostics")).ok;
    assert.match(diagnostics.computer_id, /^[0-9a-f]{64}$/);

    await app.waitForText('[data-testid="computer-id"]', diagnostics.computer_id);
    await app.waitForText('[data-testid="about-version"]', `Version ${diagnostics.version}`);
    const text = await rows.getText();
    assert.match(text, new RegExp(`Application Version\\s*${diagnostics.version} · Database Schema v${diagnostics.schema_version}`));
    for (const path of [diagnostics.database_path, diagnostics.backups_dir, diagnostics.exports_dir, diagnostics.logs_dir]) {
      assert.ok(text.includes(path), `the card shows ${path}: ${text}`);
    }
    assert.match(text, /Automatic Backup\s*Not set up — choose a passphrase in Backup/);
    assert.match(text, /Last Backup\s*No backups yet/);
    assert.match(text, /Google Drive Backup\s*Not available in this build/);
    const selectedTab = await driver.findElement(By.css('[role="tab"][aria-selected="true"]')).getText();
    assert.equal(selectedTab, "Reports & Tools", "the ribbon follows the page to the tab that holds it");
    await driver.executeScript("document.querySelector('[data-pane=\"content\"]').scrollTop = 0");
    await app.screenshot("about-light");
  });

  it("reports the stock repair in a toast: the core's refusal unchanged, or the number repaired", async () => {
    // Until the stock ledger is built the core refuses; after it, a fresh book has nothing to repair.
    const reply = await app.command("stock_rebuild");
    const expected =
      reply.err !== undefined
        ? reply.err.message
        : reply.ok === 0
          ? "Stock figures already match the ledger — nothing to repair."
          : `Stock figures repaired for ${reply.ok} product${reply.ok === 1 ? "" : "s"}.`;
    const button = await driver.findElement(By.xpath("//*[@data-testid='diagnostics-card']//button[normalize-space()='Repair Stock Figures']"));
    await click(button);
    // Left on screen for the screenshot.
    await toast(expected, { keep: true });
    await app.screenshot("about-repair-toast");
  });

  it("switches theme and density in Settings, and both survive a reload", async () => {
    await pressKeys(Key.F12);
    await waitUntil("the settings route", async () => (await hash()) === "#/settings");
    const card = await app.find('[data-testid="appearance-card"]');
    assert.match(await card.getText(), /Not supported on Linux: the window keeps its solid background\./);
    const materialSwitch = await card.findElement(By.css('[role="switch"]'));
    assert.equal(await materialSwitch.getAttribute("aria-checked"), "false");
    assert.equal(await materialSwitch.isEnabled(), false);

    await click(await card.findElement(By.xpath(".//button[@role='radio' and text()='Dark']")));
    await click(await card.findElement(By.xpath(".//button[@role='radio' and text()='Compact']")));
    await waitUntil("the dark, compact page", async () => {
      const state = await rootState();
      return state.dark && state.density === "compact";
    });
    assert.deepEqual(await app.shell("window.theme"), { ok: "dark" });
    const ribbonHeight = await driver.executeScript("return document.getElementById('ribbon-body').getBoundingClientRect().height");
    assert.equal(ribbonHeight, 84, "the compact ribbon body is 5.25rem");

    await driver.navigate().refresh();
    await app.find('[data-testid="appearance-card"]', 30_000);
    await driver.executeScript(`
      window.__violations = [];
      document.addEventListener("securitypolicyviolation", (e) => window.__violations.push(e.effectiveDirective + " " + e.blockedURI));`);
    const state = await rootState();
    assert.equal(state.dark, true);
    assert.equal(state.density, "compact");
    assert.deepEqual(JSON.parse(state.stored), {
      theme: "dark",
      density: "compact",
      textScale: "normal",
      mica: true,
      fullscreen: false,
    });
    assert.equal(
      await driver.findElement(By.xpath("//button[@role='radio' and text()='Dark']")).getAttribute("aria-checked"),
      "true",
    );
    await app.screenshot("settings-dark-compact");

    await goTo("/");
    await waitForHeading("Dashboard");
    await app.screenshot("frame-dark-compact");

    // Back to comfortable for the dark frame as most users will see it.
    await goTo("/settings");
    const comfortable = await driver.findElement(By.xpath("//button[@role='radio' and text()='Comfortable']"));
    await click(comfortable);
    await waitUntil("the comfortable density", async () => (await rootState()).density === "comfortable");
    await goTo("/about");
    await app.find('[data-testid="diagnostics-rows"]');
    await app.screenshot("about-dark");
    await goTo("/");
    await waitForHeading("Dashboard");
    await app.screenshot("frame-dark");
  });

  it("switches back to light with the ribbon's theme button", async () => {
    const button = await app.find('button[aria-label="Switch to light theme"]');
    await click(button);
    await waitUntil("the light theme", async () => !(await rootState()).dark);
    assert.equal(JSON.parse((await rootState()).stored).theme, "light");
    await app.find('button[aria-label="Switch to dark theme"]');
  });

  it("shows Page not found at the address of the old grid measuring page", async () => {
    await goTo("/dev/grid-benchmark");
    await waitUntil("Page not found", () => driver.executeScript("return document.querySelector('main')?.innerText.includes('Page not found')"));
    assert.equal(await app.count("[role=grid]"), 0);
  });

  it("raised no content-security-policy violation on any page", async () => {
    // The reload earlier replaced the first listener; this one has seen the later pages.
    const violations = await driver.executeScript("return window.__violations ?? []");
    assert.deepEqual(violations, []);
  });
});
