import { useId, type ReactNode } from "react";
import { CircleAlert, Plus, X } from "lucide-react";
import {
  addExtraDiscount,
  chainStepBase,
  chainStepLabel,
  extraDiscountsLeft,
  switchStepKind,
} from "../../lib/billing/billDiscountChain";
import { checkBillDiscount } from "../../lib/billing/discountChecks";
import { DISCOUNT_KINDS, type EditorDiscount } from "../../lib/billing/discounts";
import type { DiscountKind } from "../../lib/billing/types";
import type { VoucherTotals } from "../../lib/billing/voucherTotals";
import { cx } from "../../lib/cx";
import { formatMoney } from "../../lib/format";
import { Button, IconButton } from "../Button";
import { NumberInput } from "../form";
import { SegmentedControl } from "../SegmentedControl";

export type BillDiscountPanelProps = {
  /** The live totals of the editor. */
  totals: VoucherTotals;
  /** The discount on total. */
  first: EditorDiscount;
  /** At most MAX_EXTRA_DISCOUNTS. */
  extras: readonly EditorDiscount[];
  onFirstChange: (next: EditorDiscount) => void;
  onExtrasChange: (next: EditorDiscount[]) => void;
  /** IGST row instead of CGST + SGST. */
  interState: boolean;
  /** A save was attempted: show each step's error under it. */
  showErrors: boolean;
  className?: string;
};

/** A label and its figure on one line. */
function Figure({
  label,
  value,
  strong = false,
  highlight = false,
  large = false,
}: {
  label: ReactNode;
  value: string;
  strong?: boolean;
  highlight?: boolean;
  large?: boolean;
}) {
  return (
    <div
      data-highlight={highlight || undefined}
      className={cx(
        "flex items-baseline justify-between gap-3",
        large ? "pt-1 text-[1.375rem] font-bold" : "text-[0.875rem]",
        strong && "font-semibold",
        highlight && "text-success",
      )}
    >
      <dt className={cx(!large && !strong && !highlight && "text-muted")}>{label}</dt>
      <dd className="tabular-nums">{value}</dd>
    </div>
  );
}

type StepRowProps = {
  index: number;
  step: EditorDiscount;
  /** What the step takes off, when the totals are known. */
  off: number | null;
  error: string | null;
  onChange: (next: EditorDiscount) => void;
  onKindChange: (kind: DiscountKind) => void;
  onRemove?: () => void;
};

/** One discount of the chain: its kind, its value and, for a percent, what that comes to. */
function StepRow({ index, step, off, error, onChange, onKindChange, onRemove }: StepRowProps) {
  const errorId = useId();
  const label = chainStepLabel(index);
  const percent = step.kind === "percent";
  return (
    <div role="group" aria-label={label} className="flex flex-col gap-1">
      <div className="flex items-center gap-2 text-[0.875rem]">
        <span className="min-w-0 flex-1 truncate text-muted">{label}</span>
        <SegmentedControl size="sm" label={`${label} in`} options={DISCOUNT_KINDS} value={step.kind} onChange={onKindChange} />
        {/* The box sets its own full width; the wrapper keeps it narrow so the label shows. */}
        <div className="w-24 shrink-0">
          <NumberInput
            placeholder="0"
            aria-label={label}
            aria-invalid={error !== null || undefined}
            aria-describedby={error !== null ? errorId : undefined}
            data-discount-step={index}
            value={step.value}
            onChange={(event) => onChange({ kind: step.kind, value: event.target.value })}
            className="h-8 text-right tabular-nums"
          />
        </div>
        {onRemove !== undefined && (
          <IconButton icon={X} size="sm" title={`Remove ${label.toLowerCase()}`} className="hover:text-critical" onClick={onRemove} />
        )}
      </div>
      {percent && off !== null && off > 0 && (
        <div className="text-right text-[0.8125rem] tabular-nums text-muted">{formatMoney(-off)}</div>
      )}
      {error !== null && (
        <p id={errorId} role="alert" className="flex items-center gap-1 text-[0.75rem] font-medium text-critical">
          <CircleAlert size={13} aria-hidden={true} className="shrink-0" />
          {error}
        </p>
      )}
    </div>
  );
}

