import type { ChangeEvent } from "react";
import { useWatch, type FieldValues, type UseFormReturn } from "react-hook-form";
import { Field, Select, TextInput } from "../../components/form";
import { gstinStateCode } from "./gstin";
import type { GstIdentityValues } from "./identity";
import { GST_STATES_BY_NAME, stateName } from "./states";

export type GstIdentityFieldsProps<T extends FieldValues & GstIdentityValues> = {
  form: UseFormReturn<T>;
  stateRequired?: boolean;
  gstinAutoFocus?: boolean;
};

/**
 * GSTIN, state and state code, kept in step: a complete GSTIN chooses its state, and a chosen
 * state always carries the table's name, so what is sent never disagrees with itself.
 */
export function GstIdentityFields<T extends FieldValues & GstIdentityValues>({
  form: typedForm,
  stateRequired = false,
  gstinAutoFocus = false,
}: GstIdentityFieldsProps<T>) {
  // The block reads and writes only its own three members, whatever else the form holds.
  const form = typedForm as unknown as UseFormReturn<GstIdentityValues>;
  const { register, setValue, getValues, control } = form;
  const errors = form.formState.errors;
  const code = useWatch({ control, name: "state_code" });
  const state = useWatch({ control, name: "state" });

  const chooseState = (next: string) => {
    // With no code the record's own name is what is sent, as it was stored.
    const savedName = form.formState.defaultValues?.state ?? "";
    setValue("state", stateName(next) ?? savedName, { shouldDirty: true });
  };

  const onGstinChange = (event: ChangeEvent<HTMLInputElement>) => {
    const fromGstin = gstinStateCode(event.target.value);
    if (fromGstin !== null && fromGstin !== getValues("state_code")) {
      setValue("state_code", fromGstin, { shouldDirty: true, shouldValidate: true });
      chooseState(fromGstin);
    }
  };

  const stateHint = code === "" && state.trim() !== "" ? `Saved as “${state}” — pick the matching state` : undefined;

  return (
    <div className="col-span-2 grid grid-cols-2 gap-x-4 gap-y-3">
      <Field label="GSTIN" className="col-span-2" hint="Fills in the state automatically" error={errors.gstin?.message}>
        <TextInput
          {...register("gstin", { onChange: onGstinChange })}
          autoFocus={gstinAutoFocus}
          maxLength={15}
          spellCheck={false}
          autoComplete="off"
          placeholder="15-character GSTIN, e.g. 09AAACH7409R1ZZ"
          className="font-mono tracking-wide not-placeholder-shown:uppercase"
        />
      </Field>
      <Field label="State" required={stateRequired} error={errors.state_code?.message} hint={stateHint}>
        <Select {...register("state_code", { onChange: (event: ChangeEvent<HTMLSelectElement>) => chooseState(event.target.value) })}>
          <option value="">— Select state —</option>
          {GST_STATES_BY_NAME.map((entry) => (
            <option key={entry.code} value={entry.code}>
              {entry.name}
            </option>
          ))}
        </Select>
      </Field>
      <Field label="State code" hint="Set by the state">
        <TextInput value={code === "" ? "—" : code} disabled readOnly tabIndex={-1} className="font-mono" />
      </Field>
    </div>
  );
}
