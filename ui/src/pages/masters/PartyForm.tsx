import { Checkbox, Field, NumberInput, Select, TextArea, TextInput } from "../../components/form";
import type { FormComponentProps } from "../../components/ListPage";
import { checkLength, checkMoney } from "../../lib/checks";
import { checkEmail, checkPhone, checkPin } from "../../lib/gst/fieldChecks";
import { GstIdentityFields } from "../../lib/gst/GstIdentityFields";
import { checkGstin } from "../../lib/gst/gstin";
import { checkGstinState, type GstIdentityValues } from "../../lib/gst/identity";
import { resolveStateCode, stateName } from "../../lib/gst/states";
import { tidy } from "../../lib/gst/tidy";
import { parseMoney, trimToNull } from "../../lib/parse";
import { firstIssue, onlyIssues, requiredText, tooLong, useIssuesForm, useReportDirty, type FieldIssues } from "./formIssues";
import { FormActions, FormGrid, FormSection } from "./formParts";
import { AddressFields, ContactFields } from "./sharedFields";
import type { GstRegistration, Party, PartyInput } from "./types";
import { rupeesText } from "./valueText";

export type PartyValues = GstIdentityValues & {
  name: string;
  company_name: string;
  phone: string;
  email: string;
  gst_registration: GstRegistration;
  address_line1: string;
  address_line2: string;
  city: string;
  pincode: string;
  opening_balance: string;
  credit_limit: string;
  is_active: boolean;
  notes: string;
  /** Not shown: carried through an edit so that saving keeps what the record holds. */
  opening_balance_date: string;
};

export const EMPTY_PARTY_VALUES: PartyValues = {
  name: "",
  company_name: "",
  gstin: "",
  state_code: "",
  state: "",
  phone: "",
  email: "",
  gst_registration: "regular",
  address_line1: "",
  address_line2: "",
  city: "",
  pincode: "",
  opening_balance: "",
  credit_limit: "",
  is_active: true,
  notes: "",
  opening_balance_date: "",
};

/** Which of the form's optional fields are on screen; a field the user cannot see is not checked. */
export type PartyFieldsShown = { creditLimit: boolean };

export function partyIssues(values: PartyValues, shown: PartyFieldsShown = { creditLimit: true }): FieldIssues<PartyValues> {
  return onlyIssues<PartyValues>({
    name: firstIssue(requiredText(values.name, "Name is required"), tooLong(values.name, 120)),
    company_name: firstIssue(checkLength(120)(values.company_name)),
    phone: firstIssue(checkPhone(values.phone)),
    email: firstIssue(checkEmail(values.email)),
    gstin: firstIssue(checkGstin(values.gstin)),
    state_code: firstIssue(checkGstinState(values)),
    address_line1: firstIssue(checkLength(150)(values.address_line1)),
    address_line2: firstIssue(checkLength(150)(values.address_line2)),
    city: firstIssue(checkLength(60)(values.city)),
    pincode: firstIssue(checkPin(values.pincode)),
    opening_balance: firstIssue(checkMoney(values.opening_balance, { label: "Opening balance", min: null })),
    // Without the box on screen the stored limit is only carried through, whatever it holds.
    credit_limit: shown.creditLimit ? firstIssue(checkMoney(values.credit_limit, { label: "Credit limit" })) : undefined,
    notes: firstIssue(checkLength(500)(values.notes)),
  });
}

export function toPartyInput(values: PartyValues): PartyInput {
  return {
    name: values.name.trim(),
    company_name: trimToNull(values.company_name),
    gstin: tidy.gstin(values.gstin),
    state_code: trimToNull(values.state_code),
    phone: trimToNull(values.phone),
    email: trimToNull(values.email),
    address_line1: trimToNull(values.address_line1),
    address_line2: trimToNull(values.address_line2),
    city: trimToNull(values.city),
    state: trimToNull(values.state),
    pincode: tidy.pincode(values.pincode),
    opening_balance: parseMoney(values.opening_balance) ?? 0,
    opening_balance_date: trimToNull(values.opening_balance_date),
    credit_limit: parseMoney(values.credit_limit) ?? 0,
    is_active: values.is_active,
    notes: trimToNull(values.notes),
    gst_registration: values.gst_registration,
  };
}

