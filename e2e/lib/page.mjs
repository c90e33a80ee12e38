// The small moves a window test makes on a page: waiting, finding, going to a route, clicking,
// reading what the page shows, setting and typing values, pressing keys, reading a toast and
// taking a screenshot. Each helper asks for the driver (and the App) when it runs, as a test makes
// them in its `before` hook, after the helpers are taken.
import assert from "node:assert/strict";
import { it } from "node:test";

import { By, Key, until } from "selenium-webdriver";

export const TIMEOUT_MS = 15_000;

const CLOSE_TOASTS = "document.querySelectorAll('[data-sonner-toast] [data-close-button]').forEach((b) => b.click())";

/** A text as an XPath string literal, whichever quotes it holds. */
export function literal(text) {
  if (!text.includes("'")) return `'${text}'`;
  if (!text.includes('"')) return `"${text}"`;
  return `concat('${text.split("'").join(`', "'", '`)}')`;
}

/**
 * Whether WebKit's driver failed a command because the page's answer to it never came: the driver
 * runs a find (and a read of an element) as a script in the page, and when the page's process goes
 * away or is replaced while the script runs, WebKit hands the driver an empty answer in its place,
 * which the driver cannot read ("Could not parse element info"). The page said nothing wrong; it
 * said nothing.
 */
export const answerDropped = (error) =>
  error?.name === "WebDriverError" && /Could not (parse|retrieve) [a-z ]+(info|information|state|text|name|attribute|property|from browsing context)\b/.test(error.message ?? "");

/**
 * `it` for the parts of one story told in order: when a part fails, what the window showed is kept
 * beside the other screenshots as FAILED-PREFIX-<the part's name>.
 *
 * `relaunch`, when given, starts the program again on the same data, for a story whose WebDriver
 * session was lost (or whose driver ended), or whose driver got no answer from the page to a
 * command it sent there, while the program itself ran on and still answers (App.answers: not
 * stopped, and its main loop answers a later start): the link between WebKit's driver and the
 * window broke, not the program. The story is then told once more in the new window, and what was
 * lost is told beside the run. A program that ended, or runs but does not answer (hung, or
 * stopped), is a failure of its own and is never started away.
 */
export function storyOf(prefix, appOf, { relaunch } = {}) {
  const lostWhy = (app) => {
    const log = app.output().trim().split("\n").slice(-20).join("\n");
    const driverLog = app.driverOutput().trim().split("\n").slice(-10).join("\n");
    const status = app.exitStatus();
    return {
      ran: app.running(),
      text: `the program ${status === undefined ? "still runs" : `ended with ${status}`}; its last output ---\n${log}\n--- WebKit's driver's last output ---\n${driverLog}`,
    };
  };
  return (name, body) =>
    it(name, async (t) => {
      for (let told = 1; ; told += 1) {
        try {
          await body();
          return;
        } catch (error) {
          const app = appOf();
          // The driver's own process may end too (it is then refused, not told the session is gone).
          const driverEnded = app?.webdriver !== undefined && (app.webdriver.exitCode !== null || app.webdriver.signalCode !== null);
          const lost = app !== undefined && (error?.name === "NoSuchSessionError" || driverEnded || answerDropped(error));
          const why = lost ? lostWhy(app) : null;
          if (why?.ran && relaunch !== undefined && told === 1) {
            const how = driverEnded
              ? `WebKit's driver ended (${app.webdriver.signalCode ?? `exit ${app.webdriver.exitCode}`})`
              : answerDropped(error)
                ? "WebKit's driver got no answer from the page"
                : "WebKit's driver lost the window";
            const answer = await app.answers().catch((failure) => ({ answers: false, why: `asking it failed: ${failure.message}` }));
            if (answer.answers) {
              const said = `${how} (${error.message.trim().split("\n")[0] || error.name}) while ${why.text}\n--- ${answer.why}: told again in a new window`;
              for (const line of said.split("\n")) t.diagnostic(line);
              await relaunch();
              continue;
            }
            error.message += `\n--- ${how} and the program did not answer (${answer.why}): it was not started again`;
          }
          await app?.screenshot(`FAILED-${prefix}-${t.name.slice(0, 40)}`).catch(() => undefined);
          // WebKit's driver lost the page (its process ended or stopped answering): what the
          // program wrote last, and whether it still runs, is all there is to tell why.
          if (why !== null && !app.sessionLossTold) {
            app.sessionLossTold = true;
            error.message += `\n--- ${why.text}`;
          }
          throw error;
        }
      }
    });
}

/**
 * The helpers over `driverOf()` (a WebDriver) and `appOf()` (the App, for commands and
 * screenshots). `timeoutMs` is how long each wait lasts unless a call says otherwise.
 */
