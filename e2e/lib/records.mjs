// The inputs of the master-data commands with every member a test does not care about left empty,
// so a test names only what it is about: `productInput({ name: "Hinge", base_unit_id: 1 })`.

/** A `products_create` input: no prices, no tax rate, no opening stock unless given. */
export const productInput = (overrides) => ({
  sku: null,
  barcode: null,
  hsn_code: null,
  category_id: null,
  brand_id: null,
  secondary_unit_id: null,
  conversion_factor: null,
  tax_rate_id: null,
  mrp: null,
  purchase_price: null,
  sale_price: null,
  wholesale_price: null,
  reorder_level: 0,
  rack: null,
  is_service: false,
  is_active: true,
  notes: null,
  opening_stock: null,
  opening_stock_rate: null,
  opening_stock_date: null,
  ...overrides,
});

/** A `customers_create` / `suppliers_create` input: an unregistered party with no balance or limit. */
export const partyInput = (overrides) => ({
  company_name: null,
  gstin: null,
  state_code: null,
  phone: null,
  email: null,
  address_line1: null,
  address_line2: null,
  city: null,
  state: null,
  pincode: null,
  opening_balance: 0,
  opening_balance_date: null,
  credit_limit: 0,
  is_active: true,
  notes: null,
  gst_registration: "unregistered",
  ...overrides,
});
