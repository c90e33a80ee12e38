/** A product as every product command answers it: money in paise, quantities in thousandths. */
export type Product = {
  id: number;
  uuid: string;
  name: string;
  sku: string | null;
  barcode: string | null;
  hsn_code: string | null;
  category_id: number | null;
  category_name: string | null;
  brand_id: number | null;
  brand_name: string | null;
  base_unit_id: number;
  base_unit_name: string | null;
  base_unit_symbol: string | null;
  secondary_unit_id: number | null;
  conversion_factor: number | null;
  tax_rate_id: number | null;
  tax_rate: number | null;
  tax_rate_name: string | null;
  mrp: number | null;
  purchase_price: number | null;
  sale_price: number | null;
  wholesale_price: number | null;
  reorder_level: number;
  rack: string | null;
  is_service: boolean;
  is_active: boolean;
  image_path: string | null;
  notes: string | null;
  quantity_on_hand: number;
  average_cost: number;
  stock_value: number;
  created_at: number;
  updated_at: number;
};

/** What the product form sends: the editable columns, and the opening stock of a new item. */
export type ProductInput = Pick<
  Product,
  | "name"
  | "sku"
  | "barcode"
  | "hsn_code"
  | "category_id"
  | "brand_id"
  | "base_unit_id"
  | "secondary_unit_id"
  | "conversion_factor"
  | "tax_rate_id"
  | "mrp"
  | "purchase_price"
  | "sale_price"
  | "wholesale_price"
  | "reorder_level"
  | "rack"
  | "is_service"
  | "is_active"
  | "notes"
> & {
  opening_stock: number | null;
  opening_stock_rate: number | null;
  opening_stock_date: string | null;
};
