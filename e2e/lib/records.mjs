// The inputs of the master-data commands with every member a test does not care about left empty,
// so a test names only what it is about: `productInput({ name: "Hinge", base_unit_id: 1 })`.

/** The registered shop in Pune that the counter's tests sell and buy as. */
export const PUNE_SHOP = {
  name: "Sharma Hardware & Sanitary",
  gstin: "27AAPFU0939F1ZV",
  state_code: "27",
  state: "Maharashtra",
  city: "Pune",
  gst_registration: "regular",
};

/**
 * What a new book is seeded with, read through `ok` (a command that must succeed): the unit "Pcs"
 * (the first unit, should it be gone) and the tax rates' ids by their rate in hundredths of a percent.
 */
export async function seededMasters(ok) {
  const units = await ok("units_list", { search: null });
  const pieces = units.find((unit) => unit.symbol === "Pcs") ?? units[0];
  const rates = Object.fromEntries((await ok("tax_rates_list", { search: null })).map((rate) => [rate.rate, rate.id]));
  return { pieces, rates };
}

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

/**
 * Makes `count` sales from one `sales_create` input through the page's bridge, every one a real
 * sale of the core, in one script run in the page: a WebDriver round trip each would take minutes
 * for the thousands a long list needs. Throws with the core's answer when one is refused.
 */
export async function seedSales(driver, input, count) {
  const { script } = await driver.manage().getTimeouts();
  await driver.manage().setTimeouts({ script: 300_000 });
  const outcome = await driver.executeAsyncScript(
    `const [input, count, done] = arguments;
     const ipc = window.webkit.messageHandlers.ipc;
     (async () => {
       for (let made = 0; made < count; made += 1) {
         const reply = JSON.parse(await ipc.postMessage(JSON.stringify({ kind: "command", name: "sales_create", args: { input } })));
         if (!("ok" in reply)) return { made, refused: JSON.stringify(reply.err ?? reply) };
       }
       return { made: count };
     })().then(done, (error) => done({ refused: String(error) }));`,
    input,
    count,
  ).finally(() => driver.manage().setTimeouts({ script }));
  if (outcome.refused !== undefined) throw new Error(`sales_create refused after ${outcome.made} sales: ${outcome.refused}`);
}
