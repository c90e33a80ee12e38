import type { ReactNode, Ref } from "react";
import { ArrowLeft, Save, X } from "lucide-react";
import { Button, IconButton } from "../Button";
import { Card, KeyCap, PageHeader } from "../display";
import { Field, NumberInput } from "../form";
import { Picker, type PickerOption } from "../Picker";
import { SegmentedControl, type SegmentOption } from "../SegmentedControl";
import { BarcodeScanBox } from "./BarcodeScanBox";
import { BillDiscountPanel, type BillDiscountPanelProps } from "./BillDiscountPanel";
import { VoucherRowsGrid, type VoucherRowsGridProps } from "./VoucherRowsGrid";
import type { VoucherEditorCore, VoucherEditorState } from "./voucherEditorPage";
import type { VoucherTotals } from "../../lib/billing/voucherTotals";
import type { KnownProduct } from "../../lib/voucher/editorRows";
import { NewItemDialog } from "../../pages/products/NewItemDialog";
import type { Product } from "../../pages/products/types";

/** The editor's title with its Back (Esc) and Save (Ctrl+S) buttons. */
export function VoucherEditorHeader({
  title,
  subtitle,
  badge,
  saveLabel = "Save",
  saving,
  onBack,
  onSave,
}: {
  title: ReactNode;
  subtitle: ReactNode;
  badge: ReactNode;
  saveLabel?: string;
  saving: boolean;
  onBack: () => void;
  onSave: () => void;
}) {
  return (
    <PageHeader title={title} subtitle={subtitle} aside={badge} flush>
      <Button variant="standard" icon={ArrowLeft} onClick={onBack} aria-label="Back">
        Back <KeyCap className="ml-1">Esc</KeyCap>
      </Button>
      <Button variant="primary" icon={Save} loading={saving} onClick={onSave} aria-label={saveLabel}>
        {saveLabel} <KeyCap className="ml-1">Ctrl+S</KeyCap>
      </Button>
    </PageHeader>
  );
}

/**
 * The optional voucher a return is made against: a picker of the party's vouchers and a button
 * that leaves the return against none.
 */
export function AgainstVoucherField({
  label,
  hint,
  placeholder,
  value,
  options,
  selectedOption,
  onChange,
  onClear,
}: {
  label: string;
  hint: string;
  /** Also the clear button's title. */
  placeholder: string;
  value: number | null;
  options: ReadonlyArray<PickerOption<number>>;
  selectedOption: PickerOption<number> | null;
  onChange: (id: number) => void;
  onClear: () => void;
}) {
  return (
    <Field label={label} hint={hint} className="md:col-span-3">
      <div className="flex items-center gap-1">
        <div className="min-w-0 flex-1">
          <Picker<number>
            aria-label={label}
            value={value}
            options={options}
            selectedOption={selectedOption}
            placeholder={placeholder}
            onChange={onChange}
          />
        </div>
        {value !== null && <IconButton icon={X} title={placeholder} size="sm" onClick={onClear} />}
      </div>
    </Field>
  );
}

/** The scan box above the voucher's lines. */
export function VoucherLinesCard({
  onScan,
  scanRef,
  children,
}: {
  onScan: (product: Product) => void;
  scanRef: Ref<HTMLInputElement>;
  children: ReactNode;
}) {
  return (
    <Card className="flex flex-col">
      <div className="border-b border-stroke p-3">
        <BarcodeScanBox onProduct={onScan} inputRef={scanRef} />
      </div>
      <div className="overflow-x-auto">{children}</div>
    </Card>
  );
}

/** The money taken or given with the bill: the amount, a quick fill of the total, and the mode. */
export function VoucherPaymentCard<M extends string>({
  title,
  amount,
  mode,
}: {
  title: string;
  amount: {
    field: string;
    label: string;
    hint: string;
    error: string | null;
    placeholder: string;
    value: string;
    /** Marks the box invalid as well as showing the error. */
    invalid?: boolean;
    disabled?: boolean;
    onChange: (text: string) => void;
    /** The quick fill: the bill's total. */
    onExact: () => void;
  };
  mode: { value: M; options: ReadonlyArray<SegmentOption<M>>; onChange: (mode: M) => void };
}) {
  return (
    <Card className="flex flex-col gap-4 p-4">
      <h2 className="text-[1rem] font-bold">{title}</h2>
      <Field label={amount.label} hint={amount.hint} error={amount.error}>
        <NumberInput
          data-field={amount.field}
          aria-label={amount.label}
          placeholder={amount.placeholder}
          disabled={amount.disabled}
          value={amount.value}
          invalid={amount.invalid}
          onChange={(event) => amount.onChange(event.target.value)}
        />
      </Field>
      <Field label="Quick fill">
        <div>
          <Button size="sm" variant="standard" disabled={amount.disabled} onClick={amount.onExact}>
            Exact amount
          </Button>
        </div>
      </Field>
      <Field label="Mode">
        <SegmentedControl<M> label="Payment mode" value={mode.value} onChange={mode.onChange} options={mode.options} />
      </Field>
    </Card>
  );
}

/** The bill's discounts and totals, with what the voucher shows under them. */
export function VoucherDiscountCard({ children, ...panel }: BillDiscountPanelProps & { children?: ReactNode }) {
  return (
    <Card className="flex flex-col gap-3 p-4">
      <BillDiscountPanel {...panel} />
      {children}
    </Card>
  );
}

/** "New item" from a row's product box; the new product fills that row. */
export function VoucherNewItemDialog({ editor }: { editor: VoucherEditorCore }) {
  return (
    <NewItemDialog
      open={editor.itemDialog !== null}
      name={editor.itemDialog?.name ?? ""}
      onClose={editor.closeItemDialog}
      onCreated={(product) => editor.onItemCreated(product as KnownProduct)}
    />
  );
}

/** The scan box and the rows of an editor, with what only some vouchers check in a row. */
export function VoucherEditorLines({
  editor,
  state,
  own,
  dispatch,
  warningOf,
  rateProblem,
}: {
  editor: VoucherEditorCore;
  state: VoucherEditorState;
  own: VoucherRowsGridProps["own"];
  dispatch: VoucherRowsGridProps["dispatch"];
} & Pick<VoucherRowsGridProps, "warningOf" | "rateProblem">) {
  return (
    <VoucherLinesCard onScan={editor.onScan} scanRef={editor.scanRef}>
      <VoucherRowsGrid
        rows={state.rows}
        defaultKind={state.defaultKind}
        products={editor.known}
        productOptions={editor.productOptions}
        unitSymbols={editor.unitSymbols}
        own={own}
        submitted={state.submitted}
        dispatch={dispatch}
        onSearch={editor.setSearch}
        onCreateItem={editor.onCreateItem}
        onPick={editor.onPick}
        onEnter={editor.onEnter}
        warningOf={warningOf}
        rateProblem={rateProblem}
      />
    </VoucherLinesCard>
  );
}

/** The editor's discount card: its bill discounts and totals, then what the voucher shows under them. */
export function VoucherEditorDiscounts({
  editor,
  state,
  totals,
  interState,
  children,
}: {
  editor: VoucherEditorCore;
  state: VoucherEditorState;
  totals: VoucherTotals;
  interState: boolean;
  children?: ReactNode;
}) {
  return (
    <VoucherDiscountCard
      totals={totals}
      first={state.first}
      extras={state.extras}
      onFirstChange={editor.onFirstChange}
      onExtrasChange={editor.onExtrasChange}
      interState={interState}
      showErrors={state.submitted}
    >
      {children}
    </VoucherDiscountCard>
  );
}
