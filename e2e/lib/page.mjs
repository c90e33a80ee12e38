// The small moves a window test makes on a page: waiting, finding, going to a route, reading what
// the page shows, pressing keys, and reading a toast. Each helper asks for the driver (and the
// App) when it runs, as a test makes them in its `before` hook, after the helpers are taken.
import { By, Key, until } from "selenium-webdriver";

export const TIMEOUT_MS = 15_000;

const CLOSE_TOASTS = "document.querySelectorAll('[data-sonner-toast] [data-close-button]').forEach((b) => b.click())";

/** The helpers over `driverOf()` (a WebDriver) and `appOf()` (the App, for screenshots). */
export function pageHelpers(driverOf, appOf) {
  const driver = () => driverOf();
  const waitUntil = (what, probe, timeoutMs = TIMEOUT_MS) => driver().wait(probe, timeoutMs, `timed out waiting for ${what}`);
  const xpath = (expression, timeoutMs = TIMEOUT_MS) =>
    driver().wait(until.elementLocated(By.xpath(expression)), timeoutMs, `nothing matches ${expression}`);
  const css = (selector, timeoutMs = TIMEOUT_MS) =>
    driver().wait(until.elementLocated(By.css(selector)), timeoutMs, `nothing matches ${selector}`);
  const hash = () => driver().executeScript("return window.location.hash");
  const goTo = async (route) => {
    await driver().executeScript("window.location.hash = arguments[0]", route);
    await waitUntil(`the route ${route}`, async () => (await hash()) === `#${route}`);
  };
  // WebKit's WebDriver reads clipped text as empty, so texts are read as the page renders them.
  const textOf = (element) => driver().executeScript("return arguments[0].innerText", element);
  const valueOf = (element) => driver().executeScript("return arguments[0].value", element);
  const heading = () => driver().executeScript("return document.querySelector('main h1')?.innerText ?? null");
  const waitForHeading = (text) => waitUntil(`the heading ${text}`, async () => (await heading()) === text);
  const mainText = () => driver().executeScript("return document.querySelector('main')?.innerText ?? ''");
  const activeLabel = () => driver().executeScript("return document.activeElement?.getAttribute('aria-label') ?? null");
  // Toasts linger, so one from an earlier step must not pass for the answer to this one.
  const markToasts = () =>
    driver().executeScript("document.querySelectorAll('[data-sonner-toast]').forEach((t) => t.setAttribute('data-seen', ''))");
  const toast = async (text) => {
    const element = await xpath(`//*[@data-sonner-toast and not(@data-seen)]//*[text()=${JSON.stringify(text)}]`);
    await waitUntil(`the toast "${text}" to show`, async () => (await element.getText()) === text);
    // A toast waits for the pointer to leave before it goes; closed here so none covers the page.
    await driver().executeScript(CLOSE_TOASTS);
  };
  const shoot = async (name) => {
    await driver().executeScript(CLOSE_TOASTS);
    await appOf().toastsGone();
    await appOf().screenshot(name);
  };
  const press = (...keys) => driver().actions({ async: true }).sendKeys(...keys).perform();
  const saveWithCtrlS = () => driver().actions({ async: true }).keyDown(Key.CONTROL).sendKeys("s").keyUp(Key.CONTROL).perform();
  // Select all, then type over it; in one call WebKit's driver drops the keys after the chord.
  const replaceText = async (input, text) => {
    await input.sendKeys(Key.chord(Key.CONTROL, "a"));
    await input.sendKeys(text);
    await waitUntil(`the field to read ${text}`, async () => (await valueOf(input)) === text);
  };
  return {
    waitUntil,
    xpath,
    css,
    hash,
    goTo,
    textOf,
    valueOf,
    heading,
    waitForHeading,
    mainText,
    activeLabel,
    markToasts,
    toast,
    shoot,
    press,
    saveWithCtrlS,
    replaceText,
  };
}
