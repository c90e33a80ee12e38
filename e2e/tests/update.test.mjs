// The update check against build/ferovanta-fakes: the banner and the about line in the real
// window, and the command through the test server (a day's cache, force, a stopped host, a build
// without an address, the test hook's own refusal, and an exit that does not wait for the host).
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { once } from "node:events";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, describe, it } from "node:test";

import { launchApp, launchReady, removeFolder, repoRoot, stopEnvironment } from "../lib/app.mjs";
import { startFakes } from "../lib/fakes.mjs";
import { pageHelpers } from "../lib/page.mjs";
import { startTestserver, testserverPath } from "../lib/testserver.mjs";

const TIMEOUT_MS = 20_000;
const DEB = "https://ferovanta.in/dl/ferovanta_1.0.0_amd64.deb";
const manifest = (version, extra = {}) =>
  JSON.stringify({
    version,
    released: "2026-12-01",
    summary: "Faster bills",
    downloadPageUrl: "https://ferovanta.in/download",
    windows: { url: "https://ferovanta.in/dl/ferovanta-setup.exe" },
    linux: { url: DEB },
    ...extra,
  });

const tempDir = (prefix) => fs.mkdtempSync(path.join(os.tmpdir(), prefix));

// An xdg-open that only notes what it was asked to open.
function recordingOpener() {
  const dir = tempDir("fv-opener-");
  const log = path.join(dir, "opened.txt");
  fs.writeFileSync(path.join(dir, "xdg-open"), `#!/bin/sh\nprintf '%s\\n' "$*" >> '${log}'\n`, { mode: 0o755 });
  return {
    dir,
    path: `${dir}:${process.env.PATH}`,
    opened: () => (fs.existsSync(log) ? fs.readFileSync(log, "utf8").split("\n").filter(Boolean) : []),
  };
}

describe("the update banner and the about line", () => {
  let fakes;
  let app;
  const folders = [];

  after(async () => {
    if (app && !app.closed) await app.kill();
    await fakes?.stop();
    for (const dir of folders) removeFolder(dir);
    await stopEnvironment();
  });

  // Each launch brings its own window; the helpers ask for the one open now.
  const driver = () => app.driver;
  const { waitUntil, goTo, click } = pageHelpers(driver, () => app, { timeoutMs: TIMEOUT_MS });
  const banner = () =>
    driver().executeScript(`
      const bar = document.querySelector('[data-docked][role="status"]');
      return bar ? { title: bar.querySelector("strong")?.textContent,
                     text: bar.querySelector("p")?.lastChild?.textContent } : null;`);
  const aboutLine = () =>
    driver().executeScript(`return document.querySelector('[data-testid="about-update-line"]')?.innerText ?? null`);
  // Found anywhere in the window: the banner sits above the ribbon, outside main, and its close
  // button is named by its label alone.
  const buttonNamed = (name) =>
    driver().executeScript(
      `return Array.from(document.querySelectorAll("button")).find((b) =>
         b.textContent.trim() === arguments[0] || b.getAttribute("aria-label") === arguments[0]) ?? null`,
      name,
    );

  it("announces a newer release, opens its link, and stays hidden once hidden", async () => {
    fakes = await startFakes();
    await fakes.setState("update.latest", manifest("1.0.0"));
    const opener = recordingOpener();
    folders.push(opener.dir);
    const dataHome = tempDir("fv-update-data-");
    folders.push(dataHome);
    const env = { FEROVANTA_TEST_ORIGIN: fakes.origin, PATH: opener.path };

    app = await launchApp({ env, dataHome });
    await waitUntil("the banner", async () => (await banner())?.title === "Version 1.0.0 is available");
    assert.deepEqual(await banner(), { title: "Version 1.0.0 is available", text: "You have 0.9.0." });
    await app.screenshot("update-banner");

    await click(await buttonNamed("Get it"));
    await waitUntil("the opener", async () => opener.opened().length === 1);
    assert.deepEqual(opener.opened(), [DEB]);

    await click(await buttonNamed("Hide until the next release"));
    await waitUntil("the banner to go", async () => (await banner()) === null);
    assert.equal((await fakes.requests("/api/latest")).length, 1);
    assert.equal(await app.close(), 0);

    // After a restart the same release stays hidden; the about line still tells of it.
    app = await launchReady({ env, dataHome });
    await goTo("/about");
    await waitUntil("the about line", async () =>
      (await aboutLine())?.startsWith("Version 1.0.0 is available (2026-12-01)"));
    assert.equal(await banner(), null);
    // Answered from the day's cache: the host was not asked again.
    assert.equal((await fakes.requests("/api/latest")).length, 1);

    // The maker withdraws it: "Check now" asks the host and the line follows.
    await fakes.setState("update.latest", manifest("0.9.0"));
    const line = await app.find('[data-testid="about-update-line"]');
    await click(await buttonNamed("Check now"));
    await waitUntil("the latest-version line", async () => (await aboutLine())?.startsWith("You are on the latest version"));
    assert.ok(await line.isDisplayed());
    assert.equal((await fakes.requests("/api/latest")).length, 2);
    await app.screenshot("about-update-line");
    assert.equal(await app.close(), 0);
  });

  it("reads 'Update check unavailable' on a fresh data folder with the host stopped", async () => {
    await fakes.stop();
    app = await launchReady({ env: { FEROVANTA_TEST_ORIGIN: fakes.origin } });
    await goTo("/about");
    await waitUntil("the unavailable line", async () => (await aboutLine())?.startsWith("Update check unavailable"));
    assert.equal(await banner(), null);
    await app.close();
  });
});

