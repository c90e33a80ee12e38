// Real key and pointer events through the X server (xdotool, XTEST), for what WebKit's WebDriver is
// too slow to show: it types about 20 ms a key, where a hand scanner sends a code's characters a
// couple of milliseconds apart and the next code right after. A burst of keys and the click or
// chord that follows it go out in ONE xdotool run, so the click reaches the page while the page is
// still working through the keys.
//
//   const x = await xKeys(app);                  // the program's window, focused, pointer over it
//   await x.send(keys(["8901…", "8901…"], { delayMs: 2, then: ["ctrl+s"] }));
//   await x.send([...keys([…], { delayMs: 2 }), ...await x.clickOn(saveButton)]);
//
// Under Xvfb there is no window manager: nothing answers _NET_ACTIVE_WINDOW, so `windowactivate`
// fails. `windowfocus --sync` (XSetInputFocus) gives the window the keyboard, and the pointer is
// parked over it so nothing else can claim it.
import { execFile } from "node:child_process";

import { isDeepStrictEqual } from "node:util";

import { displayEnvironment, keyboardPriority } from "./app.mjs";

const XDOTOOL = "xdotool";
const RUN_TIMEOUT_MS = 60_000;

/** Runs xdotool with `args` on the display of `env`, above the machine's other work; answers its output. */
export function run(env, args) {
  return new Promise((resolve, reject) => {
    const child = execFile(XDOTOOL, args, { env, encoding: "utf8", timeout: RUN_TIMEOUT_MS }, (error, stdout, stderr) => {
      if (error) {
        error.message += `\nxdotool ${args.join(" ")}\n${stderr}`;
        reject(error);
      } else {
        resolve(stdout);
      }
    });
    keyboardPriority(child.pid);
  });
}

// The keysym xdotool's `key` takes for a character: `type` cannot be followed by another command in
// the same run, so text goes out as keysyms.
const NAMED = { " ": "space", "\n": "Return", "-": "minus", ".": "period", "/": "slash", ",": "comma" };
function keysym(char) {
  if (/^[A-Za-z0-9]$/.test(char)) return char;
  const name = NAMED[char];
  if (name === undefined) throw new Error(`no keysym for ${JSON.stringify(char)}`);
  return name;
}

/**
 * The xdotool arguments that type each text followed by Return, `delayMs` between keys, then the
 * keys in `then` ("ctrl+s", "Escape") at once. `after` puts keys (or a whole xdotool command such
 * as a click) after the text at that index, before the next one.
 */
export function keys(texts, { delayMs, then = [], after = {} }) {
  const args = [];
  const burst = (syms, delay) => (syms.length === 0 ? [] : ["key", "--delay", String(delay), ...syms]);
  let pending = [];
  texts.forEach((text, index) => {
    pending.push(...[...text].map(keysym), "Return");
    if (after[index] !== undefined) {
      args.push(...burst(pending, delayMs), ...after[index]);
      pending = [];
    }
  });
  args.push(...burst(pending, delayMs));
  if (then.length > 0) args.push("key", "--delay", "0", ...then);
  return args;
}

/**
 * The xdotool arguments of a text typed `delayMs` a key, then Return: right after the last key, or
 * `pauseS` seconds later.
 */
export function typedThenReturn(text, delayMs, pauseS) {
  const pause = pauseS === undefined ? [] : ["sleep", String(pauseS)];
  return ["key", "--delay", String(delayMs), ...[...text].map(keysym), ...pause, "key", "--delay", "0", "Return"];
}

/**
 * The xdotool arguments of a script of keys as one person at the counter sends them: `{ type: "item
 * 37" }` and `{ key: "Return" }` (any keysym or chord, "ctrl+s") at the hand's pace, `handMs` before
 * each key; `{ code: "8904…" }` a scanner's code, its characters and Return `codeMs` apart;
 * `{ sleep: ms }` a pause; `{ args: [...] }` an xdotool command of its own (a click). Keys of the same
 * pace that follow one another go out in one `key` command, so the pace holds across steps.
 */
export function keyScript(steps, { handMs, codeMs = 2 }) {
  const args = [];
  let run = null; // { delay, syms }
  // xdotool waits a key's delay after the key: what the last key sent waits already before the next.
  let waited = 0;
  const flush = () => {
    if (run !== null && run.syms.length > 0) {
      args.push("key", "--delay", String(run.delay), ...run.syms);
      waited = run.delay;
    }
    run = null;
  };
  const push = (delay, syms) => {
    if (run === null || run.delay !== delay) {
      flush();
      // A hand's key after a scanner's code (or a click) still comes its own pace after it.
      if (delay > waited) args.push("sleep", String((delay - waited) / 1000));
      run = { delay, syms: [] };
    }
    run.syms.push(...syms);
  };
  for (const step of steps) {
    if (step.type !== undefined) push(handMs, [...step.type].map(keysym));
    else if (step.key !== undefined) push(handMs, [step.key]);
    else if (step.code !== undefined) push(codeMs, [...step.code].map(keysym).concat("Return"));
    else if (step.sleep !== undefined) {
      flush();
      args.push("sleep", String(step.sleep / 1000));
      waited = Number.POSITIVE_INFINITY;
    } else if (step.args !== undefined) {
      flush();
      args.push(...step.args);
      waited = 0;
    } else {
      throw new Error(`not a step of a key script: ${JSON.stringify(step)}`);
    }
  }
  flush();
  return args;
}

