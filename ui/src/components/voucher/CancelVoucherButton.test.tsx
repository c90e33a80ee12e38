import { afterEach, describe, expect, it, vi } from "vitest";
import { screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { createQueryClient } from "../../lib/queryClient";
import { toast } from "../../lib/toast";
import { renderWithProviders } from "../../test/render";
import { installFakeShell, CORE_REFUSAL, removeFakeShell, type FakeReply } from "../../test/shell";
import { CancelVoucherButton } from "./CancelVoucherButton";

afterEach(() => {
  removeFakeShell();
});

const REFRESHED = [["sales_get"], ["sales_list"], ["stock_summary"], ["payments_list"]];

function renderButton(reply: () => FakeReply | Promise<FakeReply>, command = "sales_cancel") {
  const shell = installFakeShell({ [command]: reply });
  const client = createQueryClient();
  const invalidate = vi.spyOn(client, "invalidateQueries");
  const onDone = vi.fn();
  // Toasts outlive a test in the toast library's own store, so they are counted at the call.
  const success = vi.spyOn(toast, "success");
  const error = vi.spyOn(toast, "error");
  renderWithProviders(<CancelVoucherButton command={command} id={42} invalidates={REFRESHED} onDone={onDone} />, client);
  const refreshed = () => invalidate.mock.calls.map(([filters]) => filters?.queryKey);
  return { shell, onDone, refreshed, success, error, user: userEvent.setup() };
}

async function openDialog(user: ReturnType<typeof userEvent.setup>) {
  await user.click(screen.getByRole("button", { name: "Cancel voucher" }));
  return screen.getByRole("alertdialog", { name: "Cancel this voucher?" });
}

/** The dialog's own "Cancel voucher", not the button that opened it. */
function confirmButton(): HTMLElement {
  return within(screen.getByRole("alertdialog")).getByRole("button", { name: /(Cancelling…|Cancel voucher)$/ });
}

describe("CancelVoucherButton", () => {
  it("explains what cancelling does and puts the focus in the reason", async () => {
    const { user, shell } = renderButton(() => ({ ok: null }));
    const dialog = await openDialog(user);
    expect(dialog.textContent).toContain(
      "The stock it moved goes back, and any payment it recorded is removed. The voucher stays in your records marked as cancelled — its number is not reused.",
    );
    expect(dialog.textContent).toContain("Shown in your records and on the printed copy.");
    const reason = screen.getByRole("textbox", { name: "Reason" });
    expect(reason.getAttribute("placeholder")).toBe("e.g. Wrong customer, duplicate entry");
    await waitFor(() => expect(document.activeElement).toBe(reason));
    expect(shell.calls).toEqual([]);
  });

  it.each([
    ["the trimmed reason", "  Wrong customer  ", "Wrong customer"],
    ["null for a blank reason", "   ", null],
    ["null when nothing was typed", "", null],
  ])("cancels with the id and %s, then refreshes, confirms and closes", async (_case, typed, sent) => {
    const { user, shell, onDone, refreshed, success, error } = renderButton(() => ({ ok: { id: 42, status: "cancelled" } }));
    await openDialog(user);
    if (typed !== "") {
      await user.type(screen.getByRole("textbox", { name: "Reason" }), typed);
    }
    await user.click(confirmButton());

    await waitFor(() => expect(success).toHaveBeenCalledWith("Voucher cancelled"));
    expect(error).not.toHaveBeenCalled();
    expect(shell.callsOf("sales_cancel").map((c) => c.args)).toEqual([{ id: 42, reason: sent }]);
    expect(refreshed()).toEqual(REFRESHED);
    expect(onDone).toHaveBeenCalledTimes(1);
    await waitFor(() => expect(screen.queryByRole("alertdialog")).toBeNull());

    await openDialog(user);
    expect((screen.getByRole("textbox", { name: "Reason" }) as HTMLInputElement).value).toBe("");
  });

  it("holds the reason to the 200 characters the core keeps, pasted or typed past them", async () => {
    const { user, shell } = renderButton(() => ({ ok: { id: 42, status: "cancelled" } }));
    await openDialog(user);
    const reason = screen.getByRole("textbox", { name: "Reason" }) as HTMLInputElement;
    await waitFor(() => expect(document.activeElement).toBe(reason));
    await user.paste(`${"a".repeat(197)}bcdefghij`);
    expect(reason.value).toBe(`${"a".repeat(197)}bcd`);
    await user.keyboard("{Backspace}{Backspace}xyz");
    expect(reason.value).toBe(`${"a".repeat(197)}bxy`);
    await user.click(confirmButton());
    await waitFor(() => expect(shell.callsOf("sales_cancel")).toHaveLength(1));
    expect(shell.callsOf("sales_cancel")[0]?.args).toEqual({ id: 42, reason: `${"a".repeat(197)}bxy` });
  });

  it("shows the core's refusal unchanged and keeps the dialog and the reason", async () => {
    const { user, shell, onDone, refreshed, success, error } = renderButton(() => CORE_REFUSAL, "purchases_cancel");
    await openDialog(user);
    await user.type(screen.getByRole("textbox", { name: "Reason" }), "Duplicate entry");
    await user.click(confirmButton());

    expect(await screen.findByText("Database error: database is locked")).toBeTruthy();
    expect(shell.callsOf("purchases_cancel").map((c) => c.args)).toEqual([{ id: 42, reason: "Duplicate entry" }]);
    expect(screen.getByRole("alertdialog", { name: "Cancel this voucher?" })).toBeTruthy();
    expect((screen.getByRole("textbox", { name: "Reason" }) as HTMLInputElement).value).toBe("Duplicate entry");
    expect(error).toHaveBeenCalledWith("Database error: database is locked");
    expect(success).not.toHaveBeenCalled();
    expect(refreshed()).toEqual([]);
    expect(onDone).not.toHaveBeenCalled();
  });

  it("says it is cancelling and holds Keep it while the command runs", async () => {
    let answer: (reply: FakeReply) => void = () => undefined;
    const { user } = renderButton(() => new Promise<FakeReply>((resolve) => (answer = resolve)));
    await openDialog(user);
    await user.click(confirmButton());

    await waitFor(() => expect(confirmButton().textContent).toBe("Cancelling…"));
    expect(confirmButton().getAttribute("aria-busy")).toBe("true");
    expect((screen.getByRole("button", { name: "Keep it" }) as HTMLButtonElement).disabled).toBe(true);
    await user.keyboard("{Escape}");
    expect(screen.getByRole("alertdialog")).toBeTruthy();

    answer({ ok: null });
    await waitFor(() => expect(screen.queryByRole("alertdialog")).toBeNull());
  });

  it("cancels with Enter in the reason, once, however often it is pressed while the command runs", async () => {
    let answer: (reply: FakeReply) => void = () => undefined;
    const { user, shell } = renderButton(() => new Promise<FakeReply>((resolve) => (answer = resolve)));
    await openDialog(user);
    const reason = screen.getByRole("textbox", { name: "Reason" });
    await waitFor(() => expect(document.activeElement).toBe(reason));
    await user.keyboard("Supplier refused the return{Enter}");
    await waitFor(() => expect(confirmButton().textContent).toBe("Cancelling…"));
    await user.keyboard("{Enter}");
    answer({ ok: null });
    await waitFor(() => expect(screen.queryByRole("alertdialog")).toBeNull());
    expect(shell.callsOf("sales_cancel").map((c) => c.args)).toEqual([{ id: 42, reason: "Supplier refused the return" }]);
  });

  it("starts with an empty reason when opened again after Esc", async () => {
    const { user, shell } = renderButton(() => ({ ok: null }));
    await openDialog(user);
    await user.type(screen.getByRole("textbox", { name: "Reason" }), "Wrong return");
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("alertdialog")).toBeNull();
    await openDialog(user);
    const reason = screen.getByRole("textbox", { name: "Reason" }) as HTMLInputElement;
    expect(reason.value).toBe("");
    await waitFor(() => expect(document.activeElement).toBe(reason));
    await user.keyboard("Supplier refused the return{Enter}");
    await waitFor(() => expect(shell.callsOf("sales_cancel").map((c) => c.args)).toEqual([{ id: 42, reason: "Supplier refused the return" }]));
  });

  it("closes on Keep it without calling the core", async () => {
    const { user, shell } = renderButton(() => ({ ok: null }));
    await openDialog(user);
    await user.click(screen.getByRole("button", { name: "Keep it" }));
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(shell.calls).toEqual([]);
  });
});
