// The scripts the scan-speed bench runs in the page. The page forbids evaluating text, so each
// one is written out whole.
import { heardWhenStopped } from "../../e2e/lib/counter.mjs";

// A key the window hands back to the page after it waited comes again with the key, code and
// timeStamp it first came with: only its first coming is counted, so a build that hands keys back
// counts each code's Return once. A key the page made itself (not trusted) is no key sent, and a
// key a listener of the page stops before the bench's listener hears it is heard when stopped
// (window.__benchKeys.note, below), so a build that holds keys in the page counts them too.
const FIRST_COMING = `
  const firstComing = (() => {
    const heard = new Set();
    const counted = new WeakSet();
    return (event) => {
      if (event.type !== 'keydown' || !event.isTrusted || counted.has(event)) return false;
      counted.add(event);
      const id = event.key + ' ' + event.code + ' ' + Math.round(event.timeStamp);
      if (heard.has(id)) return false;
      heard.add(id);
      return true;
    };
  })();
  ${heardWhenStopped("__benchKeys")}
  window.__benchKeys = { note: (event) => window.__benchEnters?.(event) };`;
// The scripts that count every keydown they hear take no stopped keys.
const NO_STOPPED_KEYS = "window.__benchKeys = null;";

// Runs in the page before the burst: notes every Enter as the page hears it and as the X server
// stamped it (the event's timeStamp: WebKitGTK gives a key event the time of the X event it came
// from, on the page's own clock), and what the bill shows at the last one.
export const LISTEN = `
  const expected = arguments[0];
  const state = { enters: [], stamps: [], linesAtLast: null, lastAt: null, lastStamp: null, lastStampEpoch: null };
  window.__scanBurst = state;
  window.__productLines = () => [...document.querySelectorAll('main input[aria-label="Quantity"]')].filter((input) => !input.disabled);
  ${FIRST_COMING}
  // Capture on the window: the first to hear the key, before any of the page's handlers. The page
  // is not loaded again between editors, so the listener an earlier editor left goes first.
  window.removeEventListener("keydown", window.__benchEnters, true);
  window.__benchEnters = (event) => {
    if (event.key !== "Enter" || !firstComing(event)) return;
    const now = performance.now();
    state.enters.push(now);
    state.stamps.push(event.timeStamp);
    if (state.enters.length === expected) {
      state.linesAtLast = window.__productLines().length;
      state.lastAt = now;
      state.lastStamp = event.timeStamp;
      state.lastStampEpoch = performance.timeOrigin + event.timeStamp;
    }
  };
  window.addEventListener("keydown", window.__benchEnters, true);`;

// Waits in the page until the bill is whole, then for the frame after it; answers the figures.
// Codes still on their way are waited for as long as anything moves (an Enter heard, a line or a
// unit more on the bill): the wait gives up only once nothing changed for --wait ms.
export const WHOLE = `
  const done = arguments[arguments.length - 1];
  const expected = arguments[0];
  const stillMs = arguments[1];
  const state = window.__scanBurst;
  let seen = null;
  let changedAt = performance.now();
  const mean = (times) => {
    const gaps = times.slice(1).map((at, index) => at - times[index]);
    return gaps.length === 0 ? null : gaps.reduce((sum, gap) => sum + gap, 0) / gaps.length;
  };
  const answer = (wholeAt) => {
    const lines = window.__productLines();
    done({
      enters: state.enters.length,
      linesAtLast: state.linesAtLast,
      lastAt: state.lastAt,
      lastStamp: state.lastStamp,
      lastStampEpoch: state.lastStampEpoch,
      wholeAt,
      lines: lines.length,
      units: lines.reduce((sum, input) => sum + (Number(input.value) || 0), 0),
      cadence: mean(state.enters),
      sentCadence: mean(state.stamps),
      stillFor: performance.now() - changedAt,
    });
  };
  const tick = () => {
    const lines = window.__productLines();
    const whole = lines.length === expected && lines.every((input) => input.value === "1");
    if (state.lastAt !== null && whole) {
      requestAnimationFrame(() => answer(performance.now()));
      return;
    }
    const now = state.enters.length + "/" + lines.length + "/" + lines.reduce((sum, input) => sum + (Number(input.value) || 0), 0);
    if (now !== seen) {
      seen = now;
      changedAt = performance.now();
    } else if (performance.now() - changedAt > stillMs) {
      answer(null);
      return;
    }
    setTimeout(tick, 4);
  };
  tick();`;

