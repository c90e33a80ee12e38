import { describe, expect, it } from "vitest";
import {
  againstOriginal,
  billDiscountLabel,
  COMPOSITION_DECLARATION,
  discountBreakdown,
  formatLineDiscount,
  formatStep,
  partyGstin,
  placeOfSupply,
  voucherNumber,
  voucherTitle,
} from "./labels";
import type { VoucherRecord } from "./types";

describe("voucherNumber", () => {
  it.each([
    [{ invoice_no: "INV/26-27/0001", voucher_no: "PUR/26-27/0003" }, "INV/26-27/0001"],
    [{ invoice_no: null, voucher_no: "PUR/26-27/0003" }, "PUR/26-27/0003"],
    [{ invoice_no: "", voucher_no: "PUR/26-27/0003" }, "PUR/26-27/0003"],
    [{ invoice_no: null, voucher_no: null }, null],
    [{}, null],
  ])("%j gives %j", (voucher, number) => {
    expect(voucherNumber(voucher)).toBe(number);
  });
});

describe("discount labels", () => {
  it.each([
    [{ kind: "percent", percent: 1000, amount: 0 }, "10%"],
    [{ kind: "percent", percent: 250 }, "2.5%"],
    [{ kind: "amount", percent: 0, amount: 2000 }, "₹20.00"],
    [{ kind: "amount", amount: 12345678 }, "₹1,23,456.78"],
  ] as const)("step %j reads %s", (step, label) => {
    expect(formatStep(step)).toBe(label);
  });

  it.each([
    [{ discount_kind: "amount", discount_percent: 0, discount_amount: 5000 }, "₹50.00"],
    [{ discount_kind: "percent", discount_percent: 1250, discount_amount: 625 }, "12.5%"],
    [{ discount_kind: "amount", discount_percent: 1000, discount_amount: 0 }, "—"],
    [{ discount_kind: "percent", discount_percent: 0, discount_amount: 300 }, "—"],
    [{}, "—"],
  ] as const)("line %j shows its discount as %s", (line, label) => {
    expect(formatLineDiscount(line)).toBe(label);
  });

  it.each<[string, VoucherRecord, string]>([
    [
      "a chain of three steps",
      {
        bill_discount_kind: "percent",
        bill_discount_percent: 1000,
        bill_discount_amount: 17100,
        bill_discount_steps: [
          { kind: "percent", percent: 1000, amount: 0 },
          { kind: "percent", percent: 500, amount: 0 },
          { kind: "amount", percent: 0, amount: 2000 },
        ],
      },
      "Discount on total (10% + 5% + ₹20.00)",
    ],
    [
      "a chain whose first step is a blank rupee discount",
      {
        bill_discount_kind: "amount",
        bill_discount_amount: 2000,
        bill_discount_steps: [
          { kind: "amount", percent: 0, amount: 0 },
          { kind: "amount", percent: 0, amount: 2000 },
        ],
      },
      "Discount on total (₹0.00 + ₹20.00)",
    ],
    [
      "one percentage",
      { bill_discount_kind: "percent", bill_discount_percent: 750, bill_discount_amount: 3000, bill_discount_steps: [] },
      "Discount on total (7.5%)",
    ],
    [
      "one rupee discount",
      { bill_discount_kind: "amount", bill_discount_percent: 0, bill_discount_amount: 3000, bill_discount_steps: [] },
      "Discount on total",
    ],
    ["a zero percentage", { bill_discount_kind: "percent", bill_discount_percent: 0 }, "Discount on total"],
    ["nothing known", {}, "Discount on total"],
  ])("the bill discount of %s is labelled %j", (_case, voucher, label) => {
    expect(billDiscountLabel(voucher)).toBe(label);
  });

  it("breaks the whole discount into the lines' own and the discount on total", () => {
    expect(
      discountBreakdown({
        subtotal: 81000,
        discount_amount: 19000,
        bill_discount_kind: "percent",
        bill_discount_percent: 1000,
        bill_discount_amount: 9000,
        bill_discount_steps: [],
      }),
    ).toEqual({ gross: 100000, item: 10000, bill: 9000, billLabel: "Discount on total (10%)", total: 19000 });
    expect(discountBreakdown({})).toEqual({ gross: 0, item: 0, bill: 0, billLabel: "Discount on total", total: 0 });
  });
});

