import { useCallback, useEffect, useMemo, useRef, useState, type Dispatch, type RefObject } from "react";
import { keepPreviousData } from "@tanstack/react-query";
import { useNavigate } from "@tanstack/react-router";
import type { PickedBy, PickerOption } from "../Picker";
import { refuseUnchosenPicker } from "../pickerGuard";
import { useShortcuts } from "../ShortcutProvider";
import { useLeaveGuard } from "../useLeaveGuard";
import type { ScanCounter } from "./BarcodeScanBox";
import { productOption } from "./VoucherEditorRow";
import { focusAndSelect, revealLine, useRowEnter } from "./VoucherRowsGrid";
import { chainSteps } from "../../lib/billing/billDiscountChain";
import type { EditorDiscount } from "../../lib/billing/discounts";
import { voucherTotals } from "../../lib/billing/voucherTotals";
import { callCommand, type CommandArgs } from "../../lib/bridge";
import { answeredSearch, commandQueryKey, failedSearch, useCommandMutation, useCommandQuery } from "../../lib/commandQuery";
import { INVALIDATE, mergeInvalidations } from "../../lib/invalidation";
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
import { toast } from "../../lib/toast";
import { SAVE_HOLD_LIMIT_MS, holdKeysUntil, holdShortcutsUntil, keyPressedAt, registerScanBox, typingPending } from "../../lib/typeAhead";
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
 * so in the next frame. Scans that follow one another closely (a scanner emptying a basket, codes
 * queued behind a look-up) bring only the last line into view, once they pause: every move of the
 * bill redraws all of it in the window, while a line added below the part shown costs next to
 * nothing, so a streak that took the page along with each scan would keep the scanner waiting.
 * Answers what to call with each scanned product, after its line was asked for.
 */
export function useScanReveal(rootRef: RefObject<HTMLElement | null>, rows: readonly EditorRow[]): (productId: number) => void {
  const scanned = useRef<number | null>(null);
  const lastScanAt = useRef(Number.NEGATIVE_INFINITY);
  const streak = useRef(false);
  const rowsRef = useRef(rows);
  rowsRef.current = rows;
  const frame = useRef<number | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => {
    if (scanned.current === null) return;
    const reveal = () => {
      frame.current = null;
      timer.current = null;
      const productId = scanned.current;
      const line = rowsRef.current.find((row) => row.productId === productId);
      if (line === undefined) return;
      scanned.current = null;
      revealLine(rootRef.current, line.key);
    };
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
    if (streak.current) {
      if (frame.current !== null) cancelAnimationFrame(frame.current);
      frame.current = null;
      // By then the lines are drawn: no frame to wait for.
      timer.current = setTimeout(reveal, SCAN_STREAK_MS);
    } else if (frame.current === null) {
      frame.current = requestAnimationFrame(reveal);
    }
  }, [rows, rootRef]);
  useEffect(
    () => () => {
      if (frame.current !== null) cancelAnimationFrame(frame.current);
      if (timer.current !== null) clearTimeout(timer.current);
    },
    [],
  );
  return useCallback((productId: number) => {
    scanned.current = productId;
    const now = performance.now();
    streak.current = now - lastScanAt.current < SCAN_STREAK_MS;
    lastScanAt.current = now;
  }, []);
}

const STILL_POLL_MS = 50;
/**
 * Text typed into the scan box this recently is a code still arriving: its own characters and
 * Enter finish it, however long the machine holds them up.
 */
const CODE_ARRIVING_MS = 1000;

/**
 * Answers, once the counter is still, whether the save is still wanted: nothing `busy` (a code
 * looking up) and no key for the pause a streak of scans makes; false once `withdrawn` (the editor
 * went, or a question came up). The keys a page has not taken yet arrive only while it is free to
 * take them, so a pause counts from the last time the page was held up as well as from the last
 * key: a poll that comes late starts it again.
 */
