import { Field, TextInput } from "../../components/form";
import type { FormComponentProps } from "../../components/ListPage";
import { firstIssue, onlyIssues, requiredText, tooLong, useIssuesForm, useReportDirty, type FieldIssues } from "./formIssues";
import { FormActions, FormGrid } from "./formParts";
import type { Unit, UnitInput } from "./types";

export type UnitValues = { name: string; symbol: string };

export function unitIssues(values: UnitValues): FieldIssues<UnitValues> {
  return onlyIssues<UnitValues>({
    name: firstIssue(requiredText(values.name, "Name is required"), tooLong(values.name, 50)),
    symbol: firstIssue(requiredText(values.symbol, "Symbol is required"), tooLong(values.symbol, 12)),
  });
}

export function toUnitInput(values: UnitValues): UnitInput {
  return { name: values.name.trim(), symbol: values.symbol.trim() };
}

export function unitValues(unit: Unit): UnitValues {
  return { name: unit.name, symbol: unit.symbol };
}


export function UnitForm({ defaultValues, submitting, onCancel, onSubmit, onDirtyChange }: FormComponentProps<UnitInput, Partial<UnitValues>>) {
  const form = useIssuesForm<UnitValues>(unitIssues, { name: "", symbol: "", ...defaultValues });
  const { errors, isDirty } = form.formState;
  useReportDirty(isDirty, onDirtyChange);
  return (
    <form noValidate onSubmit={form.handleSubmit((values) => onSubmit(toUnitInput(values)))}>
      <FormGrid>
        <Field label="Name" required error={errors.name?.message}>
          <TextInput {...form.register("name")} autoFocus placeholder="e.g. Kilogram" />
        </Field>
        <Field label="Symbol" required error={errors.symbol?.message}>
          <TextInput {...form.register("symbol")} placeholder="e.g. Kg" />
        </Field>
      </FormGrid>
      <FormActions submitting={submitting} onCancel={onCancel} />
    </form>
  );
}
