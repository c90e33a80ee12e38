import { memo, type Dispatch, type KeyboardEvent } from "react";
import { TriangleAlert, X } from "lucide-react";
import { IconButton } from "../Button";
import { NumberInput } from "../form";
import { Picker, type PickedBy, type PickerOption } from "../Picker";
import { Tooltip } from "../Tooltip";
import { DISCOUNT_KINDS } from "../../lib/billing/discounts";
import type { DiscountKind } from "../../lib/billing/types";
import { cx } from "../../lib/cx";
import { formatMoney } from "../../lib/format";
import type { EditorRow, KnownProduct, RowAction } from "../../lib/voucher/editorRows";

/** The fields Enter walks through in a row, in order. */
export type RowField = "qty" | "rate" | "disc";

/** "%" or "₹"; with no value neither is pressed (the rows differ). */
export function KindToggle({
  value,
  onChange,
  label,
  disabled = false,
}: {
  value: DiscountKind | null;
  onChange: (kind: DiscountKind) => void;
  label: string;
  disabled?: boolean;
}) {
  return (
    <div role="radiogroup" aria-label={label} className="inline-flex shrink-0 rounded-[0.3125rem] border border-stroke bg-surface-2 p-0.5">
      {DISCOUNT_KINDS.map((kind) => (
        <button
          key={kind.value}
          type="button"
          role="radio"
          aria-checked={value === kind.value}
          title={kind.title}
          disabled={disabled}
          onClick={() => onChange(kind.value)}
          className={cx(
            "h-6 min-w-6 cursor-default rounded-[0.25rem] px-1.5 text-[0.75rem] font-semibold disabled:opacity-50",
            value === kind.value ? "bg-surface text-fg shadow-[0_1px_2px_rgb(0_0_0/0.12)] ring-1 ring-stroke" : "text-muted hover:text-fg",
          )}
        >
          {kind.label}
        </button>
      ))}
    </div>
  );
}

export function productOption(product: Pick<KnownProduct, "id" | "name" | "sku">): PickerOption<number> {
  return product.sku === null || product.sku === "" ? { value: product.id, label: product.name } : { value: product.id, label: product.name, sublabel: product.sku };
}

const CELL_INPUT =
  "fv-control h-(--fv-control-h) w-full min-w-0 rounded-[0.3125rem] border border-stroke border-b-stroke-strong bg-surface px-2 text-right text-[0.875rem] tabular-nums text-fg outline-none placeholder:text-muted/80 fv-underline focus:border-b-accent disabled:opacity-55 aria-invalid:border-b-critical";

export type VoucherEditorRowProps = {
  row: EditorRow;
  index: number;
  product: KnownProduct | undefined;
  productOptions: ReadonlyArray<PickerOption<number>>;
  /** The text the product options answer (the picker's `answers`). */
  productsAnswer: string | null;
  /** The text the product search failed for (the picker's `searchFailed`). */
  productsFailed: string | null;
  /** The symbol of the product's secondary unit, when it has one. */
  secondarySymbol: string | null;
  /** The row's own total (with GST, before the bill discount); null when it has none. */
  amount: number | null;
  /** A caution beside the amount (a sale's short stock). */
  warning?: string | null;
  productError: string | null;
  qtyError: string | null;
  rateError: string | null;
  discError: string | null;
  dispatch: Dispatch<RowAction>;
  onSearch: (text: string) => void;
  onCreateItem: (key: string, name: string) => void;
  onPick: (key: string, productId: number, by: PickedBy) => void;
  onRemove: (key: string) => void;
  onEnter: (index: number, field: RowField) => void;
};

/**
 * One line of the grid. It is memoised and every prop is a plain value or a stable callback, so
 * typing in one row of a long bill repaints that row and not the other two hundred.
 */
