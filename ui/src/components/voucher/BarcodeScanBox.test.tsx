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
    expect(onProduct).toHaveBeenCalledWith(HAMMER);
    expect(shell.callsOf("products_by_barcode").map((call) => call.args)).toEqual([{ code: "8901234567890" }]);
    await waitFor(() => expect(box.value).toBe(""));
    expect(document.activeElement).toBe(box);
    expect(error).not.toHaveBeenCalled();
    expect(onSubmit).not.toHaveBeenCalled();
  });

  it("drops further Enters while a look-up is still running, then scans again once it is over", async () => {
    let answer: (reply: FakeReply) => void = () => undefined;
    const { box, user, shell, onProduct } = renderBox(
      () =>
        new Promise<FakeReply>((resolve) => {
          answer = resolve;
        }),
    );
    await user.type(box, "8901234567890{Enter}{Enter}{Enter}");
    await waitFor(() => expect(shell.callsOf("products_by_barcode")).toHaveLength(1));
    expect(onProduct).not.toHaveBeenCalled();
    expect(box.getAttribute("aria-busy")).toBe("true");

    answer({ ok: HAMMER });
    await waitFor(() => expect(onProduct).toHaveBeenCalledTimes(1));
    await waitFor(() => expect(box.value).toBe(""));
    expect(shell.callsOf("products_by_barcode")).toHaveLength(1);
    expect(box.getAttribute("aria-busy")).toBeNull();

    // The guard is lifted once the answer is in: the next scan goes through.
    await user.type(box, "8901234567890{Enter}");
    await waitFor(() => expect(shell.callsOf("products_by_barcode")).toHaveLength(2));
    answer({ ok: HAMMER });
    await waitFor(() => expect(onProduct).toHaveBeenCalledTimes(2));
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
