// The X server's own time of every key pressed on a bare display, read by xev listening on the
// root window (x11-utils, which the window tests need for xdpyinfo anyway). The server stamps a
// key as it takes it from xdotool, in whole milliseconds of one monotonic clock: the span between
// two stamps is how long xdotool took between those keys, with none of a process's start, a
// sleep's slack on this side or a busy machine's scheduling of this process in it.
import { execFile, spawn } from "node:child_process";

const READY_MS = 10_000;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/**
 * Starts listening on the display of `env`; answers once the listener hears keys. `presses()` is
 * every key press heard since the last `clear()`, each as { keysym, time } (time in the server's
 * ms); `stop()` ends the listener.
 */
export async function keyStamps(env) {
  const xev = spawn("xev", ["-root", "-event", "keyboard"], { env, stdio: ["ignore", "pipe", "pipe"] });
  let presses = [];
  let pending = null; // a KeyPress whose lines are still coming
  let text = "";
  let failure = "";
  xev.stderr.on("data", (chunk) => (failure += chunk));
  xev.stdout.on("data", (chunk) => {
    text += chunk;
    const lines = text.split("\n");
    text = lines.pop();
    for (const line of lines) {
      if (line.startsWith("KeyPress event")) pending = {};
      else if (line.startsWith("KeyRelease event") || line.trim() === "") pending = null;
      if (pending === null) continue;
      const time = /\btime (\d+)/.exec(line);
      if (time) pending.time = Number(time[1]);
      const keysym = /\(keysym 0x[0-9a-f]+, ([^)]+)\)/.exec(line);
      if (keysym) {
        pending.keysym = keysym[1];
        if (pending.time !== undefined) presses.push(pending);
        pending = null;
      }
    }
  });
  const exited = new Promise((resolve) => xev.once("exit", resolve));
  const stop = async () => {
    if (xev.exitCode === null && xev.signalCode === null) {
      xev.kill("SIGTERM");
      await exited;
    }
  };
  // xev says nothing once it listens: a key no one else takes is pressed until it is heard.
  const began = Date.now();
  while (presses.length === 0) {
    if (xev.exitCode !== null || Date.now() - began > READY_MS) {
      await stop();
      throw new Error(`xev never heard a key on ${env.DISPLAY}${failure === "" ? "" : `: ${failure.trim()}`}`);
    }
    await new Promise((resolve, reject) => execFile("xdotool", ["key", "shift"], { env }, (error) => (error ? reject(error) : resolve())));
    await sleep(100);
  }
  return {
    presses: () => [...presses],
    /**
     * Waits until `count` presses were heard, for as long as more keep coming: gives up once none
     * came for `stillMs`, and answers how many were heard.
     */
    async reach(count, stillMs) {
      let last = presses.length;
      let risenAt = Date.now();
      while (presses.length < count && Date.now() - risenAt < stillMs) {
        await sleep(20);
        if (presses.length > last) risenAt = Date.now();
        last = presses.length;
      }
      return presses.length;
    },
    clear: () => {
      presses = [];
    },
    stop,
  };
}
