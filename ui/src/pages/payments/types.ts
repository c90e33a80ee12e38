import { z } from "../../lib/zod";

export const historyRowSchema = z.object({
  source: z.string(),
  id: z.number(),
  side: z.string(),
  direction: z.string(),
  kind: z.string(),
  doc_date: z.string(),
  voucher_no: z.string().nullable(),
  customer_id: z.number().nullable(),
  supplier_id: z.number().nullable(),
  party_name: z.string(),
  mode: z.string(),
  reference_no: z.string().nullable(),
  against: z.string().nullable(),
  notes: z.string().nullable(),
  amount: z.number(),
});
export type HistoryRow = z.infer<typeof historyRowSchema>;
export const historySchema = z.array(historyRowSchema);

export const paymentRowSchema = z.object({
  id: z.number(),
  direction: z.enum(["in", "out"]),
  customer_id: z.number().nullable(),
  supplier_id: z.number().nullable(),
  party_name: z.string().nullable(),
  voucher_no: z.string().nullable(),
  doc_date: z.string(),
  amount: z.number(),
  mode: z.string(),
  reference_no: z.string().nullable(),
  notes: z.string().nullable(),
  settles: z.string().nullable(),
});
export type PaymentRow = z.infer<typeof paymentRowSchema>;
export const paymentOrNullSchema = paymentRowSchema.nullable();

export const partyOptionSchema = z.object({
  id: z.number(),
  name: z.string(),
  phone: z.string().nullable().optional(),
  is_active: z.boolean().optional(),
});
export type PartyOption = z.infer<typeof partyOptionSchema>;
export const partyListSchema = z.array(partyOptionSchema);

// Loose: the frame keeps the whole profile under the same key and reads its name from it.
export const companyFySchema = z.looseObject({ financial_year_start_month: z.number().int().min(1).max(12).nullable().optional() }).nullable();

export type PaymentInput = {
  direction: "in" | "out";
  customer_id: number | null;
  supplier_id: number | null;
  doc_date: string;
  amount: number;
  mode: string;
  reference_no: string | null;
  notes: string | null;
};
