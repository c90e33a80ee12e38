import { useEffect, useRef } from "react";
import { Save } from "lucide-react";
import { Button } from "../../components/Button";
import { Card } from "../../components/display";
import { Field, Select, TextArea, TextInput } from "../../components/form";
import { MessageBar } from "../../components/MessageBar";
import { useFormSaveShortcut } from "../../components/ShortcutProvider";
import { Spinner } from "../../components/Spinner";
import { useLeaveGuard } from "../../components/useLeaveGuard";
import { isDesktopShell } from "../../lib/bridge";
import { commandQueryKey, useCheckedCommandQuery, useCommandMutation } from "../../lib/commandQuery";
import { errorText } from "../../lib/errorText";
import { todayIso } from "../../lib/format";
import { GstIdentityFields } from "../../lib/gst/GstIdentityFields";
import { useIssuesForm } from "../masters/formIssues";
import { AddressFields, ContactFields } from "../masters/sharedFields";
import { companyIssues, companyProfileSchema, companyValues, GST_REGISTRATIONS, toCompanyInput, type CompanyInput, type CompanyProfile, type CompanyValues } from "./companyRules";
import { LogoBlock } from "./LogoBlock";

const MONTHS = ["January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November", "December"];


// The frame reads only the shop's name from "company_get" and keeps just that member under the
// plain key; the whole record is cached beside it. A save refreshes both, as both begin "company_get".
const PROFILE_KEY = [...commandQueryKey("company_get"), "profile"];

function SectionNote({ title, children }: { title: string; children: string }) {
  return (
    <div className="col-span-2 mt-2 border-t border-stroke pt-4">
      <h3 className="text-[0.9375rem] font-bold">{title}</h3>
      <p className="text-[0.8125rem] text-muted">{children}</p>
    </div>
  );
}

/** The shop as it appears on its bills: one record, read whole and saved whole. */
export function CompanyProfileCard() {
  const profile = useCheckedCommandQuery("company_get", companyProfileSchema, undefined, {
    queryKey: PROFILE_KEY,
    enabled: isDesktopShell(),
  });

  let body;
  if (profile.isError) {
    body = (
      <MessageBar severity="critical" title="The company profile could not be read.">
        {errorText(profile.error)}
      </MessageBar>
    );
  } else if (profile.data === undefined) {
    body = (
      <div className="flex justify-center py-10">
        <Spinner size={32} />
      </div>
    );
  } else {
    body = <CompanyForm profile={profile.data} />;
  }

  return (
    <Card data-testid="company-card">
      <div className="px-5 pt-4 pb-3">
        <h2 className="text-[1.0625rem] font-bold">Company profile</h2>
        <p className="text-[0.8125rem] text-muted">
          Appears on invoices. Your <strong className="text-fg">state code</strong> enables intra/inter-state GST (IGST).
        </p>
      </div>
      <div className="flex flex-col gap-4 border-t border-stroke px-5 py-4">
        <LogoBlock />
        {body}
      </div>
    </Card>
  );
}

function CompanyForm({ profile }: { profile: CompanyProfile }) {
  const form = useIssuesForm<CompanyValues>(companyIssues, companyValues(profile));
  const { register, reset } = form;
  const { errors, isDirty } = form.formState;
  const guard = useLeaveGuard(isDirty);
  const formRef = useRef<HTMLFormElement>(null);
  useFormSaveShortcut(formRef);
  const save = useCommandMutation<unknown, { input: CompanyInput }>("company_update", {
    invalidates: [["company_get"], ["dashboard_summary"]],
    successMessage: "Company profile saved",
  });

  // Every reply of the core, the first and the one after a save, is what the form shows.
  useEffect(() => {
    reset(companyValues(profile));
  }, [profile, reset]);

  // Once saved, what is on screen is what the shop has: leaving asks nothing even before the
  // core's fresh reply fills the form again.
  const onSubmit = form.handleSubmit((values) => save.mutate({ input: toCompanyInput(values, profile) }, { onSuccess: () => reset(values) }));

  return (
    <>
      {guard.dialog}
      <form ref={formRef} noValidate onSubmit={(event) => void onSubmit(event)} className="grid grid-cols-2 gap-x-4 gap-y-3" data-testid="company-form">
        <Field label="Shop name" required error={errors.name?.message} className="col-span-2">
          <TextInput {...register("name")} />
        </Field>
        <GstIdentityFields form={form} stateRequired />
        <Field
          label="GST registration"
          className="col-span-2"
          hint="Only a regular registrant may charge GST. Changing this affects new bills only."
          error={errors.gst_registration?.message}
        >
          <Select {...register("gst_registration")}>
            {GST_REGISTRATIONS.map((choice) => (
              <option key={choice.value} value={choice.value}>
                {choice.label}
              </option>
            ))}
          </Select>
        </Field>
        <ContactFields form={form} />
        <AddressFields form={form} wide />
        <Field label="Financial year starts" hint="Fixed once bills, payments or expenses are entered">
          <Select {...register("financial_year_start_month")}>
            {MONTHS.map((month, index) => (
              <option key={month} value={String(index + 1)}>
                {month}
              </option>
            ))}
          </Select>
        </Field>
        <SectionNote title="Books lock">
          Nothing dated on or before this date can be added, changed or deleted. Lock a period once its GST return is filed; clear the
          date to unlock.
        </SectionNote>
        <Field label="Books locked up to" error={errors.books_locked_until?.message}>
          <TextInput {...register("books_locked_until")} type="date" max={todayIso()} />
        </Field>
        <SectionNote title="Printed invoice">Shown in the footer of every printed invoice. Leave blank to omit.</SectionNote>
        <Field label="Bank name" error={errors.bank_name?.message}>
          <TextInput {...register("bank_name")} />
        </Field>
        <Field label="Account number" error={errors.bank_account?.message}>
          <TextInput {...register("bank_account")} inputMode="numeric" maxLength={20} />
        </Field>
        <Field label="IFSC" error={errors.bank_ifsc?.message}>
          <TextInput
            {...register("bank_ifsc")}
            maxLength={11}
            spellCheck={false}
            placeholder="e.g. SBIN0001234"
            className="font-mono not-placeholder-shown:uppercase"
          />
        </Field>
        <Field label="UPI ID" error={errors.upi_id?.message} hint="Also printed on counter receipts">
          <TextInput {...register("upi_id")} spellCheck={false} placeholder="shop@upi" />
        </Field>
        <Field label="Terms & conditions" error={errors.invoice_terms?.message} className="col-span-2">
          <TextArea {...register("invoice_terms")} rows={3} placeholder="Goods once sold will not be taken back…" />
        </Field>
        <div data-action-bar="" className="col-span-2 mt-2 flex justify-end border-t border-stroke pt-4">
          <Button type="submit" variant="accent" icon={Save} loading={save.isPending} className="min-w-[7.5rem]">
            Save
          </Button>
        </div>
      </form>
    </>
  );
}
