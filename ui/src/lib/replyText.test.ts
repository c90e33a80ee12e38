import { describe, expect, it, vi } from "vitest";
import { parseReplyText } from "./replyText";

/** A row shaped like a listed voucher, with the awkward values a list can hold. */
function row(id: number, extra: Record<string, unknown> = {}) {
  return {
    id,
    invoice_no: `INV/25/${id}`,
    customer_name: id % 3 === 0 ? null : id % 3 === 1 ? "मेहता हार्डवेयर 🔩" : 'Quote "and" back\\slash',
    total: id % 2 === 0 ? Number.MAX_SAFE_INTEGER : -Number.MAX_SAFE_INTEGER,
    bill_discount_steps: [] as unknown[],
    ...extra,
  };
}

const rows = (count: number, extra?: (id: number) => Record<string, unknown>) =>
  Array.from({ length: count }, (_, index) => row(index + 1, extra?.(index + 1)));

describe("parseReplyText", () => {
  // Small slices so that every list of rows below is cut many times, at every kind of place. The
  // last column: whether the text is read in slices, never whole.
  it.each([
    ["a small value", { ok: "Hello" }, false],
    ["an error", { err: { code: "MESSAGE", message: "Unit not found" } }, false],
    ["an empty list", { ok: [] }, false],
    ["a list of plain values", { ok: Array.from({ length: 200 }, (_, index) => (index % 2 === 0 ? index : `v${index}`)) }, false],
    ["rows with Unicode, quotes, nulls and extreme integers", { ok: rows(300) }, true],
    [
      "rows whose text holds the row boundary itself",
      { ok: rows(120, (id) => ({ notes: `x},{"id":${id}},{"id": y`, cancel_reason: "},{" })) },
      true,
    ],
    [
      "rows holding lists of objects that begin with the same key",
      { ok: rows(150, (id) => ({ bill_discount_steps: [{ id: 1, kind: "percent" }, { id: 2, kind: "amount" }], revised_from_id: id })) },
      true,
    ],
    ["a list with one long row", { ok: [row(1, { notes: "n".repeat(5_000) }), row(2)] }, true],
  ])("reads %s exactly as JSON.parse does", async (_, value, sliced) => {
    const text = JSON.stringify(value);
    const expected: unknown = JSON.parse(text);
    const parse = vi.spyOn(JSON, "parse");
    await expect(parseReplyText(text, 64)).resolves.toEqual(expected);
    const longest = Math.max(...parse.mock.calls.map(([parsed]) => parsed.length));
    expect(parse.mock.calls.length > 1).toBe(sliced);
    if (sliced) {
      expect(longest).toBeLessThan(text.length);
    }
  });

  it("reads a text that only looks like one long list as JSON.parse does", async () => {
    // Begins with {"ok":[ and ends with ]}, but is two lists.
    const odd = `{"ok":[${JSON.stringify(rows(40)).slice(1, -1)}],"more":[${JSON.stringify(rows(40)).slice(1, -1)}]}`;
    await expect(parseReplyText(odd, 64)).resolves.toEqual(JSON.parse(odd));
  });

  it.each([
    ["a cut-off list", '{"ok":[{"id":1},{"id":2}'],
    ["a broken row inside a long list", `{"ok":[${JSON.stringify(rows(60)).slice(1, -1)},{"id":7,}]}`],
    ["not JSON", "{ok: 1}"],
  ])("refuses %s as JSON.parse does", async (_, text) => {
    await expect(parseReplyText(text, 64)).rejects.toThrow(SyntaxError);
  });

  it("gives the page back between the slices of a long list, and not for a short reply", async () => {
    const long = JSON.stringify({ ok: rows(400) });
    let timerRan = false;
    setTimeout(() => {
      timerRan = true;
    }, 0);
    await parseReplyText(long, 1_024);
    expect(timerRan).toBe(true);

    timerRan = false;
    setTimeout(() => {
      timerRan = true;
    }, 0);
    await parseReplyText(JSON.stringify({ ok: rows(3) }), 1_024);
    expect(timerRan).toBe(false);
  });
});
