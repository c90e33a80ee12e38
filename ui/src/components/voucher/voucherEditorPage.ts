import { useCallback, useEffect, useMemo, useRef, useState, type Dispatch, type RefObject } from "react";
import { keepPreviousData } from "@tanstack/react-query";
import type { PickedBy, PickerOption } from "../Picker";
import { useLeaveGuard } from "../useLeaveGuard";
import type { ScanCounter } from "./BarcodeScanBox";
import { productOption } from "./VoucherEditorRow";
import { focusAndSelect, revealLine, useRowEnter } from "./VoucherRowsGrid";
import { chainSteps } from "../../lib/billing/billDiscountChain";
import type { EditorDiscount } from "../../lib/billing/discounts";
import { voucherTotals } from "../../lib/billing/voucherTotals";
import { callCommand, type CommandArgs } from "../../lib/bridge";
import { answeredSearch, commandQueryKey, failedSearch, useCommandQuery } from "../../lib/commandQuery";
import { EDITOR_COMMANDS } from "../../lib/voucher/commands";
import {
  againstChoices,
  againstOption,
  chosenAgainstLabel,
  type AgainstSpec,
  type OfferedVoucher,
  type VoucherFormAction,
  type VoucherFormState,
} from "../../lib/voucher/editorForm";
import type { VoucherKind } from "../../lib/voucher/types";
import { holdClicksUntil, holdKeysForAFrame, keyPressedAt, keysHeardUpTo, onTypeAheadChange, pressWaiting, registerScanBox, typingPending, windowCaughtUp } from "../../lib/typeAhead";
import {
  knownProducts,
  rowTaxRate,
  type EditorRow,
  type KnownProduct,
  type KnownProducts,
  type RowAction,
  type RowsState,
  type TaxRateContext,
} from "../../lib/voucher/editorRows";
import type { Party, Unit } from "../../pages/masters/types";
import type { Product } from "../../pages/products/types";

// Other pages cache some of these reads under the plain key with only the members they use; an
// editor needs whole records, so it keeps its own entries, tagged with its name. Invalidating a
// command's name still reaches them, since they begin with it.
function editorKey(editor: string, name: string, args?: CommandArgs) {
  return [...commandQueryKey(name, args), editor] as const;
}

/** A read of a voucher editor; `keepPrevious` keeps the last answer on screen while a new one comes. */
export function useVoucherEditorQuery<T>(editor: string, name: string, args: CommandArgs | undefined, enabled = true, keepPrevious = false) {
  return useCommandQuery<T>(name, args, {
    queryKey: editorKey(editor, name, args),
    enabled,
    ...(keepPrevious ? { placeholderData: keepPreviousData } : {}),
  });
}

/** A customer or supplier in the editor's picker, with the phone beside the name when there is one. */
export function partyOption(party: { id: number; name: string; phone?: string | null }): PickerOption<number> {
  return party.phone ? { value: party.id, label: party.name, sublabel: party.phone } : { value: party.id, label: party.name };
}

/** Where a refused save sends the cursor: a header field, a bill discount step, or a field of a row. */
export type EditorFocus = { field: "step"; index: number } | { field: string; key: string } | { field: string };

/**
 * Where the cursor goes next once the editor has drawn: a field, the scan box, or the product box
 * of the empty line at the foot of the bill, where the next line is typed.
 */
export type NextStop = EditorFocus | "scan" | "emptyLine";

/** The input, or the input inside the wrapper, that a refused save points at. */
export function saveFocusElement(root: HTMLElement | null, focus: EditorFocus | null): HTMLElement | null {
  if (root === null || focus === null) return null;
  let selector: string;
  if ("index" in focus) selector = `[data-discount-step="${focus.index}"]`;
  else if ("key" in focus) selector = `[data-key="${focus.key}"] [data-field="${focus.field}"]`;
  else selector = `[data-field="${focus.field}"]`;
  const found = root.querySelector<HTMLElement>(selector);
  if (found === null || found instanceof HTMLInputElement || found instanceof HTMLSelectElement) return found;
  return found.querySelector<HTMLElement>("input");
}

type StoredVoucher = { id: number; items: ReadonlyArray<{ product_id: number }> };

