import { describe, expect, it, vi } from "vitest";
import { findShortcut, isTextEntry, matchesKeys, type KeyEventLike, type Shortcut } from "./shortcuts";

function key(keyName: string, modifiers: Partial<Omit<KeyEventLike, "key">> = {}): KeyEventLike {
  return { key: keyName, ctrlKey: false, metaKey: false, shiftKey: false, altKey: false, ...modifiers };
}

describe("matchesKeys", () => {
  it.each([
    ["F8", key("F8"), true],
    ["F8", key("F8", { ctrlKey: true }), false],
    ["Ctrl+N", key("n", { ctrlKey: true }), true],
    ["Ctrl+N", key("N", { ctrlKey: true }), true],
    ["Ctrl+N", key("n", { metaKey: true }), true],
    ["Ctrl+N", key("n"), false],
    ["Ctrl+N", key("n", { ctrlKey: true, shiftKey: true }), false],
    ["Ctrl+Shift+F6", key("F6", { ctrlKey: true, shiftKey: true }), true],
    ["Ctrl+Shift+F6", key("F6", { ctrlKey: true }), false],
    ["Ctrl+F6", key("F6", { ctrlKey: true, shiftKey: true }), false],
    ["Ctrl+Shift+F", key("F", { ctrlKey: true, shiftKey: true }), true],
    ["Esc", key("Escape"), true],
    ["esc", key("Escape"), true],
    ["Del", key("Delete"), true],
    ["Ins", key("Insert"), true],
    ["PgUp", key("PageUp"), true],
    ["PgDn", key("PageDown"), true],
    ["Space", key(" "), true],
    ["Enter", key("Enter"), true],
    ["Return", key("Enter"), true],
    [" Ctrl + n ", key("n", { ctrlKey: true }), true],
    ["Alt+S", key("s", { altKey: true }), true],
    ["Alt+S", key("s"), false],
    // A keys text that ends in a modifier names no key at all.
    ["Ctrl", key("Control", { ctrlKey: true }), false],
    ["Ctrl+Shift", key("Shift", { ctrlKey: true, shiftKey: true }), false],
  ])("%j against %o is %s", (keys, event, result) => {
    expect(matchesKeys(keys, event)).toBe(result);
  });
});

function shortcut(id: string, keys: string, extra: Partial<Shortcut> = {}): Shortcut {
  return { id, keys, label: id, onRun: vi.fn(), ...extra };
}

describe("findShortcut", () => {
  const page = [shortcut("page:new", "Ctrl+N"), shortcut("page:esc", "Esc"), shortcut("page:letter", "A")];
  const global = [shortcut("global:F8", "F8"), shortcut("global:ctrl-n", "Ctrl+N"), shortcut("global:modal", "F1", { inModal: true })];
  const idle = { modalOpen: false, inTextEntry: false };

  it("tries the page's list before the global one", () => {
    expect(findShortcut([page, global], key("n", { ctrlKey: true }), idle)?.id).toBe("page:new");
    expect(findShortcut([[], global], key("n", { ctrlKey: true }), idle)?.id).toBe("global:ctrl-n");
  });

  it.each([
    ["F8", key("F8"), "global:F8"],
    ["Ctrl+N", key("n", { ctrlKey: true }), "page:new"],
    ["Esc", key("Escape"), "page:esc"],
    ["a plain letter", key("a"), undefined],
    ["Enter", key("Enter"), undefined],
  ])("while typing in a box, %s runs %j", (_case, event, id) => {
    expect(findShortcut([page, global, [shortcut("enter", "Enter")]], event, { modalOpen: false, inTextEntry: true })?.id).toBe(id);
  });

  it.each([
    [false, true, "second"],
    [true, false, "first"],
    [false, false, undefined],
  ])("lets a shortcut whose condition is %s stand aside for a later one whose condition is %s: %j", (first, second, id) => {
    const list = [shortcut("first", "Ctrl+S", { when: () => first }), shortcut("second", "Ctrl+S", { when: () => second })];
    expect(findShortcut([list], key("s", { ctrlKey: true }), idle)?.id).toBe(id);
  });

  it("runs a plain letter when the focus is not in a text box", () => {
    expect(findShortcut([page, global], key("a"), idle)?.id).toBe("page:letter");
  });

  it.each([
    ["F8", key("F8"), undefined],
    ["Ctrl+N", key("n", { ctrlKey: true }), undefined],
    ["F1 marked inModal", key("F1"), "global:modal"],
  ])("while a dialog is open, %s finds %j", (_case, event, id) => {
    expect(findShortcut([page, global], event, { modalOpen: true, inTextEntry: false })?.id).toBe(id);
  });
});

describe("isTextEntry", () => {
  it.each([
    ["a text box", () => document.createElement("input"), true],
    ["a search box", () => Object.assign(document.createElement("input"), { type: "search" }), true],
    ["a number box", () => Object.assign(document.createElement("input"), { type: "number" }), true],
    ["a checkbox", () => Object.assign(document.createElement("input"), { type: "checkbox" }), false],
    ["a text area", () => document.createElement("textarea"), true],
    ["a drop-down list", () => document.createElement("select"), true],
    ["a button", () => document.createElement("button"), false],
    ["the page body", () => document.body, false],
  ])("%s is %s", (_case, make, result) => {
    expect(isTextEntry(make())).toBe(result);
  });
});
