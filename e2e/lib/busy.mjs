// A machine with no core to spare, for the window tests that must hold on a busy shop computer: a
// busy loop on every core for the steps of a `describe`, each bounded in time on its own, should
// the hook that ends them never run.
import { spawn } from "node:child_process";
import os from "node:os";

import { after, before } from "node:test";

/** Keeps every core busy from the `describe`'s first step to its last, for at most `seconds`. */
export function everyCoreBusy(seconds) {
  const spinners = [];
  before(() => {
    for (let core = 0; core < os.availableParallelism(); core += 1) {
      spinners.push(spawn("timeout", ["--kill-after=5", String(seconds), "sh", "-c", "while :; do :; done"], { stdio: "ignore" }));
    }
  });
  after(async () => {
    for (const spinner of spinners) {
      if (spinner.exitCode === null && spinner.signalCode === null) {
        const gone = new Promise((resolve) => spinner.once("exit", resolve));
        spinner.kill("SIGTERM");
        await gone;
      }
    }
  });
}