/**
 * Finds the program's window on the test display, gives it the keyboard and measures where its
 * page sits on the screen. Answers the senders that go through the X server.
 */
export async function xKeys(app) {
  const env = await displayEnvironment();
  const pid = app.pid();
  if (!pid) throw new Error("the program's pid is unknown");
  const ids = (await run(env, ["search", "--onlyvisible", "--pid", String(pid)])).trim().split(/\s+/).filter(Boolean);
  // GTK keeps small helper windows too: the program's window is its largest.
  let window;
  for (const id of ids) {
    const shell = await run(env, ["getwindowgeometry", "--shell", id]);
    const geometry = Object.fromEntries(shell.trim().split("\n").map((line) => line.split("=")).map(([k, v]) => [k, Number(v)]));
    if (!window || geometry.WIDTH * geometry.HEIGHT > window.WIDTH * window.HEIGHT) window = geometry;
  }
  if (!window) throw new Error(`no visible window of pid ${pid} on ${env.DISPLAY}`);
  const id = String(window.WINDOW);

  const send = (args) => run(env, args);
  // The page's origin on the screen, read from where the page sees the pointer: whatever GTK draws
  // around the page, and wherever the window was placed, the click lands where the page asks.
  // WebKit may also tell the page of the pointer where it last knew it to be (after a WebDriver
  // click, once the page changed under that spot), so a single move heard proves nothing: the
  // origin taken is the one that two moves to different places agree on.
  let origin;
  const watchMoves = (on) => app.driver.executeScript(`
      window.__xMoves = arguments[0] ? [] : null;
      if (arguments[0] && !window.__xMovesHeard) {
        window.__xMovesHeard = true;
        window.addEventListener('pointermove', (e) => window.__xMoves?.push([e.clientX, e.clientY]), { capture: true });
      }`, on);
  const MEASURE_TRIES = 3;
  const measure = async () => {
    const g = Object.fromEntries((await run(env, ["getwindowgeometry", "--shell", id])).trim().split("\n").map((line) => line.split("=")).map(([k, v]) => [k, Number(v)]));
    const [sx, sy] = [g.X + Math.floor(g.WIDTH / 2), g.Y + 8];
    // Two moves first: the page hears a move only when the pointer does move. The last place is
    // moved to on its own, once the page has heard something, so WebKit cannot fold it into them.
    const places = [[sx + 1, sy], [sx, sy], [sx - 3, sy + 2]];
    const agreed = () => app.driver.executeScript(`
      const places = arguments[0];
      const support = new Map();
      for (const [cx, cy] of window.__xMoves ?? []) {
        places.forEach(([px, py], index) => {
          const key = (px - cx) + ',' + (py - cy);
          support.set(key, (support.get(key) ?? new Set()).add(index));
        });
      }
      let best = null;
      for (const [key, from] of support) if (from.size >= 2 && (best === null || from.size > best[1])) best = [key, from.size];
      return best === null ? null : best[0].split(',').map(Number);`, places);
    for (let attempt = 1; ; attempt += 1) {
      await watchMoves(true);
      await send(["mousemove", "--sync", ...places[0].map(String), "mousemove", "--sync", ...places[1].map(String)]);
      await app.driver.wait(() => app.driver.executeScript("return window.__xMoves.length > 0"), 5_000, "the page never saw the X pointer");
      await send(["mousemove", "--sync", ...places[2].map(String)]);
      const found = await app.driver.wait(agreed, 10_000).catch(() => null);
      await watchMoves(false);
      if (found !== null) {
        origin = { x: found[0], y: found[1] };
        return;
      }
      if (attempt === MEASURE_TRIES) throw new Error(`no two moves of the X pointer agreed on where the page sits (${MEASURE_TRIES} tries)`);
    }
  };
  const focus = async () => {
    await send(["windowfocus", "--sync", id]);
    await measure();
  };
  await focus();
  return {
    window: id,
    display: env.DISPLAY,
    send,
    focus,
    /** Re-reads where the page sits (after the window was resized). */
    measure,
    /** The xdotool arguments of a press of the left button in the middle of `element`. */
    async clickOn(element) {
      const box = await app.driver.executeScript(
        "const r = arguments[0].getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];",
        element,
      );
      return ["mousemove", String(Math.round(origin.x + box[0])), String(Math.round(origin.y + box[1])), "click", "1"];
    },
  };
}

/**
 * Puts the window at a size for the steps that follow, once for a run of steps at that size: it
 * moves and changes size, so the keyboard focus and the page's place on the screen are taken again
 * (`xOf` answers the senders of `xKeys`).
 */
export function windowAtSize(resize, xOf) {
  let shownAt = null;
  return async (size) => {
    if (isDeepStrictEqual(shownAt, size)) return;
    shownAt = null;
    await resize(size);
    await xOf().focus();
    shownAt = size;
  };
}
