import { describe, expect, it } from "vitest";
import { HeldRows, rowObject } from "./heldRows";

const KEYS = ["id", "invoice_no", "customer_name", "bill_discount_steps", "total"] as const;

function row(id: number): Record<string, unknown> {
  return {
    id,
    invoice_no: `INV/26-27/${id}`,
    customer_name: id % 3 === 0 ? null : id % 3 === 1 ? "मेहता हार्डवेयर 🔩" : 'Quote "},{\\"id\\":" here',
    bill_discount_steps: id % 4 === 0 ? [{ id: 1 }, { id: 2 }] : [],
    total: id % 2 === 0 ? 9_007_199_254_740_991 : -5,
  };
}

const rows = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => row(from + i));

/** A piece as the shell sends it when the keys are told: each row as the list of its values. */
const asValues = (list: Array<Record<string, unknown>>) => JSON.stringify(list.map((r) => KEYS.map((key) => r[key])));

describe("HeldRows", () => {
  it.each([
    ["rows given by their values", [asValues(rows(1, 3)), asValues(rows(4, 4)), asValues(rows(5, 9))], KEYS],
    ["rows given as objects (no keys told)", [JSON.stringify(rows(1, 3)), JSON.stringify(rows(4, 9))], undefined],
    [
      "values and objects mixed, as a row with other keys comes",
      [asValues(rows(1, 2)), `[${JSON.stringify(row(3))},${asValues(rows(4, 4)).slice(1, -1)}]`, asValues(rows(5, 9))],
      KEYS,
    ],
  ])("puts %s back as the same records, members in the same order", (_case, pieces, keys) => {
    const held = new HeldRows(keys);
    for (const piece of pieces) held.add(piece);
    const whole = held.finish();
    // The text the core wrote for the list, byte for byte.
    expect(JSON.stringify({ ok: whole })).toBe(JSON.stringify({ ok: rows(1, 9) }));
  });

  it("keeps no piece's text once it is read, and shows the rows read so far in order", () => {
    const held = new HeldRows(KEYS);
    held.add(asValues(rows(1, 5)));
    expect(held.heldChars).toBe(0);
    expect(held.sofar).toEqual(rows(1, 5));
    held.add(asValues(rows(6, 20)));
    expect(held.heldChars).toBe(0);
    expect(held.sofar).toHaveLength(20);
    // `finish` completes the same list: no second copy of the rows is made.
    const sofar = held.sofar;
    expect(held.finish()).toBe(sofar);
  });

  it("reads the rest from text after a cut inside a row, keeping the rows already read", () => {
    // Cut at the text between two objects of a row's own list: neither side parses alone.
    const inner = JSON.stringify(rows(5, 9)).slice(1, -1);
    const cut = inner.indexOf('},{"id":2}');
    expect(cut).toBeGreaterThan(0);
    const held = new HeldRows(KEYS);
    held.add(asValues(rows(1, 4)));
    held.add(`[${inner.slice(0, cut + 1)}]`);
    held.add(`[${inner.slice(cut + 2)}]`);
    expect(held.sofar).toHaveLength(4);
    expect(held.heldChars).toBe(inner.length - 1);
    expect(JSON.stringify(held.finish())).toBe(JSON.stringify(rows(1, 9)));
    expect(held.heldChars).toBe(0);
  });

  it.each([
    ["a piece that is not a list", ['{"id":1}']],
    ["text pieces that never make a list", ["[{", '"id":1}]']],
  ])("throws for %s", (_case, pieces) => {
    const held = new HeldRows(KEYS);
    expect(() => {
      for (const piece of pieces) held.add(piece);
      held.finish();
    }).toThrow();
  });
});

describe("rowObject", () => {
  it("makes __proto__ an own member, as JSON.parse does", () => {
    const made = rowObject(["__proto__", "id"], [{ polluted: true }, 1]);
    expect(made).toEqual(JSON.parse('{"__proto__":{"polluted":true},"id":1}'));
    expect(Object.getPrototypeOf(made)).toBe(Object.prototype);
    expect(Object.keys(made)).toEqual(["__proto__", "id"]);
  });

  it("refuses values that do not match the keys", () => {
    expect(() => rowObject(["id", "total"], [1])).toThrow("A row's values do not match its keys.");
  });
});
