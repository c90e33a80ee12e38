import { useCallback, useEffect, useRef, useState, type KeyboardEvent, type Ref, type RefObject } from "react";
import { flushSync } from "react-dom";
import { ScanBarcode } from "lucide-react";
import { callCommand } from "../../lib/bridge";
import { cx } from "../../lib/cx";
import { holdClicksUntil, keyPressedAt } from "../../lib/typeAhead";
import { toast } from "../../lib/toast";
import type { Product } from "../../pages/products/types";
import { TextInput } from "../form";
import { Spinner } from "../Spinner";

/**
 * What the box tells its editor of the counter, for a save that must wait for it: the codes still
 * looking up; the code whose text came back into the box because it found nothing, with what its
 * toast said; the codes that found nothing, with when each was answered (a save refuses one still
 * on its way when it was asked); when the box's text last changed; and `showCode`, which puts a
 * code's text back into the box, selected.
 */
export type ScanCounter = {
  lookingUp: number;
  returned: { text: string; problem: string } | null;
  failures: Array<{ text: string; problem: string; answeredAt: number }>;
  typedAt: number;
  showCode: ((text: string, problem: string) => void) | null;
};

export type BarcodeScanBoxProps = {
  /**
   * The product a scan found, with when the code's Enter was pressed; the editor adds it to its
   * lines by its own rule.
   */
  onProduct: (product: Product, pressedAt: number) => void;
  counter?: RefObject<ScanCounter>;
  /** Lets the editor move the focus here (Enter from the last row lands in this box). */
  inputRef?: Ref<HTMLInputElement>;
  className?: string;
};

const UNREADABLE = "Could not read that barcode";

// The core's refusals carry their sentence in `message`, the dispatcher's are plain texts; a
// failure with neither still needs words the cashier understands.
function failureText(error: unknown): string {
  if (typeof error === "string") {
    return error.trim() === "" ? UNREADABLE : error;
  }
  if (typeof error === "object" && error !== null && "message" in error) {
    const { message } = error;
    if (typeof message === "string" && message.trim() !== "") {
      return message;
    }
  }
  return UNREADABLE;
}

type Outcome = { product: Product } | { problem: string };

// Answers, never throws: a code that finds nothing or fails is told about in its turn, like a hit.
async function lookUp(code: string): Promise<Outcome> {
  try {
    const product = await callCommand<Product | null>("products_by_barcode", { code });
    return product !== null && product !== undefined ? { product } : { problem: `No product has the barcode ${code}` };
  } catch (error) {
    return { problem: failureText(error) };
  }
}

/**
 * The box a hand scanner types into. A scanner sends a code's characters and Enter a few
 * milliseconds apart and the next code right after, whatever the page is doing. So Enter takes the
 * text as one code and empties the box at once, ready for the next code's characters; the codes are
 * looked up side by side and handed over strictly in the order they were scanned. A code that finds
 * nothing is told about by its own toast; when no later code follows it, its text comes back into
 * the box, selected, so the cashier sees it and the next scan types over it. The box never gives the
 * focus away.
 */
export function BarcodeScanBox({ onProduct, counter, inputRef, className }: BarcodeScanBoxProps) {
  const [text, setText] = useState("");
  const [busy, setBusy] = useState(false);
  // Codes taken but not yet handed over, and the last of them handed over in order: the next
  // code's turn comes when that one is done.
  const waiting = useRef(0);
  const clicksHeld = useRef<(() => void) | null>(null);
  const turn = useRef<Promise<void>>(Promise.resolve());
  const alive = useRef(true);
  const onProductRef = useRef(onProduct);
  onProductRef.current = onProduct;
  const box = useRef<HTMLInputElement | null>(null);

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const attach = useCallback(
    (element: HTMLInputElement | null) => {
      box.current = element;
      const outer = inputRef;
      if (typeof outer === "function") {
        const cleanup = outer(element);
        return () => {
          box.current = null;
          if (typeof cleanup === "function") {
            cleanup();
          } else {
            outer(null);
          }
        };
      }
      if (outer !== undefined && outer !== null) {
        outer.current = element;
      }
      return () => {
        box.current = null;
        if (outer !== undefined && outer !== null) {
          outer.current = null;
        }
      };
    },
    [inputRef],
  );

  /** Shows a code's text in the box, selected without scrolling, so the next scan types over it. */
  const showCode = (typed: string, problem: string) => {
    const input = box.current;
    if (input === null) return;
    input.focus({ preventScroll: true });
    flushSync(() => setText(typed));
    input.setSelectionRange(0, typed.length);
    if (counter !== undefined) counter.current.returned = { text: typed, problem };
  };
  // It reads only the box and its setter, so the first one serves for good.
  useEffect(() => {
    if (counter === undefined) return undefined;
    counter.current.showCode = showCode;
    return () => {
      counter.current.showCode = null;
    };
  }, [counter]);

  const settle = (typed: string, outcome: Outcome, pressedAt: number) => {
    waiting.current -= 1;
    if (waiting.current === 0) {
      // Once the line this brings is drawn and the cursor is back in the box.
      const release = clicksHeld.current;
      clicksHeld.current = null;
      if (release !== null) setTimeout(release, 0);
    }
    if (counter !== undefined) {
      counter.current.lookingUp = waiting.current;
      if (!("product" in outcome)) counter.current.failures.push({ text: typed, problem: outcome.problem, answeredAt: performance.now() });
    }
    // The editor has gone: what it was scanning into went with it.
    if (!alive.current) {
      return;
    }
    const last = waiting.current === 0;
    const input = box.current;
    if ("product" in outcome) {
      onProductRef.current(outcome.product, pressedAt);
    } else {
      toast.error(outcome.problem);
    }
    if (last) {
      setBusy(false);
    }
    if (input === null) {
      return;
    }
    // The page stays where it is: the lines the scans filled are what the cashier watches.
    input.focus({ preventScroll: true });
    // The text comes back only into a box nobody has typed into since: a later code's characters
    // are never overwritten. Selected without scrolling, unlike select().
    if (!("product" in outcome) && last && input.value === "") showCode(typed, outcome.problem);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== "Enter") {
      return;
    }
    // A scan inside a form must never submit it.
    event.preventDefault();
    const typed = event.currentTarget.value;
    const code = typed.trim();
    if (code === "") {
      return;
    }
    const pressedAt = keyPressedAt();
    setText("");
    if (waiting.current === 0) clicksHeld.current = holdClicksUntil("look-up");
    waiting.current += 1;
    if (counter !== undefined) {
      counter.current.lookingUp = waiting.current;
      counter.current.returned = null;
    }
    setBusy(true);
    const answer = lookUp(code);
    turn.current = turn.current.then(async () => settle(typed, await answer, pressedAt));
  };

  return (
    <div className={cx("relative", className)}>
      <span className="pointer-events-none absolute inset-y-0 left-2.5 flex items-center text-muted">
        {busy ? <Spinner size={16} label="Looking up the barcode" /> : <ScanBarcode size={16} aria-hidden={true} />}
      </span>
      <TextInput
        ref={attach}
        type="text"
        aria-label="Scan a barcode"
        aria-busy={busy || undefined}
        placeholder="Scan barcode…"
        autoComplete="off"
        spellCheck={false}
        value={text}
        onChange={(event) => {
          setText(event.target.value);
          if (counter !== undefined) {
            counter.current.returned = null;
            counter.current.typedAt = performance.now();
          }
        }}
        onKeyDown={onKeyDown}
        className="pl-8"
      />
    </div>
  );
}
