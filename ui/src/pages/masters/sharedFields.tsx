import type { FieldValues, UseFormReturn } from "react-hook-form";
import { Field, TextInput } from "../../components/form";

/** The contact and address members that parties and the company profile share. */
type ContactValues = { phone: string; email: string };
type AddressValues = { address_line1: string; address_line2: string; city: string; pincode: string };

export function ContactFields<T extends FieldValues & ContactValues>({
  form: typedForm,
  phonePlaceholder,
  emailPlaceholder,
}: {
  form: UseFormReturn<T>;
  phonePlaceholder?: string;
  emailPlaceholder?: string;
}) {
  // The block reads and writes only its own members, whatever else the form holds.
  const form = typedForm as unknown as UseFormReturn<ContactValues>;
  const { errors } = form.formState;
  return (
    <>
      <Field label="Phone" error={errors.phone?.message}>
        <TextInput {...form.register("phone")} type="tel" inputMode="tel" maxLength={40} placeholder={phonePlaceholder} />
      </Field>
      <Field label="Email" error={errors.email?.message}>
        <TextInput {...form.register("email")} type="email" placeholder={emailPlaceholder} />
      </Field>
    </>
  );
}

/** Two address lines, the city and the PIN code; `wide` gives each line the form's full width. */
export function AddressFields<T extends FieldValues & AddressValues>({ form: typedForm, wide = false }: { form: UseFormReturn<T>; wide?: boolean }) {
  const form = typedForm as unknown as UseFormReturn<AddressValues>;
  const { errors } = form.formState;
  const line = wide ? "col-span-2" : "";
  return (
    <>
      <Field label="Address line 1" error={errors.address_line1?.message} className={line}>
        <TextInput {...form.register("address_line1")} />
      </Field>
      <Field label="Address line 2" error={errors.address_line2?.message} className={line}>
        <TextInput {...form.register("address_line2")} />
      </Field>
      <Field label="City" error={errors.city?.message}>
        <TextInput {...form.register("city")} />
      </Field>
      <Field label="PIN code" error={errors.pincode?.message}>
        <TextInput {...form.register("pincode")} inputMode="numeric" maxLength={7} placeholder="6 digits" />
      </Field>
    </>
  );
}