/**
 * Brings stored lines into an editor: the voucher being corrected once it arrives (`load`), and the
 * voucher a return is against (`fill`) while no row holds a product yet, each once. Their products
 * are then read afresh, so a line shows the item as it is now.
 */
export function useStoredLines<V extends StoredVoucher>(args: {
  dispatch: Dispatch<RowAction>;
  /** False once the editor has gone, when answers still arriving are dropped. */
  alive: RefObject<boolean>;
  rows: readonly EditorRow[];
  corrected: V | null;
  load: (voucher: V) => void;
  against: V | null;
  fill: (voucher: V) => void;
}): void {
  const { dispatch, alive, corrected, against } = args;
  const load = useRef(args.load);
  load.current = args.load;
  const fill = useRef(args.fill);
  fill.current = args.fill;

  const readProducts = useCallback(
    (ids: Iterable<number>) => {
      for (const productId of new Set(ids)) {
        callCommand<Product | null>("products_get", { id: productId }).then(
          (product) => {
            if (alive.current) dispatch({ type: "productRead", id: productId, product });
          },
          // A product that cannot be read keeps the line's stand-in.
          () => undefined,
        );
      }
    },
    [dispatch, alive],
  );

  const loadedId = useRef<number | null>(null);
  useEffect(() => {
    if (corrected === null || loadedId.current === corrected.id) return;
    loadedId.current = corrected.id;
    load.current(corrected);
    readProducts(corrected.items.map((line) => line.product_id));
  }, [corrected, readProducts]);

  const filledFrom = useRef<number | null>(null);
  const rowsHoldProduct = args.rows.some((row) => row.productId !== null);
  useEffect(() => {
    if (against === null || rowsHoldProduct || filledFrom.current === against.id) return;
    filledFrom.current = against.id;
    fill.current(against);
    readProducts(against.items.map((line) => line.product_id));
  }, [against, rowsHoldProduct, readProducts]);
}

/** What of an editor's state the shared editor hooks read: the rows, the bill discounts and the edit marks. */
export type VoucherEditorState = RowsState & {
  first: EditorDiscount;
  extras: EditorDiscount[];
  submitted: boolean;
  changed: boolean;
};

/** The actions the shared editor hooks send; each editor's reducer handles them with its own. */
export type VoucherEditorAction = RowAction | { type: "first"; first: EditorDiscount } | { type: "extras"; extras: EditorDiscount[] };

const PRODUCT_LIMIT = 50;
/**
 * A scan this soon after the one before continues a streak. Scanning item after item by hand
 * takes longer than this, so each of those lines still comes into view at once.
 */
const SCAN_STREAK_MS = 300;

/**
 * Brings the line of the product scanned last into view once it is drawn. A scan on its own does
 * so in the next frame. Scans pressed close one behind another (a scanner emptying a basket) bring
 * only the last line into view, once the counter is still (`whenStill`): every move of the bill
 * redraws all of it in the window, while a line added below the part shown costs next to nothing,
 * so a streak that took the page along with each scan would keep the scanner waiting.
 *
 * Whether scans are a streak is read from when their Enters were pressed, and the streak's line is
 * shown once no code is coming, not after a pause in what reached the page: a busy machine hands
 * the page its codes unevenly, and where the bill stands must not depend on that. A click waits
 * while a line is yet to be shown, so it lands on the bill as it then stands; and a click the
 * window holds behind codes the page has not all taken (`pressWaiting`) keeps the bill where it
 * stood when the hand pressed: those lines are not brought into view.
 * Answers what to call with each scanned product and its Enter's press time, after its line was
 * asked for.
 */
