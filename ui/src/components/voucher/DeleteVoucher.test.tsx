import { afterEach, describe, expect, it, vi } from "vitest";
import { screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { INVALIDATE, mergeInvalidations, type InvalidationEntry } from "../../lib/invalidation";
import { createQueryClient } from "../../lib/queryClient";
import { toast } from "../../lib/toast";
import type { VoucherKind } from "../../lib/voucher/types";
import { renderWithProviders } from "../../test/render";
import { installFakeShell, CORE_REFUSAL, removeFakeShell, type FakeReply } from "../../test/shell";
import { DeleteVoucherButton, DeleteVoucherDialog, type DeletableVoucher } from "./DeleteVoucher";

afterEach(() => {
  removeFakeShell();
});

// The two groups' own contents and their merging are checked with the groups themselves.
const STOCK_AND_MONEY = mergeInvalidations(INVALIDATE.stock, INVALIDATE.money);

const LIVE =
  "The stock it moved goes back and any payment saved with it is removed. It disappears from your lists and reports, and its number is not used again.";
const CANCELLED = "It is already cancelled, so stock and balances do not change. It will no longer appear in your lists.";

function setUp(command: string, reply: () => FakeReply | Promise<FakeReply>) {
  const shell = installFakeShell({ [command]: reply });
  const client = createQueryClient();
  const invalidate = vi.spyOn(client, "invalidateQueries");
  // Toasts outlive a test in the toast library's own store, so they are counted at the call.
  const success = vi.spyOn(toast, "success");
  const error = vi.spyOn(toast, "error");
  const refreshed = () => invalidate.mock.calls.map(([filters]) => filters?.queryKey);
  return { shell, client, success, error, refreshed, user: userEvent.setup() };
}

function dialog(): HTMLElement {
  return screen.getByRole("alertdialog");
}

describe("DeleteVoucherButton", () => {
  it.each<[VoucherKind, DeletableVoucher, string, InvalidationEntry[]]>([
    [
      "sale",
      { id: 7, invoice_no: "INV/26-27/0007", status: "confirmed" },
      "sales_delete",
      [["sales_list"], ["sale_returns_list"], ["sales_get"], ...STOCK_AND_MONEY],
    ],
    [
      "purchase",
      { id: 9, voucher_no: "PUR/26-27/0002", status: "confirmed" },
      "purchases_delete",
      [["purchases_list"], ["purchase_returns_list"], ["purchases_get"], ...STOCK_AND_MONEY],
    ],
  ])("deletes a %s with its kind's command, refreshes its lists, stock and money once each", async (kind, voucher, command, keys) => {
    const { shell, client, success, refreshed, user } = setUp(command, () => ({ ok: null }));
    const onDeleted = vi.fn();
    renderWithProviders(<DeleteVoucherButton kind={kind} voucher={voucher} onDeleted={onDeleted} />, client);
    const number = voucher.invoice_no ?? voucher.voucher_no ?? "";

    await user.click(screen.getByRole("button", { name: "Delete" }));
    expect(within(dialog()).getByRole("heading").textContent).toBe(`Delete ${number}?`);
    expect(dialog().textContent).toContain(LIVE);
    await user.click(within(dialog()).getByRole("button", { name: "Delete" }));

    await waitFor(() => expect(onDeleted).toHaveBeenCalledTimes(1));
    expect(shell.callsOf(command).map((c) => c.args)).toEqual([{ id: voucher.id }]);
    expect(success).toHaveBeenCalledWith(`${number} deleted`);
    expect(refreshed()).toEqual(keys);
    expect(screen.queryByRole("alertdialog")).toBeNull();
  });

  it("asks about this voucher when it has no number, and says so afterwards", async () => {
    const { success, user } = setUp("sales_delete", () => ({ ok: null }));
    renderWithProviders(<DeleteVoucherButton kind="sale" voucher={{ id: 3, invoice_no: null, status: "confirmed" }} />);
    await user.click(screen.getByRole("button", { name: "Delete" }));
    expect(within(dialog()).getByRole("heading").textContent).toBe("Delete this voucher?");
    await user.click(within(dialog()).getByRole("button", { name: "Delete" }));
    await waitFor(() => expect(success).toHaveBeenCalledWith("Voucher deleted"));
  });

  it("tells the user that deleting a cancelled voucher changes no stock or balance", async () => {
    const { user } = setUp("sales_delete", () => ({ ok: null }));
    renderWithProviders(
      <DeleteVoucherButton kind="sale" voucher={{ id: 3, invoice_no: "INV/26-27/0003", status: "cancelled" }} />,
    );
    await user.click(screen.getByRole("button", { name: "Delete" }));
    expect(dialog().textContent).toContain(CANCELLED);
    expect(dialog().textContent).not.toContain(LIVE);
  });

  it("shows the core's refusal unchanged and keeps the dialog open", async () => {
    const { shell, client, success, error, refreshed, user } = setUp("sales_delete", () => CORE_REFUSAL);
    const onDeleted = vi.fn();
    renderWithProviders(
      <DeleteVoucherButton kind="sale" voucher={{ id: 5, invoice_no: "INV/26-27/0005", status: "confirmed" }} onDeleted={onDeleted} />,
      client,
    );
    await user.click(screen.getByRole("button", { name: "Delete" }));
    await user.click(within(dialog()).getByRole("button", { name: "Delete" }));

    expect(await screen.findByText("Database error: database is locked")).toBeTruthy();
    expect(error).toHaveBeenCalledWith("Database error: database is locked");
    expect(shell.callsOf("sales_delete")).toHaveLength(1);
    expect(dialog()).toBeTruthy();
    expect(success).not.toHaveBeenCalled();
    expect(refreshed()).toEqual([]);
    expect(onDeleted).not.toHaveBeenCalled();
  });

  it("closes on Keep it without calling the core", async () => {
    const { shell, user } = setUp("sales_delete", () => ({ ok: null }));
    renderWithProviders(<DeleteVoucherButton kind="sale" voucher={{ id: 5, invoice_no: "INV/26-27/0005" }} />);
    await user.click(screen.getByRole("button", { name: "Delete" }));
    await user.click(within(dialog()).getByRole("button", { name: "Keep it" }));
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(shell.calls).toEqual([]);
  });
});

describe("DeleteVoucherDialog", () => {
  it("is closed while no voucher is given", () => {
    setUp("sales_delete", () => ({ ok: null }));
    renderWithProviders(<DeleteVoucherDialog kind="sale" voucher={null} onClose={() => undefined} />);
    expect(screen.queryByRole("alertdialog")).toBeNull();
  });

  it("stays while the command runs, then closes before the page moves on", async () => {
    let answer: (reply: FakeReply) => void = () => undefined;
    const { user } = setUp("purchases_delete", () => new Promise<FakeReply>((resolve) => (answer = resolve)));
    const order: string[] = [];
    renderWithProviders(
      <DeleteVoucherDialog
        kind="purchase"
        voucher={{ id: 2, voucher_no: "PUR/26-27/0002" }}
        onClose={() => order.push("close")}
        onDeleted={() => order.push("deleted")}
      />,
    );
    await user.click(within(dialog()).getByRole("button", { name: "Delete" }));
    await waitFor(() => expect(within(dialog()).getByRole("button", { name: /Delete$/ }).getAttribute("aria-busy")).toBe("true"));
    expect((within(dialog()).getByRole("button", { name: "Keep it" }) as HTMLButtonElement).disabled).toBe(true);
    await user.keyboard("{Escape}");
    expect(order).toEqual([]);

    answer({ ok: null });
    await waitFor(() => expect(order).toEqual(["close", "deleted"]));
  });
});
