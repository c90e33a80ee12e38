import { z } from "../../lib/zod";

/**
 * The trade replies the page reads member by member. Quantities are thousandths and money is
 * paise, as the core sends them.
 */

export const tradePartnerSchema = z.object({
  id: z.number().int(),
  org_id: z.string(),
  name: z.string(),
  status: z.string(),
  direction: z.string(),
  remote_link_id: z.string(),
  supplier_id: z.number().int().nullable(),
  inbound_policy: z.string(),
});

export type TradePartner = z.infer<typeof tradePartnerSchema>;

export const tradePartnersSchema = z.array(tradePartnerSchema);

export const partnerDocumentSchema = z.object({
  id: z.number().int(),
  partner_id: z.number().int(),
  partner_name: z.string(),
  remote_id: z.string(),
  direction: z.string(),
  doc_type: z.string(),
  remote_ref: z.string().nullable(),
  doc_date: z.string(),
  payload_json: z.string(),
  status: z.string(),
  purchase_id: z.number().int().nullable(),
  created_at: z.number().int(),
});

export type PartnerDocument = z.infer<typeof partnerDocumentSchema>;

export const partnerDocumentsSchema = z.array(partnerDocumentSchema);

export const previewLineSchema = z.object({
  code: z.string().nullable(),
  name: z.string(),
  qty_milli: z.number().int(),
  rate_paise: z.number().int(),
  discount_percent: z.number().int(),
  product_id: z.number().int().nullable(),
  product_name: z.string().nullable(),
});

export type PreviewLine = z.infer<typeof previewLineSchema>;

export const invoicePreviewSchema = z.object({
  document_id: z.number().int(),
  partner_name: z.string(),
  invoice_no: z.string().nullable(),
  date: z.string().nullable(),
  lines: z.array(previewLineSchema),
  ready: z.boolean(),
});

export type InvoicePreview = z.infer<typeof invoicePreviewSchema>;

export const syncSummarySchema = z.object({ partners: z.number().int(), documents: z.number().int() });

export type SyncSummary = z.infer<typeof syncSummarySchema>;

// Loose: other pages keep these lists under the same keys and read members this page does not.
export const tradeProductSchema = z.looseObject({ id: z.number().int(), name: z.string(), sku: z.string().nullable() });

export type TradeProduct = z.infer<typeof tradeProductSchema>;

export const tradeProductsSchema = z.array(tradeProductSchema);

export const tradeSupplierSchema = z.looseObject({ id: z.number().int(), name: z.string() });

export const tradeSuppliersSchema = z.array(tradeSupplierSchema);

export type CodeMapping = { remote_code: string; product_id: number };

export type RequirementLine = {
  code: string | null;
  name: string;
  qty_milli: number;
  unit: string | null;
  on_hand_milli: number;
};
