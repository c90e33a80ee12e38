// How the program ends when it cannot start: no display, or a data folder it cannot make.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, describe, it } from "node:test";

import { binaryPath, displayEnvironment, stopEnvironment } from "../lib/app.mjs";

function run(env) {
  return spawnSync(binaryPath, [], { env, encoding: "utf8", timeout: 60_000 });
}

describe("start-up failures", () => {
  after(stopEnvironment);

  it("without a display the application cannot be built: exit code 101", () => {
    const env = { ...process.env };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    env.XDG_DATA_HOME = fs.mkdtempSync(path.join(os.tmpdir(), "ferovanta-e2e-nodisplay-"));
    const result = run(env);
    assert.equal(result.status, 101, result.stderr);
    assert.ok(result.stderr.split("\n").includes("error while running Ferovanta"), result.stderr);
    // It stopped before the start-up hook: no data folder was made.
    assert.deepEqual(fs.readdirSync(env.XDG_DATA_HOME), []);
    fs.rmSync(env.XDG_DATA_HOME, { recursive: true, force: true });
  });

  it("a data folder that cannot be made ends the program from the start-up hook", async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "ferovanta-e2e-badhome-"));
    const notAFolder = path.join(dir, "file");
    fs.writeFileSync(notAFolder, "");
    const env = { ...(await displayEnvironment()), XDG_DATA_HOME: notAFolder };
    const result = run(env);
    assert.notEqual(result.status, 0, result.stderr);
    assert.notEqual(result.status, null, "the program had to be killed");
    assert.match(result.stderr, /^Failed to setup app: error encountered during setup hook: .+/m);
    fs.rmSync(dir, { recursive: true, force: true });
  });
});
