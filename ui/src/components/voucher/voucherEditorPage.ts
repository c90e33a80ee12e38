import { useCallback, useEffect, useRef, type Dispatch, type RefObject } from "react";
import { keepPreviousData } from "@tanstack/react-query";
import type { PickerOption } from "../Picker";
import { callCommand, type CommandArgs } from "../../lib/bridge";
import { commandQueryKey, useCommandQuery } from "../../lib/commandQuery";
import type { EditorRow, RowAction } from "../../lib/voucher/editorRows";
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
