import { describe, expect, it } from "vitest";
import type { Product } from "../../pages/products/types";
import { purchaseRateText } from "../../pages/purchases/purchaseEditorRules";
import { editorReducer, initialEditorState } from "../../pages/sales/saleEditorRules";
import { initialRowsState, provisionalProduct, rowsReducer, unitPrice, type RateOf, type RowsState } from "./editorRows";

// The hex bolt: ₹10.50 a piece, sold by the box of 12 too (unit 2); bought at ₹8.00 a piece.
const BOLT: Product = {
  ...provisionalProduct({ product_id: 7, product_name: "Hex Bolt M8", tax_rate: 1800, unit_id: 1, unit_symbol: "Pcs" }),
  provisional: undefined,
  secondary_unit_id: 2,
  conversion_factor: 12000,
  sale_price: 1050,
  wholesale_price: 900,
  purchase_price: 800,
} as Product;
const PCS = 1;
const BOX = 2;

const saleRate: RateOf = (product) => (product.sale_price === null ? null : String(product.sale_price / 100));

type Step = { unit: number } | { rate: string } | { pick: true };

function run(steps: Step[], rateOf: RateOf = saleRate, product: Product = BOLT): Pick<RowsState["rows"][number], "unitId" | "rate"> {
  let state: RowsState = initialRowsState();
  for (const step of steps) {
    if ("pick" in step) state = rowsReducer(state, { type: "pick", key: "1", product }, rateOf);
    else if ("unit" in step) state = rowsReducer(state, { type: "unit", key: "1", unitId: step.unit, product }, rateOf);
    else state = rowsReducer(state, { type: "row", key: "1", patch: { rate: step.rate } }, rateOf);
  }
  const row = state.rows[0]!;
  return { unitId: row.unitId, rate: row.rate };
}

describe("a unit change and the rate", () => {
  it.each<[string, Step[], number, string]>([
    ["the filled rate follows the box: ₹10.50 a piece is ₹126.00 a box", [{ pick: true }, { unit: BOX }], BOX, "126"],
    ["and back to the piece", [{ pick: true }, { unit: BOX }, { unit: PCS }], PCS, "10.5"],
    ["choosing the unit it already has changes nothing", [{ pick: true }, { unit: PCS }], PCS, "10.5"],
    ["a rate typed per piece is kept on the box", [{ pick: true }, { rate: "11" }, { unit: BOX }], BOX, "11"],
    ["a rate typed per box is kept back on the piece", [{ pick: true }, { unit: BOX }, { rate: "120" }, { unit: PCS }], PCS, "120"],
    ["picking the product again fills its price afresh", [{ pick: true }, { rate: "11" }, { pick: true }, { unit: BOX }], BOX, "126"],
  ])("%s", (_case, steps, unitId, rate) => {
    expect(run(steps)).toEqual({ unitId, rate });
  });

  it("follows the unit in the purchase editor at the purchase price", () => {
    expect(run([{ pick: true }, { unit: BOX }], purchaseRateText)).toEqual({ unitId: BOX, rate: "96" });
  });

  it("leaves a rate the product brought none for (a purchase of a product with no purchase price)", () => {
    const unpriced = { ...BOLT, purchase_price: null };
    expect(run([{ pick: true }, { rate: "7" }, { unit: BOX }], purchaseRateText, unpriced)).toEqual({ unitId: BOX, rate: "7" });
  });

  it.each([
    [1050, 12000, BOX, 12600],
    [1050, 12000, PCS, 1050],
    [333, 1500, BOX, 500], // 4.995 rounds half up
    [1050, null, BOX, 1050], // no factor: as it is
  ])("unitPrice of %i a piece with factor %s in unit %i is %i", (paise, factor, unitId, expected) => {
    expect(unitPrice(paise, { secondary_unit_id: BOX, conversion_factor: factor }, unitId)).toBe(expected);
  });

  it("keeps a stored line's rate, which the user chose, on a unit change", () => {
    let state = initialEditorState("2026-05-10");
    state = editorReducer(state, {
      type: "fill",
      voucher: {
        items: [
          {
            product_id: 7,
            product_name: "Hex Bolt M8",
            tax_rate: 1800,
            unit_id: PCS,
            unit_symbol: "Pcs",
            quantity: 2000,
            rate: 1000,
            discount_kind: "percent",
            discount_percent: 0,
            discount_amount: 0,
          },
        ],
      } as never,
    });
    const key = state.rows[0]!.key;
    state = editorReducer(state, { type: "unit", key, unitId: BOX, product: BOLT });
    expect(state.rows[0]).toMatchObject({ unitId: BOX, rate: "10" });
  });

  it("re-prices a box row for the tier per box, and the rate then still follows the unit", () => {
    let state = initialEditorState("2026-05-10");
    state = editorReducer(state, { type: "pick", key: "1", product: BOLT });
    state = editorReducer(state, { type: "unit", key: "1", unitId: BOX, product: BOLT });
    state = editorReducer(state, { type: "tier", tier: "wholesale", products: new Map([[7, BOLT]]) });
    expect(state.rows[0]).toMatchObject({ unitId: BOX, rate: "108" });
    state = editorReducer(state, { type: "unit", key: "1", unitId: PCS, product: BOLT });
    expect(state.rows[0]).toMatchObject({ unitId: PCS, rate: "9" });
  });
});
