import { describe, expect, it } from "vitest";
import { moveIndex, nextSort, rowsPerPage, sortRows, type SortState } from "./gridSort";

type Row = { id: number; name: string | null; qty: number | null | undefined };

const rows: Row[] = [
  { id: 1, name: "Nails", qty: 30 },
  { id: 2, name: null, qty: 5 },
  { id: 3, name: "bolts", qty: null },
  { id: 4, name: "Anchors", qty: 30 },
  { id: 5, name: "Washers", qty: undefined },
  { id: 6, name: null, qty: 100 },
  { id: 7, name: "anchors", qty: 5 },
];

const ids = (sorted: Row[]) => sorted.map((row) => row.id);

describe("sortRows", () => {
  it.each([
    ["asc", [7, 4, 3, 1, 5, 2, 6]],
    ["desc", [5, 1, 3, 4, 7, 2, 6]],
  ] as const)("puts missing names last when %s and keeps ties in their given order", (direction, expected) => {
    expect(ids(sortRows(rows, direction, (row) => row.name))).toEqual(expected);
  });

  it.each([
    ["asc", [2, 7, 1, 4, 6, 3, 5]],
    ["desc", [6, 1, 4, 2, 7, 3, 5]],
  ] as const)("compares numbers as numbers, %s, with null and undefined last", (direction, expected) => {
    expect(ids(sortRows(rows, direction, (row) => row.qty))).toEqual(expected);
  });

  it("compares numbers numerically, not as text", () => {
    const values = [{ v: 10 }, { v: 9 }, { v: 100 }];
    expect(sortRows(values, "asc", (row) => row.v).map((row) => row.v)).toEqual([9, 10, 100]);
  });

  it("sorts a copy and leaves the given rows alone", () => {
    const before = ids(rows);
    sortRows(rows, "asc", (row) => row.name);
    expect(ids(rows)).toEqual(before);
  });

  it("is stable over a large run of equal values", () => {
    const many = Array.from({ length: 5000 }, (_, index) => ({ id: index, group: index % 3 }));
    const sorted = sortRows(many, "desc", (row) => row.group);
    for (let index = 1; index < sorted.length; index += 1) {
      const [previous, current] = [sorted[index - 1]!, sorted[index]!];
      expect(previous.group > current.group || (previous.group === current.group && previous.id < current.id)).toBe(true);
    }
  });
});

describe("nextSort", () => {
  it("cycles a column through ascending, descending and back to the core's order", () => {
    let state: SortState = null;
    const seen: SortState[] = [];
    for (let click = 0; click < 4; click += 1) {
      state = nextSort(state, "name");
      seen.push(state);
    }
    expect(seen).toEqual([{ key: "name", direction: "asc" }, { key: "name", direction: "desc" }, null, { key: "name", direction: "asc" }]);
  });

  it("starts another column at ascending", () => {
    expect(nextSort({ key: "name", direction: "desc" }, "qty")).toEqual({ key: "qty", direction: "asc" });
  });
});

describe("keyboard movement", () => {
  it.each([
    ["ArrowDown", 0, 1],
    ["ArrowDown", 9, 9],
    ["ArrowUp", 0, 0],
    ["ArrowUp", 5, 4],
    ["PageDown", 0, 4],
    ["PageDown", 8, 9],
    ["PageUp", 3, 0],
    ["Home", 7, 0],
    ["End", 2, 9],
    ["Tab", 2, undefined],
  ])("%s from row %i of ten, four to a page, goes to %j", (key, from, to) => {
    expect(moveIndex(key, from, 10, 4)).toBe(to);
  });

  it("moves nowhere in an empty grid", () => {
    expect(moveIndex("ArrowDown", 0, 0, 4)).toBeUndefined();
  });

  it.each([
    [44, 44, 1],
    [440, 44, 9],
    [30, 44, 1],
    [500, 36, 12],
  ])("a visible height of %ipx with %ipx rows pages by %i", (height, row, page) => {
    expect(rowsPerPage(height, row)).toBe(page);
  });
});
