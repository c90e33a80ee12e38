import type { Shortcut } from "../../lib/shortcuts";
import { cyclePane, focusPageSearch } from "./panes";

const FUNCTION_KEYS: ReadonlyArray<readonly [string, string, string]> = [
  ["F1", "Help", "/about"],
  ["F2", "Items", "/products"],
  ["F3", "Parties", "/customers"],
  ["F4", "Stock", "/stock-ledger"],
  ["F5", "Payments", "/payments"],
  ["F6", "Expenses", "/expenses"],
  ["F7", "Reports", "/reports"],
  ["F8", "New Sale", "/sales/new"],
  ["F9", "New Purchase", "/purchases/new"],
  ["F10", "Dashboard", "/"],
  ["F11", "Backup", "/backup"],
  ["F12", "Settings", "/settings"],
];

// Most used at the counter first: when the status bar is short of room it keeps these the longest.
const MOST_USED_FIRST = ["F8", "F2", "F3", "F5", "F10", "F4", "F9", "F6", "F7", "F1", "F11", "F12"];

/** Where a global key stands in the status bar's keep order (lower stays longer); unknown keys last. */
export function globalKeyRank(keys: string): number {
  const index = MOST_USED_FIRST.indexOf(keys);
  return index < 0 ? MOST_USED_FIRST.length : index;
}

/** The frame's own shortcuts, in the order the status bar lists them. */
export function globalShortcuts(navigate: (path: string) => void, toggleFullscreen: () => void): Shortcut[] {
  return [
    ...FUNCTION_KEYS.map(([keys, label, path]) => ({ id: `global:${keys}`, keys, label, onRun: () => navigate(path) })),
    { id: "global:search", keys: "Ctrl+F", label: "Search", hidden: true, onRun: () => focusPageSearch() },
    { id: "global:pane-next", keys: "Ctrl+F6", label: "Next pane", hidden: true, onRun: () => cyclePane(1) },
    { id: "global:pane-prev", keys: "Ctrl+Shift+F6", label: "Previous pane", hidden: true, onRun: () => cyclePane(-1) },
    { id: "global:fullscreen", keys: "Ctrl+Shift+F", label: "Full screen", hidden: true, onRun: toggleFullscreen },
  ];
}