describe("voucherTitle", () => {
  it.each([
    ["sale", "regular", "Tax Invoice"],
    ["sale", "composition", "Bill of Supply"],
    ["sale", "unregistered", "Invoice"],
    ["sale", undefined, "Tax Invoice"],
    [undefined, "composition", "Bill of Supply"],
    ["sale_return", "regular", "Credit Note"],
    ["sale_return", "composition", "Credit Note"],
    ["sale_return", "unregistered", "Credit Note"],
    ["purchase", "composition", "Purchase Bill"],
    ["purchase_return", "unregistered", "Debit Note"],
  ])("a %s voucher of a %s shop is titled %s", (docType, registration, title) => {
    const company = registration === undefined ? null : { gst_registration: registration };
    expect(voucherTitle(docType === undefined ? {} : { doc_type: docType }, company)).toBe(title);
  });

  it("declares a composition dealer's invoice in the words the law asks for", () => {
    expect(COMPOSITION_DECLARATION).toBe("Composition taxable person, not eligible to collect tax on supplies");
  });
});

describe("partyGstin", () => {
  it.each([
    ["the buyer's GSTIN kept with a sale", { buyer_gstin: "29AAACK1234K1ZL" }, "27AAACK1234K1ZP", "29AAACK1234K1ZL"],
    ["a sale to a buyer who had none", { buyer_gstin: null }, "27AAACK1234K1ZP", null],
    ["a voucher that carries none", {}, " 27AAACK1234K1ZP ", "27AAACK1234K1ZP"],
    ["a blank GSTIN", {}, "  ", null],
    ["no party", {}, undefined, null],
  ])("%s gives %j", (_case, voucher, partyGstinText, shown) => {
    const party = partyGstinText === undefined ? null : { gstin: partyGstinText };
    expect(partyGstin(voucher, party)).toBe(shown);
  });
});

describe("placeOfSupply", () => {
  it.each([
    ["a sale to a party of another state", "sale", "29", "27", "29 - Karnataka"],
    ["a sale to a party with no state", "sale", null, "27", "27 - Maharashtra"],
    ["a sale to a party with an empty state", "sale", "", "27", "27 - Maharashtra"],
    ["a credit note", "sale_return", "33", "27", "33 - Tamil Nadu"],
    ["a purchase bill", "purchase", "29", "27", "27 - Maharashtra"],
    ["a debit note", "purchase_return", "29", "27", "29 - Karnataka"],
    ["a code the table does not know", "sale", "99", "27", "99"],
    ["no code anywhere", "sale", null, null, null],
    ["a purchase bill of a shop with no state", "purchase", "29", null, null],
  ])("%s gives %j", (_case, docType, partyCode, companyCode, place) => {
    expect(placeOfSupply({ doc_type: docType }, { state_code: partyCode }, { state_code: companyCode })).toBe(place);
  });

  it.each([
    ["a sale billed for another state than the party's now", "sale", "29", "27", "27", "29 - Karnataka"],
    ["a credit note billed for the shop's state", "sale_return", "27", "33", "27", "27 - Maharashtra"],
    ["a walk-in sale billed for the shop's state of then", "sale", "07", null, "27", "07 - Delhi"],
    ["a voucher saved before the state was kept", "sale", null, "33", "27", "33 - Tamil Nadu"],
    ["an empty kept state", "sale", "", "33", "27", "33 - Tamil Nadu"],
  ])("%s gives %j", (_case, docType, kept, partyCode, companyCode, place) => {
    expect(placeOfSupply({ doc_type: docType, place_of_supply_state: kept }, { state_code: partyCode }, { state_code: companyCode })).toBe(place);
  });

  it("falls back to the shop's state for a walk-in voucher", () => {
    expect(placeOfSupply({ doc_type: "sale" }, null, { state_code: "07" })).toBe("07 - Delhi");
    expect(placeOfSupply({ doc_type: "sale" }, undefined, undefined)).toBe(null);
  });
});

describe("againstOriginal", () => {
  it.each<[string, VoucherRecord, string | null]>([
    [
      "a credit note",
      { doc_type: "sale_return", original_invoice_no: "INV/26-27/0001", original_doc_date: "2026-04-01" },
      "Against INV/26-27/0001 dated 01 Apr 2026",
    ],
    [
      "a debit note",
      { doc_type: "purchase_return", original_voucher_no: "PUR/26-27/0007", original_doc_date: "2027-03-31" },
      "Against PUR/26-27/0007 dated 31 Mar 2027",
    ],
    ["a credit note whose original date is unknown", { doc_type: "sale_return", original_invoice_no: "INV/26-27/0002" }, "Against INV/26-27/0002"],
    [
      "a credit note whose original date cannot be read",
      { doc_type: "sale_return", original_invoice_no: "INV/26-27/0002", original_doc_date: "someday" },
      "Against INV/26-27/0002",
    ],
    ["a credit note without an original", { doc_type: "sale_return", original_invoice_no: null }, null],
    ["an invoice", { doc_type: "sale", original_invoice_no: "INV/26-27/0001", original_doc_date: "2026-04-01" }, null],
  ])("%s reads %j", (_case, voucher, line) => {
    expect(againstOriginal(voucher)).toBe(line);
  });
});
