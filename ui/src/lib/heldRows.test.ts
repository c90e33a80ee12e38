import { describe, expect, it } from "vitest";
import { HeldRows } from "./heldRows";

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

describe("HeldRows", () => {
  it("puts the pieces' rows back as the same records, members in the same order", () => {
    const held = new HeldRows();
    for (const piece of [rows(1, 3), rows(4, 4), rows(5, 9)]) held.add(JSON.stringify(piece));
    // The text the core wrote for the list, byte for byte.
    expect(JSON.stringify({ ok: held.finish() })).toBe(JSON.stringify({ ok: rows(1, 9) }));
  });

  it("keeps no piece's text once it is read, and shows the rows read so far in order", () => {
    const held = new HeldRows();
    held.add(JSON.stringify(rows(1, 5)));
    expect(held.heldChars).toBe(0);
    expect(held.sofar).toEqual(rows(1, 5));
    held.add(JSON.stringify(rows(6, 20)));
    expect(held.heldChars).toBe(0);
    expect(held.sofar).toHaveLength(20);
    // `finish` completes the same list: no second copy of the rows is made.
    const sofar = held.sofar;
    expect(held.finish()).toBe(sofar);
  });

  it("reads the rest from text after a cut inside a row, keeping the rows already read", () => {
    // Cut at the text between two objects of a row's own list: neither side parses alone.
    const inner = JSON.stringify(rows(5, 12)).slice(1, -1);
    const cut = inner.indexOf('},{"id":2}');
    expect(cut).toBeGreaterThan(0);
    const rest = inner.slice(cut + 2);
    const next = rest.indexOf(',{"id":11,');
    const held = new HeldRows();
    held.add(JSON.stringify(rows(1, 4)));
    held.add(`[${inner.slice(0, cut + 1)}]`);
    held.add(`[${rest.slice(0, next)}]`);
    // Whole rows, but after the cut: kept as text too.
    held.add(`[${rest.slice(next + 1)}]`);
    expect(held.sofar).toHaveLength(4);
    expect(held.heldChars).toBe(inner.length - 2);
    expect(JSON.stringify(held.finish())).toBe(JSON.stringify(rows(1, 12)));
    expect(held.heldChars).toBe(0);
  });

  it.each([
    ["a piece that is not a list", ['{"id":1}']],
    ["text pieces that never make a list", ["[{", '"id":1}]']],
  ])("throws for %s", (_case, pieces) => {
    const held = new HeldRows();
    expect(() => {
      for (const piece of pieces) held.add(piece);
      held.finish();
    }).toThrow();
  });
});