export function useScanReveal(
  rootRef: RefObject<HTMLElement | null>,
  rows: readonly EditorRow[],
  whenStill: () => Promise<boolean>,
): (productId: number, pressedAt: number) => void {
  const scanned = useRef<number | null>(null);
  const lastPressAt = useRef(Number.NEGATIVE_INFINITY);
  const streak = useRef(false);
  const rowsRef = useRef(rows);
  rowsRef.current = rows;
  const whenStillRef = useRef(whenStill);
  whenStillRef.current = whenStill;
  const frame = useRef<number | null>(null);
  const waitingStill = useRef(false);
  const gone = useRef(false);
  const clicksHeld = useRef<(() => void) | null>(null);
  const letClicksGo = useCallback(() => {
    const release = clicksHeld.current;
    clicksHeld.current = null;
    release?.();
  }, []);
  /** Shows no line for now: the scans so far stay where they were drawn. */
  const showNone = useCallback(() => {
    scanned.current = null;
    if (frame.current !== null) cancelAnimationFrame(frame.current);
    frame.current = null;
    letClicksGo();
  }, [letClicksGo]);
  useEffect(() => {
    if (scanned.current === null) return;
    if (pressWaiting()) {
      showNone();
      return;
    }
    const reveal = () => {
      frame.current = null;
      const productId = scanned.current;
      scanned.current = null;
      // Nothing to show once a held press kept the bill still (the blank line has no product either).
      const line = productId === null ? undefined : rowsRef.current.find((row) => row.productId === productId);
      if (line !== undefined) revealLine(rootRef.current, line.key);
      if (!waitingStill.current) letClicksGo();
    };
    clicksHeld.current ??= holdClicksUntil("line shown");
    if (streak.current) {
      if (frame.current !== null) cancelAnimationFrame(frame.current);
      frame.current = null;
      // One wait at a time: it shows whichever line was scanned last.
      if (waitingStill.current) return;
      waitingStill.current = true;
      void whenStillRef.current().then((still) => {
        if (gone.current) return;
        waitingStill.current = false;
        if (still) reveal();
        else showNone();
      });
    } else if (frame.current === null) {
      frame.current = requestAnimationFrame(reveal);
    }
  }, [rows, rootRef, letClicksGo, showNone]);
  useEffect(() => {
    const stopWatching = onTypeAheadChange(() => {
      if (pressWaiting() && clicksHeld.current !== null) showNone();
    });
    return () => {
      stopWatching();
      gone.current = true;
      showNone();
    };
  }, [showNone]);
  return useCallback((productId: number, pressedAt: number) => {
    // Told now, as the line is asked for: the press may land before the line is drawn, and the bill
    // must not move after it either.
    scanned.current = pressWaiting() ? null : productId;
    streak.current = pressedAt - lastPressAt.current < SCAN_STREAK_MS;
    lastPressAt.current = Math.max(lastPressAt.current, pressedAt);
  }, []);
}

const STILL_POLL_MS = 50;
/**
 * Text typed into the scan box this recently is a code still arriving: its own characters and
 * Enter finish it, however long the machine holds them up.
 */
const CODE_ARRIVING_MS = 1000;

/** What the page knows of the keys pressed so far, beside what reached it. */
export type CounterKeys = {
  /** When the last typing key the page heard was pressed. */
  lastTypedPressAt: () => number;
  /** When the latest key the page heard was pressed, whatever it was (`keysHeardUpTo`). */
  heardUpTo?: () => number;
  /** The window's word that every key pressed up to a time has reached the page (`windowCaughtUp`). */
  caughtUp: () => Promise<number | null> | null;
};

/**
 * Answers, once the counter is still, whether the save is still wanted: nothing `busy` (a code
 * looking up) and no key for the pause a streak of scans makes; false once `withdrawn` (the editor
 * went, or a question came up).
 *
 * In the program's window the pause is read from when the keys were pressed. Keys reach the page in
 * the order they were pressed, so a key heard a streak's pause after the last typing key says that
 * every key between has been heard: the counter is still. Until then the window is asked up to when
 * the page has every key, and the counter is still once the last typing key pressed before then is
 * a streak's pause behind it. Keys may reach the page long after they were pressed (held behind a
 * click, or the page held up), so when they arrived says nothing. Without the window's word the
 * pause counts from the last key to arrive and from the last time the page was held up: a poll that
 * comes late starts it again.
 */
