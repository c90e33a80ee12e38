import type { ComponentType, Dispatch, ReactNode, Ref, RefObject } from "react";
import { ArrowLeft, Save, X } from "lucide-react";
import { Button, IconButton } from "../Button";
import { Card, KeyCap, PageHeader } from "../display";
import { Field, NumberInput, TextInput } from "../form";
import { Picker, type PickerOption } from "../Picker";
import { SegmentedControl, type SegmentOption } from "../SegmentedControl";
import { BarcodeScanBox, type ScanCounter } from "./BarcodeScanBox";
import { BillDiscountPanel, type BillDiscountPanelProps } from "./BillDiscountPanel";
import { VoucherRowsGrid, type VoucherRowsGridProps } from "./VoucherRowsGrid";
import { VoucherEditorLayout, type TotalBarBalance } from "./VoucherTotalBar";
import { partyOption, type VoucherEditorCore, type VoucherEditorPage, type VoucherEditorState } from "./voucherEditorPage";
import type { VoucherEditorSubmit } from "./voucherEditorSubmit";
import type { VoucherTotals } from "../../lib/billing/voucherTotals";
import { checkDate, checkMoney } from "../../lib/checks";
import { todayIso } from "../../lib/format";
import { eventTime } from "../../lib/typeAhead";
import { rupeesText, type KnownProduct } from "../../lib/voucher/editorRows";
import type { QuickCreateProps } from "../../pages/masters/quickCreate";
import type { Party } from "../../pages/masters/types";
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
  /** Told when the press was made. */
  onSave: (askedAt: number) => void;
}) {
  return (
    <PageHeader title={title} subtitle={subtitle} aside={badge} flush>
      <Button variant="standard" icon={ArrowLeft} onClick={onBack} aria-label="Back">
        Back <KeyCap className="ml-1">Esc</KeyCap>
      </Button>
      {/* A press leaves the focus where it is: keys a scanner sent before the click still reach the
          scan box, and the save waits for them. A busy button lets presses through to what is under
          it, so the wrapper keeps those from taking the focus too. */}
      <span className="inline-flex" onMouseDown={(event) => event.preventDefault()}>
        <Button variant="primary" icon={Save} loading={saving} onClick={(event) => onSave(eventTime(event.timeStamp))} aria-label={saveLabel}>
          {saveLabel} <KeyCap className="ml-1">Ctrl+S</KeyCap>
        </Button>
      </span>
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

/**
 * The scan box above the voucher's lines. It stays at the top of the editor's view while the lines
 * scroll under it: the box is where a scanner types, and a box out of view is scrolled back into
 * view by every key typed into it, which would take the last scanned line away with each code.
 */
export function VoucherLinesCard({
  onScan,
  scanRef,
  counter,
  children,
}: {
  onScan: (product: Product, pressedAt: number) => void;
  scanRef: Ref<HTMLInputElement>;
  counter: RefObject<ScanCounter>;
  children: ReactNode;
}) {
  return (
    <Card className="flex flex-col">
      <div data-scan-bar="" className="sticky top-0 z-10 rounded-t-lg border-b border-stroke bg-surface p-3">
        <BarcodeScanBox onProduct={onScan} inputRef={scanRef} counter={counter} />
      </div>
      <div className="overflow-x-auto">{children}</div>
    </Card>
  );
}

/** The money taken or given with the bill, in the voucher's words and members. */
export type VoucherPayment<M extends string> = {
  title: string;
  /** The state's member, the box's `data-field`. */
  field: string;
  /** The amount's name: the box's label with the rupee sign, and its checks' wording. */
  word: string;
  hint: string;
  placeholder: string;
  value: string;
  disabled?: boolean;
  onAmount: (text: string) => void;
  mode: M;
  modes: ReadonlyArray<SegmentOption<M>>;
  onMode: (mode: M) => void;
};

/**
 * The money taken or given with the bill: the amount, checked once a save has been tried, a quick
 * fill of the bill's total, and the mode.
 */
export function VoucherPaymentCard<M extends string>({ payment, total, submitted }: { payment: VoucherPayment<M>; total: number; submitted: boolean }) {
  const label = `${payment.word} (₹)`;
  const error = submitted ? checkMoney(payment.value, { label: payment.word }) : null;
  return (
    <Card className="flex flex-col gap-4 p-4">
      <h2 className="text-[1rem] font-bold">{payment.title}</h2>
      <Field label={label} hint={payment.hint} error={error}>
        <NumberInput
          data-field={payment.field}
          aria-label={label}
          placeholder={payment.placeholder}
          disabled={payment.disabled}
          value={payment.value}
          invalid={error !== null}
          onChange={(event) => payment.onAmount(event.target.value)}
        />
      </Field>
      <Field label="Quick fill">
        <div>
          <Button size="sm" variant="standard" disabled={payment.disabled} onClick={() => payment.onAmount(rupeesText(total))}>
            Exact amount
          </Button>
        </div>
      </Field>
      <Field label="Mode">
        <SegmentedControl<M> label="Payment mode" value={payment.mode} onChange={payment.onMode} options={payment.modes} />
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
    <VoucherLinesCard onScan={editor.onScan} scanRef={editor.scanRef} counter={editor.scanCounter}>
      <VoucherRowsGrid
        rows={state.rows}
        defaultKind={state.defaultKind}
        products={editor.known}
        productOptions={editor.productOptions}
        productsAnswer={editor.productsAnswer}
        productsFailed={editor.productsFailed}
        unitSymbols={editor.unitSymbols}
        own={own}
        submitted={state.submitted}
        dispatch={dispatch}
        onSearch={editor.setSearch}
        onCreateItem={editor.onCreateItem}
        onPick={editor.onPick}
        onRemove={editor.onRemove}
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

/** The customer or supplier of the voucher, in the voucher's words. */
export type VoucherPartyWords = {
  label: string;
  /** The field's `data-field`, where a refused save points. */
  field: string;
  placeholder: string;
  createLabel: string;
  /** A button beside the picker that clears the party, titled so; none without it. */
  clearTitle?: string;
};

/** What the party field says now: whether it is needed, its hint and its error. */
export type VoucherPartyCheck = { required: boolean; hint?: string | undefined; error: string | null };

/** The party picker; a name not on the list opens the editor's quick creation of a party. */
export function VoucherPartyField({ page, words, check }: { page: VoucherEditorPage; words: VoucherPartyWords; check: VoucherPartyCheck }) {
  const picker = (
    <Picker<number>
      aria-label={words.label}
      value={page.partyId}
      options={page.partyOptions}
      selectedOption={page.party === null ? null : partyOption(page.party)}
      placeholder={words.placeholder}
      invalid={check.error !== null}
      onCreate={(name) => page.setPartyDialog(name)}
      createLabel={words.createLabel}
      onChange={(partyId, _option, by) => page.pickParty(partyId, by)}
    />
  );
  return (
    <Field label={words.label} required={check.required} hint={check.hint} error={check.error}>
      {words.clearTitle === undefined ? (
        <div data-field={words.field}>{picker}</div>
      ) : (
        <div className="flex items-center gap-1" data-field={words.field}>
          <div className="min-w-0 flex-1">{picker}</div>
          {page.partyId !== null && <IconButton icon={X} title={words.clearTitle} size="sm" onClick={() => page.chooseParty(null)} />}
        </div>
      )}
    </Field>
  );
}

/** The voucher's date, no later than today, checked once a save has been tried. */
export function VoucherDateField({
  label,
  value,
  submitted,
  dispatch,
}: {
  label: string;
  value: string;
  submitted: boolean;
  dispatch: Dispatch<{ type: "date"; date: string }>;
}) {
  const error = submitted ? checkDate(value, { label }) : null;
  return (
    <Field label={label} required error={error}>
      <TextInput
        data-field="date"
        type="date"
        max={todayIso()}
        value={value}
        invalid={error !== null}
        onChange={(event) => dispatch({ type: "date", date: event.target.value })}
      />
    </Field>
  );
}

/**
 * A sale or purchase editor's page: the header with its buttons, the party, the date and the
 * voucher's own field, on a return the voucher it is against, the lines, the payment and the
 * discounts with what the voucher shows under them (`children`); the total bar at the foot; and
 * the dialogs: the leave guard's, the voucher's own `overlays`, the quick party and item creation.
 */
export function VoucherEditorForm<M extends string>({
  form,
  totals,
  header,
  balance,
  overlays,
  PartyDialog,
  party,
  partyCheck,
  dateLabel,
  field,
  against,
  lineChecks,
  interState,
  payment,
  children,
}: {
  form: VoucherEditorSubmit;
  totals: VoucherTotals;
  header: { title: ReactNode; subtitle: ReactNode; badge: ReactNode; saveLabel?: string };
  balance: TotalBarBalance | null;
  overlays?: ReactNode;
  PartyDialog: ComponentType<QuickCreateProps<Party>>;
  party: VoucherPartyWords;
  partyCheck: VoucherPartyCheck;
  dateLabel: string;
  /** The voucher's own header field, after the date. */
  field: ReactNode;
  /** What the against field says on a return. */
  against: { label: string; hint: string; placeholder: string };
  lineChecks?: Pick<VoucherRowsGridProps, "warningOf" | "rateProblem">;
  interState: boolean;
  payment: VoucherPayment<M>;
  children?: ReactNode;
}) {
  const { page } = form;
  const { editor, dispatch, state } = page;
  const total = totals.ok ? totals.total : 0;
  return (
    <VoucherEditorLayout
      rootRef={editor.rootRef}
      testId={editor.name}
      total={total}
      balance={balance}
      overlays={
        <>
          {editor.guard.dialog}
          {overlays}
          <PartyDialog
            open={page.partyDialog !== null}
            name={page.partyDialog ?? ""}
            onClose={page.closePartyDialog}
            onCreated={(created) => page.chooseParty(created.id)}
          />
          <VoucherNewItemDialog editor={editor} />
        </>
      }
    >
      <VoucherEditorHeader {...header} saving={form.saving} onBack={form.back} onSave={(askedAt) => form.submit(false, askedAt)} />

      <Card className="grid grid-cols-1 gap-4 p-4 md:grid-cols-3">
        <VoucherPartyField page={page} words={party} check={partyCheck} />
        <VoucherDateField label={dateLabel} value={state.date} submitted={state.submitted} dispatch={dispatch} />
        {field}
        {page.isReturn && <AgainstVoucherField {...against} {...page.against} />}
      </Card>

      <VoucherEditorLines editor={editor} state={state} own={totals.own} dispatch={dispatch} {...lineChecks} />

      <div className="grid grid-cols-1 gap-4 md:grid-cols-2">
        <VoucherPaymentCard<M> payment={payment} total={total} submitted={state.submitted} />
        <VoucherEditorDiscounts editor={editor} state={state} totals={totals} interState={interState}>
          {children}
        </VoucherEditorDiscounts>
      </div>
    </VoucherEditorLayout>
  );
}
