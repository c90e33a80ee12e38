import { describe, expect, it } from "vitest";
import type { StockSummaryRow } from "../stock/types";
import {
  buildMappings,
  chooseProduct,
  cleanComputerId,
  composerRows,
  computerIdError,
  documentTone,
  inboxLabel,
  isComputerId,
  isLineMatched,
  offeredWholesalers,
  orderQuantity,
  partnerState,
  partnerTone,
  requirementArgs,
  reviewCaption,
  selectedCount,
  sendProblem,
  syncMessage,
  unmatchedCount,
  type ReviewChoices,
} from "./tradeRules";
import type { InvoicePreview, PartnerDocument, PreviewLine, TradePartner } from "./types";

function document(status: string, extra: Partial<PartnerDocument> = {}): PartnerDocument {
  return {
    id: 1,
    partner_id: 1,
    partner_name: "Sharma Wholesale",
    remote_id: "r1",
    direction: "inbound",
    doc_type: "invoice",
    remote_ref: null,
    doc_date: "2026-12-01",
    payload_json: "{}",
    status,
    purchase_id: null,
    created_at: 0,
    ...extra,
  };
}

function line(code: string | null, productId: number | null = null): PreviewLine {
  return {
    code,
    name: `Item ${code ?? "without code"}`,
    qty_milli: 1000,
    rate_paise: 100,
    discount_percent: 0,
    product_id: productId,
    product_name: productId === null ? null : `Product ${productId}`,
  };
}

function pick(choices: ReviewChoices, lines: PreviewLine[], index: number, productId: number): ReviewChoices {
  const chosen = lines[index];
  if (chosen === undefined) throw new Error(`no line ${index}`);
  return chooseProduct(choices, chosen, index, { productId, option: { value: productId, label: `Product ${productId}` } });
}

function partner(id: number, status: string, direction: string): TradePartner {
  return { id, org_id: `org-${id}`, name: `Partner ${id}`, status, direction, remote_link_id: `l${id}`, supplier_id: null, inbound_policy: "propose" };
}

function stockRow(id: number, extra: Partial<StockSummaryRow> = {}): StockSummaryRow {
  return {
    product_id: id,
    name: `Product ${id}`,
    sku: `SKU-${id}`,
    unit_symbol: "Pcs",
    quantity_on_hand: 2000,
    average_cost: 0,
    stock_value: 0,
    reorder_level: 10000,
    is_low: true,
    is_service: false,
    ...extra,
  };
}

describe("the inbox", () => {
  it.each([
    [[], "Inbox"],
    [["posted", "rejected"], "Inbox"],
    [["pending", "posted", "pending"], "Inbox (2)"],
  ])("with documents %j the tab reads %s", (statuses, label) => {
    expect(inboxLabel(statuses.map((status) => document(status)))).toBe(label);
  });

  it("reads just Inbox before the list has loaded", () => {
    expect(inboxLabel(undefined)).toBe("Inbox");
  });

  it.each([
    ["pending", "warning", "warning"],
    ["posted", "success", "neutral"],
    ["rejected", "neutral", "neutral"],
    ["failed", "danger", "neutral"],
    ["active", "neutral", "success"],
    ["blocked", "neutral", "danger"],
    ["toString", "neutral", "neutral"],
  ])("status %s: document tone %s, partner tone %s", (status, documentTone_, partnerTone_) => {
    expect(documentTone(status)).toBe(documentTone_);
    expect(partnerTone(status)).toBe(partnerTone_);
  });

  it.each([
    [{ partners: 2, documents: 0 }, "Up to date"],
    [{ partners: 0, documents: 3 }, "3 new document(s) received"],
  ])("a sync of %j says %s", (summary, message) => {
    expect(syncMessage(summary)).toBe(message);
  });
});

describe("the invoice review", () => {
  const preview = (invoice_no: string | null, date: string | null): InvoicePreview => ({
    document_id: 1,
    partner_name: "Sharma",
    invoice_no,
    date,
    lines: [],
    ready: true,
  });

  it.each([
    ["INV-9", "2026-12-01", "Invoice INV-9 · 01 Dec 2026"],
    [null, null, "Invoice · no date"],
    [null, "1st Dec", "Invoice · 1st Dec"],
  ])("caption of invoice %j dated %j", (number, date, caption) => {
    expect(reviewCaption(preview(number, date))).toBe(caption);
  });

  it("lets one choice match every unmatched line with that code, and sends one mapping for it", () => {
    const lines = [line("SKU-1", 5), line("AB 7"), line("XY"), line("AB 7")];
    let choices: ReviewChoices = {};
    expect(unmatchedCount(lines, choices)).toBe(3);
    choices = pick(choices, lines, 1, 40);
    expect(lines.map((each, index) => isLineMatched(choices, each, index))).toEqual([true, true, false, true]);
    expect(unmatchedCount(lines, choices)).toBe(1);
    choices = pick(choices, lines, 2, 41);
    expect(buildMappings(lines, choices)).toEqual([
      { remote_code: "AB 7", product_id: 40 },
      { remote_code: "XY", product_id: 41 },
    ]);
  });

  it("keeps the latest choice for a code, made on any of its lines", () => {
    const lines = [line("AB"), line("AB")];
    const choices = pick(pick({}, lines, 0, 1), lines, 1, 2);
    expect(buildMappings(lines, choices)).toEqual([{ remote_code: "AB", product_id: 2 }]);
  });

  it("counts a line without a code as matched once chosen, but sends no mapping for it", () => {
    const lines = [line(null), line(null), line("   "), line("C1")];
    let choices = pick({}, lines, 0, 9);
    // Lines without a code share nothing: the second still needs its own choice.
    expect(lines.map((each, index) => isLineMatched(choices, each, index))).toEqual([true, false, false, false]);
    choices = pick(pick(pick(choices, lines, 1, 9), lines, 2, 9), lines, 3, 10);
    expect(unmatchedCount(lines, choices)).toBe(0);
    expect(buildMappings(lines, choices)).toEqual([{ remote_code: "C1", product_id: 10 }]);
  });

  it("sends the code exactly as the preview gave it, blanks included, and nothing for lines it matched", () => {
    const lines = [line("  ab1 "), line("ab1", 3)];
    expect(buildMappings(lines, pick({}, lines, 0, 7))).toEqual([{ remote_code: "  ab1 ", product_id: 7 }]);
    expect(buildMappings(lines, {})).toEqual([]);
  });
});