export const VoucherEditorRow = memo(function VoucherEditorRow({
  row,
  index,
  product,
  productOptions,
  productsAnswer,
  productsFailed,
  secondarySymbol,
  amount,
  warning = null,
  productError,
  qtyError,
  rateError,
  discError,
  dispatch,
  onSearch,
  onCreateItem,
  onPick,
  onRemove,
  onEnter,
}: VoucherEditorRowProps) {
  const { key } = row;
  const empty = row.productId === null;
  const patch = (change: Partial<Pick<EditorRow, "qty" | "rate" | "disc" | "unitId">>) => dispatch({ type: "row", key, patch: change });
  const keys = (field: RowField) => (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") {
      event.preventDefault();
      onEnter(index, field);
    }
  };
  const percent = row.discKind === "percent";
  // The rate is always per the row's unit; it says which.
  let unitSymbol: string | null = null;
  if (product !== undefined && row.unitId !== null) {
    unitSymbol = row.unitId === product.secondary_unit_id ? (secondarySymbol ?? "unit") : (product.base_unit_symbol ?? "unit");
  }

  // Rows out of sight are skipped when the page is drawn: with a long bill, drawing every row
  // again after each keystroke, not the arithmetic, is what made typing lag.
  return (
    <div
      data-line={index}
      data-key={key}
      className="grid grid-cols-[minmax(12rem,1fr)_6rem_6.5rem_9rem_9.5rem_7.5rem_2.25rem] items-center gap-2 border-b border-stroke/70 px-3 py-1.5 [content-visibility:auto] [contain-intrinsic-size:auto_3.3rem]"
    >
      <div data-field="product" title={productError ?? undefined}>
        <Picker<number>
          aria-label="Product"
          value={row.productId}
          options={productOptions}
          selectedOption={product === undefined ? null : productOption(product)}
          placeholder="Add product…"
          invalid={productError !== null}
          onSearch={onSearch}
          answers={productsAnswer}
          searchFailed={productsFailed}
          onCreate={(text) => onCreateItem(key, text)}
          createLabel="Add item"
          onChange={(productId, _option, by) => onPick(key, productId, by)}
        />
      </div>
      <NumberInput
        data-field="qty"
        aria-label="Quantity"
        disabled={empty}
        value={row.qty}
        title={qtyError ?? undefined}
        invalid={qtyError !== null}
        onChange={(event) => patch({ qty: event.target.value })}
        onKeyDown={keys("qty")}
      />
      <select
        data-field="unit"
        aria-label="Unit"
        disabled={empty}
        value={row.unitId ?? ""}
        onChange={(event) => {
          if (product !== undefined) dispatch({ type: "unit", key, unitId: Number(event.target.value), product });
        }}
        className={cx(CELL_INPUT, "text-left")}
      >
        {product !== undefined && <option value={product.base_unit_id}>{product.base_unit_symbol ?? "unit"}</option>}
        {product !== undefined && product.secondary_unit_id !== null && (
          <option value={product.secondary_unit_id}>{secondarySymbol ?? "unit"}</option>
        )}
      </select>
      <div className="flex min-w-0 items-center gap-1">
        <NumberInput
          data-field="rate"
          aria-label="Rate"
          disabled={empty}
          value={row.rate}
          title={rateError ?? undefined}
          invalid={rateError !== null}
          onChange={(event) => patch({ rate: event.target.value })}
          onKeyDown={keys("rate")}
        />
        <span data-field="rate-unit" className="w-9 shrink-0 truncate text-[0.75rem] text-muted" title={unitSymbol === null ? undefined : `Rate per ${unitSymbol}`}>
          {unitSymbol === null ? "" : `/${unitSymbol}`}
        </span>
      </div>
      <div className="flex items-center gap-1">
        <KindToggle label="Discount in" value={row.discKind} disabled={empty} onChange={(kind) => dispatch({ type: "rowKind", key, kind })} />
        <NumberInput
          data-field="disc"
          aria-label={percent ? "Discount percent" : "Discount in rupees"}
          placeholder="0"
          disabled={empty}
          value={row.disc}
          title={discError ?? undefined}
          invalid={discError !== null}
          onChange={(event) => patch({ disc: event.target.value })}
          onKeyDown={keys("disc")}
        />
      </div>
      <div className="flex items-center justify-end gap-1.5 text-right text-[0.875rem] font-semibold tabular-nums" data-field="amount">
        {warning !== null && (
          <Tooltip content={warning}>
            <span role="img" aria-label="Not enough stock" aria-description={warning} tabIndex={0} className="inline-flex text-caution">
              <TriangleAlert size={15} aria-hidden={true} />
            </span>
          </Tooltip>
        )}
        <span>{amount === null ? "—" : formatMoney(amount)}</span>
      </div>
      <div>
        {!empty && <IconButton icon={X} title="Remove line" size="sm" onClick={() => onRemove(key)} />}
      </div>
    </div>
  );
});
