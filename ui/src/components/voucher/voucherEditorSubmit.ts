import { useCallback, useEffect, useRef, useState, type RefObject } from "react";
import { useNavigate } from "@tanstack/react-router";
import { refuseUnchosenPicker } from "../pickerGuard";
import { useShortcuts } from "../ShortcutProvider";
import type { EditorFocus, VoucherEditorPage } from "./voucherEditorPage";
import { useCommandMutation } from "../../lib/commandQuery";
import { INVALIDATE, mergeInvalidations } from "../../lib/invalidation";
import { toast } from "../../lib/toast";
import { holdKeysUntil, holdShortcutsUntil, keyPressedAt, keysWaiting, onTypeAheadChange } from "../../lib/typeAhead";

// The save of a voucher editor: its keys, the write, and the keys typed while it is on its way.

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

/** How long a save runs, with keys waiting for it, before the page says why they wait. */
const SLOW_SAVE_MS = 1000;
/** What the page says then, until the save has answered. */
export const STILL_SAVING = "Still saving… what you typed goes on once it is saved";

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
    holds.current.push(holdKeysUntil("save"));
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
    if (editor.counterBusy(askedAt)) {
      // Codes are still coming or looking up: the bill is whole only once they are on it. The
      // save runs then, on the editor as it is by then.
      stage.current = "waiting";
      setWaiting(true);
      holds.current.push(holdShortcutsUntil("save"));
      void editor.whenStill().then((wanted) => {
        if (!editor.alive.current) return;
        setWaiting(false);
        if (!wanted) {
          stage.current = "idle";
          letKeysGo();
          return;
        }
        // The bill is whole: from now on a code typed waits for the save instead of joining a
        // bill that is about to be sent.
        holds.current.push(holdKeysUntil("save"));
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

  const saving = save.isPending || waiting || save.isSuccess;
  // The keys typed after a save wait for it however long it takes. Once keys have waited more than
  // a moment, a notice says why nothing happens yet; it goes when the save has answered. (A notice,
  // not a change to the Save button: the header keeps its size, so nothing on the page moves.)
  useEffect(() => {
    if (!saving) return undefined;
    let due = false;
    let shown = false;
    const tell = () => {
      if (shown || !due || !keysWaiting()) return;
      shown = true;
      toast.loading(STILL_SAVING, { id: STILL_SAVING });
    };
    const timer = setTimeout(() => {
      due = true;
      tell();
    }, SLOW_SAVE_MS);
    const stopWatching = onTypeAheadChange(tell);
    return () => {
      clearTimeout(timer);
      stopWatching();
      if (shown) toast.dismiss(STILL_SAVING);
    };
  }, [saving]);

  return {
    page,
    saving,
    back,
    submit,
    /** The question before a held voucher is sent is open. */
    confirming,
    closeConfirm: () => setConfirming(false),
  };
}

/** The page with its save: all the shared form needs of the editor's own hooks. */
export type VoucherEditorSubmit = ReturnType<typeof useVoucherEditorSubmit>;
