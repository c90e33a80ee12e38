/** Sorting of the data grid: a copy, stable, missing values last whichever the direction. */

export type SortDirection = "asc" | "desc";
export type SortState = { key: string; direction: SortDirection } | null;

/** A click on a sortable header: not sorted, ascending, descending, not sorted again. */
export function nextSort(current: SortState, key: string): SortState {
  if (current === null || current.key !== key) {
    return { key, direction: "asc" };
  }
  return current.direction === "asc" ? { key, direction: "desc" } : null;
}

const collator = new Intl.Collator();

function compareValues(a: unknown, b: unknown): number {
  if (typeof a === "number" && typeof b === "number") {
    return a - b;
  }
  return collator.compare(String(a), String(b));
}

function isMissing(value: unknown): boolean {
  return value === null || value === undefined;
}

export function sortRows<R>(rows: readonly R[], direction: SortDirection, valueOf: (row: R) => unknown): R[] {
  const sign = direction === "asc" ? 1 : -1;
  // Decorate once: the sort value of a row may be computed, and 100,000 rows are not rare.
  const decorated = rows.map((row, index) => ({ row, index, value: valueOf(row) }));
  decorated.sort((left, right) => {
    const leftMissing = isMissing(left.value);
    const rightMissing = isMissing(right.value);
    if (leftMissing || rightMissing) {
      return leftMissing === rightMissing ? left.index - right.index : leftMissing ? 1 : -1;
    }
    const order = compareValues(left.value, right.value) * sign;
    return order !== 0 && !Number.isNaN(order) ? order : left.index - right.index;
  });
  return decorated.map((entry) => entry.row);
}

/** Where the current row goes for a navigation key; undefined when the key is not one. */
export function moveIndex(key: string, current: number, count: number, pageRows: number): number | undefined {
  if (count === 0) {
    return undefined;
  }
  const last = count - 1;
  const page = Math.max(1, pageRows);
  const clamp = (index: number) => Math.min(Math.max(index, 0), last);
  switch (key) {
    case "ArrowDown":
      return clamp(current + 1);
    case "ArrowUp":
      return clamp(current - 1);
    case "PageDown":
      return clamp(current + page);
    case "PageUp":
      return clamp(current - page);
    case "Home":
      return 0;
    case "End":
      return last;
    default:
      return undefined;
  }
}

/** Whole rows that fit in the visible height, less one, at least one. */
export function rowsPerPage(visibleHeight: number, rowHeight: number): number {
  return Math.max(1, Math.floor(visibleHeight / rowHeight) - 1);
}