export function partyValues(party: Party): PartyValues {
  const code = resolveStateCode(party.state_code, party.state);
  return {
    name: party.name,
    company_name: party.company_name ?? "",
    gstin: party.gstin ?? "",
    state_code: code,
    state: stateName(code) ?? party.state ?? "",
    phone: party.phone ?? "",
    email: party.email ?? "",
    gst_registration: party.gst_registration ?? "regular",
    address_line1: party.address_line1 ?? "",
    address_line2: party.address_line2 ?? "",
    city: party.city ?? "",
    pincode: party.pincode ?? "",
    opening_balance: rupeesText(party.opening_balance, true),
    credit_limit: rupeesText(party.credit_limit, true),
    is_active: party.is_active,
    notes: party.notes ?? "",
    opening_balance_date: party.opening_balance_date ?? "",
  };
}


export type PartyFormOptions = {
  openingBalanceHint: string;
  showCreditLimit?: boolean;
  showGstRegistration?: boolean;
};

type PartyFormProps = FormComponentProps<PartyInput, Partial<PartyValues>> & PartyFormOptions;

export function PartyForm({
  defaultValues,
  submitting,
  onCancel,
  onSubmit,
  onDirtyChange,
  openingBalanceHint,
  showCreditLimit = false,
  showGstRegistration = false,
}: PartyFormProps) {
  const form = useIssuesForm<PartyValues>((values) => partyIssues(values, { creditLimit: showCreditLimit }), {
    ...EMPTY_PARTY_VALUES,
    ...defaultValues,
  });
  const { register } = form;
  const { errors, isDirty } = form.formState;
  useReportDirty(isDirty, onDirtyChange);
  return (
    <form noValidate onSubmit={form.handleSubmit((values) => onSubmit(toPartyInput(values)))} className="flex flex-col gap-5">
      <FormSection title="Basic">
        <Field label="Name" required error={errors.name?.message} className="col-span-2">
          <TextInput {...register("name")} autoFocus placeholder="Party / ledger name" />
        </Field>
        <Field label="Company name" error={errors.company_name?.message}>
          <TextInput {...register("company_name")} placeholder="Optional" />
        </Field>
      </FormSection>
      <FormSection title="Contact">
        <ContactFields form={form} phonePlaceholder="10-digit mobile" emailPlaceholder="Optional" />
      </FormSection>
      <FormSection title="Tax">
        <GstIdentityFields form={form} />
        {showGstRegistration && (
          <Field
            label="GST registration"
            className="col-span-2"
            hint="Decides whether their bills carry GST. Add the GSTIN too, to claim that GST as input credit."
          >
            <Select {...register("gst_registration")}>
              <option value="regular">Regular — charges GST</option>
              <option value="composition">Composition — no GST on their bills</option>
              <option value="unregistered">Not registered — no GST</option>
            </Select>
          </Field>
        )}
      </FormSection>
      <FormSection title="Address">
        <AddressFields form={form} />
      </FormSection>
      <FormSection title="Financials">
        <Field label="Opening balance (₹)" error={errors.opening_balance?.message} hint={openingBalanceHint}>
          <NumberInput {...register("opening_balance")} placeholder="0.00" />
        </Field>
        {showCreditLimit && (
          <Field label="Credit limit (₹)" error={errors.credit_limit?.message} hint="A bill that takes them past this asks first. Blank for no limit.">
            <NumberInput {...register("credit_limit")} placeholder="No limit" />
          </Field>
        )}
        <div className="col-span-2">
          <Checkbox {...register("is_active")} label="Active" />
        </div>
      </FormSection>
      <FormGrid single>
        <Field label="Notes" error={errors.notes?.message}>
          <TextArea {...register("notes")} rows={2} placeholder="Optional" />
        </Field>
      </FormGrid>
      <FormActions submitting={submitting} onCancel={onCancel} />
    </form>
  );
}

export function CustomerForm(props: FormComponentProps<PartyInput, Partial<PartyValues>>) {
  return <PartyForm {...props} openingBalanceHint="Positive = amount this customer owes you" showCreditLimit />;
}

/** The customer form of the sale editor's quick creation, which leaves the credit limit to the customers page. */
export function QuickCustomerForm(props: FormComponentProps<PartyInput, Partial<PartyValues>>) {
  return <PartyForm {...props} openingBalanceHint="Positive = amount this customer owes you" />;
}

export function SupplierForm(props: FormComponentProps<PartyInput, Partial<PartyValues>>) {
  return <PartyForm {...props} openingBalanceHint="Positive = amount you owe this supplier" showGstRegistration />;
}
