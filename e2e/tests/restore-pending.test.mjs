// At the smallest window the program supports, 1008 × 600: a staged restore stays in sight until
// the restart (the restore page, the status bar, the words of the confirmation) and the test server
// or a second start of the window beside it leave it and the books alone, the status bar
// follows the passphrase and the backups without a restart, and a build without the services'
// addresses says so on the backup, restore, trade and about pages, where a build pointed at the
// fakes behaves as before.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { once } from "node:events";
import fs from "node:fs";
import path from "node:path";
import { after, describe, it } from "node:test";

import { Key } from "selenium-webdriver";

import { binaryPath, displayEnvironment, launchReady, removeFolder, stopEnvironment } from "../lib/app.mjs";
import { startFakes } from "../lib/fakes.mjs";
import { pageHelpers } from "../lib/page.mjs";
import { productInput } from "../lib/records.mjs";
import { startTestserver } from "../lib/testserver.mjs";

const SMALLEST = { width: 1008, height: 600 };
const PASSPHRASE = "counter book 2026";
const NOT_IN_BUILD = "Not available in this build";
const PENDING = "Restore prepared · restart to finish";

describe("a staged restore and the services a build lacks, at 1008 × 600", () => {
  let app;
  let dataHome;
  let fakes;
  const driver = () => app.driver;
  const { waitUntil, xpath, button, hash, goTo, click, textIn, waitForText, setValue, toast, press, resize, ok } =
    pageHelpers(driver, () => app, { timeoutMs: 20_000 });

  after(async () => {
    if (app && !app.closed) await app.kill();
    await fakes?.stop();
    await stopEnvironment();
    if (dataHome !== undefined) removeFolder(dataHome);
  });

  const type = async (selector, value) => setValue(await app.find(selector), value);
  const barState = () => textIn('[data-testid="backup-state"]');
  const mainText = async () => (await textIn("main")) ?? "";
  const start = async (options) => {
    app = await launchReady(options);
    await resize(SMALLEST);
  };

  it("follows the passphrase and the backups in the status bar without a restart", async () => {
    await start({ keepData: true });
    dataHome = app.dataHome;
    await waitForText('[data-testid="backup-state"]', "No backup set up");
    await goTo("/backup");
    await type('input[placeholder="At least 8 characters"]', PASSPHRASE);
    await type('input[placeholder="Type it again"]', PASSPHRASE);
    await click(await button("Save passphrase"));
    await toast("Passphrase saved");
    // Read again at once, not when the minute the bar keeps its answer has run out.
    await waitForText('[data-testid="backup-state"]', "No backup yet", 10_000);
    assert.equal((await ok("app_diagnostics")).backup_configured, true);
    await click(await button("Backup now"));
    await toast("Encrypted backup created");
    await waitUntil("the backup row", async () => (await app.count('[data-testid="backup-row"]')) === 1);
    await app.screenshot("restore-pending-1008x600-backup");
  });

  it("keeps a staged restore on the restore page and in the status bar until the restart", async () => {
    const [backup] = await ok("backup_list");
    await goTo("/restore");
    await click(await app.find(`[data-testid="restore-local"] [role="radio"][data-id="${backup.file}"]`));
    await click(await button("Restore", "//*[@data-testid='restore-local']"));
    await app.find('[role="alertdialog"]');
    const dialog = await textIn('[role="alertdialog"]');
    assert.ok(
      dialog.includes("The restore is completed when the app restarts: anything entered before then will be replaced as well."),
      dialog,
    );
    await app.screenshot("restore-pending-1008x600-confirm");
    await click(await button("Restore and replace data", "//*[@role='alertdialog']"));
    await waitForText('[data-testid="restore-prepared"] h2', "Restore prepared", 60_000);
    assert.ok(fs.existsSync(path.join(app.dataDir, "restore.pending.db")));
    assert.equal((await ok("app_diagnostics")).restore_pending, true);
    await waitForText('[data-testid="backup-state"]', PENDING);
    // Entered while the restore waits: the restart replaces it, as the page says.
    const unit = (await ok("units_list", { search: null }))[0].id;
    await ok("products_create", { input: productInput({ name: "Entered Before Restart", base_unit_id: unit }) });

    // F10 to the dashboard, and back: the page still offers the restart.
    await press(Key.F10);
    await waitUntil("the dashboard", async () => (await hash()) === "#/");
    assert.equal(await app.count('[data-testid="restore-prepared"]'), 0);
    assert.equal(await barState(), PENDING);
    await app.screenshot("restore-pending-1008x600-elsewhere");
    await goTo("/restore");
    await waitForText('[data-testid="restore-prepared"] h2', "Restore prepared");
    const restart = await button("Restart now");
    assert.ok(await restart.isDisplayed());
    assert.equal(await app.count('[data-testid="restore-local"]'), 0);
    assert.ok((await textIn('[data-testid="restore-prepared"]')).includes("Anything entered before the restart will be replaced by the backup."));
    // The card and its button lie inside the window, above the status bar.
    const { bottom, barTop } = await driver().executeScript(`
      return { bottom: document.querySelector('[data-testid="restore-prepared"]').getBoundingClientRect().bottom,
               barTop: document.querySelector('[data-pane="status"]').getBoundingClientRect().top };`);
    assert.ok(bottom <= barTop, `the card ends at ${bottom}, the status bar begins at ${barTop}`);
    await app.screenshot("restore-pending-1008x600");

    // Beside this window, the test server and a second start of the window leave the staged
    // restore where it is and the books as they are.
    const books = async () => (await ok("products_list", { search: null })).map((p) => p.name);
    assert.deepEqual(await books(), ["Entered Before Restart"]);
    const untouched = () => {
      assert.ok(fs.existsSync(path.join(app.dataDir, "restore.pending.db")));
      assert.ok(!fs.existsSync(path.join(app.dataDir, "ferovanta.pre-restore.db")));
      assert.ok(!fs.existsSync(path.join(app.dataDir, "restore.rejected.db")));
    };
    const server = await startTestserver({ dataDir: app.dataDir, env: await displayEnvironment() });
    try {
      untouched();
      assert.deepEqual((await server.call("products_list", { search: null })).ok.map((p) => p.name), ["Entered Before Restart"]);
    } finally {
      await server.stop();
    }
    untouched();

    const log = () => {
      const folder = path.join(app.dataDir, "logs");
      return fs.readdirSync(folder).map((f) => fs.readFileSync(path.join(folder, f), "utf8")).join("");
    };
    const starts = () => log().split(" starting").length;
    const startsBefore = starts();
    const second = spawn(binaryPath, [], {
      env: { ...(await displayEnvironment()), XDG_DATA_HOME: dataHome },
      stdio: ["ignore", "pipe", "pipe"],
    });
    let said = "";
    second.stdout.on("data", (d) => (said += d));
    second.stderr.on("data", (d) => (said += d));
    const [code] = await once(second, "exit");
    assert.equal(code, 0, said);
    assert.ok(said.includes("Ferovanta is already open on this data folder: its window was brought to the front."), said);
    await waitUntil("the window's note of the second start", async () =>
      log().includes("another start on this data folder brought this window to the front"));
    assert.equal(starts(), startsBefore, "the second start began no run of its own");
    untouched();
    assert.deepEqual(await books(), ["Entered Before Restart"]);
    assert.equal(await app.close(), 0);

    // The start that applies the restore clears the mark.
    await start({ dataHome });
    assert.ok(!fs.existsSync(path.join(app.dataDir, "restore.pending.db")));
    assert.equal((await ok("app_diagnostics")).restore_pending, false);
    assert.deepEqual((await ok("products_list", { search: null })).map((p) => p.name), []);
    await waitUntil("the bar's backup state", async () => ((await barState()) ?? "") !== "");
    assert.notEqual(await barState(), PENDING);
    await goTo("/restore");
    await app.find('[data-testid="restore-local"]');
    assert.equal(await app.count('[data-testid="restore-prepared"]'), 0);
  });

  it("says what a build without the services' addresses cannot do, before anything is pressed", async () => {
    const diagnostics = await ok("app_diagnostics");
    assert.deepEqual(
      [diagnostics.cloud_configured, diagnostics.trade_configured, diagnostics.update_configured, diagnostics.drive_configured],
      [false, false, false, false],
    );

    await goTo("/backup");
    await waitForText('[data-testid="cloud-not-in-build"]', NOT_IN_BUILD);
    assert.equal(await (await button("Backup to Cloud now")).isEnabled(), false);
    await driver().executeScript("document.querySelector('[data-testid=\"cloud-card\"]').scrollIntoView({ block: 'start' })");
    await app.screenshot("not-in-build-1008x600-backup");

    await goTo("/restore");
    await waitForText('[data-testid="restore-cloud"] p', NOT_IN_BUILD);
    await waitForText('[data-testid="restore-drive"] p', NOT_IN_BUILD);
    assert.ok(!(await mainText()).includes("internet connection"));
    await driver().executeScript("document.querySelector('[data-testid=\"restore-cloud\"]').scrollIntoView({ block: 'start' })");
    await app.screenshot("not-in-build-1008x600-restore");

    await goTo("/trade");
    await xpath(`//main//*[normalize-space(.)=${JSON.stringify(NOT_IN_BUILD)}]`);
    // The notice is read whole at this width, not cut short.
    const notice = await driver().executeScript(`
      const title = [...document.querySelectorAll("main strong")].find((el) => el.textContent === arguments[0]);
      const line = title?.parentElement;
      return line ? [line.scrollWidth, line.clientWidth] : null;`, NOT_IN_BUILD);
    assert.ok(notice !== null && notice[0] <= notice[1], `the notice is cut: ${notice}`);
    assert.equal(await (await button("Check for updates")).isEnabled(), false);
    assert.ok(!(await mainText()).includes("internet connection"));
    await app.screenshot("not-in-build-1008x600-trade");

    await goTo("/about");
    // innerText joins the status and the button with or without a space, as the layout decides.
    await waitUntil("the update line", async () =>
      /^Update check: Not available in this build\s*Check now$/.test((await textIn('[data-testid="about-update-line"]')) ?? ""));
    assert.equal(await (await button("Check now")).isEnabled(), false);
    const internet = await textIn('[data-testid="about-internet"]');
    assert.equal(internet, "This build never uses the internet: backups go to this computer or a pen drive. Nothing about your shop is uploaded anywhere.");
    assert.ok(!(await mainText()).includes("Google Drive backups"));
    await app.screenshot("not-in-build-1008x600-about");
    await driver().executeScript("document.querySelector('[data-testid=\"about-internet\"]').scrollIntoView({ block: 'center' })");
    await app.screenshot("not-in-build-1008x600-about-card");
    assert.equal(await app.close(), 0);
  });

  it("behaves as before in a build that has the addresses", async () => {
    fakes = await startFakes();
    await start({ dataHome, env: { FEROVANTA_TEST_ORIGIN: fakes.origin } });
    const diagnostics = await ok("app_diagnostics");
    assert.deepEqual(
      [diagnostics.cloud_configured, diagnostics.trade_configured, diagnostics.update_configured],
      [true, true, true],
    );

    await goTo("/backup");
    const upload = await button("Backup to Cloud now");
    await waitUntil("the Cloud button to be enabled", async () => upload.isEnabled());
    assert.equal(await app.count('[data-testid="cloud-not-in-build"]'), 0);

    await goTo("/trade");
    const check = await button("Check for updates");
    await waitUntil("Check for updates to be enabled", async () => check.isEnabled());
    assert.ok(!(await mainText()).includes(NOT_IN_BUILD));

    await goTo("/about");
    const line = await app.find('[data-testid="about-update-line"]');
    await waitUntil("the update line", async () => !(await line.getText()).includes(NOT_IN_BUILD) && (await line.getText()) !== "");
    assert.equal(await (await button("Check now")).isEnabled(), true);
    assert.ok((await textIn('[data-testid="about-internet"]')).startsWith("The internet is optional — it is used for"));
    await app.screenshot("in-build-1008x600-about");
    assert.equal(await app.close(), 0);
  });
});
