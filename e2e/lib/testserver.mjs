// build/ferovanta-testserver for tests that call the core without a window: the real commands over
// loopback HTTP, on a data folder of its own. FEROVANTA_TESTSERVER overrides the program's path.
//
//   const server = await startTestserver();
//   const { status, body } = await server.invoke("units_list", {});   // body is { ok } or { err }
//   const units = (await server.call("units_list", {})).ok;            // a 200 answer, or it fails
//   await server.stop();                                               // also removes its data folder
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { once } from "node:events";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

import { removeFolder, repoRoot } from "./app.mjs";

export const testserverPath = process.env.FEROVANTA_TESTSERVER ?? path.join(repoRoot, "build", "ferovanta-testserver");

const START_TIMEOUT_MS = 20_000;

/**
 * Starts the server on a fresh data folder and answers once it has written its READY line.
 * `args` go after the data folder (`--pages`, say); `env` adds to the environment, and a variable
 * given as null is removed from it. `dataDir` runs it on a data folder the caller owns (a window's,
 * say), which `stop` then leaves in place.
 */
export async function startTestserver({ args = [], env = {}, dataDir: given } = {}) {
  const dataDir = given ?? fs.mkdtempSync(path.join(os.tmpdir(), "fv-testserver-"));
  const merged = { ...process.env, ...env };
  for (const [key, value] of Object.entries(env)) if (value === null) delete merged[key];
  const child = spawn(testserverPath, ["--data-dir", dataDir, ...args], { stdio: ["ignore", "pipe", "pipe"], env: merged });
  let errors = "";
  child.stderr.on("data", (chunk) => (errors += chunk));
  const stop = async () => {
    if (child.exitCode === null && child.signalCode === null) {
      child.kill("SIGTERM");
      await once(child, "exit");
    }
    if (given === undefined) removeFolder(dataDir);
  };
  let line;
  try {
    line = await new Promise((resolve, reject) => {
      let seen = "";
      const timer = setTimeout(() => reject(new Error(`no READY line; saw: ${seen}`)), START_TIMEOUT_MS);
      child.stdout.on("data", (chunk) => {
        seen += chunk;
        const ready = seen.split("\n").find((l) => l.startsWith("READY "));
        if (ready !== undefined) {
          clearTimeout(timer);
          resolve(ready.trim());
        }
      });
      child.on("exit", (code) => {
        clearTimeout(timer);
        reject(new Error(`test server exited with ${code}: ${errors}`));
      });
      child.on("error", reject);
    });
  } catch (err) {
    await stop();
    throw err;
  }
  const [, base, token] = /^READY (\S+) (\S+)$/.exec(line) ?? [];
  /** One command, as the pages' bridge sends it: the status, and the body parsed when it is 200. */
  const invoke = async (name, commandArgs = {}, headers = { "X-Ferovanta-Token": token }) => {
    const res = await fetch(`${base}/invoke/${name}`, { method: "POST", headers, body: JSON.stringify(commandArgs) });
    return { status: res.status, body: res.status === 200 ? await res.json() : await res.text() };
  };
  return {
    child,
    dataDir,
    /** The READY line as written: `READY <base address> <token>`. */
    line,
    base,
    token,
    invoke,
    /** The reply to a command that must be answered with 200: { ok } or { err }. */
    async call(name, commandArgs = {}) {
      const { status, body } = await invoke(name, commandArgs);
      assert.equal(status, 200, `${name}: ${JSON.stringify(body)}`);
      return body;
    },
    stop,
  };
}
