// Backing up and restoring in the real window, as a new user would: choose a passphrase, make and
// check a backup, set a copy folder, let the exit backup run, then restore the first backup and
// start again on it. The harness's private keyring keeps the stored passphrase between launches.
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, describe, it } from "node:test";

import { launchReady, removeFolder, stopEnvironment } from "../lib/app.mjs";
import { pageHelpers } from "../lib/page.mjs";
import { productInput as product } from "../lib/records.mjs";

const PASSPHRASE = "counter book 2026";

describe("the backup and restore pages", () => {
  let app;
  let dataHome;
  const copyDir = fs.mkdtempSync(path.join(os.tmpdir(), "ferovanta-e2e-copy-"));
  let firstBackup;
  const driver = () => app.driver;
  const { waitUntil, xpath, button, goTo, click, textIn, waitForText, setValue, toast, ok } =
    pageHelpers(driver, () => app, { timeoutMs: 20_000 });

  after(async () => {
    await app?.kill();
    await stopEnvironment();
    if (dataHome !== undefined) removeFolder(dataHome);
    removeFolder(copyDir);
  });

  const type = async (selector, value) => setValue(await app.find(selector), value);
  const rows = () => app.count('[data-testid="backup-row"]');
  const rowFiles = () => driver().executeScript("return [...document.querySelectorAll('[data-testid=\"backup-row\"]')].map((r) => r.dataset.file)");
  const productNames = async () => (await ok("products_list", { search: null })).map((p) => p.name).sort();
  const start = async (options) => {
    app = await launchReady(options);
  };

  it("chooses a passphrase on a new book", async () => {
    await start({ keepData: true });
    dataHome = app.dataHome;
    const units = await ok("units_list", { search: null });
    for (const name of ["Hex Bolt M8", "Door Hinge 4in"]) {
      await ok("products_create", { input: product({ name, base_unit_id: units[0].id }) });
    }
    await goTo("/backup");
    await xpath("//main//h2[normalize-space(.)='Choose a backup passphrase']");
    await waitForText('[data-testid="local-backups"] h2 ~ * h2', "No backups yet");
    await app.screenshot("backup-choose-passphrase");
    await type('input[placeholder="At least 8 characters"]', PASSPHRASE);
    await type('input[placeholder="Type it again"]', PASSPHRASE);
    await click(await button("Save passphrase"));
    await toast("Passphrase saved");
    await xpath("//main//p[starts-with(normalize-space(.), 'Passphrase saved. Backups are encrypted')]");
    assert.equal((await ok("get_settings")).backup_passphrase_set, "1");
  });

  it("makes a backup and checks that it restores", async () => {
    await click(await button("Backup now"));
    await toast("Encrypted backup created");
    await waitUntil("the first backup row", async () => (await rows()) === 1);
    [firstBackup] = await rowFiles();
    // A backup made with Backup now is the last backup as much as an automatic one.
    await waitForText('[data-testid="backup-state"]', "Backed up just now");
    assert.notEqual(await textIn('[data-testid="last-backup"]'), "Last backup: never");
    await app.screenshot("backup-page");
    await click(await button("Check", "//*[@data-testid='backup-row']"));
    await waitForText('[data-testid="verify-detail"]', "Restorable — 2 products, 0 sale entries.", 60_000);
    await app.screenshot("backup-checked");
  });

  it("sets automatic backup and a copy folder, which the next backup lands in", async () => {
    const interval = await app.find('select[aria-label="Backup interval"]');
    assert.equal(await interval.getAttribute("value"), "24");
    await setValue(interval, "12");
    await waitUntil("the interval to be stored", async () => (await ok("get_settings")).local_backup_interval_hours === "12");
    await type('input[placeholder="/media/usb/Ferovanta-backups"]', ` ${copyDir} `);
    await click(await button("Save"));
    await waitUntil("the copy folder to be stored", async () => (await ok("get_settings")).backup_copy_dir === copyDir);
    await click(await button("Backup now"));
    await toast("Encrypted backup created");
    await waitUntil("the second backup row", async () => (await rows()) === 2);
    const [newest] = await rowFiles();
    assert.deepEqual(fs.readdirSync(copyDir), [newest]);
  });

  it("backs up on exit, and the reopened program says so", async () => {
    await ok("products_create", { input: product({ name: "Restore Probe", base_unit_id: (await ok("units_list", { search: null }))[0].id }) });
    assert.equal(await app.close(), 0);
    await start({ dataHome });
    await waitForText('[data-testid="backup-state"]', "Backed up just now");
    await goTo("/backup");
    await waitUntil("the exit backup in the list", async () => (await rows()) === 3);
    const files = await rowFiles();
    // The exit backup is copied too, and it is what the status line reports.
    assert.deepEqual(fs.readdirSync(copyDir).sort(), files.slice(0, 2).sort());
    assert.notEqual(await textIn('[data-testid="backup-status"]'), "Last backup: never");
    assert.equal(files.at(-1), firstBackup);
  });

  it("restores the first backup through the dialog", async () => {
    await goTo("/restore");
    const choice = await app.find(`[data-testid="restore-local"] [role="radio"][data-id="${firstBackup}"]`);
    // A build without the services' addresses offers neither online source, and blames no connection.
    for (const source of ["restore-cloud", "restore-drive"]) {
      await waitForText(`[data-testid="${source}"] [data-tone]`, "Unavailable");
      await waitForText(`[data-testid="${source}"] p`, "Not available in this build");
    }
    assert.ok(!(await textIn("main")).includes("internet connection"));
    await app.screenshot("restore-page");
    await click(choice);
    await click(await button("Restore", "//*[@data-testid='restore-local']"));
    await app.find('[role="alertdialog"]');
    await waitUntil("the dialog's title", async () => ((await textIn('[role="alertdialog"]')) ?? "").includes("Replace all data with this backup?"));
    await app.screenshot("restore-confirm");
    await click(await button("Restore and replace data", "//*[@role='alertdialog']"));
    await waitForText('[data-testid="restore-prepared"] h2', "Restore prepared", 60_000);
    await app.screenshot("restore-prepared");
    assert.ok(fs.existsSync(path.join(app.dataDir, "restore.pending.db")));
  });

  it("restarts onto the restored books, keeping the replaced ones beside them", async () => {
    const dataDir = app.dataDir;
    const restart = await button("Restart now");
    // The window may close before WebDriver has finished answering the click.
    await click(restart).catch((err) => console.log(`the click on Restart now answered: ${err.name} ${err.message}`));
    // The restarted program is out of WebDriver's reach: it shows the restore is applied by the
    // files it leaves, and is then closed and opened again on the same data.
    const applied = () => fs.existsSync(path.join(dataDir, "ferovanta.pre-restore.db")) && !fs.existsSync(path.join(dataDir, "restore.pending.db"));
    const deadline = Date.now() + 60_000;
    while (!applied() && Date.now() < deadline) await new Promise((resolve) => setTimeout(resolve, 250));
    const byRestart = applied();
    await app.kill();
    await start({ dataHome });
    assert.ok(applied(), "the staged restore was not applied");
    if (!byRestart) console.log("restore applied when the program was opened again, not by Restart now");
    assert.deepEqual(await productNames(), ["Door Hinge 4in", "Hex Bolt M8"]);
    await goTo("/backup");
    const folder = await app.find('input[placeholder="/media/usb/Ferovanta-backups"]');
    assert.equal(await folder.getAttribute("value"), "");
    assert.equal((await ok("get_settings")).backup_copy_dir, undefined);
  });

  it("says what the online cards can do in a build without the services' addresses", async () => {
    await waitForText('[data-testid="drive-card"] [data-tone]', "Unavailable");
    await xpath("//*[@data-testid='drive-card']//p[starts-with(normalize-space(.), 'Google Drive backup is not available in this build.')]");
    assert.equal(await app.count('[data-testid="drive-card"] button'), 0);
    // The Cloud card says so before anything is pressed, and its button cannot be pressed.
    await waitForText('[data-testid="cloud-card"] [data-tone]', "Unavailable");
    await waitForText('[data-testid="cloud-not-in-build"]', "Not available in this build");
    const upload = await button("Backup to Cloud now");
    assert.equal(await upload.isEnabled(), false);
    const automatic = await app.find('[data-testid="cloud-card"] input[type="checkbox"]');
    assert.equal(await automatic.isEnabled(), false);
    assert.equal((await ok("app_diagnostics")).cloud_configured, false);
    assert.equal((await ok("get_settings")).last_cloud_backup_at, undefined);
    assert.ok(!(await textIn('[data-testid="cloud-card"]')).includes("Last upload"));
  });
});