// ------------------------------------------------------------------ the command over the test server

describe("update_status through the test server", () => {
  it("fetches once a day, fetches when forced, and keeps the cache when the host is gone", async () => {
    const fakes = await startFakes();
    const server = await startTestserver({ env: { FEROVANTA_TEST_ORIGIN: fakes.origin } });
    try {
      await fakes.setState("update.latest", manifest("1.0.0"));
      const first = (await server.call("update_status")).ok;
      assert.equal(first.update_available, true);
      assert.equal(first.url, DEB);
      assert.equal(first.error, null);
      assert.equal((await fakes.requests("/api/latest")).length, 1);

      assert.deepEqual((await server.call("update_status")).ok, first);
      assert.equal((await fakes.requests("/api/latest")).length, 1);

      await server.call("update_status", { force: true });
      assert.equal((await fakes.requests("/api/latest")).length, 2);

      await fakes.stop();
      const offline = (await server.call("update_status", { force: true })).ok;
      assert.equal(offline.latest, "1.0.0");
      assert.equal(offline.update_available, true);
      assert.equal(offline.error, `Could not reach the update server: error sending request for url (${fakes.origin}/api/latest)`);
    } finally {
      await server.stop();
      await fakes.stop();
    }
  });

  it("sends nothing from a build without an address", async () => {
    const server = await startTestserver({ env: { FEROVANTA_TEST_ORIGIN: null } });
    try {
      const status = (await server.call("update_status")).ok;
      assert.equal(status.error, "Could not reach the update server: no address is configured for this service in this build");
      assert.equal(status.latest, null);
    } finally {
      await server.stop();
    }
  });

  it("stops start-up when the test origin is not loopback", () => {
    for (const origin of ["http://localhost:8080", "https://127.0.0.1:8080", "http://192.168.1.4:80", ""]) {
      for (const binary of [testserverPath, path.join(repoRoot, "build", "ferovanta")]) {
        const run = spawnSync(binary, ["--data-dir", os.tmpdir()], {
          env: { ...process.env, FEROVANTA_TEST_ORIGIN: origin, DISPLAY: "" },
          encoding: "utf8",
          timeout: 10_000,
        });
        assert.equal(run.status, 101, `${binary} with ${JSON.stringify(origin)}`);
        assert.equal(run.stderr.trim(), "FEROVANTA_TEST_ORIGIN must be http://127.0.0.1:PORT");
      }
    }
  });

  it("ends soon after SIGTERM while the host holds a request open", async () => {
    const fakes = await startFakes();
    await fakes.script({ method: "GET", path: "/api/latest", json: { version: "1.0.0" }, delay_ms: 60_000 });
    const server = await startTestserver({ env: { FEROVANTA_TEST_ORIGIN: fakes.origin } });
    try {
      const pending = server.call("update_status").catch(() => "cut off");
      const deadline = Date.now() + TIMEOUT_MS;
      while ((await fakes.requests("/api/latest")).length === 0) {
        assert.ok(Date.now() < deadline, "the request never reached the fake");
        await new Promise((r) => setTimeout(r, 50));
      }
      const exited = once(server.child, "exit");
      server.child.kill("SIGTERM");
      // The update client alone would wait 8 s for its reply; the exit must not.
      const outcome = await Promise.race([exited.then(() => "exited"), new Promise((r) => setTimeout(() => r("still running"), 6_000))]);
      assert.equal(outcome, "exited");
      await pending;
    } finally {
      await server.stop();
      await fakes.stop();
    }
  });
});