export function whenCounterStill(busy: () => boolean, lastKeyAt: () => number, withdrawn: () => boolean): Promise<boolean> {
  return new Promise((resolve) => {
    let heldUpAt = Number.NEGATIVE_INFINITY;
    let polledAt = performance.now();
    const poll = () => {
      if (withdrawn()) {
        resolve(false);
        return;
      }
      const now = performance.now();
      if (now - polledAt > STILL_POLL_MS * 3) heldUpAt = now;
      polledAt = now;
      if (!busy() && now - Math.max(heldUpAt, lastKeyAt()) >= SCAN_STREAK_MS) {
        resolve(true);
        return;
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
  const pendingFocus = useRef<EditorFocus | null>(null);
  const alive = useRef(true);
  const scanCounter = useRef<ScanCounter>({ lookingUp: 0, returned: null, failures: [], typedAt: Number.NEGATIVE_INFINITY, showCode: null });
  // The last key typed anywhere in the editor: a scanner's keys may still be coming when Save is
  // pressed, and the save waits for them.
  const lastKeyAt = useRef(Number.NEGATIVE_INFINITY);
  // The keys as they were pressed: the last one, and the first after the last pause a streak of
  // scans makes. A cashier who paused could see what the codes before it brought.
  const lastPressAt = useRef(Number.NEGATIVE_INFINITY);
  const streakFrom = useRef(Number.NEGATIVE_INFINITY);
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const pressed = keyPressedAt();
      if (pressed - lastPressAt.current >= SCAN_STREAK_MS) streakFrom.current = pressed;
      lastPressAt.current = Math.max(lastPressAt.current, pressed);
      const typing = event.key.length === 1 || event.key === "Enter" || event.key === "Backspace";
      if (typing && !event.ctrlKey && !event.altKey && !event.metaKey) lastKeyAt.current = performance.now();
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
  const counterBusy = useCallback(() => codesComing() || performance.now() - lastKeyAt.current < SCAN_STREAK_MS, [codesComing]);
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
      if (by !== "tab") pendingFocus.current = { field: "qty", key };
    },
    [dispatch],
  );
  const onCreateItem = useCallback((key: string, name: string) => setItemDialog({ key, name }), []);
  const onItemCreated = (product: KnownProduct) => {
    if (itemDialog === null) return;
    dispatch({ type: "pick", key: itemDialog.key, product });
    pendingFocus.current = { field: "qty", key: itemDialog.key };
  };
  const onEnter = useRowEnter(rootRef, scanRef);
  const noteScanned = useScanReveal(rootRef, state.rows);
  const onScan = useCallback(
    (product: Product) => {
      dispatch({ type: "scan", product });
      noteScanned(product.id);
    },
    [dispatch, noteScanned],
  );
  const onFirstChange = useCallback((first: EditorDiscount) => dispatch({ type: "first", first }), [dispatch]);
  const onExtrasChange = useCallback((extras: EditorDiscount[]) => dispatch({ type: "extras", extras }), [dispatch]);

  useEffect(() => {
    const focus = pendingFocus.current;
    if (focus === null) return;
    pendingFocus.current = null;
    focusAndSelect(saveFocusElement(rootRef.current, focus));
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

/**
 * Ctrl+S saves and Esc goes back, always through the editor's latest handlers. The save is told
 * when its key was pressed, which may be well before the page got to it.
 */
export function useVoucherEditorKeys(editor: string, save: (askedAt: number) => void, back: () => void): void {
  const saveRef = useRef(save);
  saveRef.current = save;
  const backRef = useRef(back);
  backRef.current = back;
  useShortcuts(
    [
      { id: `${editor}-save`, keys: "Ctrl+S", label: "Save", onRun: () => saveRef.current(keyPressedAt()) },
      { id: `${editor}-back`, keys: "Esc", label: "Back", onRun: () => backRef.current() },
    ],
    [],
  );
}

/**
 * The save of a voucher: `command` writes it, `onSaved` runs while the editor is still there. A
 * correction cancels the voucher it replaces: its cached view must not go on showing it live.
 */
export function useVoucherSave<T, I>(args: {
  command: string;
  /** The list the saved voucher joins. */
  list: string;
  /** The read of one voucher, refreshed after a correction. */
  get: string;
  correcting: boolean;
  successMessage: string;
  alive: RefObject<boolean>;
  onSaved: (saved: T) => void;
}) {
  const { alive, onSaved } = args;
  return useCommandMutation<T, { id?: number; input: I }>(args.command, {
    invalidates: mergeInvalidations([[args.list], ...(args.correcting ? [[args.get]] : [])], INVALIDATE.stock, INVALIDATE.money),
    successMessage: args.successMessage,
    onSuccess: (saved) => {
      if (alive.current) onSaved(saved);
    },
  });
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
    partyDialog,
    setPartyDialog,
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

/** Where a saved voucher takes the user. */
export type SavedTarget = { to: string; params?: Record<string, string> };

/**
 * The editor's save: the checks first, the first problem told and pointed at; then, when the
 * voucher `holds` (something the user must agree to), a question before it is sent. Ctrl+S saves
 * and Esc goes back to the list.
 */
export function useVoucherEditorSubmit<T, I>(
  page: VoucherEditorPage,
  args: {
    /** The success notices of a new voucher and of a new return. */
    saved: { voucher: string; return: string };
    listPath: string;
    savedTo: (saved: T) => SavedTarget;
    problem: () => { message: string; focus: EditorFocus | null } | null;
    input: () => I;
    holds?: boolean;
  },
) {
  const navigate = useNavigate();
  const { editor, mode, id, isReturn, dispatch, commands } = page;
  const { listPath, savedTo } = args;
  const correcting = mode.correcting;
  const [confirming, setConfirming] = useState(false);
  // Where the save is: "waiting" for the counter to be still, "running" (sent, or saved and the
  // page moving on). One save at a time: a second press while one waits or runs does nothing.
  const stage = useRef<"idle" | "waiting" | "running">("idle");
  const [waiting, setWaiting] = useState(false);
  // Due once the counter is still, run after the page has drawn what the last codes brought.
  const [due, setDue] = useState<{ confirmed: boolean; since: number } | null>(null);
  // What the keys typed after the save wait for: while it waits, a key that leaves the editor (the
  // codes still coming go on to the bill); while it runs, every key, until the page has moved on.
  const holds = useRef<Array<() => void>>([]);
  const letKeysGo = () => {
    for (const release of holds.current.splice(0)) release();
  };
  useEffect(() => letKeysGo, []);

  const back = useCallback(() => void navigate({ to: listPath }), [navigate, listPath]);
  const save = useVoucherSave<T, I>({
    command: correcting ? commands.revise : isReturn ? commands.createReturn : commands.create,
    list: isReturn ? commands.returns : commands.list,
    get: commands.get,
    correcting,
    successMessage: correcting ? "Corrected voucher saved" : isReturn ? args.saved.return : args.saved.voucher,
    alive: editor.alive,
    // What was entered is saved now, so moving on asks nothing. The keys typed since go to the
    // page it moves on to, once that is drawn.
    onSaved: (saved) => {
      void navigate({ ...savedTo(saved), ignoreBlocker: true });
      letKeysGo();
    },
  });

  /**
   * The save itself, on the editor as it is now; `since` is when the cashier last paused before
   * asking for it.
   */
  const run = (confirmed: boolean, since: number) => {
    dispatch({ type: "submitted" });
    const counter = editor.scanCounter.current;
    // A code that found nothing while the cashier kept on scanning up to the save, or still on its
    // way when it was asked: the bill is not what the cashier scanned, and there was no pause to
    // see its toast. The code comes back into the box.
    const failed = counter.failures.find((failure) => failure.answeredAt >= since);
    if (failed !== undefined) {
      counter.showCode?.(failed.text, failed.problem);
      return;
    }
    const scanProblem = editor.scanBoxProblem();
    if (scanProblem !== null) {
      toast.error(scanProblem.message);
      const box = editor.scanRef.current;
      box?.focus({ preventScroll: true });
      // A code that found nothing is selected, so the next scan types over it; other text keeps
      // the cursor at its end, so the rest of a code still arriving finishes it.
      if (box !== null) box.setSelectionRange(scanProblem.returned ? 0 : box.value.length, box.value.length);
      return;
    }
    if (refuseUnchosenPicker(editor.rootRef.current)) return;
    const problem = args.problem();
    if (problem !== null) {
      toast.error(problem.message);
      editor.focusProblem(problem.focus);
      return;
    }
    if (args.holds === true && !confirmed) {
      setConfirming(true);
      return;
    }
    const input = args.input();
    stage.current = "running";
    holds.current.push(holdKeysUntil("save", SAVE_HOLD_LIMIT_MS));
    save.mutate(correcting && id !== null ? { id, input } : { input }, {
      onError: () => {
        stage.current = "idle";
        letKeysGo();
      },
    });
  };

  /** Asks for the save; `askedAt` is when (a key's or a click's time), by default now. */
  const submit = (confirmed: boolean, askedAt: number = performance.now()) => {
    if (stage.current !== "idle") return;
    setConfirming(false);
    const since = editor.unbrokenSince(askedAt);
    if (editor.counterBusy()) {
      // Codes are still coming or looking up: the bill is whole only once they are on it. The
      // save runs then, on the editor as it is by then.
      stage.current = "waiting";
      setWaiting(true);
      holds.current.push(holdShortcutsUntil("save", SAVE_HOLD_LIMIT_MS));
      void editor.whenStill().then((wanted) => {
        if (!editor.alive.current) return;
        setWaiting(false);
        if (!wanted) {
          stage.current = "idle";
          letKeysGo();
          return;
        }
        // Drawn after the lines the last answers added, so the save reads the whole bill.
        setDue({ confirmed, since });
      });
      return;
    }
    run(confirmed, since);
  };
  useEffect(() => {
    if (due === null) return;
    setDue(null);
    // Just outside the effect: a refusal may put a code back into the scan box, drawn at once.
    queueMicrotask(() => {
      run(due.confirmed, due.since);
      if (stage.current === "waiting") {
        stage.current = "idle";
        letKeysGo();
      }
    });
    // Runs once per save that came due, with this render's state.
  }, [due]);
  useVoucherEditorKeys(editor.name, (askedAt) => submit(false, askedAt), back);

  return {
    page,
    saving: save.isPending || waiting || save.isSuccess,
    back,
    submit,
    /** The question before a held voucher is sent is open. */
    confirming,
    closeConfirm: () => setConfirming(false),
  };
}

/** The page with its save: all the shared form needs of the editor's own hooks. */
export type VoucherEditorSubmit = ReturnType<typeof useVoucherEditorSubmit>;
