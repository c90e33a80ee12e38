import { createRef, type FormEvent } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { toast } from "../../lib/toast";
import type { Product } from "../../pages/products/types";
import { renderWithProviders } from "../../test/render";
import { installFakeShell, removeFakeShell, type FakeHandler, type FakeReply } from "../../test/shell";
import { BarcodeScanBox } from "./BarcodeScanBox";

afterEach(() => {
  removeFakeShell();
});

const HAMMER: Product = {
  id: 7,
  uuid: "0b7c6f5e-1111-4222-8333-944455556666",
  name: "Claw hammer 500 g",
  sku: "HM-500",
  barcode: "8901234567890",
  hsn_code: "8205",
  category_id: null,
  category_name: null,
  brand_id: null,
  brand_name: null,
  base_unit_id: 1,
  base_unit_name: "Pieces",
  base_unit_symbol: "pcs",
  secondary_unit_id: null,
  conversion_factor: null,
  tax_rate_id: 3,
  tax_rate: 1800,
  tax_rate_name: "GST 18%",
  mrp: 45000,
  purchase_price: 30000,
  sale_price: 42000,
  wholesale_price: null,
  reorder_level: 0,
  rack: null,
  is_service: false,
  is_active: true,
  image_path: null,
  notes: null,
  quantity_on_hand: 12000,
  average_cost: 30000,
  stock_value: 360000,
  created_at: 0,
  updated_at: 0,
};

function renderBox(handler: FakeHandler) {
  const shell = installFakeShell({ products_by_barcode: handler });
  const onProduct = vi.fn();
  const onSubmit = vi.fn((event: FormEvent) => event.preventDefault());
  // Toasts outlive a test in the toast library's own store, so they are counted at the call.
  const error = vi.spyOn(toast, "error");
  const inputRef = createRef<HTMLInputElement>();
  renderWithProviders(
    <form onSubmit={onSubmit}>
      <BarcodeScanBox onProduct={onProduct} inputRef={inputRef} />
      <button type="submit">Save</button>
    </form>,
  );
  const box = screen.getByRole("textbox", { name: "Scan a barcode" }) as HTMLInputElement;
  return { shell, onProduct, onSubmit, error, inputRef, box, user: userEvent.setup() };
}

function isWhollySelected(box: HTMLInputElement): boolean {
  return box.value !== "" && box.selectionStart === 0 && box.selectionEnd === box.value.length;
}

