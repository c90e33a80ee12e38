import { useEffect, useRef, useState } from "react";
import { Field, TextArea, TextInput } from "../../components/form";
import { Picker, type PickerOption } from "../../components/Picker";
import { refuseUnchosenPicker } from "../../components/pickerGuard";
import { SegmentedControl } from "../../components/SegmentedControl";
import { useCheckedCommandQuery, useCommandMutation } from "../../lib/commandQuery";
import { formatMoney } from "../../lib/format";
import { INVALIDATE, mergeInvalidations } from "../../lib/invalidation";
import { holdKeysUntil } from "../../lib/typeAhead";
import { toast } from "../../lib/toast";
import { z } from "../../lib/zod";
import { FormActions } from "../masters/formParts";
import { FormFrame, ModeSelect, PastDateInput, RupeeInput } from "./moneyFields";
import {
  balanceCaption,
  firstIssue,
  newPaymentValues,
  paymentCaption,
  paymentIssues,
  paymentValues,
  referenceField,
  toPaymentInput,
  withDirection,
  withPartyKind,
  type Direction,
  type PartyKind,
  type PaymentValues,
} from "./paymentRules";
import { partyListSchema, type PartyOption, type PaymentRow } from "./types";

/** After a write: the money group and every single payment read. */
export const PAYMENT_INVALIDATES = mergeInvalidations(INVALIDATE.money, [["payments_get"]]);

export type PaymentFormProps = {
  /** The payment being changed; none for a new one. */
  payment?: PaymentRow | null;
  onDone: () => void;
};

function partyOptions(parties: readonly PartyOption[], chosen: number | null): Array<PickerOption<number>> {
  return parties
    .filter((party) => party.is_active !== false || party.id === chosen)
    .map((party) => ({ value: party.id, label: party.name, ...(party.phone ? { sublabel: party.phone } : {}) }));
}

export function PaymentForm({ payment = null, onDone }: PaymentFormProps) {
  const [values, setValues] = useState<PaymentValues>(() => (payment === null ? newPaymentValues() : paymentValues(payment)));
  const [submitted, setSubmitted] = useState(false);
  const amountRef = useRef<HTMLInputElement>(null);
  const partyRef = useRef<HTMLInputElement>(null);
  const formRef = useRef<HTMLFormElement>(null);
  const editing = payment !== null;

  // A new payment starts from who paid or was paid, the field filled first; a payment opened to
  // be corrected starts on its amount, its party already known.
  useEffect(() => {
    (editing ? amountRef : partyRef).current?.focus();
  }, []);

  const listName = values.partyKind === "customer" ? "customers_list" : "suppliers_list";
  const parties = useCheckedCommandQuery(listName, partyListSchema, { search: null });
  // The party box picks from the list by the letters typed on it: keys typed before the list has
  // come wait for it, as a slow hand would have. A list that fails to come holds them no longer.
  const partiesComing = parties.data === undefined && parties.isPending;
  useEffect(() => (partiesComing ? holdKeysUntil("parties") : undefined), [partiesComing]);
  const balanceName = values.partyKind === "customer" ? "customer_outstanding" : "supplier_outstanding";
  const balance = useCheckedCommandQuery(balanceName, z.number(), { id: values.partyId }, { enabled: values.partyId !== null });

  const record = useCommandMutation("payments_record", { invalidates: PAYMENT_INVALIDATES, successMessage: "Payment recorded", onSuccess: onDone });
  const update = useCommandMutation("payments_update", { invalidates: PAYMENT_INVALIDATES, successMessage: "Payment updated", onSuccess: onDone });
  const saving = record.isPending || update.isPending;

  const issues = paymentIssues(values);
  const shown = submitted ? issues : {};
  const reference = referenceField(values.mode);
  const set = (change: Partial<PaymentValues>) => setValues((current) => ({ ...current, ...change }));

  const save = () => {
    setSubmitted(true);
    if (refuseUnchosenPicker(formRef.current)) return;
    const first = firstIssue(issues);
    if (first !== null) {
      toast.error(first);
      return;
    }
    const input = toPaymentInput(values);
    if (payment === null) {
      record.mutate({ input });
    } else {
      update.mutate({ id: payment.id, input });
    }
  };

  const heading = editing ? `Edit ${payment.voucher_no ?? "payment"}` : "Record Payment";
  const partyLabel = values.partyKind === "customer" ? "Customer" : "Supplier";

  return (
    <FormFrame heading={heading} onBack={onDone}>
        <form
          ref={formRef}
          noValidate
          onSubmit={(event) => {
            event.preventDefault();
            save();
          }}
          className="flex flex-col gap-4"
        >
          <div className="flex flex-wrap items-center gap-3">
            <SegmentedControl<Direction>
              label="Direction"
              value={values.direction}
              onChange={(direction) => setValues((current) => withDirection(current, direction))}
              options={[
                { value: "in", label: "Money in" },
                { value: "out", label: "Money out" },
              ]}
            />
            <SegmentedControl<PartyKind>
              label="Party"
              size="sm"
              value={values.partyKind}
              onChange={(kind) => setValues((current) => withPartyKind(current, kind))}
              options={[
                { value: "customer", label: "Customer" },
                { value: "supplier", label: "Supplier" },
              ]}
            />
            <span className="text-[0.8125rem] text-muted" data-testid="payment-caption">
              {paymentCaption(values.direction, values.partyKind)}
            </span>
          </div>
          <Field
            label={partyLabel}
            required
            error={shown.party}
            hint={
              values.partyId !== null && balance.data !== undefined
                ? `${balanceCaption(values.partyKind, balance.data)}${formatMoney(Math.abs(balance.data))}`
                : undefined
            }
          >
            <Picker<number>
              aria-label={partyLabel}
              inputRef={partyRef}
              value={values.partyId}
              options={partyOptions(parties.data ?? [], values.partyId)}
              invalid={shown.party !== undefined}
              onChange={(partyId) => set({ partyId })}
            />
          </Field>
          <div className="grid grid-cols-2 gap-4">
            <Field label="Amount (₹)" required error={shown.amount}>
              <RupeeInput ref={amountRef} value={values.amount} onChange={(amount) => set({ amount })} />
            </Field>
            <Field label="Mode">
              <ModeSelect value={values.mode} onChange={(mode) => set({ mode })} />
            </Field>
            <Field label="Date" required error={shown.date}>
              <PastDateInput value={values.date} onChange={(date) => set({ date })} />
            </Field>
            <Field label={reference.label} required={reference.required} error={shown.reference}>
              <TextInput
                maxLength={50}
                placeholder={reference.placeholder}
                value={values.reference}
                onChange={(event) => set({ reference: event.target.value })}
              />
            </Field>
          </div>
          <Field label="Notes">
            <TextArea rows={2} maxLength={200} placeholder="Optional" value={values.notes} onChange={(event) => set({ notes: event.target.value })} />
          </Field>
          <FormActions submitting={saving} onCancel={onDone} />
        </form>
    </FormFrame>
  );
}