export function whenCounterStill(busy: () => boolean, lastKeyAt: () => number, withdrawn: () => boolean, keys?: CounterKeys): Promise<boolean> {
  return new Promise((resolve) => {
    let settled = false;
    const settle = (still: boolean) => {
      settled = true;
      resolve(still);
    };
    let heldUpAt = Number.NEGATIVE_INFINITY;
    let polledAt = performance.now();
    // The window's answer comes behind every key it has read, which can be many: the keys heard
    // meanwhile may settle it first. It is asked no sooner than a streak's pause after the last
    // typing key was pressed: no answer before then can show the pause, and each question sends
    // the page a mark, which a burst of codes would otherwise pay for again and again.
    let asking = false;
    const quietSinceArrival = (now: number) => now - Math.max(heldUpAt, lastKeyAt()) >= SCAN_STREAK_MS;
    const lastTyped = () => keys?.lastTypedPressAt() ?? Number.NEGATIVE_INFINITY;
    // Nothing heard yet (-Infinity) settles nothing: the difference is never a number that large.
    const pausedBy = (at: number) => at - lastTyped() >= SCAN_STREAK_MS;
    const poll = () => {
      if (settled) return;
      if (withdrawn()) {
        settle(false);
        return;
      }
      const now = performance.now();
      if (now - polledAt > STILL_POLL_MS * 3) heldUpAt = now;
      polledAt = now;
      if (!busy()) {
        if (pausedBy(keys?.heardUpTo?.() ?? Number.NEGATIVE_INFINITY)) {
          settle(true);
          return;
        }
        const asked = asking || !pausedBy(now) ? undefined : (keys?.caughtUp() ?? null);
        if (asked === null && quietSinceArrival(now)) {
          settle(true);
          return;
        }
        if (asked) {
          asking = true;
          void asked.then((at) => {
            asking = false;
            if (settled) return;
            if (withdrawn()) {
              settle(false);
              return;
            }
            const answeredAt = performance.now();
            // The time spent asking is not the page held up.
            polledAt = answeredAt;
            if (!busy() && (at === null ? quietSinceArrival(answeredAt) : pausedBy(at))) {
              settle(true);
              return;
            }
          });
        }
      }
      setTimeout(poll, STILL_POLL_MS);
    };
    setTimeout(poll, STILL_POLL_MS);
  });
}

/**
 * What every voucher editor holds alike: the product search and its reads, the products met so far,
 * the row callbacks (all stable, so the rows can hold them), the focus a pick or a new item moves
 * to, the scan box taking the first key, and the question before leaving unsaved work.
 */
