// What the window tests across the key path's holds need besides the key table's: a scanner that
// sends codes through the X server while the program starts (before its window exists, and on
// until after its page is up), and the pointer's own moves (a drag across a box, the wheel) aimed
// at where an element stands when the keys go out.
import { displayEnvironment } from "./app.mjs";
import { keys, run } from "./xkeys.mjs";

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const xdotool = run;

const geometryOf = async (env, id) =>
  Object.fromEntries((await xdotool(env, ["getwindowgeometry", "--shell", id])).trim().split("\n").map((line) => line.split("=")).map(([k, v]) => [k, Number(v)]));

/**
 * Starts a hand scanner on the test display before anything else: a code (its characters 2 ms
 * apart, then Return) every `minMs`–`maxMs`, round the `codes`, until `stop()`. With `findWindow`,
 * the first window that shows on the display is given the keyboard as soon as it is mapped (GTK's
 * helper windows are passed over for the largest), so the codes reach the program from its first
 * frame on. `stop()` answers what was sent: each code and whether a window had the keyboard then.
 */
export async function scannerOnDisplay(codes, { minMs = 200, maxMs = 500, findWindow = true } = {}) {
  const env = await displayEnvironment();
  let stopping = false;
  let window = null;
  const sent = [];
  const focusing = findWindow
    ? (async () => {
        // Waits for the first mapped window, then for the program's own (the largest) to settle.
        await xdotool(env, ["search", "--sync", "--onlyvisible", "--name", "."]);
        for (let tries = 0; tries < 200 && !stopping; tries += 1) {
          const ids = (await xdotool(env, ["search", "--onlyvisible", "--name", "."]).catch(() => "")).trim().split(/\s+/).filter(Boolean);
          let best = null;
          for (const id of ids) {
            const g = await geometryOf(env, id).catch(() => null);
            if (g !== null && (best === null || g.WIDTH * g.HEIGHT > best.WIDTH * best.HEIGHT)) best = g;
          }
          if (best !== null && best.WIDTH >= 400) {
            await xdotool(env, ["windowfocus", "--sync", String(best.WINDOW)]).catch(() => undefined);
            window = String(best.WINDOW);
            return;
          }
          await sleep(20);
        }
      })()
    : Promise.resolve();
  const sending = (async () => {
    for (let n = 0; !stopping; n += 1) {
      const code = codes[n % codes.length];
      const focused = window !== null || !findWindow;
      await xdotool(env, keys([code], { delayMs: 2 }));
      sent.push({ code, focused });
      await sleep(minMs + Math.random() * (maxMs - minMs));
    }
  })();
  return {
    async stop() {
      stopping = true;
      await sending;
      await focusing.catch(() => undefined);
      return { sent, window };
    },
  };
}

/** Where the middle of `element` stands on the screen, from the page's origin that `x` (xKeys) measured. */
export async function screenPoint(x, element) {
  const args = await x.clickOn(element);
  return { x: Number(args[1]), y: Number(args[2]) };
}

/**
 * The xdotool arguments of a drag across `element` from near its left edge to near its right
 * (the left button pressed, the pointer moved in steps, let go): over a text box it selects all
 * the text it shows.
 */
export async function dragAcross(x, driver, element) {
  const middle = await screenPoint(x, element);
  const width = await driver.executeScript("return arguments[0].getBoundingClientRect().width", element);
  const left = Math.round(middle.x - width / 2 + 3);
  const right = Math.round(middle.x + width / 2 - 3);
  const y = String(middle.y);
  const steps = [0.25, 0.5, 0.75].flatMap((f) => ["mousemove", String(Math.round(left + (right - left) * f)), y, "sleep", "0.01"]);
  return ["mousemove", String(left), y, "mousedown", "1", "sleep", "0.02", ...steps, "mousemove", String(right), y, "sleep", "0.02", "mouseup", "1"];
}

/** The xdotool arguments of `times` turns of the wheel (down, or up) with the pointer over `element`. */
export async function wheelOver(x, element, { times = 3, down = true } = {}) {
  const at = await screenPoint(x, element);
  return ["mousemove", String(at.x), String(at.y), "click", "--repeat", String(times), "--delay", "30", down ? "5" : "4"];
}
