// The reports page's fixed lists and the little it works out itself: the arguments of each read
// and export, the period line, the column sums of the footers and the net GST line.
import { format, startOfMonth } from "date-fns";
import { formatDate } from "../../lib/format";
import { z } from "../../lib/zod";

export type ReportShape = "register" | "gst" | "profit" | "outstanding" | "daybook";

export type ReportDef = {
  /** Also the export kind of its CSV. */
  id: string;
  label: string;
  command: string;
  dated: boolean;
  shape: ReportShape;
};

export const REPORTS: readonly ReportDef[] = [
  { id: "sales_register", label: "Sales Register", command: "report_sales_register", dated: true, shape: "register" },
  { id: "purchase_register", label: "Purchase Register", command: "report_purchase_register", dated: true, shape: "register" },
  { id: "gst_summary", label: "GST Summary", command: "report_gst_summary", dated: true, shape: "gst" },
  { id: "profit", label: "Profit", command: "report_profit", dated: true, shape: "profit" },
  { id: "receivables", label: "Receivables", command: "report_receivables", dated: false, shape: "outstanding" },
  { id: "payables", label: "Payables", command: "report_payables", dated: false, shape: "outstanding" },
  { id: "daybook", label: "Day Book", command: "report_daybook", dated: true, shape: "daybook" },
];

export const DEFAULT_REPORT = "sales_register";

export function reportById(id: string): ReportDef {
  return REPORTS.find((report) => report.id === id) ?? (REPORTS[0] as ReportDef);
}

/** The GST-return files, offered under the GST summary for its period. */
export const FILING_EXPORTS: ReadonlyArray<{ kind: string; label: string }> = [
  { kind: "gstr1_b2b", label: "GSTR-1 B2B" },
  { kind: "gstr1_b2cl", label: "GSTR-1 B2CL" },
  { kind: "gstr1_b2cs", label: "GSTR-1 B2CS" },
  { kind: "gstr1_cdnr", label: "GSTR-1 CDNR" },
  { kind: "gstr1_cdnur", label: "GSTR-1 CDNUR" },
  { kind: "gstr1_hsn_b2b", label: "GSTR-1 HSN (B2B)" },
  { kind: "gstr1_hsn_b2c", label: "GSTR-1 HSN (B2C)" },
  { kind: "gstr3b", label: "GSTR-3B" },
];

/** The two date fields as typed: "YYYY-MM-DD", or "" for a cleared field. */
export type Period = { from: string; to: string };

/** The first of the month to today, on the computer's own calendar. */
export function defaultPeriod(now: Date = new Date()): Period {
  return { from: format(startOfMonth(now), "yyyy-MM-dd"), to: format(now, "yyyy-MM-dd") };
}

const orNull = (text: string): string | null => (text === "" ? null : text);

/** A dated report's read: a cleared field leaves that side of the period open. Undated ones take nothing. */
export function reportArgs(report: ReportDef, period: Period): { from: string | null; to: string | null } | undefined {
  return report.dated ? { from: orNull(period.from), to: orNull(period.to) } : undefined;
}

/** `export_report`'s arguments; a report without a period sends none, whatever the fields hold. */
export function exportArgs(kind: string, dated: boolean, period: Period): { kind: string; from: string | null; to: string | null } {
  return dated ? { kind, from: orNull(period.from), to: orNull(period.to) } : { kind, from: null, to: null };
}

export function periodLine(report: ReportDef, period: Period): string {
  return report.dated ? `${formatDate(period.from)} — ${formatDate(period.to)}` : "As on today";
}

/** The page's own sum of one amount column over every row. */
export function columnSum<R>(rows: readonly R[], pick: (row: R) => number): number {
  let total = 0;
  for (const row of rows) {
    total += pick(row);
  }
  return total;
}

export const registerRowSchema = z.object({
  date: z.string(),
  voucher_no: z.string().nullable(),
  party: z.string().nullable(),
  taxable: z.number(),
  tax: z.number(),
  total: z.number(),
});
export type RegisterRow = z.infer<typeof registerRowSchema>;

export const daybookRowSchema = z.object({
  date: z.string(),
  doc_type: z.string(),
  reference: z.string().nullable(),
  party: z.string().nullable(),
  value: z.number(),
  inflow: z.number(),
  outflow: z.number(),
});
export type DaybookRow = z.infer<typeof daybookRowSchema>;

export const outstandingRowSchema = z.object({
  party_id: z.number(),
  name: z.string(),
  phone: z.string().nullable(),
  outstanding: z.number(),
});
export type OutstandingRow = z.infer<typeof outstandingRowSchema>;

export const gstSummarySchema = z.object({
  output_taxable: z.number(),
  output_nil_taxable: z.number(),
  output_cgst: z.number(),
  output_sgst: z.number(),
  output_igst: z.number(),
  input_taxable: z.number(),
  input_cgst: z.number(),
  input_sgst: z.number(),
  input_igst: z.number(),
});
export type GstSummary = z.infer<typeof gstSummarySchema>;

export const profitSummarySchema = z.object({ revenue: z.number(), cogs: z.number(), gross_profit: z.number() });
export type ProfitSummary = z.infer<typeof profitSummarySchema>;

export const REPORT_SCHEMAS: Readonly<Record<ReportShape, z.ZodType>> = {
  register: z.array(registerRowSchema),
  daybook: z.array(daybookRowSchema),
  outstanding: z.array(outstandingRowSchema),
  gst: gstSummarySchema,
  profit: profitSummarySchema,
};

export function outputTax(summary: GstSummary): number {
  return summary.output_cgst + summary.output_sgst + summary.output_igst;
}

export function inputTax(summary: GstSummary): number {
  return summary.input_cgst + summary.input_sgst + summary.input_igst;
}

/** "payable" when the output tax covers the input tax, else "credit", with the size of the gap. */
export function netGst(summary: GstSummary): { label: string; amount: number } {
  const difference = outputTax(summary) - inputTax(summary);
  return { label: difference >= 0 ? "Net GST payable" : "Net GST credit", amount: Math.abs(difference) };
}