export function useVoucherEditor(editor: string, state: VoucherEditorState, dispatch: Dispatch<VoucherEditorAction>) {
  const [search, setSearch] = useState("");
  const [itemDialog, setItemDialog] = useState<{ key: string; name: string } | null>(null);
  const rootRef = useRef<HTMLDivElement>(null);
  const scanRef = useRef<HTMLInputElement>(null);
  // Where the cursor goes once the editor has drawn the change that asked for it. It is state, not
  // a ref, so only a draw that has the change takes it: a busy page can run an earlier draw's
  // effects after a key waiting in its queue picked a product, and that draw has no line for it.
  const [nextStop, setNextStop] = useState<{ stop: NextStop } | null>(null);
  const stopTaken = useRef<{ stop: NextStop } | null>(null);
  const alive = useRef(true);
  const scanCounter = useRef<ScanCounter>({ lookingUp: 0, returned: null, failures: [], typedAt: Number.NEGATIVE_INFINITY, showCode: null });
  // The last key typed anywhere in the editor: a scanner's keys may still be coming when Save is
  // pressed, and the save waits for them.
  const lastKeyAt = useRef(Number.NEGATIVE_INFINITY);
  // The keys as they were pressed: the last one, and the first after the last pause a streak of
  // scans makes. A cashier who paused could see what the codes before it brought.
  const lastPressAt = useRef(Number.NEGATIVE_INFINITY);
  const streakFrom = useRef(Number.NEGATIVE_INFINITY);
  // When the last typing key was pressed. A press of Save right behind a scanned code waits in the
  // window until the page has the code's line, and the codes after it wait behind the press: they
  // reach the page long after they were scanned, but the save still waits for them.
  const lastTypedPressAt = useRef(Number.NEGATIVE_INFINITY);
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const pressed = keyPressedAt();
      if (pressed - lastPressAt.current >= SCAN_STREAK_MS) streakFrom.current = pressed;
      lastPressAt.current = Math.max(lastPressAt.current, pressed);
      const typing = event.key.length === 1 || event.key === "Enter" || event.key === "Backspace";
      if (typing && !event.ctrlKey && !event.altKey && !event.metaKey) {
        lastKeyAt.current = performance.now();
        lastTypedPressAt.current = Math.max(lastTypedPressAt.current, pressed);
      }
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, []);
  /** Codes on their way to the bill: looking up, still arriving in the box, or waiting to be typed. */
  const codesComing = useCallback(() => {
    const counter = scanCounter.current;
    const arriving = (scanRef.current?.value ?? "") !== "" && counter.returned === null && performance.now() - counter.typedAt < CODE_ARRIVING_MS;
    return counter.lookingUp > 0 || arriving || typingPending();
  }, []);
  /** Since when the cashier has kept on without a pause, up to `at` (a save asked for then). */
  const unbrokenSince = useCallback((at: number) => (at - lastPressAt.current >= SCAN_STREAK_MS ? at : streakFrom.current), []);
  /** Whether a save asked for at `askedAt` (a key's or a click's time) finds codes still coming. */
  const counterBusy = useCallback(
    (askedAt: number) =>
      codesComing() || performance.now() - lastKeyAt.current < SCAN_STREAK_MS || askedAt - lastTypedPressAt.current < SCAN_STREAK_MS,
    [codesComing],
  );
  const guard = useLeaveGuard(state.changed, () => scanCounter.current.lookingUp > 0 || typingPending());
  const guardRef = useRef(guard);
  guardRef.current = guard;
  /**
   * Resolves once no code is coming and the keys have paused; false when the editor went meanwhile
   * or the question before leaving came up (the save is withdrawn).
   */
  const whenStill = useCallback(
    () =>
      whenCounterStill(
        codesComing,
        () => lastKeyAt.current,
        () => !alive.current || guardRef.current.asking(),
        { lastTypedPressAt: () => lastTypedPressAt.current, heardUpTo: keysHeardUpTo, caughtUp: windowCaughtUp },
      ),
    [codesComing],
  );
  /** What text left in the scan box says to a save: the toast of the code that found nothing, or a word on text never scanned. */
  const scanBoxProblem = (): { message: string; returned: boolean } | null => {
    const box = scanRef.current;
    if (box === null) return null;
    const text = box.value.trim();
    if (text === "") return null;
    const returned = scanCounter.current.returned;
    if (returned !== null && returned.text === box.value) return { message: returned.problem, returned: true };
    return { message: `Scan a barcode: press Enter to add “${text}” or clear it`, returned: false };
  };

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  // The first item is usually scanned the moment the voucher opens: it must land in the voucher.
  // Codes scanned while a question stands over the editor are typed here once it has gone.
  useEffect(() => {
    scanRef.current?.focus();
    return registerScanBox(() => scanRef.current);
  }, []);

  const products = useVoucherEditorQuery<Product[]>(
    editor,
    "products_list",
    { search: search === "" ? null : search, limit: PRODUCT_LIMIT, activeOnly: true },
    true,
    true,
  );
  const units = useVoucherEditorQuery<Unit[]>(editor, "units_list", { search: null });

  const known = useMemo(() => knownProducts(state.remembered, products.data), [state.remembered, products.data]);
  const knownRef = useRef(known);
  knownRef.current = known;
  const unitSymbols = useMemo(() => new Map((units.data ?? []).map((unit) => [unit.id, unit.symbol])), [units.data]);
  const productOptions = useMemo(() => (products.data ?? []).map(productOption), [products.data]);
  const productsAnswer = answeredSearch(products, search);
  const productsFailed = failedSearch(products, search);

  const onPick = useCallback(
    (key: string, productId: number, by: PickedBy = "pick") => {
      const product = knownRef.current.get(productId);
      if (product === undefined) return;
      dispatch({ type: "pick", key, product });
      // Tab moves on by itself, to the row's quantity once the row holds the product.
      if (by !== "tab") setNextStop({ stop: { field: "qty", key } });
    },
    [dispatch],
  );
  const onCreateItem = useCallback((key: string, name: string) => setItemDialog({ key, name }), []);
  const onItemCreated = (product: KnownProduct) => {
    if (itemDialog === null) return;
    dispatch({ type: "pick", key: itemDialog.key, product });
    setNextStop({ stop: { field: "qty", key: itemDialog.key } });
  };
  /** Sends the cursor to `stop` once the editor has drawn what the change being made brings. */
  const moveCursorTo = useCallback((stop: NextStop) => setNextStop({ stop }), []);
  const onRemove = useCallback(
    (key: string) => {
      dispatch({ type: "remove", key });
      // The button goes with its line. The keys typed after the press wait until the cursor is
      // where the next line is typed.
      holdKeysForAFrame("remove");
      setNextStop({ stop: "emptyLine" });
    },
    [dispatch],
  );
  const onEnter = useRowEnter(rootRef, scanRef);
  const noteScanned = useScanReveal(rootRef, state.rows, whenStill);
  const onScan = useCallback(
    (product: Product, pressedAt: number) => {
      dispatch({ type: "scan", product });
      noteScanned(product.id, pressedAt);
    },
    [dispatch, noteScanned],
  );
  const onFirstChange = useCallback((first: EditorDiscount) => dispatch({ type: "first", first }), [dispatch]);
  const onExtrasChange = useCallback((extras: EditorDiscount[]) => dispatch({ type: "extras", extras }), [dispatch]);

  // A blank line stays at the foot of the bill.
  const lastLine = state.rows.at(-1);
  const emptyLine = lastLine !== undefined && lastLine.productId === null ? lastLine.key : undefined;
  useEffect(() => {
    if (nextStop === null || stopTaken.current === nextStop) return;
    stopTaken.current = nextStop;
    const focus = nextStop.stop;
    if (focus === "scan") focusAndSelect(scanRef.current);
    else if (focus === "emptyLine") focusAndSelect(saveFocusElement(rootRef.current, emptyLine === undefined ? null : { field: "product", key: emptyLine }) ?? scanRef.current);
    else focusAndSelect(saveFocusElement(rootRef.current, focus));
  });
  /** Points the cursor at what a refused save names; its field exists already, so at once. */
  const focusProblem = (focus: EditorFocus | null) => focusAndSelect(saveFocusElement(rootRef.current, focus));

  return {
    name: editor,
    alive,
    rootRef,
    scanRef,
    scanCounter,
    counterBusy,
    whenStill,
    unbrokenSince,
    scanBoxProblem,
    guard,
    known,
    unitSymbols,
    productOptions,
    productsAnswer,
    productsFailed,
    setSearch,
    itemDialog,
    closeItemDialog: () => setItemDialog(null),
    onItemCreated,
    onPick,
    onCreateItem,
    onRemove,
    moveCursorTo,
    onEnter,
    onScan,
    onFirstChange,
    onExtrasChange,
    focusProblem,
  };
}