// Runs in the page before the scans one by one: for each Enter, the time until the frame after
// its line was drawn (the page's own part of a scan, without the driver's typing).
export const PER_SCAN = `
  ${NO_STOPPED_KEYS}
  window.__perScan = [];
  const lines = () => [...document.querySelectorAll('main input[aria-label="Quantity"]')].filter((input) => !input.disabled).length;
  window.removeEventListener("keydown", window.__benchEnters, true);
  window.__benchEnters = (event) => {
    if (event.key !== "Enter") return;
    const down = performance.now();
    const want = lines() + 1;
    const tick = () => {
      if (lines() >= want) requestAnimationFrame(() => window.__perScan.push(performance.now() - down));
      else setTimeout(tick, 2);
    };
    setTimeout(tick, 0);
  };
  window.addEventListener("keydown", window.__benchEnters, true);`;

// Runs in the page before a burst that ends in Ctrl+S and, a moment later, the key of a new
// voucher and the next customer's codes: the Enters, when Ctrl+S came (and the lines then) and
// when it was sent (its timeStamp), and from it, when the saved voucher's page was first in the
// document and the frame after, and when the "… saved" toast came; then, once the next customer's
// last Return came, when the new bill first held their lines (each product once, in order, of
// quantity 1) and the frame after. Every toast's text is kept, so a refused save says why. Written
// out per editor: the page forbids evaluating text, so the test for "the saved page is shown" is
// part of the script.
const savedPageShown = {
  // The sale's own page, once it shows the stored total.
  sale: `/^#\\/sales\\/\\d+$/.test(location.hash) && document.querySelector('[data-testid="sale-total"]') !== null`,
  // A saved purchase goes back to the purchases list.
  purchase: `location.hash === "#/purchases" && document.querySelector('main input[aria-label="Scan a barcode"]') === null && document.querySelector('main h1') !== null`,
};
export const saveListen = (editor) => `
  const [savedWord, newKey, nextRoute, nextNames] = arguments;
  const state = {
    enters: 0, saveAt: null, saveStamp: null, entersAtSave: null, linesAtSave: null, shown: null, drawn: null, toast: null, toasts: [],
    newAt: null, nextEnters: 0, nextLastAt: null, nextLastStamp: null, nextHeldAt: null, nextDrawnAt: null, nextBill: null,
  };
  window.__saveRun = state;
  const lines = () => [...document.querySelectorAll('main input[aria-label="Quantity"]')].filter((input) => !input.disabled).length;
  window.__saveLines = lines;
  // The bill on the page as "product × quantity", line by line.
  const bill = () => [...document.querySelectorAll('main [data-line]')]
    .map((row) => [row.querySelector('input[role="combobox"]')?.value ?? '', row.querySelector('input[aria-label="Quantity"]')])
    .filter(([, quantity]) => quantity !== null && !quantity.disabled)
    .map(([name, quantity]) => name + ' × ' + quantity.value);
  const nextWhole = () => {
    const now = bill();
    return location.hash === '#' + nextRoute && now.length === nextNames.length && now.every((line, i) => line === nextNames[i] + ' × 1');
  };
  const watchNext = () => {
    if (state.nextHeldAt !== null) return;
    if (nextWhole()) {
      state.nextHeldAt = performance.now();
      requestAnimationFrame(() => { state.nextDrawnAt = performance.now(); });
    } else setTimeout(watchNext, 4);
  };
  ${FIRST_COMING}
  window.removeEventListener("keydown", window.__benchEnters, true);
  window.__benchEnters = (event) => {
    if (!firstComing(event)) return;
    const now = performance.now();
    if (event.key === "Enter") {
      state.enters += 1;
      if (state.newAt === null) return;
      state.nextEnters += 1;
      if (state.nextEnters === nextNames.length) {
        state.nextLastAt = now;
        state.nextLastStamp = event.timeStamp;
        watchNext();
      }
    } else if (event.ctrlKey && event.key.toLowerCase() === "s" && state.saveAt === null) {
      state.saveAt = now;
      state.saveStamp = event.timeStamp;
      state.entersAtSave = state.enters;
      state.linesAtSave = lines();
    } else if (event.key === newKey && state.saveAt !== null && state.newAt === null) {
      state.newAt = now;
    }
  };
  window.addEventListener("keydown", window.__benchEnters, true);
  window.__saveObserver?.disconnect();
  const look = () => {
    const now = performance.now();
    for (const toast of document.querySelectorAll('[data-sonner-toast]')) {
      const text = toast.innerText.trim();
      if (text !== "" && !state.toasts.includes(text)) state.toasts.push(text);
      if (state.toast === null && state.saveAt !== null && text.includes(savedWord)) state.toast = now - state.saveAt;
    }
    if (state.shown === null && state.saveAt !== null && state.newAt === null && (${savedPageShown[editor]})) {
      state.shown = now - state.saveAt;
      requestAnimationFrame(() => { state.drawn = performance.now() - state.saveAt; });
    }
  };
  window.__saveBill = bill;
  window.__saveObserver = new MutationObserver(look);
  window.__saveObserver.observe(document.body, { childList: true, subtree: true, characterData: true });
  window.removeEventListener("hashchange", window.__saveLook);
  window.__saveLook = look;
  window.addEventListener("hashchange", look);`;
