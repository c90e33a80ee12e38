import { Field, TextArea, TextInput } from "../../components/form";
import type { FormComponentProps } from "../../components/ListPage";
import { trimToNull } from "../../lib/parse";
import { firstIssue, onlyIssues, requiredText, tooLong, useIssuesForm, useReportDirty, type FieldIssues } from "./formIssues";
import { FormActions, FormGrid } from "./formParts";
import type { NamedInput, NamedRecord } from "./types";

/** The values of a category or a brand. */
export type NamedValues = { name: string; description: string };

export function namedIssues(values: NamedValues): FieldIssues<NamedValues> {
  return onlyIssues<NamedValues>({
    name: firstIssue(requiredText(values.name, "Name is required"), tooLong(values.name, 80)),
    description: firstIssue(tooLong(values.description, 300)),
  });
}

export function toNamedInput(values: NamedValues): NamedInput {
  return { name: values.name.trim(), description: trimToNull(values.description) };
}

export function namedValues(record: NamedRecord): NamedValues {
  return { name: record.name, description: record.description ?? "" };
}


type NamedFormProps = FormComponentProps<NamedInput, Partial<NamedValues>> & { namePlaceholder: string };

function NamedForm({ defaultValues, submitting, onCancel, onSubmit, onDirtyChange, namePlaceholder }: NamedFormProps) {
  const form = useIssuesForm<NamedValues>(namedIssues, { name: "", description: "", ...defaultValues });
  const { errors, isDirty } = form.formState;
  useReportDirty(isDirty, onDirtyChange);
  return (
    <form noValidate onSubmit={form.handleSubmit((values) => onSubmit(toNamedInput(values)))}>
      <FormGrid single>
        <Field label="Name" required error={errors.name?.message}>
          <TextInput {...form.register("name")} autoFocus placeholder={namePlaceholder} />
        </Field>
        <Field label="Description" error={errors.description?.message}>
          <TextArea {...form.register("description")} rows={2} placeholder="Optional" />
        </Field>
      </FormGrid>
      <FormActions submitting={submitting} onCancel={onCancel} />
    </form>
  );
}

export function CategoryForm(props: FormComponentProps<NamedInput, Partial<NamedValues>>) {
  return <NamedForm {...props} namePlaceholder="e.g. Plumbing" />;
}

export function BrandForm(props: FormComponentProps<NamedInput, Partial<NamedValues>>) {
  return <NamedForm {...props} namePlaceholder="e.g. Bosch" />;
}