/**
 * The right-hand totals of a voucher editor, with the chain of bill discounts: the discount on
 * total, then extra discounts each taken off what the ones before left. It re-renders on every
 * keystroke of a long bill, so it only reads the figures the editor already worked out and checks
 * the steps only once the user has tried to save.
 */
export function BillDiscountPanel({
  totals,
  first,
  extras,
  onFirstChange,
  onExtrasChange,
  interState,
  showErrors,
  className,
}: BillDiscountPanelProps) {
  const chain = [first, ...extras];
  const net = totals.ok ? totals.net : 0;
  const billSteps = totals.ok ? totals.billSteps : [];
  const left = extraDiscountsLeft(extras);

  const change = (index: number, next: EditorDiscount) => {
    if (index === 0) {
      onFirstChange(next);
    } else {
      onExtrasChange(extras.map((extra, i) => (i === index - 1 ? next : extra)));
    }
  };

  const switchKind = (index: number, kind: DiscountKind) => {
    const step = chain[index];
    if (step === undefined) {
      return;
    }
    // Without totals there is no base to convert against, so the typed figure is kept as it is.
    const next = totals.ok ? switchStepKind(step, kind, chainStepBase(index, net, billSteps)) : { kind, value: step.value };
    change(index, next);
  };

  // A cap check against a bill whose figures could not be worked out would only mislead.
  const errorOf = (index: number, step: EditorDiscount): string | null =>
    showErrors && totals.ok ? checkBillDiscount(step.value, step.kind, chainStepBase(index, net, billSteps), chainStepLabel(index)) : null;

  const steps = chain.map((step, index) => (
    <StepRow
      // The extras hold nothing to key them by but their place in the chain.
      key={index}
      index={index}
      step={step}
      off={totals.ok ? (billSteps[index]?.off ?? 0) : null}
      error={errorOf(index, step)}
      onChange={(next) => change(index, next)}
      onKindChange={(kind) => switchKind(index, kind)}
      {...(index > 0 ? { onRemove: () => onExtrasChange(extras.filter((_, i) => i !== index - 1)) } : {})}
    />
  ));

  const addButton =
    left > 0 ? (
      <Button
        variant="subtle"
        size="sm"
        icon={Plus}
        title="Another discount, off what is left of the bill"
        onClick={() => onExtrasChange(addExtraDiscount(extras))}
        className="self-start px-2"
      >
        Extra discount <span className="font-normal text-muted">({left} left)</span>
      </Button>
    ) : null;

  if (!totals.ok) {
    return (
      <div className={cx("flex flex-col gap-3", className)}>
        {steps}
        {addButton}
        <p role="alert" className="flex items-center gap-1.5 rounded-md bg-critical-soft px-3 py-2 text-[0.875rem] font-medium text-critical">
          <CircleAlert size={15} aria-hidden={true} className="shrink-0" />
          {totals.message}
        </p>
      </div>
    );
  }

  return (
    <div className={cx("flex flex-col gap-3", className)}>
      <dl className="flex flex-col gap-1.5">
        <Figure label="Subtotal" value={formatMoney(totals.gross)} />
        {totals.itemDiscount > 0 && <Figure label="Item discount" value={formatMoney(-totals.itemDiscount)} />}
      </dl>
      {steps}
      {addButton}
      <dl className="flex flex-col gap-1.5 border-t border-stroke pt-2">
        <Figure label="Total discount" value={formatMoney(-totals.discount)} highlight={totals.discount > 0} />
        <Figure label="Taxable value" value={formatMoney(totals.taxable)} />
        {interState ? (
          <Figure label="IGST" value={formatMoney(totals.igst)} />
        ) : (
          <>
            <Figure label="CGST" value={formatMoney(totals.cgst)} />
            <Figure label="SGST" value={formatMoney(totals.sgst)} />
          </>
        )}
        {totals.roundOff !== 0 && <Figure label="Round off" value={formatMoney(totals.roundOff)} />}
      </dl>
      <dl className="border-t border-stroke pt-2">
        <Figure label="Total" value={formatMoney(totals.total)} large={true} />
      </dl>
    </div>
  );
}
