// Online backups in the real window, against build/ferovanta-fakes: Google Drive is connected
// through the desktop's browser (a stand-in that follows the sign-in address to the fake Google and
// back to the program's loopback listener), a backup goes to Drive and one to Ferovanta Cloud, and
// each is then staged for restore from the restore page. One window serves the whole walk.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, it } from "node:test";

import { launchReady, removeFolder, repoRoot, stopEnvironment } from "../lib/app.mjs";
import { startFakes } from "../lib/fakes.mjs";
import { pageHelpers } from "../lib/page.mjs";
import { productInput as product } from "../lib/records.mjs";

const PASSPHRASE = "counter book 2026";
const fakeBrowserDir = path.join(repoRoot, "tests", "fakes", "fake-browser");

// Every name of a stored book, read straight from a database file (a staged restore).
function productNamesIn(file) {
  const run = spawnSync("sqlite3", ["-readonly", file, "SELECT name FROM products ORDER BY name"], { encoding: "utf8" });
  assert.equal(run.status, 0, `sqlite3 on ${file}: ${run.stderr}`);
  return run.stdout.split("\n").filter(Boolean);
}

// Every file under a folder, for a search of the bytes they hold.
function filesUnder(dir) {
  return fs.readdirSync(dir, { withFileTypes: true, recursive: true })
    .filter((entry) => entry.isFile())
    .map((entry) => path.join(entry.parentPath ?? entry.path, entry.name));
}

