import { useEffect, useRef } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { act, renderHook, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { INVALIDATE, mergeInvalidations, type InvalidationEntry } from "../../lib/invalidation";
import { createQueryClient } from "../../lib/queryClient";
import { toast } from "../../lib/toast";
import { renderWithProviders } from "../../test/render";
import { installFakeShell, removeFakeShell, type FakeReply } from "../../test/shell";
import { blankRow, type EditorRow } from "../../lib/voucher/editorRows";
import { useScanReveal, whenCounterStill } from "./voucherEditorPage";
import { useVoucherSave } from "./voucherEditorSubmit";
import { revealLine } from "./VoucherRowsGrid";

// Where a line lies needs a real layout; what is asked to be shown, and when, is what these check.
vi.mock("./VoucherRowsGrid", async (importOriginal) => ({ ...(await importOriginal<typeof import("./VoucherRowsGrid")>()), revealLine: vi.fn() }));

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

describe("useScanReveal", () => {
  // Scans as [ms since the scan before, product]; the lines brought into view as [product, when]:
  // "frame" in the frame after its scan, "pause" only once the scans have paused.
  it.each<[string, Array<[number, number]>, Array<[number, "frame" | "pause"]>]>([
    ["scans on their own each show their line at once", [[0, 1], [1000, 2], [1000, 3]], [[1, "frame"], [2, "frame"], [3, "frame"]]],
    ["a streak shows only its last line, once it pauses", [[0, 1], [100, 2], [100, 3], [100, 4]], [[1, "frame"], [4, "pause"]]],
    ["a scan after the pause is shown at once again", [[0, 1], [100, 2], [100, 3], [1000, 4]], [[1, "frame"], [3, "pause"], [4, "frame"]]],
    ["a product scanned again within a streak is the line shown", [[0, 1], [50, 2], [50, 1]], [[1, "frame"], [1, "pause"]]],
  ])("%s", async (_name, scans, expected) => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame", "performance"] });
    try {
      const productOf = new Map<string, number>();
      const revealed: Array<[number, number]> = [];
      vi.mocked(revealLine).mockReset();
      vi.mocked(revealLine).mockImplementation((_root, key) => revealed.push([productOf.get(key)!, performance.now()]));
      const root = { current: document.createElement("div") };
      const { result, rerender } = renderHook(({ rows }) => useScanReveal(root, rows), { initialProps: { rows: [] as EditorRow[] } });
      const onBill: number[] = [];
      const scannedAt = new Map<number, number>();
      for (const [gapMs, productId] of scans) {
        await act(() => vi.advanceTimersByTimeAsync(gapMs));
        act(() => {
          if (!onBill.includes(productId)) onBill.push(productId);
          scannedAt.set(productId, performance.now());
          result.current(productId);
          const rows = onBill.map((id, index) => ({ ...blankRow(index, "percent"), productId: id }));
          for (const row of rows) productOf.set(row.key, row.productId);
          rerender({ rows });
        });
      }
      await act(() => vi.advanceTimersByTimeAsync(2000));
      expect(revealed.map(([productId]) => productId)).toEqual(expected.map(([productId]) => productId));
      expected.forEach(([productId, when], index) => {
        const after = revealed[index]![1] - scannedAt.get(productId)!;
        if (when === "frame") expect(after).toBeLessThan(50);
        else expect(after).toBeGreaterThanOrEqual(300);
      });
    } finally {
      vi.useRealTimers();
    }
  });

  it("shows nothing once the editor is gone", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame", "performance"] });
    try {
      vi.mocked(revealLine).mockReset();
      const root = { current: document.createElement("div") };
      const { result, rerender, unmount } = renderHook(({ rows }) => useScanReveal(root, rows), { initialProps: { rows: [] as EditorRow[] } });
      act(() => {
        result.current(1);
        rerender({ rows: [{ ...blankRow(0, "percent"), productId: 1 }] });
      });
      await act(() => vi.advanceTimersByTimeAsync(100));
      act(() => {
        result.current(2);
        rerender({ rows: [{ ...blankRow(0, "percent"), productId: 1 }, { ...blankRow(1, "percent"), productId: 2 }] });
      });
      unmount();
      await act(() => vi.advanceTimersByTimeAsync(2000));
      expect(vi.mocked(revealLine).mock.calls.map(([, key]) => key)).toEqual(["0"]);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("whenCounterStill in the program's window", () => {
  // A save asked right behind a scanned code, with the codes after it reaching the page late (held
  // in the window behind the click that asked): the last key to arrive came long ago, but the
  // window has not yet handed the page every key pressed.
  it("waits for the keys the window still has, however long ago the last key arrived", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "performance"] });
    try {
      const arrivedAt = performance.now() - 5000;
      let lastPressed = performance.now() - 2;
      // The window's answers: the first time up to when the page has every key; meanwhile more
      // keys of the streak reach the page, each pressed a moment after the one before.
      const answers: number[] = [];
      const caughtUp = () => {
        const at = performance.now();
        answers.push(at);
        if (answers.length <= 3) lastPressed = at - 10;
        return Promise.resolve(at);
      };
      let settled: boolean | null = null;
      void whenCounterStill(() => false, () => arrivedAt, () => false, { lastTypedPressAt: () => lastPressed, caughtUp }).then((still) => {
        settled = still;
      });
      await vi.advanceTimersByTimeAsync(250);
      expect(settled).toBeNull();
      await vi.advanceTimersByTimeAsync(2000);
      expect(settled).toBe(true);
      // Still only once the last key pressed before an answer was a streak's pause behind it.
      expect(answers.at(-1)! - lastPressed).toBeGreaterThanOrEqual(300);
      expect(answers.length).toBeGreaterThan(3);
    } finally {
      vi.useRealTimers();
    }
  });

  it.each<[string, () => Promise<number | null> | null, number]>([
    // Outside the window, or before it knows the page's clock, the pause counts from the last key to arrive.
    ["outside the window", () => null, 300],
    ["before the window knows the page's clock", () => Promise.resolve(null), 300],
  ])("%s, the pause counts from the last key to arrive", async (_name, caughtUp, pauseMs) => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "performance"] });
    try {
      const arrivedAt = performance.now();
      let settledAt: number | null = null;
      void whenCounterStill(() => false, () => arrivedAt, () => false, { lastTypedPressAt: () => Number.NEGATIVE_INFINITY, caughtUp }).then(() => {
        settledAt = performance.now();
      });
      await vi.advanceTimersByTimeAsync(pauseMs - 60);
      expect(settledAt).toBeNull();
      await vi.advanceTimersByTimeAsync(200);
      expect(settledAt).not.toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });

  // Ctrl+S right behind a burst, with the next customer's F8 and codes already on their way: the
  // window's answer comes behind all of them, but F8 heard says that every key before it has been.
  it.each<[string, number, boolean]>([
    ["a key heard a streak's pause after the last typing key", 600, true],
    ["a key heard within the pause", 200, false],
  ])("%s: still without the window's answer is %s", async (_name, heardAfterMs, still) => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "performance"] });
    try {
      const lastPressed = performance.now() - 5;
      let heard = lastPressed;
      let asked = 0;
      let settled: boolean | null = null;
      void whenCounterStill(() => false, () => performance.now(), () => false, {
        lastTypedPressAt: () => lastPressed,
        heardUpTo: () => heard,
        caughtUp: () => {
          asked += 1;
          return new Promise<number>(() => undefined);
        },
      }).then((answer) => {
        settled = answer;
      });
      await vi.advanceTimersByTimeAsync(120);
      expect(settled).toBeNull();
      expect(asked).toBe(1);
      heard = lastPressed + heardAfterMs;
      await vi.advanceTimersByTimeAsync(1000);
      expect(settled).toBe(still ? true : null);
      // One question at a time: the window is not asked again while its answer is on its way.
      expect(asked).toBe(1);
    } finally {
      vi.useRealTimers();
    }
  });

  it("is withdrawn while it waits for the window's answer", async () => {
    let answer: (at: number) => void = () => undefined;
    let withdrawn = false;
    const still = whenCounterStill(() => false, () => Number.NEGATIVE_INFINITY, () => withdrawn, {
      lastTypedPressAt: () => Number.NEGATIVE_INFINITY,
      caughtUp: () => new Promise<number>((resolve) => (answer = resolve)),
    });
    await new Promise((resolve) => setTimeout(resolve, 80));
    withdrawn = true;
    answer(performance.now());
    expect(await still).toBe(false);
  });
});
