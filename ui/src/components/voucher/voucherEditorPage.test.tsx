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

// The holds on clicks open now, by reason (the real holds, counted), and a press the window holds,
// as the test says.
const clickHolds = vi.hoisted(() => new Map<string, number>());
const windowPress = vi.hoisted(() => ({ waiting: false, listeners: new Set<() => void>() }));
vi.mock("../../lib/typeAhead", async (importOriginal) => {
  const actual = await importOriginal<typeof import("../../lib/typeAhead")>();
  return {
    ...actual,
    pressWaiting: () => windowPress.waiting,
    onTypeAheadChange: (listener: () => void) => {
      windowPress.listeners.add(listener);
      const stop = actual.onTypeAheadChange(listener);
      return () => {
        windowPress.listeners.delete(listener);
        stop();
      };
    },
    holdClicksUntil: (reason: string) => {
      const release = actual.holdClicksUntil(reason);
      clickHolds.set(reason, (clickHolds.get(reason) ?? 0) + 1);
      let open = true;
      return () => {
        if (open) clickHolds.set(reason, clickHolds.get(reason)! - 1);
        open = false;
        release();
      };
    },
  };
});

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
  type Scan = [pressGapMs: number, answerGapMs: number, product: number];
  // The bill's lines, with the blank line an editor keeps at its foot.
  const rowsOf = (products: number[]) => [...products.map((id, index) => ({ ...blankRow(index, "percent"), productId: id })), blankRow(products.length, "percent")];
  const clicksHeld = () => (clickHolds.get("line shown") ?? 0) > 0;
  /**
   * Renders the hook with a `whenStill` the test settles, and plays `steps`: a scan as [ms since the
   * Enter before was pressed, ms since the answer before reached the page, product], or "still" for
   * the counter becoming still. The lines brought into view are told as [product, "frame"] when in
   * the frame after a scan, [product, "still"] when the counter became still.
   */
  const playScans = async (steps: Array<Scan | "still">) => {
    const productOf = new Map<string, number>();
    const revealed: Array<[number, "frame" | "still"]> = [];
    let cause: "frame" | "still" = "frame";
    vi.mocked(revealLine).mockReset();
    vi.mocked(revealLine).mockImplementation((_root, key) => revealed.push([productOf.get(key)!, cause]));
    const waits: Array<(still: boolean) => void> = [];
    const whenStill = () => new Promise<boolean>((resolve) => waits.push(resolve));
    const root = { current: document.createElement("div") };
    const hook = renderHook(({ rows }) => useScanReveal(root, rows, whenStill), { initialProps: { rows: [] as EditorRow[] } });
    const settle = async (still: boolean) => {
      cause = "still";
      await act(async () => {
        for (const resolve of waits.splice(0)) resolve(still);
      });
      cause = "frame";
    };
    const onBill: number[] = [];
    let pressedAt = 0;
    const scan = async ([pressGapMs, answerGapMs, productId]: Scan) => {
      await act(() => vi.advanceTimersByTimeAsync(answerGapMs));
      pressedAt += pressGapMs;
      act(() => {
        if (!onBill.includes(productId)) onBill.push(productId);
        hook.result.current(productId, pressedAt);
        const rows = rowsOf(onBill);
        for (const row of rows) if (row.productId !== null) productOf.set(row.key, row.productId);
        hook.rerender({ rows });
      });
    };
    for (const step of steps) {
      if (step === "still") await settle(true);
      else await scan(step);
    }
    await act(() => vi.advanceTimersByTimeAsync(2000));
    return { revealed, waits, settle, scan, hook };
  };

  it.each<[string, Array<Scan | "still">, Array<[number, "frame" | "still"]>]>([
    ["scans on their own each show their line at once", [[0, 0, 1], [1000, 1000, 2], [1000, 1000, 3]], [[1, "frame"], [2, "frame"], [3, "frame"]]],
    ["a streak shows only its last line, once the counter is still", [[0, 0, 1], [100, 100, 2], [100, 100, 3], [100, 100, 4], "still"], [[1, "frame"], [4, "still"]]],
    ["a scan pressed after the pause is shown at once again", [[0, 0, 1], [100, 100, 2], [100, 100, 3], "still", [1000, 1000, 4]], [[1, "frame"], [3, "still"], [4, "frame"]]],
    ["a product scanned again within a streak is the line shown", [[0, 0, 1], [50, 50, 2], [50, 50, 1], "still"], [[1, "frame"], [1, "still"]]],
    // A busy machine hands over codes pressed 2 ms apart a second apart: still one streak, its
    // line shown once (the bill then stands where it would on a quiet machine).
    ["codes pressed together but answered far apart are one streak", [[0, 0, 1], [2, 1000, 2], [2, 1000, 3], [2, 1000, 4], "still"], [[1, "frame"], [4, "still"]]],
    // However long nothing reaches the page, a streak's line waits for the counter to be still.
    ["a streak not yet still shows nothing after its first line", [[0, 0, 1], [100, 100, 2], [100, 100, 3]], [[1, "frame"]]],
  ])("%s", async (_name, steps, expected) => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame", "performance"] });
    try {
      const { revealed, hook } = await playScans(steps);
      expect(revealed).toEqual(expected);
      hook.unmount();
    } finally {
      vi.useRealTimers();
    }
  });

  it("holds a click while a line is yet to be shown; the hold ends once it is shown, withdrawn or gone", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame", "performance"] });
    try {
      const { revealed, waits, settle, scan, hook } = await playScans([[0, 0, 1], [100, 100, 2]]);
      expect(waits).toHaveLength(1);
      expect(clicksHeld()).toBe(true);
      await settle(true);
      expect(revealed.at(-1)).toEqual([2, "still"]);
      expect(clicksHeld()).toBe(false);
      // Withdrawn (the question before leaving came up): a click must be free to answer it.
      await scan([100, 100, 3]);
      expect(clicksHeld()).toBe(true);
      await settle(false);
      expect(clicksHeld()).toBe(false);
      await scan([100, 100, 4]);
      expect(clicksHeld()).toBe(true);
      hook.unmount();
      expect(clicksHeld()).toBe(false);
      // The answer coming after the editor went shows nothing.
      const shown = revealed.length;
      await settle(true);
      expect(revealed).toHaveLength(shown);
    } finally {
      vi.useRealTimers();
    }
  });

  it("keeps the bill where it stood while the window holds a press behind the codes", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame", "performance"] });
    const pressHeld = (waiting: boolean) =>
      act(() => {
        windowPress.waiting = waiting;
        for (const listener of windowPress.listeners) listener();
      });
    try {
      const { revealed, settle, scan, hook } = await playScans([[0, 0, 1], [2, 100, 2]]);
      expect(clicksHeld()).toBe(true);
      // The press must not wait for a line it would then land beside.
      pressHeld(true);
      expect(clicksHeld()).toBe(false);
      await scan([2, 100, 3]);
      expect(clicksHeld()).toBe(false);
      // The press lands before the last line asked for while it waited is drawn: still not shown.
      act(() => {
        hook.result.current(5, 106);
        windowPress.waiting = false;
        for (const listener of windowPress.listeners) listener();
        hook.rerender({ rows: rowsOf([1, 2, 3, 5]) });
      });
      await settle(true);
      await act(() => vi.advanceTimersByTimeAsync(100));
      expect(revealed).toEqual([[1, "frame"]]);
      // Once the press has landed, scans show their lines again.
      pressHeld(false);
      await scan([1000, 1000, 4]);
      await act(() => vi.advanceTimersByTimeAsync(50));
      expect(revealed).toEqual([[1, "frame"], [4, "frame"]]);
      hook.unmount();
    } finally {
      windowPress.waiting = false;
      vi.useRealTimers();
    }
  });

  it("holds a click for the frame a scan on its own is shown in", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame", "performance"] });
    try {
      const { scan, hook } = await playScans([]);
      await scan([0, 0, 1]);
      expect(clicksHeld()).toBe(true);
      await act(() => vi.advanceTimersByTimeAsync(50));
      expect(clicksHeld()).toBe(false);
      hook.unmount();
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
      await vi.advanceTimersByTimeAsync(400);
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

  // Each question sends the page a mark through WebKit: a scanner's burst must not pay for one
  // every few codes, when no answer could show a pause before the codes stop.
  it("asks nothing while codes keep coming, and once they stop", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "performance"] });
    try {
      let lastPressed = performance.now();
      let asked = 0;
      let settled: boolean | null = null;
      void whenCounterStill(() => false, () => lastPressed, () => false, {
        lastTypedPressAt: () => lastPressed,
        caughtUp: () => {
          asked += 1;
          return Promise.resolve(performance.now());
        },
      }).then((answer) => {
        settled = answer;
      });
      // A code every 120 ms for three seconds.
      for (let code = 0; code < 25; code++) {
        await vi.advanceTimersByTimeAsync(120);
        lastPressed = performance.now();
      }
      expect(asked).toBe(0);
      expect(settled).toBeNull();
      await vi.advanceTimersByTimeAsync(400);
      expect(settled).toBe(true);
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