describe("the Computer ID", () => {
  const id = "0123456789abcdef".repeat(4);

  it.each([
    ["pasted in capitals with spaces and line breaks", ` ${id.slice(0, 20).toUpperCase()} \n${id.slice(20, 40)}\r\n\t${id.slice(40)} `, id, null],
    ["63 characters", id.slice(1), id.slice(1), "A Computer ID is 64 letters and digits (63 entered) — paste the whole thing"],
    ["65 characters", `${id}0`, `${id}0`, "A Computer ID is 64 letters and digits (65 entered) — paste the whole thing"],
    ["a letter past f", `${id.slice(1)}g`, `${id.slice(1)}g`, "A Computer ID is 64 letters and digits (64 entered) — paste the whole thing"],
    ["empty", "  \n ", "", null],
  ])("%s", (_case, typed, cleaned, error) => {
    expect(cleanComputerId(typed)).toBe(cleaned);
    expect(computerIdError(cleaned)).toBe(error);
    expect(isComputerId(cleaned)).toBe(cleaned === id);
  });
});

describe("the partners", () => {
  it.each([
    ["pending", "supplier", "waiting"],
    ["pending", "customer", "respond"],
    ["active", "supplier", "ledger"],
    ["active", "customer", "none"],
    ["blocked", "supplier", "none"],
  ])("a %s %s partner shows %s", (status, direction, state) => {
    expect(partnerState(partner(1, status, direction))).toBe(state);
  });

  it("offers only active wholesalers that supply the shop", () => {
    const partners = [partner(1, "active", "supplier"), partner(2, "active", "customer"), partner(3, "pending", "supplier"), partner(4, "blocked", "supplier")];
    expect(offeredWholesalers(partners).map((each) => each.id)).toEqual([1]);
    expect(offeredWholesalers(undefined)).toEqual([]);
  });
});

describe("the requirement composer", () => {
  it("lists low goods only, services left out and inactive goods kept, at most 200 in the order received", () => {
    const summary = [
      stockRow(1, { is_service: true }),
      stockRow(2, { is_low: false }),
      ...Array.from({ length: 205 }, (_, index) => stockRow(100 + index)),
    ];
    const rows = composerRows(summary);
    expect(rows).toHaveLength(200);
    expect(rows[0]?.product_id).toBe(100);
    expect(rows.at(-1)?.product_id).toBe(299);
  });

  it.each([
    ["", null, false],
    ["0", 0, false],
    ["-2", -2000, false],
    ["2.5", 2500, true],
    ["0.0004", 0, false],
    ["0.0005", 1, true],
    [" 3 ", 3000, true],
    ["12..5", null, false],
    ["1e", null, false],
  ])("an order quantity of %j reads %j, selected %j", (typed, quantity, selected) => {
    expect(orderQuantity(typed)).toBe(quantity);
    expect(selectedCount([stockRow(1)], { 1: typed })).toBe(selected ? 1 : 0);
  });

  it("sends one line per selected row in table order, a note of spaces as null, and null SKU and unit when absent", () => {
    const rows = [stockRow(1), stockRow(2, { sku: null, unit_symbol: null, quantity_on_hand: -500 }), stockRow(3)];
    expect(requirementArgs(7, "   ", rows, { 3: "1", 2: "2.5", 1: "0" })).toEqual({
      partnerId: 7,
      note: null,
      items: [
        { code: null, name: "Product 2", qty_milli: 2500, unit: null, on_hand_milli: -500 },
        { code: "SKU-3", name: "Product 3", qty_milli: 1000, unit: "Pcs", on_hand_milli: 2000 },
      ],
    });
    expect(requirementArgs(7, "  by Friday ", rows, { 1: "1" }).note).toBe("by Friday");
  });

  it.each([
    ["no wholesaler, nothing typed", null, {}, "Choose a wholesaler"],
    ["no wholesaler, a quantity typed", null, { 1: "4" }, "Choose a wholesaler"],
    ["a wholesaler, nothing typed", 7, {}, "Enter a quantity for at least one item"],
    ["a wholesaler, only zero and negative", 7, { 1: "0", 2: "-1" }, "Enter a quantity for at least one item"],
    ["a wholesaler, a box that is not a number", 7, { 1: "4", 2: "12..5" }, "Product 2: Order qty must be a number"],
    ["a wholesaler, a quantity past what the books hold", 7, { 1: "99999999999" }, "Product 1: Order qty can't be more than 9999999"],
    ["a wholesaler and a quantity", 7, { 2: "4" }, null],
  ])("%s", (_case, partnerId, quantities, message) => {
    expect(sendProblem(partnerId, [stockRow(1), stockRow(2)], quantities)?.message ?? null).toBe(message);
  });
});
