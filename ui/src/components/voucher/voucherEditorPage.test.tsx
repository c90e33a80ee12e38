import { useEffect, useRef } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { INVALIDATE, mergeInvalidations, type InvalidationEntry } from "../../lib/invalidation";
import { createQueryClient } from "../../lib/queryClient";
import { toast } from "../../lib/toast";
import { renderWithProviders } from "../../test/render";
import { installFakeShell, removeFakeShell, type FakeReply } from "../../test/shell";
import { useVoucherSave } from "./voucherEditorPage";

afterEach(() => {
  removeFakeShell();
});

const STOCK_AND_MONEY = mergeInvalidations(INVALIDATE.stock, INVALIDATE.money);

function SaveButton(props: { command: string; list: string; get: string; correcting: boolean; onSaved: (saved: unknown) => void }) {
  const alive = useRef(true);
  useEffect(
    () => () => {
      alive.current = false;
    },
    [],
  );
  const save = useVoucherSave<unknown, { note: string }>({ ...props, successMessage: "Saved it", alive });
  return (
    <button type="button" onClick={() => save.mutate(props.correcting ? { id: 4, input: { note: "x" } } : { input: { note: "x" } })}>
      Save
    </button>
  );
}

describe("useVoucherSave", () => {
  it.each<[string, boolean, string, Record<string, unknown>, InvalidationEntry[]]>([
    ["a new voucher joins its list", false, "sales_create", { input: { note: "x" } }, [["sales_list"], ...STOCK_AND_MONEY]],
    [
      "a correction also refreshes the voucher it replaces",
      true,
      "sales_revise",
      { id: 4, input: { note: "x" } },
      [["sales_list"], ["sales_get"], ...STOCK_AND_MONEY],
    ],
  ])("%s: it runs the command once, refreshes, confirms and hands over what was saved", async (_, correcting, command, args, keys) => {
    const shell = installFakeShell({ [command]: () => ({ ok: { id: 12 } }) });
    const client = createQueryClient();
    const invalidate = vi.spyOn(client, "invalidateQueries");
    const success = vi.spyOn(toast, "success");
    const onSaved = vi.fn();
    renderWithProviders(<SaveButton command={command} list="sales_list" get="sales_get" correcting={correcting} onSaved={onSaved} />, client);

    await userEvent.setup().click(screen.getByRole("button", { name: "Save" }));

    await waitFor(() => expect(onSaved).toHaveBeenCalledTimes(1));
    expect(onSaved).toHaveBeenCalledWith({ id: 12 });
    expect(shell.callsOf(command).map((call) => call.args)).toEqual([args]);
    expect(invalidate.mock.calls.map(([filters]) => filters?.queryKey)).toEqual(keys);
    expect(success).toHaveBeenCalledWith("Saved it");
  });

  it("does not hand over a save that answers after the editor has gone", async () => {
    let answer: (reply: FakeReply) => void = () => undefined;
    const shell = installFakeShell({ purchases_create: () => new Promise<FakeReply>((resolve) => (answer = resolve)) });
    const client = createQueryClient();
    const invalidate = vi.spyOn(client, "invalidateQueries");
    const onSaved = vi.fn();
    const view = renderWithProviders(
      <SaveButton command="purchases_create" list="purchases_list" get="purchases_get" correcting={false} onSaved={onSaved} />,
      client,
    );

    await userEvent.setup().click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(shell.callsOf("purchases_create")).toHaveLength(1));
    view.unmount();
    answer({ ok: { id: 3 } });

    // The books changed all the same, so the lists are refreshed even though nobody is told.
    await waitFor(() => expect(invalidate).toHaveBeenCalled());
    expect(invalidate.mock.calls.map(([filters]) => filters?.queryKey)).toEqual([["purchases_list"], ...STOCK_AND_MONEY]);
    expect(onSaved).not.toHaveBeenCalled();
  });
});
