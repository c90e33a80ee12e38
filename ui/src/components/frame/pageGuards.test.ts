import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installPageGuards } from "./pageGuards";

let remove: () => void = () => undefined;
beforeEach(() => {
  remove = installPageGuards();
});
afterEach(() => {
  remove();
  document.body.innerHTML = "";
});

function press(init: KeyboardEventInit, target: EventTarget = document.body): boolean {
  return target.dispatchEvent(new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init }));
}

describe("page guards", () => {
  it.each([
    ["Ctrl+R", { key: "r", ctrlKey: true }, false],
    ["Ctrl+F5", { key: "F5", ctrlKey: true }, false],
    ["Alt+Left", { key: "ArrowLeft", altKey: true }, false],
    ["Alt+Right", { key: "ArrowRight", altKey: true }, false],
    ["the Back key", { key: "BrowserBack" }, false],
    ["the Forward key", { key: "BrowserForward" }, false],
    ["F5 alone", { key: "F5" }, true],
    ["a plain r", { key: "r" }, true],
    ["Left alone", { key: "ArrowLeft" }, true],
  ])("%s is swallowed: %s", (_case, init, passes) => {
    expect(press(init)).toBe(passes);
  });

  it.each([
    ["a text box", () => document.createElement("input"), true],
    ["a text area", () => document.createElement("textarea"), true],
    ["a button", () => document.createElement("button"), false],
    ["plain text", () => document.createElement("p"), false],
  ])("the context menu over %s is allowed: %s", (_case, make, allowed) => {
    const element = make();
    document.body.append(element);
    expect(element.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true }))).toBe(allowed);
  });
});
