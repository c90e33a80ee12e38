// Timing keystrokes in the real window, one key per WebDriver call. For every key the page records
//   handled — from the keydown to the end of the input event, React's update included;
//   laid out — the same, plus the style and layout of the page forced right after it;
//   painted — from the keydown to just after the next frame was produced (requestAnimationFrame,
//             then a zero timeout set from it, which runs once that frame's rendering is done).
// `watch`, when given, is a CSS selector: the text of that element at the end of each input event
// is kept with the key's sample as `seen` (what the page shows for the key in the same frame).
import path from "node:path";
import { createRequire } from "node:module";
import { fileURLToPath } from "node:url";
import { percentiles } from "./stats.mjs";

// selenium-webdriver lives with the end-to-end tests.
const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, "..", "..", "e2e", "package.json"));
const { Key } = require("selenium-webdriver");

/** Types `keys` (an array of key texts) into `input` and answers one sample per key. */
export async function timeKeystrokes(driver, input, keys, { watch = null, timeoutMs = 5_000 } = {}) {
  await driver.executeScript(
    `const input = arguments[0];
     const watch = arguments[1];
     window.__typing = [];
     window.__keys = 0;
     let pending = null;
     // Capture on the window: the first to hear the key, before any of the page's handlers.
     window.addEventListener("keydown", (event) => {
       if (event.target !== input) return;
       pending = { key: event.key, down: performance.now() };
       const sample = pending;
       window.__keys += 1;
       requestAnimationFrame(() => {
         setTimeout(() => {
           sample.painted = performance.now() - sample.down;
           window.__typing.push(sample);
         }, 0);
       });
     }, true);
     // Bubbling on the window: the last to hear the input, after React has rendered the change.
     window.addEventListener("input", (event) => {
       if (event.target !== input || pending === null) return;
       pending.handled = performance.now() - pending.down;
       // Reading a box forces the style and layout the frame would do anyway, so it can be timed.
       input.getBoundingClientRect();
       pending.laidOut = performance.now() - pending.down;
       pending.value = input.value;
       if (watch !== null) pending.seen = document.querySelector(watch)?.textContent ?? null;
     });`,
    input,
    watch,
  );
  await input.sendKeys(Key.END);
  await driver.wait(() => driver.executeScript("return document.activeElement === arguments[0]", input), timeoutMs, "the focus never reached the box");
  // End's own sample lands a frame later; let it, then start counting.
  await driver.wait(() => driver.executeScript("return window.__typing.length === 1"), timeoutMs, "End's frame never came");
  await driver.executeScript("window.__typing = []");
  for (let index = 0; index < keys.length; index += 1) {
    await driver.actions({ async: true }).sendKeys(keys[index]).perform();
    await driver
      .wait(() => driver.executeScript("return window.__typing.length === arguments[0]", index + 1), timeoutMs, `keystroke ${index + 1}`)
      .catch(async (error) => {
        const seen = await driver.executeScript("return [window.__keys, document.activeElement?.getAttribute('aria-label')]");
        error.message += ` (keydowns heard: ${seen[0]}, focus on: ${seen[1]})`;
        throw error;
      });
  }
  return driver.executeScript("return window.__typing");
}

/** Digits and Backspaces in turn, so the box never grows past one character. */
export function digitsAndBackspaces(count) {
  return Array.from({ length: count }, (_, index) => (index % 2 === 0 ? String(((index / 2) % 9) + 1) : Key.BACK_SPACE));
}

/** Prints the three figures of a run of keystrokes and answers them. */
export function reportKeystrokes(samples) {
  const changed = samples.filter((sample) => sample.handled !== undefined);
  if (changed.length !== samples.length) console.warn(`  ${samples.length - changed.length} keystrokes changed nothing in the field`);
  const figures = {
    handled: percentiles(changed.map((sample) => sample.handled)),
    laidOut: percentiles(changed.map((sample) => sample.laidOut)),
    painted: percentiles(samples.map((sample) => sample.painted)),
  };
  console.log(`  handled (keydown → React update done): ${figures.handled} ms`);
  console.log(`  laid out (… → style and layout done):  ${figures.laidOut} ms`);
  console.log(`  painted (keydown → next frame done):   ${figures.painted} ms`);
  return figures;
}
