import { describe, expect, it, vi } from "vitest";
import { globalShortcuts } from "./globalShortcuts";

describe("globalShortcuts", () => {
  it("lists the twelve function keys and the four unlisted keys, in order, with their identities", () => {
    const list = globalShortcuts(vi.fn(), vi.fn());
    expect(list.map((shortcut) => [shortcut.id, shortcut.keys, shortcut.label, shortcut.hidden === true])).toEqual([
      ["global:F1", "F1", "Help", false],
      ["global:F2", "F2", "Items", false],
      ["global:F3", "F3", "Parties", false],
      ["global:F4", "F4", "Stock", false],
      ["global:F5", "F5", "Payments", false],
      ["global:F6", "F6", "Expenses", false],
      ["global:F7", "F7", "Reports", false],
      ["global:F8", "F8", "New Sale", false],
      ["global:F9", "F9", "New Purchase", false],
      ["global:F10", "F10", "Dashboard", false],
      ["global:F11", "F11", "Backup", false],
      ["global:F12", "F12", "Settings", false],
      ["global:search", "Ctrl+F", "Search", true],
      ["global:pane-next", "Ctrl+F6", "Next pane", true],
      ["global:pane-prev", "Ctrl+Shift+F6", "Previous pane", true],
      ["global:fullscreen", "Ctrl+Shift+F", "Full screen", true],
    ]);
  });

  it("sends each function key to its screen and Ctrl+Shift+F to full screen", () => {
    const navigate = vi.fn();
    const toggleFullscreen = vi.fn();
    const list = globalShortcuts(navigate, toggleFullscreen);
    for (const shortcut of list.slice(0, 12)) shortcut.onRun();
    expect(navigate.mock.calls.map(([path]) => path)).toEqual([
      "/about",
      "/products",
      "/customers",
      "/stock-ledger",
      "/payments",
      "/expenses",
      "/reports",
      "/sales/new",
      "/purchases/new",
      "/",
      "/backup",
      "/settings",
    ]);
    list.at(-1)?.onRun();
    expect(toggleFullscreen).toHaveBeenCalledTimes(1);
  });
});
