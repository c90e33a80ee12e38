import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { QueryClientProvider } from "@tanstack/react-query";
import { renderWithProviders } from "../test/render";
import { installFakeShell, type FakeReply } from "../test/shell";
import { createQueryClient } from "./queryClient";
import { commandQueryKey, useCommandMutation, useCommandQuery, useCommandRows } from "./commandQuery";
import { INVALIDATE, mergeInvalidations } from "./invalidation";
import { toast } from "./toast";
import type { CommandArgs } from "./bridge";

function ListProbe({ label, args }: { label: string; args?: CommandArgs }) {
  const query = useCommandQuery<string[]>("units_list", args);
  return <p data-testid={label}>{query.data?.join(",") ?? "…"}</p>;
}

afterEach(() => {
  delete window.webkit;
});

describe("commandQueryKey", () => {
  it.each([
    ["no arguments", undefined, ["units_list", null]],
    ["an arguments object", { search: "bo" }, ["units_list", { search: "bo" }]],
  ])("keys a read with %s as [name, arguments or null]", (_case, args, key) => {
    expect(commandQueryKey("units_list", args)).toEqual(key);
  });
});

describe("useCommandQuery", () => {
  it("shares one cached call between reads whose arguments differ only in member order", async () => {
    const postMessage = vi.fn((_message: string) => Promise.resolve('{"ok":["Nos","Kg"]}'));
    window.webkit = { messageHandlers: { ipc: { postMessage } } };

    render(
      <QueryClientProvider client={createQueryClient()}>
        <ListProbe label="first" args={{ search: "", activeOnly: true }} />
        <ListProbe label="second" args={{ activeOnly: true, search: "" }} />
      </QueryClientProvider>,
    );

    await waitFor(() => {
      expect(screen.getByTestId("first").textContent).toBe("Nos,Kg");
      expect(screen.getByTestId("second").textContent).toBe("Nos,Kg");
    });
    expect(postMessage).toHaveBeenCalledTimes(1);
  });
});

describe("useCommandMutation", () => {
  function SalesList({ label, args }: { label: string; args?: CommandArgs }) {
    const query = useCommandQuery<number>("sales_list", args);
    return <p data-testid={label}>{query.data ?? "…"}</p>;
  }

  function SaveButton({ onSuccess }: { onSuccess?: (result: unknown, variables: unknown) => void }) {
    const save = useCommandMutation("sales_create", {
      invalidates: mergeInvalidations([["sales_list"]], INVALIDATE.stock),
      successMessage: "Sale saved",
      ...(onSuccess !== undefined ? { onSuccess } : {}),
    });
    return (
      <button type="button" onClick={() => save.mutate({ input: { total: 5 } })}>
        Save
      </button>
    );
  }

  it("refreshes every sales list, searched or not, then confirms and calls the page back", async () => {
    let listed = 0;
    const onSuccess = vi.fn();
    const shell = installFakeShell({
      sales_list: () => ({ ok: ++listed }),
      sales_create: () => ({ ok: 41 }),
    });
    renderWithProviders(
      <>
        <SalesList label="all" />
        <SalesList label="searched" args={{ search: "INV" }} />
        <SaveButton onSuccess={onSuccess} />
      </>,
    );
    await waitFor(() => expect(shell.callsOf("sales_list")).toHaveLength(2));

    await userEvent.click(screen.getByRole("button", { name: "Save" }));
    expect(await screen.findByText("Sale saved")).toBeTruthy();
    await waitFor(() => expect(shell.callsOf("sales_list")).toHaveLength(4));
    expect(shell.callsOf("sales_list").slice(2).map((call) => call.args)).toEqual(expect.arrayContaining([{}, { search: "INV" }]));
    expect(onSuccess).toHaveBeenCalledWith(41, { input: { total: 5 } }, undefined);
    expect(shell.callsOf("sales_create")[0]?.args).toEqual({ input: { total: 5 } });
  });

  it.each([
    ["a core AppError", { err: { code: "MESSAGE", message: "Unit not found" } }, "Unit not found"],
    ["a dispatcher refusal", { err: "invalid args `input` for command `sales_create`: missing field `total`" }, "invalid args `input` for command `sales_create`: missing field `total`"],
  ])("shows %s unchanged in an error toast, without retrying or calling back", async (_case, reply, text) => {
    const onSuccess = vi.fn();
    const success = vi.spyOn(toast, "success");
    const shell = installFakeShell({ sales_list: () => ({ ok: 1 }), sales_create: () => reply as FakeReply });
    renderWithProviders(
      <>
        <SalesList label="all" />
        <SaveButton onSuccess={onSuccess} />
      </>,
    );
    await screen.findByText("1");
    await userEvent.click(screen.getByRole("button", { name: "Save" }));
    expect(await screen.findByText(text)).toBeTruthy();
    expect(shell.callsOf("sales_create")).toHaveLength(1);
    expect(shell.callsOf("sales_list")).toHaveLength(1);
    expect(onSuccess).not.toHaveBeenCalled();
    expect(success).not.toHaveBeenCalled();
  });
});