// Waits as the burst's does: for as long as anything moves (an Enter, a line, Ctrl+S, the page
// shown, a toast, the new bill), giving up once nothing changed for --wait ms.
export const SAVE_RESULT = `
  const done = arguments[arguments.length - 1];
  const stillMs = arguments[0];
  const state = window.__saveRun;
  let seen = null;
  let changedAt = performance.now();
  const tick = () => {
    const settled = state.toast !== null && state.nextDrawnAt !== null;
    const now = [state.enters, window.__saveLines(), state.saveAt !== null, state.shown !== null, state.toasts.length, state.newAt !== null, state.nextHeldAt !== null].join("/");
    if (now !== seen) {
      seen = now;
      changedAt = performance.now();
    }
    if (settled || performance.now() - changedAt > stillMs) {
      window.__saveObserver.disconnect();
      done({ ...state, nextBill: window.__saveBill(), hash: location.hash, timeOrigin: performance.timeOrigin });
    } else setTimeout(tick, 10);
  };
  tick();`;

// Runs in the page before the picker's Return: from that Return's keydown, the frames until one
// draws line 1 holding the product with the cursor on its quantity (checked at the start of each
// frame, so the frame counted is the one that paints it), and when the document first held it.
export const PICK_LISTEN = `
  ${NO_STOPPED_KEYS}
  const product = arguments[0];
  const limit = arguments[1];
  const state = { down: null, held: null, frames: 0, drawnFrame: null, drawn: null };
  window.__pickRun = state;
  const holds = () => {
    const row = document.querySelector('main [data-line="0"]');
    return row !== null && row.querySelector('input[role="combobox"]')?.value === product &&
      document.activeElement === row.querySelector('input[aria-label="Quantity"]');
  };
  window.removeEventListener("keydown", window.__benchEnters, true);
  window.__benchEnters = (event) => {
    if (event.key !== "Enter" || state.down !== null) return;
    state.down = performance.now();
    const poll = () => {
      if (state.held === null && holds()) state.held = performance.now() - state.down;
      if (state.held === null && performance.now() - state.down < limit) setTimeout(poll, 1);
    };
    setTimeout(poll, 0);
    const frame = () => {
      state.frames += 1;
      if (holds()) {
        state.drawnFrame = state.frames;
        state.drawn = performance.now() - state.down;
        if (state.held === null) state.held = state.drawn;
      } else if (performance.now() - state.down < limit) requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  };
  window.addEventListener("keydown", window.__benchEnters, true);`;

// The list of the picker shows what was typed: only its matches, the product asked for leading.
export const PICK_READY = `
  const box = document.querySelector(arguments[0]);
  if (box === null) return false;
  const typed = arguments[1];
  const product = arguments[2];
  const options = [...document.querySelectorAll('[role=listbox] [role=option]')];
  const leading = document.querySelector('[role=listbox] [role=option][aria-selected=true]');
  return box.value === typed && options.length > 0 &&
    options.every((option) => option.innerText.toLowerCase().includes(typed)) &&
    (leading?.innerText.includes(product) ?? false);`;