describe("BarcodeScanBox", () => {
  it("shows its placeholder and hands its input to the editor", () => {
    const { box, inputRef } = renderBox(() => ({ ok: null }));
    expect(box.placeholder).toBe("Scan barcode…");
    expect(inputRef.current).toBe(box);
  });

  it("looks up the trimmed code, hands the product over once, clears itself and keeps the focus", async () => {
    const { box, user, shell, onProduct, onSubmit, error } = renderBox(() => ({ ok: HAMMER }));
    await user.type(box, "  8901234567890  {Enter}");

    await waitFor(() => expect(onProduct).toHaveBeenCalledTimes(1));
    expect(onProduct).toHaveBeenCalledWith(HAMMER, expect.any(Number));
    expect(shell.callsOf("products_by_barcode").map((call) => call.args)).toEqual([{ code: "8901234567890" }]);
    await waitFor(() => expect(box.value).toBe(""));
    expect(document.activeElement).toBe(box);
    expect(error).not.toHaveBeenCalled();
    expect(onSubmit).not.toHaveBeenCalled();
  });

  it("takes each Enter's text as one code at once, even while earlier look-ups wait, and hands the products over in scan order", async () => {
    const answers = new Map<string, (reply: FakeReply) => void>();
    const { box, user, shell, onProduct, error } = renderBox(
      (args) =>
        new Promise<FakeReply>((resolve) => {
          answers.set(String(args.code), resolve);
        }),
    );
    await user.type(box, "111{Enter}");
    // The box is empty for the next code before the first one is answered.
    expect(box.value).toBe("");
    expect(box.getAttribute("aria-busy")).toBe("true");
    await user.type(box, "222{Enter}333{Enter}");
    expect(box.value).toBe("");
    await waitFor(() => expect(shell.callsOf("products_by_barcode").map((call) => call.args.code)).toEqual(["111", "222", "333"]));

    // Later codes answered first still wait for the first one's turn.
    answers.get("333")!({ ok: { ...HAMMER, id: 3 } });
    answers.get("222")!({ ok: { ...HAMMER, id: 2 } });
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(onProduct).not.toHaveBeenCalled();
    answers.get("111")!({ ok: { ...HAMMER, id: 1 } });
    await waitFor(() => expect(onProduct).toHaveBeenCalledTimes(3));
    expect(onProduct.mock.calls.map(([product]) => (product as Product).id)).toEqual([1, 2, 3]);
    expect(error).not.toHaveBeenCalled();
    await waitFor(() => expect(box.getAttribute("aria-busy")).toBeNull());
    expect(box.value).toBe("");
    expect(document.activeElement).toBe(box);
  });

  // Each code and the core's reply to it. Every look-up is held until the whole burst is typed, as
  // when the scanner outruns the core, and then answered in the order the case gives.
  type Scanned = { code: string; reply: FakeReply };
  const found = (code: string, id: number): Scanned => ({ code, reply: { ok: { ...HAMMER, id, barcode: code } } });
  const missing = (code: string): Scanned => ({ code, reply: { ok: null } });
  const refused = (code: string, message: string): Scanned => ({ code, reply: { err: { code: "DATABASE", message } } });

  it.each<[string, Scanned[], number[], string, number[], string[], string]>([
    ["an unknown code in the middle", [found("101", 1), missing("999"), found("102", 2)], [2, 1, 0], "", [1, 2], ["No product has the barcode 999"], ""],
    ["an unknown last code", [found("101", 1), missing("999")], [0, 1], "", [1], ["No product has the barcode 999"], "999"],
    ["an unknown last code answered first", [found("101", 1), missing("999")], [1, 0], "", [1], ["No product has the barcode 999"], "999"],
    [
      "two unknown codes, one in the middle and one last",
      [missing("998"), found("101", 1), missing("999")],
      [1, 2, 0],
      "",
      [1],
      ["No product has the barcode 998", "No product has the barcode 999"],
      "999",
    ],
    ["a failed look-up last", [found("101", 1), refused("555", "The database is busy, try again")], [1, 0], "", [1], ["The database is busy, try again"], "555"],
    ["a failure without words", [refused("555", ""), found("101", 1)], [1, 0], "", [1], ["Could not read that barcode"], ""],
    ["the same code three times", [found("101", 1), found("101", 1), found("101", 1)], [2, 0, 1], "", [1, 1, 1], [], ""],
    ["an unknown last code while the next code is being typed", [found("101", 1), missing("999")], [0, 1], "10", [1], ["No product has the barcode 999"], "10"],
  ])("%s: every code in its turn, its own toast, and what the box shows after", async (_case, codes, release, typedAfter, products, toasts, left) => {
    const held: Array<() => void> = [];
    const { box, user, shell, onProduct, error } = renderBox((args) => {
      const scanned = codes[held.length]!;
      expect(args.code).toBe(scanned.code);
      return new Promise<FakeReply>((resolve) => held.push(() => resolve(scanned.reply)));
    });
    await user.type(box, codes.map((scanned) => `${scanned.code}{Enter}`).join("") + typedAfter);
    expect(shell.callsOf("products_by_barcode").map((call) => call.args.code)).toEqual(codes.map((scanned) => scanned.code));
    expect(onProduct).not.toHaveBeenCalled();
    expect(box.value).toBe(typedAfter);
    for (const index of release) {
      held[index]!();
      await new Promise((resolve) => setTimeout(resolve, 5));
    }

    await waitFor(() => expect(box.getAttribute("aria-busy")).toBeNull());
    expect(onProduct.mock.calls.map(([product]) => (product as Product).id)).toEqual(products);
    expect(error.mock.calls.map(([message]) => message)).toEqual(toasts);
    expect(box.value).toBe(left);
    // The code that found nothing is selected, so the next scan types over it; typing goes on untouched.
    expect(isWhollySelected(box)).toBe(left !== "" && typedAfter === "");
    expect(document.activeElement).toBe(box);
  });

  it.each<[string, FakeReply, string]>([
    ["no product has the code", { ok: null }, "No product has the barcode 123-XYZ"],
    ["the core refuses", { err: { code: "DATABASE", message: "The database is busy, try again" } }, "The database is busy, try again"],
    ["the dispatcher refuses with a plain text", { err: "Command products_by_barcode: missing argument" }, "Command products_by_barcode: missing argument"],
    ["the refusal has no message", { err: { code: "IO", message: "" } }, "Could not read that barcode"],
  ])("when %s: an error toast, the text kept and selected, the focus kept", async (_case, reply, message) => {
    const { box, user, onProduct, onSubmit, error } = renderBox(() => reply);
    await user.type(box, " 123-XYZ {Enter}");

    await waitFor(() => expect(error).toHaveBeenCalledWith(message));
    expect(error).toHaveBeenCalledTimes(1);
    expect(onProduct).not.toHaveBeenCalled();
    expect(box.value).toBe(" 123-XYZ ");
    await waitFor(() => expect(isWhollySelected(box)).toBe(true));
    expect(document.activeElement).toBe(box);
    expect(onSubmit).not.toHaveBeenCalled();
  });

  it("takes the focus back when it was lost during the look-up", async () => {
    let answer: (reply: FakeReply) => void = () => undefined;
    const { box, user, onProduct } = renderBox(
      () =>
        new Promise<FakeReply>((resolve) => {
          answer = resolve;
        }),
    );
    await user.type(box, "8901234567890{Enter}");
    await user.click(screen.getByRole("button", { name: "Save" }));
    expect(document.activeElement).not.toBe(box);

    answer({ ok: HAMMER });
    await waitFor(() => expect(onProduct).toHaveBeenCalledTimes(1));
    await waitFor(() => expect(document.activeElement).toBe(box));
  });

  it.each([
    ["an empty box", "{Enter}"],
    ["spaces only", "    {Enter}"],
  ])("does nothing for %s", async (_case, keys) => {
    const { box, user, shell, onProduct, onSubmit, error } = renderBox(() => ({ ok: HAMMER }));
    await user.type(box, keys);

    expect(shell.callsOf("products_by_barcode")).toEqual([]);
    expect(onProduct).not.toHaveBeenCalled();
    expect(error).not.toHaveBeenCalled();
    expect(onSubmit).not.toHaveBeenCalled();

    // The same box still scans once there is a code in it.
    await user.type(box, "8901234567890{Enter}");
    await waitFor(() => expect(onProduct).toHaveBeenCalledTimes(1));
    expect(shell.callsOf("products_by_barcode").map((call) => call.args)).toEqual([{ code: "8901234567890" }]);
  });
});