describe("the cache's freshness", () => {
  function Toggle() {
    const [shown, setShown] = useState(true);
    return (
      <>
        <button type="button" onClick={() => setShown((value) => !value)}>
          toggle
        </button>
        {shown && <ListProbe label="units" />}
      </>
    );
  }

  afterEach(() => {
    vi.useRealTimers();
  });

  it("calls the list command once for a page opened twice within 30 seconds, and again after", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const shell = installFakeShell({ units_list: () => ({ ok: ["Nos"] }) });
    renderWithProviders(<Toggle />);
    await screen.findByText("Nos");
    const toggle = screen.getByRole("button", { name: "toggle" });

    fireEvent.click(toggle);
    vi.advanceTimersByTime(20_000);
    fireEvent.click(toggle);
    expect(await screen.findByText("Nos")).toBeTruthy();
    expect(shell.callsOf("units_list")).toHaveLength(1);

    fireEvent.click(toggle);
    vi.advanceTimersByTime(15_000);
    fireEvent.click(toggle);
    // Stale now: the cached list shows at once while it is fetched again.
    expect(screen.getByText("Nos")).toBeTruthy();
    await waitFor(() => expect(shell.callsOf("units_list")).toHaveLength(2));
  });
});

describe("a long list's rows as they come", () => {
  const KEY = commandQueryKey("sales_list", { search: null });

  /**
   * A shell holding each `sales_list` answer in three pieces of two rows; the pieces after the first
   * wait for `release`. Read `n` answers rows numbered from n·100 + 1 after the first read (1..6).
   */
  function holdingShell(outcome: "whole" | "broken") {
    let release: () => void = () => undefined;
    let waiting = new Promise<void>((resolve) => {
      release = resolve;
    });
    let reads = 0;
    const postMessage = vi.fn(async (text: string) => {
      const message = JSON.parse(text) as { kind: string; args: { id?: number; index?: number } };
      if (message.kind === "command") {
        reads += 1;
        return JSON.stringify({ pieces: { id: reads, count: 3, rows: true } });
      }
      const index = message.args.index ?? 0;
      const base = ((message.args.id ?? 1) - 1) * 100;
      if (index >= 1) await waiting;
      if (index === 2 && outcome === "broken") throw new Error("That reply is no longer held.");
      return JSON.stringify([{ id: base + index * 2 + 1 }, { id: base + index * 2 + 2 }]);
    });
    window.webkit = { messageHandlers: { ipc: { postMessage } } };
    return {
      postMessage,
      reads: () => reads,
      release: () => release(),
      hold: () => {
        waiting = new Promise<void>((resolve) => {
          release = resolve;
        });
      },
    };
  }

  function Rows() {
    const list = useCommandRows<{ id: number }>("sales_list", { search: null });
    return (
      <p data-testid="rows" data-busy={String(list.query.isFetching)} data-crossing={String(list.crossing)} data-error={String(list.query.isError)}>
        {list.rows?.map((row) => row.id).join(",") ?? "…"}
      </p>
    );
  }

  /** The list page, which can be left and opened again. */
  function Page() {
    const [open, setOpen] = useState(true);
    return (
      <>
        <button type="button" onClick={() => setOpen((shown) => !shown)}>
          {open ? "Leave" : "Come back"}
        </button>
        {open && <Rows />}
      </>
    );
  }

  /** Every answer the cache held as a success while the test ran, by its number of rows. */
  function successesOf(queryClient: ReturnType<typeof createQueryClient>) {
    const seen: number[] = [];
    queryClient.getQueryCache().subscribe((event) => {
      if (event.type === "updated" && event.query.state.status === "success") seen.push((event.query.state.data as unknown[]).length);
    });
    return seen;
  }

  it("shows the first piece's rows as crossing while the rest comes, then every row", async () => {
    const shell = holdingShell("whole");
    const { client } = renderWithProviders(<Rows />);
    const rows = screen.getByTestId("rows");
    await waitFor(() => expect(rows.textContent).toBe("1,2"));
    expect(rows.dataset.busy).toBe("true");
    expect(rows.dataset.crossing).toBe("true");
    // The rows shown are not the query's answer.
    expect(client.getQueryState(KEY)?.status).toBe("pending");
    expect(client.getQueryData(KEY)).toBeUndefined();
    shell.release();
    await waitFor(() => expect(rows.textContent).toBe("1,2,3,4,5,6"));
    expect(rows.dataset.busy).toBe("false");
    expect(rows.dataset.crossing).toBe("false");
  });

  it("hands the cache the whole list only, never a piece of it", async () => {
    const postMessage = vi.fn(async (text: string) => {
      const message = JSON.parse(text) as { kind: string; args: { index?: number } };
      if (message.kind === "command") return JSON.stringify({ pieces: { id: 4, count: 11, rows: true } });
      return JSON.stringify([{ id: (message.args.index ?? 0) + 1 }]);
    });
    window.webkit = { messageHandlers: { ipc: { postMessage } } };
    const queryClient = createQueryClient();
    const seen = successesOf(queryClient);
    renderWithProviders(<Rows />, queryClient);
    await waitFor(() => expect(screen.getByTestId("rows").textContent).toBe("1,2,3,4,5,6,7,8,9,10,11"));
    expect(seen).toEqual([11]);
  });

  it.each([
    ["while its abandoned read still crosses: the first rows, busy, until the new read is whole", true],
    ["after its abandoned read ended: the list read again, whole", false],
  ])("a list left as its first rows are drawn comes back %s", async (_case, backEarly) => {
    const shell = holdingShell("whole");
    const queryClient = createQueryClient();
    const seen = successesOf(queryClient);
    renderWithProviders(<Page />, queryClient);
    await waitFor(() => expect(screen.getByTestId("rows").textContent).toBe("1,2"));
    fireEvent.click(screen.getByRole("button", { name: "Leave" }));
    // Leaving cancels the read, and the query holds no answer, so none is taken for the list.
    expect(queryClient.getQueryState(KEY)).toMatchObject({ status: "pending", fetchStatus: "idle", data: undefined });
    if (!backEarly) {
      shell.release();
      // The rest of the abandoned read arrives and is dropped.
      await waitFor(() => expect(shell.postMessage.mock.calls.filter(([text]) => String(text).includes('"piece"'))).toHaveLength(3));
      await new Promise((resolve) => setTimeout(resolve, 20));
      expect(queryClient.getQueryState(KEY)).toMatchObject({ status: "pending", data: undefined });
    }
    fireEvent.click(screen.getByRole("button", { name: "Come back" }));
    const rows = screen.getByTestId("rows");
    await waitFor(() => expect(shell.reads()).toBe(2));
    if (backEarly) {
      // First rows (of either read) while the rest is gated: shown busy, never as the list.
      expect(rows.textContent).toMatch(/^(1,2|101,102)$/);
      expect(rows.dataset.busy).toBe("true");
      shell.release();
    }
    await waitFor(() => expect(rows.textContent).toBe("101,102,103,104,105,106"));
    expect(rows.dataset.busy).toBe("false");
    expect(queryClient.getQueryState(KEY)?.status).toBe("success");
    expect(seen.length).toBeGreaterThan(0);
    expect(seen.every((count) => count === 6)).toBe(true);
  });

  it("reads the list again when it was marked stale while it crossed", async () => {
    const shell = holdingShell("whole");
    const { client } = renderWithProviders(<Rows />);
    const rows = screen.getByTestId("rows");
    await waitFor(() => expect(rows.textContent).toBe("1,2"));
    void client.invalidateQueries({ queryKey: ["sales_list"] });
    shell.release();
    await waitFor(() => expect(rows.textContent).toBe("101,102,103,104,105,106"));
    expect(shell.reads()).toBe(2);
    expect(rows.dataset.busy).toBe("false");
  });

  it("shows no rows when the list cannot be read whole", async () => {
    const shell = holdingShell("broken");
    const { client } = renderWithProviders(<Rows />);
    const rows = screen.getByTestId("rows");
    await waitFor(() => expect(rows.textContent).toBe("1,2"));
    shell.release();
    await waitFor(() => expect(rows.dataset.error).toBe("true"));
    expect(rows.textContent).toBe("…");
    expect(client.getQueryData(KEY)).toBeUndefined();
  });

  it("keeps the whole list on screen while it is read again", async () => {
    const queryClient = createQueryClient();
    queryClient.setQueryData(KEY, [{ id: 7 }]);
    const shell = holdingShell("whole");
    renderWithProviders(<Rows />, queryClient);
    const rows = screen.getByTestId("rows");
    void queryClient.invalidateQueries({ queryKey: ["sales_list"] });
    await waitFor(() => expect(shell.postMessage.mock.calls.length).toBeGreaterThan(1));
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(rows.textContent).toBe("7");
    expect(rows.dataset.crossing).toBe("false");
    shell.release();
    await waitFor(() => expect(rows.textContent).toBe("1,2,3,4,5,6"));
  });
});