export type VoucherEditorCore = ReturnType<typeof useVoucherEditor>;

/** The bill's totals: each line taxed at its row's rate, then the bill discounts applied in order. */
export function useVoucherEditorTotals(state: VoucherEditorState, known: KnownProducts, taxContext: TaxRateContext, interState: boolean) {
  const steps = useMemo(() => chainSteps(state.first, state.extras), [state.first, state.extras]);
  return useMemo(
    () => voucherTotals(state.rows, (row) => rowTaxRate(row, known, taxContext), steps, interState),
    [state.rows, known, taxContext, steps, interState],
  );
}

/** The actions of the editors' shared page; each editor's reducer handles them with its own. */
export type VoucherPageAction = VoucherEditorAction | { type: "submitted" } | { type: "date"; date: string };

/** The company's facts an editor's tax depends on. */
export type EditorCompany = { state_code?: string | null; gst_registration?: string | null } | null;

/**
 * The half of a sale or purchase editor that does not depend on its voucher's words: the shared
 * editor core, the party and company reads, the voucher being corrected and its stored lines, the
 * party picker's choices and, on a return, the voucher it is against, in the state's members
 * that `spec` names.
 */
export function useVoucherEditorPage<
  S extends VoucherFormState,
  P extends { id: number },
  H extends P & OfferedVoucher,
  D extends H & StoredVoucher,
