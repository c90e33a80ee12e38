import { useCallback, type Dispatch, type RefObject } from "react";
import type { PickedBy, PickerOption } from "../Picker";
import { checkLine } from "../../lib/billing/discountChecks";
import type { DiscountKind } from "../../lib/billing/types";
import {
  deletedProductMessage,
  sharedRowKind,
  type EditorRow,
  type KnownProduct,
  type KnownProducts,
  type RowAction,
} from "../../lib/voucher/editorRows";
import { KindToggle, VoucherEditorRow, type RowField } from "./VoucherEditorRow";

/** Focuses an input and selects its text, so typing replaces it. */
export function focusAndSelect(element: HTMLElement | null): void {
  if (element === null) return;
  element.focus();
  if (element instanceof HTMLInputElement) {
    try {
      element.select();
    } catch {
      // Some input types refuse a selection; the focus is what matters.
    }
  }
}

/**
 * Brings the line `key` into view in the editor's body when it is not whole there already. A scan
 * keeps the focus in the scan box, so nothing else shows the line it filled: at 1008 × 600 the
 * lines after the first few would fill out of sight, under the total bar. The part of the body the
 * lines are seen in starts below the scan bar, which stays at its top. The line is put a third of
 * the way down that part, so the next scans land in view below it: the page moves once every few
 * scans rather than with each, and every move draws the whole bill again.
 */
export function revealLine(root: HTMLElement | null, key: string): void {
  const body = root?.querySelector<HTMLElement>("[data-editor-body]");
  const line = root?.querySelector<HTMLElement>(`[data-line][data-key="${key}"]`);
  if (body === null || body === undefined || line === null || line === undefined) return;
  const view = body.getBoundingClientRect();
  const bar = root?.querySelector<HTMLElement>("[data-scan-bar]")?.getBoundingClientRect();
  const top = Math.min(Math.max(view.top, bar?.bottom ?? view.top), view.bottom);
  const box = line.getBoundingClientRect();
  if (box.top >= top && box.bottom <= view.bottom) return;
  body.scrollTop += box.top - (top + Math.max(0, (view.bottom - top - box.height) / 3));
}

/**
 * Enter in a row: quantity goes on to rate, rate to discount, and the discount to the next line's
 * product (or back to the scan box after the last line). Stable, so the rows can hold it.
 */
export function useRowEnter(rootRef: RefObject<HTMLElement | null>, scanRef: RefObject<HTMLInputElement | null>) {
  return useCallback(
    (index: number, field: RowField) => {
      const root = rootRef.current;
      if (root === null) return;
      if (field === "qty" || field === "rate") {
        const next = field === "qty" ? "rate" : "disc";
        focusAndSelect(root.querySelector<HTMLElement>(`[data-line="${index}"] [data-field="${next}"]`));
        return;
      }
      const nextPicker = root.querySelector<HTMLElement>(`[data-line="${index + 1}"] [data-field="product"] input`);
      focusAndSelect(nextPicker ?? scanRef.current);
    },
    [rootRef, scanRef],
  );
}

export type VoucherRowsGridProps = {
  rows: readonly EditorRow[];
  defaultKind: DiscountKind;
  products: KnownProducts;
  productOptions: ReadonlyArray<PickerOption<number>>;
  /** The search text the product options answer. */
  productsAnswer: string | null;
  /** The search text the product search failed for. */
  productsFailed: string | null;
  unitSymbols: ReadonlyMap<number, string>;
  /** Each line's own figures, by row key. */
  own: Readonly<Record<string, { total: number } | null | undefined>>;
  /** Whether a save was tried, so the rows show their errors. */
  submitted: boolean;
  dispatch: Dispatch<RowAction>;
  onSearch: (text: string) => void;
  onCreateItem: (key: string, name: string) => void;
  onPick: (key: string, productId: number, by: PickedBy) => void;
  /** Takes the line off the bill. */
  onRemove: (key: string) => void;
  onEnter: (index: number, field: RowField) => void;
  /** A caution beside a row's amount. */
  warningOf?: ((row: EditorRow) => string | null) | undefined;
  /** A further fault of a rate that passed its own checks, given the row's own total. */
  rateProblem?: ((row: EditorRow, product: KnownProduct | undefined, ownTotal: number | null) => string | null) | undefined;
};

/** The lines of a voucher being edited, under a header whose toggle sets every line's discount kind. */
export function VoucherRowsGrid({
  rows,
  defaultKind,
  products,
  productOptions,
  productsAnswer,
  productsFailed,
  unitSymbols,
  own,
  submitted,
  dispatch,
  onSearch,
  onCreateItem,
  onPick,
  onRemove,
  onEnter,
  warningOf,
  rateProblem,
}: VoucherRowsGridProps) {
  const headerKind = sharedRowKind(rows, defaultKind);
  return (
    <div className="min-w-[56rem]">
      <div className="grid grid-cols-[minmax(12rem,1fr)_6rem_6.5rem_9rem_9.5rem_7.5rem_2.25rem] items-center gap-2 border-b border-stroke bg-surface-2 px-3 py-2 text-[0.75rem] font-semibold text-muted">
        <span>Product</span>
        <span className="text-right">Qty</span>
        <span>Unit</span>
        <span className="pr-10 text-right">Rate</span>
        <span className="flex items-center gap-1">
          <KindToggle
            label="Discount in, for every line"
            value={headerKind}
            onChange={(kindChosen: DiscountKind) => dispatch({ type: "allKinds", kind: kindChosen })}
          />
          Disc
        </span>
        <span className="text-right">Amount</span>
        <span />
      </div>
      {rows.map((row, index) => {
        const product = row.productId === null ? undefined : products.get(row.productId);
        const shown = submitted && row.productId !== null;
        const problems = shown ? checkLine(row) : {};
        const ownLine = own[row.key];
        const ownTotal = ownLine === undefined || ownLine === null ? null : ownLine.total;
        const further = shown && problems.rate === undefined && rateProblem !== undefined ? rateProblem(row, product, ownTotal) : null;
        const productError = shown && product?.deleted === true ? deletedProductMessage(index + 1, product.name) : null;
        const secondary = product?.secondary_unit_id ?? null;
        return (
          <VoucherEditorRow
            key={row.key}
            row={row}
            index={index}
            product={product}
            productOptions={productOptions}
            productsAnswer={productsAnswer}
            productsFailed={productsFailed}
            secondarySymbol={secondary === null ? null : (unitSymbols.get(secondary) ?? null)}
            amount={ownTotal}
            warning={warningOf === undefined ? null : warningOf(row)}
            productError={productError}
            qtyError={problems.qty ?? null}
            rateError={problems.rate ?? further}
            discError={problems.disc ?? null}
            dispatch={dispatch}
            onSearch={onSearch}
            onCreateItem={onCreateItem}
            onPick={onPick}
            onRemove={onRemove}
            onEnter={onEnter}
          />
        );
      })}
    </div>
  );
}
