import { useCallback, useRef, useState, type KeyboardEvent, type Ref } from "react";
import { ScanBarcode } from "lucide-react";
import { callCommand } from "../../lib/bridge";
import { cx } from "../../lib/cx";
import { toast } from "../../lib/toast";
import type { Product } from "../../pages/products/types";
import { TextInput } from "../form";
import { Spinner } from "../Spinner";

export type BarcodeScanBoxProps = {
  /** The product a scan found; the editor adds it to its lines by its own rule. */
  onProduct: (product: Product) => void;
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

/**
 * The box a hand scanner types into. A scanner sends the code and Enter as fast as it can and the
 * cashier keeps scanning, so the box never gives the focus away, and a second Enter while the
 * first code is still being looked up is dropped rather than adding the item twice.
 */
export function BarcodeScanBox({ onProduct, inputRef, className }: BarcodeScanBoxProps) {
  const [text, setText] = useState("");
  const [busy, setBusy] = useState(false);
  // The state above repaints the box; this one answers at once, before React has re-rendered,
  // which is what stops two quick Enters from both starting a look-up.
  const running = useRef(false);
  const box = useRef<HTMLInputElement | null>(null);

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

  // A code that found nothing stays in the box, selected, so the next scan simply replaces it.
  const refocus = (select: boolean) => {
    const input = box.current;
    if (input === null) {
      return;
    }
    input.focus();
    if (select) {
      input.select();
    }
  };

  const scan = async (code: string) => {
    running.current = true;
    setBusy(true);
    let keepText = true;
    try {
      const product = await callCommand<Product | null>("products_by_barcode", { code });
      if (product !== null && product !== undefined) {
        keepText = false;
        setText("");
        onProduct(product);
      } else {
        toast.error(`No product has the barcode ${code}`);
      }
    } catch (error) {
      toast.error(failureText(error));
    } finally {
      running.current = false;
      setBusy(false);
      refocus(keepText);
    }
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== "Enter") {
      return;
    }
    // A scan inside a form must never submit it.
    event.preventDefault();
    const code = event.currentTarget.value.trim();
    if (code === "" || running.current) {
      return;
    }
    void scan(code);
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
        onChange={(event) => setText(event.target.value)}
        onKeyDown={onKeyDown}
        className="pl-8"
      />
    </div>
  );
}