>(
  voucherKind: VoucherKind,
  page: {
    mode: { kind: string; correcting: boolean };
    /** The voucher being corrected. */
    id: number | null;
    state: S;
    dispatch: Dispatch<VoucherFormAction<D, H>>;
  },
  spec: AgainstSpec<S, P, H>,
) {
  const { mode, id, state, dispatch } = page;
  const partyId = state[spec.party] as number | null;
  const againstId = state[spec.against] as number | null;
  const name = `${voucherKind}-editor`;
  const commands = EDITOR_COMMANDS[voucherKind];
  const isReturn = mode.kind === "return";
  const correcting = mode.correcting;
  const editor = useVoucherEditor(name, state, dispatch);
  const [partyDialog, setPartyDialog] = useState<string | null>(null);

  const parties = useVoucherEditorQuery<Party[]>(name, commands.parties, { search: null });
  const company = useVoucherEditorQuery<EditorCompany>(name, "company_get", undefined);
  const corrected = useVoucherEditorQuery<D | null>(name, commands.get, { id }, correcting && id !== null);
  const vouchers = useVoucherEditorQuery<H[]>(name, commands.list, { search: null }, isReturn);
  const against = useVoucherEditorQuery<D | null>(name, commands.get, { id: againstId }, isReturn && againstId !== null);

  const voucher = correcting ? (corrected.data ?? null) : null;
  const againstDetail = against.data !== undefined && against.data !== null && against.data.id === againstId ? against.data : null;

  useStoredLines({
    dispatch,
    alive: editor.alive,
    rows: state.rows,
    corrected: voucher,
    load: (stored) => dispatch({ type: "load", voucher: stored }),
    against: correcting ? null : againstDetail,
    fill: (stored) => dispatch({ type: "fill", voucher: stored }),
  });

  const partyList = parties.data ?? [];
  const party = partyId === null ? null : (partyList.find((p) => p.id === partyId) ?? null);
  // A party no longer active stays offered only while it is the chosen one.
  const partyOptions = useMemo(() => partyList.filter((p) => p.is_active || p.id === partyId).map(partyOption), [partyList, partyId]);

  // The chosen voucher is left out, so the box shows it by its own shorter label.
  const againstList = vouchers.data;
  const againstOptions = useMemo(
    () => againstChoices(againstList ?? [], partyId, spec).flatMap((v) => (v.id === againstId ? [] : [againstOption(v, spec)])),
    [spec, againstList, partyId, againstId],
  );
  const chosen = againstDetail ?? (againstList ?? []).find((v) => v.id === againstId) ?? null;
  const againstParty = againstId === null || chosen === null ? undefined : spec.partyOf(chosen);
  const chooseParty = (chosenParty: number | null) => dispatch({ type: "party", partyId: chosenParty, againstParty });
  // Once the party is chosen, the items come next: the cursor goes on to the scan box. Tab moves
  // it on by itself.
  const pickParty = (chosenParty: number, by: PickedBy) => {
    chooseParty(chosenParty);
    if (by !== "tab") editor.moveCursorTo("scan");
  };
  // The quick creation of a party closes, saved or not: the next scan goes to the scan box.
  const closePartyDialog = () => {
    setPartyDialog(null);
    editor.moveCursorTo("scan");
  };

  const pageDispatch: Dispatch<VoucherPageAction> = dispatch;
  return {
    editor,
    mode,
    id,
    isReturn,
    state,
    commands,
    dispatch: pageDispatch,
    company: company.data,
    /** The voucher being corrected, once it has arrived. */
    voucher,
    /** The voucher the return is against, once its lines have arrived. */
    againstDetail,
    partyId,
    party,
    partyOptions,
    chooseParty,
    pickParty,
    partyDialog,
    setPartyDialog,
    closePartyDialog,
    /** The against field's choice, for `AgainstVoucherField`. */
    against: {
      value: againstId,
      options: againstOptions,
      selectedOption: chosen === null ? null : { value: chosen.id, label: chosenAgainstLabel(chosen) },
      onChange: (chosenId: number) => {
        const picked = (againstList ?? []).find((v) => v.id === chosenId);
        if (picked !== undefined) dispatch({ type: "against", voucher: picked });
      },
      onClear: () => dispatch({ type: "against", voucher: null }),
    },
  };
}

export type VoucherEditorPage = ReturnType<typeof useVoucherEditorPage>;
