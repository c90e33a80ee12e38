import { z } from "../../lib/zod";

/**
 * The stock replies the pages read member by member. Quantities are thousandths of the product's
 * base unit and money is paise, exactly as the core sends them.
 */

export const stockSummaryRowSchema = z.object({
  product_id: z.number().int(),
  name: z.string(),
  sku: z.string().nullable(),
  unit_symbol: z.string().nullable(),
  quantity_on_hand: z.number().int(),
  average_cost: z.number().int(),
  stock_value: z.number().int(),
  reorder_level: z.number().int(),
  is_low: z.boolean(),
  is_service: z.boolean(),
});

export type StockSummaryRow = z.infer<typeof stockSummaryRowSchema>;

export const stockSummarySchema = z.array(stockSummaryRowSchema);

export const stockLedgerRowSchema = z.object({
  id: z.number().int(),
  product_id: z.number().int(),
  product_name: z.string().nullable(),
  movement_type: z.string(),
  reference_table: z.string().nullable(),
  reference_id: z.number().int().nullable(),
  doc_date: z.string(),
  quantity_in: z.number().int(),
  quantity_out: z.number().int(),
  balance_quantity: z.number().int(),
  rate: z.number().int(),
  value_in: z.number().int(),
  value_out: z.number().int(),
  average_cost_after: z.number().int(),
  notes: z.string().nullable(),
  reversible: z.boolean(),
  created_at: z.number().int(),
});

export type StockLedgerRow = z.infer<typeof stockLedgerRowSchema>;

export const stockLedgerSchema = z.array(stockLedgerRowSchema);

/**
 * The members of a listed product the adjustment form reads. The product list is cached under a
 * key other pages share, so every other member is kept as it came.
 */
export const stockProductSchema = z.looseObject({
  id: z.number().int(),
  name: z.string(),
  sku: z.string().nullable(),
  base_unit_symbol: z.string().nullable(),
  is_service: z.boolean(),
  quantity_on_hand: z.number().int(),
  average_cost: z.number().int(),
});

export type StockProduct = z.infer<typeof stockProductSchema>;

export const stockProductListSchema = z.array(stockProductSchema);

export type StockDirection = "in" | "out";

/** The `input` of `stock_adjust`. */
export type StockAdjustInput = {
  product_id: number;
  doc_date: string;
  direction: StockDirection;
  quantity: number;
  rate: number | null;
  notes: string | null;
};
