import type { QueryKey } from "@tanstack/react-query";

/**
 * What a write makes stale: an array of key elements matching every cached query whose key begins
 * with them, or a bare command name standing for [name].
 */
export type InvalidationEntry = string | readonly unknown[];

export type InvalidationList = readonly InvalidationEntry[];

export function invalidationKey(entry: InvalidationEntry): QueryKey {
  return typeof entry === "string" ? [entry] : entry;
}

/** The queries a change of stock, of money or of the backups shows up in. */
export const INVALIDATE = {
  stock: [["stock_summary"], ["products_list"], ["dashboard_summary"]],
  money: [
    ["payments_list"],
    ["payments_history"],
    ["customer_outstanding"],
    ["supplier_outstanding"],
    ["dashboard_summary"],
  ],
  /**
   * The status bar's backup state: the diagnostics (backups set up, the last check, a staged
   * restore) and the backups folder's list, whose newest file is the last backup everywhere.
   */
  backupState: [["app_diagnostics"], ["backup_list"]],
} as const satisfies Record<string, InvalidationList>;

/** Joins invalidation lists, keeping the first of entries with the same JSON text, in order. */
export function mergeInvalidations(...lists: InvalidationList[]): InvalidationEntry[] {
  const seen = new Set<string>();
  const merged: InvalidationEntry[] = [];
  for (const list of lists) {
    for (const entry of list) {
      const text = JSON.stringify(entry);
      if (!seen.has(text)) {
        seen.add(text);
        merged.push(entry);
      }
    }
  }
  return merged;
}
