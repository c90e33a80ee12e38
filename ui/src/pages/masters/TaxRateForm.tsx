import { Field, NumberInput, TextInput } from "../../components/form";
import type { FormComponentProps } from "../../components/ListPage";
import { checkPercent } from "../../lib/checks";
import { parsePercent } from "../../lib/parse";
import { firstIssue, onlyIssues, requiredText, tooLong, useIssuesForm, useReportDirty, type FieldIssues } from "./formIssues";
import { FormActions, FormGrid } from "./formParts";
import type { TaxRate, TaxRateInput } from "./types";

export type TaxRateValues = { name: string; rate: string };

export function taxRateIssues(values: TaxRateValues): FieldIssues<TaxRateValues> {
  return onlyIssues<TaxRateValues>({
    name: firstIssue(requiredText(values.name, "Name is required"), tooLong(values.name, 40)),
    rate: firstIssue(checkPercent(values.rate, { label: "Rate", required: true })),
  });
}

export function toTaxRateInput(values: TaxRateValues): TaxRateInput {
  return { name: values.name.trim(), rate: parsePercent(values.rate) ?? 0 };
}

export function taxRateValues(rate: TaxRate): TaxRateValues {
  return { name: rate.name, rate: String(rate.rate / 100) };
}


export function TaxRateForm({ defaultValues, submitting, onCancel, onSubmit, onDirtyChange }: FormComponentProps<TaxRateInput, Partial<TaxRateValues>>) {
  const form = useIssuesForm<TaxRateValues>(taxRateIssues, { name: "", rate: "", ...defaultValues });
  const { errors, isDirty } = form.formState;
  useReportDirty(isDirty, onDirtyChange);
  return (
    <form noValidate onSubmit={form.handleSubmit((values) => onSubmit(toTaxRateInput(values)))}>
      <FormGrid>
        <Field label="Name" required error={errors.name?.message}>
          <TextInput {...form.register("name")} autoFocus placeholder="e.g. GST 40%" />
        </Field>
        <Field label="Rate (%)" required error={errors.rate?.message} hint="The whole GST: CGST and SGST are half each">
          <NumberInput {...form.register("rate")} placeholder="18" />
        </Field>
      </FormGrid>
      <FormActions submitting={submitting} onCancel={onCancel} />
    </form>
  );
}
