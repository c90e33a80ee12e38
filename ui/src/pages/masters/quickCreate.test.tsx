import { afterEach, describe, expect, it, vi } from "vitest";
import { configure, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useCommandQuery } from "../../lib/commandQuery";
import { renderWithProviders } from "../../test/render";
import { installFakeShell, removeFakeShell, type FakeReply } from "../../test/shell";
import { NewCustomerDialog, NewSupplierDialog } from "./quickCreate";
import type { Party } from "./types";

// These tests type whole forms; on a machine busy with the other suites that takes longer than the defaults.
configure({ asyncUtilTimeout: 5_000 });
vi.setConfig({ testTimeout: 20_000 });

afterEach(() => {
  removeFakeShell();
});

/** What a voucher editor's supplier picker reads: the caller must find the new party in it. */
function SupplierNames() {
  const list = useCommandQuery<Party[]>("suppliers_list", { search: null });
  return <p data-testid="names">{(list.data ?? []).map((party) => party.name).join(", ")}</p>;
}

function partyShell(resource: string, refuse?: string) {
  let parties: Array<{ id: number; name: string }> = [];
  return installFakeShell({
    [`${resource}_list`]: () => ({ ok: parties }),
    [`${resource}_create`]: ({ input }): FakeReply => {
      if (refuse !== undefined) {
        return { err: { code: "MESSAGE", message: refuse } };
      }
      const party = { ...(input as { name: string }), id: 31 };
      parties = [...parties, party];
      return { ok: party };
    },
  });
}

describe("quick creation", () => {
  it("starts a supplier from the typed name, and hands it back once the supplier lists show it", async () => {
    const user = userEvent.setup();
    const shell = partyShell("suppliers");
    const onClose = vi.fn();
    const seen: unknown[] = [];
    const onCreated = vi.fn(() => seen.push(client.getQueryData(["suppliers_list", { search: null }])));
    const { client } = renderWithProviders(
      <>
        <SupplierNames />
        <NewSupplierDialog open onClose={onClose} onCreated={onCreated} name="Gupta Sanitary" />
      </>,
    );
    const dialog = screen.getByRole("dialog", { name: "New supplier" });
    expect((within(dialog).getByPlaceholderText("Party / ledger name") as HTMLInputElement).value).toBe("Gupta Sanitary");
    expect(within(dialog).getByRole("combobox", { name: "GST registration" })).toBeTruthy();
    expect(within(dialog).queryByText("Credit limit (₹)")).toBeNull();
    await user.click(within(dialog).getByRole("button", { name: "Save" }));
    await waitFor(() => expect(onCreated).toHaveBeenCalledTimes(1));
    expect(onCreated.mock.calls[0]).toEqual([expect.objectContaining({ id: 31, name: "Gupta Sanitary", gst_registration: "regular" })]);
    expect(seen).toEqual([[expect.objectContaining({ id: 31, name: "Gupta Sanitary" })]]);
    expect(await screen.findByText("Gupta Sanitary")).toBeTruthy();
    expect(onClose).toHaveBeenCalled();
    expect(await screen.findByText("Supplier added")).toBeTruthy();
    expect(shell.callsOf("suppliers_create")).toHaveLength(1);
  });

  it("keeps the dialog and what was typed when the core refuses", async () => {
    const user = userEvent.setup();
    partyShell("customers", "Enter a valid email address");
    const onClose = vi.fn();
    const onCreated = vi.fn();
    renderWithProviders(<NewCustomerDialog open onClose={onClose} onCreated={onCreated} name="Ravi" />);
    const dialog = screen.getByRole("dialog", { name: "New customer" });
    expect(within(dialog).queryByText("Credit limit (₹)")).toBeNull();
    expect(within(dialog).queryByRole("combobox", { name: "GST registration" })).toBeNull();
    await user.click(within(dialog).getByRole("button", { name: "Save" }));
    expect(await screen.findByText("Enter a valid email address")).toBeTruthy();
    expect(onCreated).not.toHaveBeenCalled();
    expect(onClose).not.toHaveBeenCalled();
    expect((within(dialog).getByPlaceholderText("Party / ledger name") as HTMLInputElement).value).toBe("Ravi");
  });
});