export function pageHelpers(driverOf, appOf, { timeoutMs: timeout = TIMEOUT_MS } = {}) {
  const driver = () => driverOf();
  const waitUntil = (what, probe, timeoutMs = timeout) => driver().wait(probe, timeoutMs, `timed out waiting for ${what}`);
  /**
   * Waits until `count()` reaches `expected`, for as long as it keeps rising: a busy machine hands
   * the page its keys one at a time, each after the page took the one before, and may take longer
   * than any fixed wait over a long burst, but keys that never come leave the count standing
   * still. Gives up once it stood still `stillMs`, and answers the last count read.
   */
  const countReaches = async (count, expected, stillMs = timeout) => {
    let last = await count();
    let risenAt = Date.now();
    while (last < expected && Date.now() - risenAt < stillMs) {
      await new Promise((resolve) => setTimeout(resolve, 100));
      const now = await count();
      if (now > last) risenAt = Date.now();
      last = now;
    }
    return last;
  };
  const xpath = (expression, timeoutMs = timeout) =>
    driver().wait(until.elementLocated(By.xpath(expression)), timeoutMs, `nothing matches ${expression}`);
  const css = (selector, timeoutMs = timeout) =>
    driver().wait(until.elementLocated(By.css(selector)), timeoutMs, `nothing matches ${selector}`);
  const button = (name, scope = "//main") => xpath(`${scope}//button[normalize-space(.)=${literal(name)}]`);
  const hash = () => driver().executeScript("return window.location.hash");
  const goTo = async (route) => {
    await driver().executeScript("window.location.hash = arguments[0]", route);
    await waitUntil(`the route ${route}`, async () => (await hash()) === `#${route}`);
  };
  // Goes to a route, answering Leave when the page asks first: what a failed step left unsaved is
  // dropped on the way.
  // The Leave button of the question a page asks before dropping unsaved work, or null.
  const leaveButton = () =>
    driver().executeScript(`
      const dialog = [...document.querySelectorAll('[role=alertdialog],[role=dialog]')].find((d) => d.innerText.includes('Leave without saving?'));
      return dialog ? [...dialog.querySelectorAll('button')].find((b) => b.innerText.trim() === 'Leave') ?? null : null;`);
  const leaveTo = async (route) => {
    await driver().executeScript("window.location.hash = arguments[0]", route);
    await waitUntil(`the route ${route}`, async () => {
      const leave = await leaveButton();
      if (leave !== null) await leave.click();
      return (await hash()) === `#${route}`;
    });
  };
  // Clicks as a person does: a real press of the pointer on the element, once it is scrolled into
  // view (a pointer reaches only what is on screen) and nothing, a toast at the window's edge say,
  // lies over it.
  const click = async (element) => {
    await driver().executeScript("arguments[0].scrollIntoView({ block: 'center' })", element);
    // A toast slides in: the driver aims at where the element was when it looked, so a moving
    // element is clicked only once it and whatever carries it stand still.
    await waitUntil("the element to stand still and be uncovered", () =>
      driver().executeScript(`
        const el = arguments[0];
        const moving = document.getAnimations().some((a) => a.playState === "running" && a.effect?.target?.contains(el));
        const box = el.getBoundingClientRect();
        const top = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
        return !moving && top !== null && el.contains(top);`, element));
    await driver().actions({ async: true }).move({ origin: element }).press().release().perform();
  };
  // WebKit's WebDriver reads clipped text as empty, so texts are read as the page renders them.
  const textOf = (element) => driver().executeScript("return arguments[0].innerText", element);
  /** The trimmed text of the first element matching `selector`, or null when there is none. */
  const textIn = (selector) => driver().executeScript("return document.querySelector(arguments[0])?.innerText.trim() ?? null", selector);
  const waitForText = async (selector, text, timeoutMs = timeout) => {
    try {
      await waitUntil(`${selector} to read ${JSON.stringify(text)}`, async () => (await textIn(selector)) === text, timeoutMs);
    } catch (err) {
      err.message += `; it reads ${JSON.stringify(await textIn(selector))}`;
      throw err;
    }
  };
  const valueOf = (element) => driver().executeScript("return arguments[0].value", element);
  const heading = () => driver().executeScript("return document.querySelector('main h1')?.innerText ?? null");
  const waitForHeading = (text) => waitUntil(`the heading ${text}`, async () => (await heading()) === text);
  const mainText = () => driver().executeScript("return document.querySelector('main')?.innerText ?? ''");
  const activeLabel = () => driver().executeScript("return document.activeElement?.getAttribute('aria-label') ?? null");
  // React keeps its own idea of a control's value; it is set through the native setter so React
  // hears it, with the events a browser sends when a value is typed and committed.
  const setValue = (element, value) =>
    driver().executeScript(
      `const el = arguments[0];
       const select = el instanceof HTMLSelectElement;
       const proto = select ? HTMLSelectElement.prototype : el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
       Object.getOwnPropertyDescriptor(proto, "value").set.call(el, arguments[1]);
       if (!select) el.dispatchEvent(new Event("input", { bubbles: true }));
       el.dispatchEvent(new Event("change", { bubbles: true }));`,
      element,
      value,
    );
  const closeToasts = () => driver().executeScript(CLOSE_TOASTS);
  // Toasts linger, so one from an earlier step must not pass for the answer to this one.
  const markToasts = () =>
    driver().executeScript("document.querySelectorAll('[data-sonner-toast]').forEach((t) => t.setAttribute('data-seen', ''))");
  const toastTexts = () => driver().executeScript("return [...document.querySelectorAll('[data-sonner-toast]')].map((t) => t.textContent)");
  // A toast closes by itself a few seconds after it shows: a slow machine can take longer than that
  // to come to the check. Every toast shown from `watchToasts` on is kept, and `toastsShown` reads them.
  const watchToasts = () =>
    driver().executeScript(`
      window.__toastsShown?.stop();
      const shown = [];
      const read = () => {
        for (const toast of document.querySelectorAll('[data-sonner-toast]:not([data-seen])')) {
          const text = toast.textContent;
          if (text && !shown.includes(text)) shown.push(text);
        }
      };
      const observer = new MutationObserver(read);
      observer.observe(document.body, { childList: true, subtree: true, characterData: true });
      read();
      window.__toastsShown = { shown, stop: () => observer.disconnect() };`);
  const toastsShown = () => driver().executeScript("return window.__toastsShown?.shown ?? []");
  /**
   * Waits for a toast not seen before that reads `text`, then counts every toast on screen as
   * seen. The toasts are closed, so none covers what comes next, unless `keep` leaves them for a
   * screenshot.
   */
  const toast = async (text, { keep = false, timeoutMs = timeout } = {}) => {
    const element = await xpath(`//*[@data-sonner-toast and not(@data-seen)]//*[text()=${literal(text)}]`, timeoutMs).catch(async (err) => {
      err.message += `; the toasts read ${JSON.stringify(await toastTexts())}`;
      throw err;
    });
    await waitUntil(`the toast "${text}" to show`, async () => (await element.getText()) === text, timeoutMs);
    await markToasts();
    // A toast waits for the pointer to leave before it goes.
    if (!keep) await closeToasts();
  };
  const shoot = async (name) => {
    await closeToasts();
    await appOf().toastsGone();
    await appOf().screenshot(name);
  };
  const press = (...keys) => driver().actions({ async: true }).sendKeys(...keys).perform();
  // Each key down and up on its own, as a person strikes function keys and Esc one after another.
  const pressKeys = async (...keys) => {
    const actions = driver().actions({ async: true });
    for (const key of keys) actions.keyDown(key).keyUp(key);
    await actions.perform();
  };
  const chord = (modifier, key) => driver().actions({ async: true }).keyDown(modifier).keyDown(key).keyUp(key).keyUp(modifier).perform();
  const saveWithCtrlS = () => driver().actions({ async: true }).keyDown(Key.CONTROL).sendKeys("s").keyUp(Key.CONTROL).perform();
  // Select all, then type over it; in one call WebKit's driver drops the keys after the chord.
  const replaceText = async (input, text) => {
    await input.sendKeys(Key.chord(Key.CONTROL, "a"));
    await input.sendKeys(text);
    await waitUntil(`the field to read ${text}`, async () => (await valueOf(input)) === text);
  };
  // The window is resized by its manager; the page has its new size only once it has laid out again.
  const resize = async (size) => {
    await driver().manage().window().setRect(size);
    await waitUntil(`the window at ${size.width} × ${size.height}`, async () => {
      const inner = await driver().executeScript("return [window.innerWidth, window.innerHeight]");
      return inner[0] === size.width && inner[1] === size.height;
    });
  };
  /** Runs a command through the page's bridge that must succeed, and answers its value. */
  const ok = async (name, args = {}) => {
    const reply = await appOf().command(name, args);
    assert.equal(reply.err, undefined, `${name}: ${JSON.stringify(reply.err)}`);
    return reply.ok;
  };
  return {
    waitUntil,
    countReaches,
    watchToasts,
    toastsShown,
    xpath,
    css,
    button,
    hash,
    goTo,
    leaveButton,
    leaveTo,
    click,
    textOf,
    textIn,
    waitForText,
    valueOf,
    heading,
    waitForHeading,
    mainText,
    activeLabel,
    setValue,
    closeToasts,
    markToasts,
    toastTexts,
    toast,
    shoot,
    press,
    pressKeys,
    chord,
    saveWithCtrlS,
    replaceText,
    resize,
    ok,
  };
}
