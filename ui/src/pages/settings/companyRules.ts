import { checkDate, checkLength } from "../../lib/checks";
import { checkBankAccount, checkEmail, checkIfsc, checkPhone, checkPin, checkUpi } from "../../lib/gst/fieldChecks";
import { checkGstin } from "../../lib/gst/gstin";
import { checkGstinState, type GstIdentityValues } from "../../lib/gst/identity";
import { resolveStateCode, stateName } from "../../lib/gst/states";
import { tidy } from "../../lib/gst/tidy";
import { trimToNull } from "../../lib/parse";
import { z } from "../../lib/zod";
import { firstIssue, onlyIssues, requiredText, tooLong, type FieldIssues } from "../masters/formIssues";

const optionalText = z.string().nullable().optional();

/** The company profile as `company_get` answers it, as far as this page relies on it. */
export const companyProfileSchema = z.object({
  name: z.string(),
  legal_name: optionalText,
  gstin: optionalText,
  state_code: optionalText,
  address_line1: optionalText,
  address_line2: optionalText,
  city: optionalText,
  state: optionalText,
  pincode: optionalText,
  phone: optionalText,
  email: optionalText,
  logo_path: optionalText,
  invoice_terms: optionalText,
  bank_name: optionalText,
  bank_account: optionalText,
  bank_ifsc: optionalText,
  upi_id: optionalText,
  financial_year_start_month: z.number().int().nullable().optional(),
  gst_registration: optionalText,
  books_locked_until: optionalText,
});

export type CompanyProfile = z.output<typeof companyProfileSchema>;

export type CompanyValues = GstIdentityValues & {
  name: string;
  phone: string;
  email: string;
  address_line1: string;
  address_line2: string;
  city: string;
  pincode: string;
  invoice_terms: string;
  bank_name: string;
  bank_account: string;
  bank_ifsc: string;
  upi_id: string;
  financial_year_start_month: string;
  gst_registration: string;
  books_locked_until: string;
};

export type CompanyInput = {
  name: string;
  legal_name: string | null;
  gstin: string | null;
  state_code: string | null;
  address_line1: string | null;
  address_line2: string | null;
  city: string | null;
  state: string | null;
  pincode: string | null;
  phone: string | null;
  email: string | null;
  invoice_terms: string | null;
  bank_name: string | null;
  bank_account: string | null;
  bank_ifsc: string | null;
  upi_id: string | null;
  financial_year_start_month: number;
  gst_registration: string;
  books_locked_until: string | null;
};

export const GST_REGISTRATIONS = [
  { value: "regular", label: "Regular — charges GST (Tax Invoice)" },
  { value: "composition", label: "Composition — no GST on bills (Bill of Supply)" },
  { value: "unregistered", label: "Not registered — no GST" },
] as const;

export function companyValues(profile: CompanyProfile): CompanyValues {
  const code = resolveStateCode(profile.state_code, profile.state);
  return {
    name: profile.name,
    gstin: profile.gstin ?? "",
    state_code: code,
    state: stateName(code) ?? profile.state ?? "",
    phone: profile.phone ?? "",
    email: profile.email ?? "",
    address_line1: profile.address_line1 ?? "",
    address_line2: profile.address_line2 ?? "",
    city: profile.city ?? "",
    pincode: profile.pincode ?? "",
    invoice_terms: profile.invoice_terms ?? "",
    bank_name: profile.bank_name ?? "",
    bank_account: profile.bank_account ?? "",
    bank_ifsc: profile.bank_ifsc ?? "",
    upi_id: profile.upi_id ?? "",
    financial_year_start_month: String(profile.financial_year_start_month ?? 4),
    gst_registration: profile.gst_registration ?? "regular",
    books_locked_until: profile.books_locked_until ?? "",
  };
}

export function companyIssues(values: CompanyValues): FieldIssues<CompanyValues> {
  const gstinMissing = values.gst_registration !== "unregistered" && tidy.gstin(values.gstin) === null;
  return onlyIssues<CompanyValues>({
    name: firstIssue(requiredText(values.name, "Shop name is required"), tooLong(values.name, 120)),
    gstin: firstIssue(checkGstin(values.gstin), gstinMissing ? "Enter your GSTIN, or set GST registration to Not registered" : null),
    state_code: firstIssue(checkGstinState(values, { stateRequired: true })),
    phone: firstIssue(checkPhone(values.phone)),
    email: firstIssue(checkEmail(values.email)),
    address_line1: firstIssue(checkLength(150)(values.address_line1)),
    address_line2: firstIssue(checkLength(150)(values.address_line2)),
    city: firstIssue(checkLength(60)(values.city)),
    pincode: firstIssue(checkPin(values.pincode)),
    books_locked_until: firstIssue(checkDate(values.books_locked_until.trim(), { label: "Lock date", required: false })),
    bank_name: firstIssue(checkLength(80)(values.bank_name)),
    bank_account: firstIssue(checkBankAccount(values.bank_account)),
    bank_ifsc: firstIssue(checkIfsc(values.bank_ifsc)),
    upi_id: firstIssue(checkUpi(values.upi_id)),
    invoice_terms: firstIssue(checkLength(1000)(values.invoice_terms)),
  });
}

/**
 * The profile to save. The core replaces the whole record, so the legal name, which this page
 * does not show, goes back as it was stored; sending null would wipe it on every save.
 */
export function toCompanyInput(values: CompanyValues, stored: Pick<CompanyProfile, "legal_name"> | undefined): CompanyInput {
  const month = Number(values.financial_year_start_month);
  return {
    name: values.name.trim(),
    legal_name: stored?.legal_name ?? null,
    gstin: tidy.gstin(values.gstin),
    state_code: trimToNull(values.state_code),
    address_line1: trimToNull(values.address_line1),
    address_line2: trimToNull(values.address_line2),
    city: trimToNull(values.city),
    state: trimToNull(values.state),
    pincode: tidy.pincode(values.pincode),
    phone: trimToNull(values.phone),
    email: trimToNull(values.email),
    invoice_terms: trimToNull(values.invoice_terms),
    bank_name: trimToNull(values.bank_name),
    bank_account: tidy.bankAccount(values.bank_account),
    bank_ifsc: tidy.ifsc(values.bank_ifsc),
    upi_id: trimToNull(values.upi_id),
    financial_year_start_month: Number.isInteger(month) && month !== 0 ? month : 4,
    gst_registration: values.gst_registration,
    books_locked_until: trimToNull(values.books_locked_until),
  };
}