describe("online backups to Google Drive and Ferovanta Cloud", () => {
  let fakes;
  let app;
  const browserLogDir = fs.mkdtempSync(path.join(os.tmpdir(), "ferovanta-e2e-browser-"));
  const browserLog = path.join(browserLogDir, "opened.txt");
  const driver = () => app.driver;
  const { waitUntil, xpath, button, goTo, click, textIn, waitForText, toast, ok } = pageHelpers(driver, () => app, { timeoutMs: 20_000 });
  // What the walk made, for the restore steps.
  let driveFile;
  let cloudBackup;

  before(async () => {
    fakes = await startFakes();
  });

  after(async () => {
    await app?.kill();
    await fakes?.stop();
    await stopEnvironment();
    removeFolder(browserLogDir);
  });

  const addProduct = async (name) => {
    const units = await ok("units_list", { search: null });
    await ok("products_create", { input: product({ name, base_unit_id: units[0].id }) });
  };
  const newestLocalBackup = async () => (await ok("backup_list"))[0];
  const fakeState = async (route) => JSON.parse(await (await fetch(`${fakes.origin}${route}`)).text());
  const lastUploadLine = () =>
    driver().executeScript(
      "return [...document.querySelectorAll('[data-testid=\"cloud-card\"] span')].map((s) => s.innerText.trim()).find((t) => t.startsWith('Last upload')) ?? null",
    );
  const pending = () => path.join(app.dataDir, "restore.pending.db");

  // Picks a listed backup in one restore section, confirms, and waits for the staged restore.
  const restoreFrom = async (section, id, buttonLabel, dialogMessage) => {
    const choice = await app.find(`[data-testid="${section}"] [role="radio"][data-id="${id}"]`);
    await click(choice);
    await click(await button(buttonLabel, `//*[@data-testid='${section}']`));
    await app.find('[role="alertdialog"]');
    await waitUntil("the dialog's message", async () => ((await textIn('[role="alertdialog"]')) ?? "").includes(dialogMessage))
      .catch(async (err) => {
        err.message += `; it reads ${JSON.stringify(await textIn('[role="alertdialog"]'))}`;
        throw err;
      });
    await click(await button("Restore and replace data", "//*[@role='alertdialog']"));
    await waitForText('[data-testid="restore-prepared"] h2', "Restore prepared", 60_000);
  };

  it("connects Google Drive through the browser and backs up to Drive", async () => {
    app = await launchReady({
      env: {
        FEROVANTA_TEST_ORIGIN: fakes.origin,
        PATH: `${fakeBrowserDir}:${process.env.PATH}`,
        FEROVANTA_FAKE_BROWSER_LOG: browserLog,
        // The lists show times in local time; a fixed zone makes the fake Drive's times readable.
        TZ: "UTC",
      },
    });
    await ok("set_setting", { key: "backup_passphrase", value: PASSPHRASE });
    await addProduct("Hex Bolt M8");
    // The window read its settings before they were seeded behind its back.
    await driver().navigate().refresh();
    await app.find('[data-pane="ribbon"] [role="tab"]', 30_000);

    await goTo("/backup");
    await waitForText('[data-testid="drive-card"] [data-tone]', "Not connected");
    await click(await button("Connect Google Drive"));
    await toast("Connected to Google Drive", { timeoutMs: 60_000 });
    await waitForText('[data-testid="drive-card"] [data-tone]', "Connected");
    assert.equal(await (await app.find('[data-testid="drive-card"] [data-tone]')).getAttribute("data-tone"), "success");
    // The sign-in went out through the desktop's browser, once, to the consent page.
    const opened = fs.readFileSync(browserLog, "utf8").split("\n").filter(Boolean);
    assert.equal(opened.length, 1, `opened: ${opened}`);
    assert.ok(opened[0].startsWith(`${fakes.origin}/o/oauth2/v2/auth?`), opened[0]);
    assert.deepEqual(await ok("drive_status"), { configured: true, connected: true });

    await click(await button("Backup to Drive now"));
    await toast("Backed up to Google Drive", { timeoutMs: 60_000 });
    const local = await newestLocalBackup();
    const google = await fakeState("/_fake/google/state");
    assert.deepEqual(google.folders.map((f) => f.name), ["Ferovanta"]);
    assert.equal(google.files.length, 1);
    [driveFile] = google.files;
    assert.equal(driveFile.name, local.file);
    assert.equal(driveFile.size, local.size);
    assert.deepEqual(driveFile.parents, [google.folders[0].id]);

    // The upload refreshed the access token with the stored refresh token; nothing the program
    // keeps on disk (books, settings, the page's storage) holds that token in clear.
    const refreshes = (await fakes.requests("/token")).filter((r) => r.body.includes("grant_type=refresh_token"));
    assert.ok(refreshes.length >= 1, "the upload never refreshed its access token");
    const refreshToken = new URLSearchParams(refreshes[0].body).get("refresh_token");
    assert.ok(refreshToken);
    assert.ok(fs.existsSync(path.join(app.dataDir, "secrets", "google_token.sealed")));
    for (const file of filesUnder(app.dataHome)) {
      assert.ok(!fs.readFileSync(file).includes(refreshToken), `${file} holds the refresh token in clear`);
    }
  });

  it("backs up to Ferovanta Cloud, and the card shows the upload", async () => {
    assert.equal(await lastUploadLine(), null);
    // A product only the cloud backup holds tells the two backups apart when they are restored.
    await addProduct("Door Hinge 4in");
    await click(await button("Backup to Cloud now"));
    await toast("Backed up to Ferovanta Cloud", { timeoutMs: 60_000 });
    await waitUntil("the Last upload line", async () =>
      /^Last upload \d{2} [A-Z][a-z]{2} \d{4}, \d{1,2}:\d{2} [AP]M$/.test((await lastUploadLine()) ?? ""));
    const local = await newestLocalBackup();
    assert.notEqual(local.file, driveFile.name);
    const cloud = await fakeState("/_fake/cloud/state");
    const installations = Object.values(cloud.installations);
    assert.equal(installations.length, 1);
    assert.equal(installations[0].length, 1);
    [cloudBackup] = installations[0];
    assert.equal(cloudBackup.status, "completed");
    assert.equal(cloudBackup.file_name, local.file);
    assert.equal(cloudBackup.size_bytes, local.size);
    assert.equal(cloud.objects[cloudBackup.id], local.size);
    // A manual upload records its time, and only that.
    const settings = await ok("get_settings");
    assert.match(settings.last_cloud_backup_at, /^\d+$/);
    assert.equal(settings.last_local_backup_at, undefined);
    await app.toastsGone();
    await driver().executeScript("document.querySelector('[data-testid=\"cloud-card\"]').scrollIntoView({ block: 'start' })");
    await app.screenshot("online-backup-page");
  });

  it("restores the cloud backup", async () => {
    await goTo("/restore");
    await app.find(`[data-testid="restore-cloud"] [role="radio"][data-id="${cloudBackup.id}"]`);
    const label = await textIn(`[data-testid="restore-cloud"] [role="radio"][data-id="${cloudBackup.id}"]`);
    assert.match(label, new RegExp(`^\\d{2} [A-Z][a-z]{2} \\d{4}, \\d{1,2}:\\d{2} [AP]M · ${Math.round(cloudBackup.size_bytes / 1024)} KB$`));
    assert.equal(await app.count('[data-testid="restore-cloud"] [role="radio"]'), 1);
    await waitForText('[data-testid="restore-drive"] [data-tone]', "Connected");
    await restoreFrom("restore-cloud", cloudBackup.id, "Restore from Cloud",
      `Everything currently in Ferovanta is replaced with the cloud backup from ${label.split(" · ")[0]}. Your current data is kept alongside as ferovanta.pre-restore.db. The restore is completed when the app restarts: anything entered before then will be replaced as well.`);
    await app.toastsGone();
    await app.screenshot("online-restore-prepared");
    assert.deepEqual(productNamesIn(pending()), ["Door Hinge 4in", "Hex Bolt M8"]);
    assert.ok(fs.existsSync(path.join(app.dataDir, "ferovanta.db")));
  });

  it("restores the Drive backup", async () => {
    // Each restore stages its own file: the cloud one goes before the Drive one is asked for.
    fs.rmSync(pending());
    // With nothing staged any more, the page opened again offers the lists.
    await goTo("/backup");
    await goTo("/restore");
    await waitForText('[data-testid="restore-drive"] [data-tone]', "Connected");
    const choice = `[data-testid="restore-drive"] [role="radio"][data-id="${driveFile.id}"]`;
    await app.find(choice);
    assert.equal(await app.count('[data-testid="restore-drive"] [role="radio"]'), 1);
    // The fake Drive's first file is made one second into 2026, shown here in UTC.
    assert.equal(await textIn(choice), "01 Jan 2026, 12:00 AM");
    await app.find('[data-testid="restore-cloud"] [role="radio"]');
    await driver().executeScript("document.querySelector('[data-testid=\"restore-cloud\"]').scrollIntoView({ block: 'start' })");
    await app.screenshot("online-restore-lists");
    await restoreFrom("restore-drive", driveFile.id, "Restore from Drive",
      "Everything currently in Ferovanta is replaced with the Drive backup from 01 Jan 2026, 12:00 AM. Your current data is kept alongside as ferovanta.pre-restore.db. The restore is completed when the app restarts: anything entered before then will be replaced as well.");
    assert.deepEqual(productNamesIn(pending()), ["Hex Bolt M8"]);
    const downloads = await fakes.requests(`/drive/v3/files/${driveFile.id}`);
    assert.equal(downloads.length, 1);
    assert.equal(new URLSearchParams(downloads[0].query).get("alt"), "media");
  });

  it("disconnects Google Drive, which forgets the sign-in", async () => {
    await goTo("/backup");
    await click(await button("Disconnect"));
    await toast("Disconnected");
    await waitForText('[data-testid="drive-card"] [data-tone]', "Not connected");
    await button("Connect Google Drive");
    assert.ok(!fs.existsSync(path.join(app.dataDir, "secrets", "google_token.sealed")));
    // The Drive restore is still staged: the page offers the restart, not the sources.
    await goTo("/restore");
    await waitForText('[data-testid="restore-prepared"] h2', "Restore prepared");
    fs.rmSync(pending());
    await goTo("/backup");
    await goTo("/restore");
    await waitForText('[data-testid="restore-drive"] [data-tone]', "Not connected");
    await xpath("//*[@data-testid='restore-drive']//p[normalize-space(.)='Connect Google Drive on the Backup screen to restore from the cloud.']");
    assert.equal(await app.count('[data-testid="restore-drive"] [role="radio"]'), 0);
  });
});
