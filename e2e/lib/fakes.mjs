// build/ferovanta-fakes for end-to-end tests: the fake online services on 127.0.0.1.
//
//   import { startFakes } from "../lib/fakes.mjs";
//   const fakes = await startFakes();
//   await fakes.setState("update.latest", JSON.stringify({ version: "1.0.0" }));
//   await fakes.script({ method: "GET", path: "/api/latest", status: 503 });
//   const app = await launchApp({ env: { FEROVANTA_TEST_ORIGIN: fakes.origin } });
//   (await fakes.requests("/api/latest")).length;
//   await fakes.stop();
//
// The control endpoints are listed in tests/fakes/README.md. FEROVANTA_FAKES_BIN overrides the
// program's path.

import { spawn } from "node:child_process";
import { once } from "node:events";
import path from "node:path";

import { repoRoot } from "./app.mjs";

export const fakesPath = process.env.FEROVANTA_FAKES_BIN ?? path.join(repoRoot, "build", "ferovanta-fakes");

export async function startFakes({ port } = {}) {
  const child = spawn(fakesPath, port ? ["--port", String(port)] : [], { stdio: ["ignore", "pipe", "pipe"] });
  let errors = "";
  child.stderr.on("data", (d) => (errors += d));
  const origin = await new Promise((resolve, reject) => {
    let text = "";
    child.stdout.on("data", (d) => {
      text += d;
      const match = /READY (http:\/\/127\.0\.0\.1:\d+)/.exec(text);
      if (match) resolve(match[1]);
    });
    child.on("exit", (code) => reject(new Error(`ferovanta-fakes ended (${code}): ${errors}`)));
    child.on("error", reject);
  });
  child.unref();
  child.stdout.unref?.();
  child.stderr.unref?.();
  process.once("exit", () => child.exitCode === null && child.kill("SIGKILL"));

  const call = async (method, route, body) => {
    const res = await fetch(`${origin}${route}`, { method, body });
    const text = await res.text();
    if (!res.ok) throw new Error(`${method} ${route}: ${res.status} ${text}`);
    return text;
  };
  return {
    origin,
    /** Queues a reply for a path: { method, path, status, body | json, headers, delay_ms, cut_after, redirect, times }. */
    script: (reply) => call("POST", "/_fake/script", JSON.stringify(reply)),
    /** The requests received (at `path` when given), oldest first. */
    requests: async (p) => JSON.parse(await call("GET", `/_fake/requests${p ? `?path=${encodeURIComponent(p)}` : ""}`)),
    setState: (key, value) => call("POST", `/_fake/state/${key}`, value),
    clearState: (key) => call("DELETE", `/_fake/state/${key}`),
    reset: () => call("POST", "/_fake/reset"),
    async stop() {
      if (child.exitCode !== null || child.signalCode !== null) return;
      child.kill("SIGTERM");
      await once(child, "exit");
    },
  };
}
