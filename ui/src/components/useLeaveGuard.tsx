import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { useRouter } from "@tanstack/react-router";
import { ConfirmDialog } from "./ConfirmDialog";
import { dropHeldCodes, holdKeysUntil } from "../lib/typeAhead";

export const LEAVE_TITLE = "Leave without saving?";
export const LEAVE_MESSAGE = "What you entered here will be lost.";

export type LeaveGuard = {
  /** The question; render it with the page. */
  dialog: ReactNode;
  /**
   * Runs a leave that stays on this route (a list page's form going back to its list): at once
   * when nothing changed, else once the user answers "Leave".
   */
  confirmLeave: (leave: () => void) => void;
  /** Whether the question is open now. */
  asking: () => boolean;
};

type Pending = { answer: (leave: boolean) => void };

/**
 * Guards a page holding work the user has not saved. While `changed` is true, every way out asks
 * first: a change of route however it starts (Back, Esc, a function key, the ribbon) is held by a
 * blocker on the router's history until the user answers, and a leave inside the page goes through
 * `confirmLeave`. "Keep editing" has the focus, so an Enter pressed out of habit keeps the work. A
 * navigation that must not ask (to the saved voucher after a save) passes `ignoreBlocker`.
 *
 * `unsettled` tells of work not yet in `changed` (an editor's codes still looking up): it asks too.
 *
 * A scanner does not stop for the question: on an editor, the codes it sends while the question
 * stands are held by the keyboard's path and typed into the scan box once the answer is "Keep
 * editing"; "Leave" drops them with the page.
 */
export function useLeaveGuard(changed: boolean, unsettled?: () => boolean): LeaveGuard {
  const changedRef = useRef(changed);
  changedRef.current = changed;
  const unsettledRef = useRef(unsettled);
  unsettledRef.current = unsettled;
  const hasWork = () => changedRef.current || unsettledRef.current?.() === true;
  const [pending, setPending] = useState<Pending | null>(null);
  const pendingRef = useRef(pending);
  pendingRef.current = pending;
  // Keys typed after the key that asked wait until the question shows and has the focus: a slow
  // hand's would have met it.
  const asking = useRef<(() => void) | null>(null);
  const ask = (next: Pending) => {
    asking.current ??= holdKeysUntil("question");
    setPending(next);
  };
  useEffect(() => {
    const release = asking.current;
    asking.current = null;
    if (release === null) return;
    // The question takes the focus a frame after it is drawn.
    const frame = requestAnimationFrame(release);
    return () => {
      cancelAnimationFrame(frame);
      release();
    };
  }, [pending]);
  useEffect(() => () => asking.current?.(), []);
  // Pages are also drawn on their own in tests, outside any router; there only in-page leaves ask.
  const router = useRouter({ warn: false }) as ReturnType<typeof useRouter> | undefined;
  const history = router?.history;

  useEffect(() => {
    if (history === undefined) return undefined;
    // A question about a change of route that is still open when the page goes (another change
    // of route, already let through, took it away) lets its change go on: the work it guarded is
    // gone with the page, and a question nobody can answer would hold the history for good, so
    // that the address moved on while the window kept showing the page before.
    let unanswered: ((blocked: boolean) => void) | null = null;
    const unblock = history.block({
      enableBeforeUnload: false,
      blockerFn: ({ currentLocation, nextLocation }: { currentLocation: { pathname: string }; nextLocation: { pathname: string } }) => {
        // Going to the address already shown keeps the page, and its work, as it is.
        if (!hasWork() || currentLocation.pathname === nextLocation.pathname) return false;
        return new Promise<boolean>((resolve) => {
          unanswered = resolve;
          ask({
            answer: (leave) => {
              unanswered = null;
              resolve(!leave);
            },
          });
        });
      },
    });
    return () => {
      unblock();
      unanswered?.(false);
    };
  }, [history]);

  const confirmLeave = useCallback((leave: () => void) => {
    if (!hasWork()) {
      leave();
      return;
    }
    ask({ answer: (confirmed) => confirmed && leave() });
  }, []);

  const answer = (leave: boolean) => {
    const current = pending;
    if (leave) dropHeldCodes();
    setPending(null);
    current?.answer(leave);
  };

  const dialog = (
    <ConfirmDialog
      open={pending !== null}
      danger
      title={LEAVE_TITLE}
      message={LEAVE_MESSAGE}
      confirmLabel="Leave"
      cancelLabel="Keep editing"
      onConfirm={() => answer(true)}
      onClose={() => answer(false)}
    />
  );

  return { dialog, confirmLeave, asking: () => pendingRef.current !== null };
}
