import { describe, expect, it } from "vitest";
import { mayBeSettledByNotes, notesAdjusting, settledPayment, settledPaymentStatus } from "./noteSettlement";

// Ravi's ₹1,478 invoice, sold on credit.
const INVOICE = { id: 3, doc_type: "sale", customer_id: 5, status: "confirmed", total: 147800, paid_amount: 0, payment_mode: "credit" };

function note(id: number, total: number, paid: number, overrides: Record<string, unknown> = {}) {
  return { id, invoice_no: `CRN/26-27/000${id}`, original_sale_id: 3, status: "confirmed", total, paid_amount: paid, ...overrides };
}

type Case = {
  invoice?: Partial<typeof INVOICE>;
  notes: ReturnType<typeof note>[];
  adjusted: Array<[string, number]>;
  balance: number;
  status: string;
  label: string;
  summary: string;
};

describe("an invoice's balance after its credit notes", () => {
  it.each<[string, Case]>([
    [
      "no note",
      { notes: [], adjusted: [], balance: 147800, status: "credit", label: "Unpaid (credit)", summary: "On credit · ₹1,478.00 due" },
    ],
    [
      "one note adjusting part of it",
      {
        notes: [note(2, 50000, 0)],
        adjusted: [["CRN/26-27/0002", 50000]],
        balance: 97800,
        status: "part",
        label: "Part settled",
        summary: "On credit · ₹500.00 adjusted by CRN/26-27/0002 · ₹978.00 due",
      },
    ],
    [
      "one note adjusting all of it",
      {
        notes: [note(2, 147800, 0)],
        adjusted: [["CRN/26-27/0002", 147800]],
        balance: 0,
        status: "paid",
        label: "Settled",
        summary: "On credit · ₹1,478.00 adjusted by CRN/26-27/0002 · nothing left due",
      },
    ],
    [
      "a cancelled note, which settles nothing",
      {
        notes: [note(2, 147800, 0, { status: "cancelled" })],
        adjusted: [],
        balance: 147800,
        status: "credit",
        label: "Unpaid (credit)",
        summary: "On credit · ₹1,478.00 due",
      },
    ],
    [
      "a note that refunded its whole amount",
      { notes: [note(2, 50000, 50000)], adjusted: [], balance: 147800, status: "credit", label: "Unpaid (credit)", summary: "On credit · ₹1,478.00 due" },
    ],
    [
      "a note that refunded part: only the rest adjusts",
      {
        notes: [note(2, 50000, 20000)],
        adjusted: [["CRN/26-27/0002", 30000]],
        balance: 117800,
        status: "part",
        label: "Part settled",
        summary: "On credit · ₹300.00 adjusted by CRN/26-27/0002 · ₹1,178.00 due",
      },
    ],
    [
      "two notes, the newest listed first, the second capped at what was left",
      {
        notes: [note(4, 80000, 0), note(2, 100000, 0)],
        adjusted: [
          ["CRN/26-27/0002", 100000],
          ["CRN/26-27/0004", 47800],
        ],
        balance: 0,
        status: "paid",
        label: "Settled",
        summary: "On credit · ₹1,000.00 adjusted by CRN/26-27/0002 · ₹478.00 adjusted by CRN/26-27/0004 · nothing left due",
      },
    ],
    [
      "a note against another invoice",
      { notes: [note(2, 50000, 0, { original_sale_id: 9 })], adjusted: [], balance: 147800, status: "credit", label: "Unpaid (credit)", summary: "On credit · ₹1,478.00 due" },
    ],
    [
      "a part-paid invoice, a note settling the rest",
      {
        invoice: { paid_amount: 40000, payment_mode: "upi" },
        notes: [note(2, 147800, 0)],
        adjusted: [["CRN/26-27/0002", 107800]],
        balance: 0,
        status: "paid",
        label: "Settled",
        summary: "₹400.00 paid by UPI · ₹1,078.00 adjusted by CRN/26-27/0002 · nothing left due",
      },
    ],
    [
      "a part-paid invoice, a note settling some",
      {
        invoice: { paid_amount: 40000, payment_mode: "upi" },
        notes: [note(2, 7800, 0)],
        adjusted: [["CRN/26-27/0002", 7800]],
        balance: 100000,
        status: "part",
        label: "Part settled",
        summary: "₹400.00 paid by UPI · ₹78.00 adjusted by CRN/26-27/0002 · ₹1,000.00 balance due",
      },
    ],
  ])("%s", (_case, { invoice, notes, adjusted, balance, status, label, summary }) => {
    const sale = { ...INVOICE, ...invoice };
    // The one reading the view and every print make.
    const settled = settledPayment(sale, notes);
    expect(settled.adjustments.map((a) => [a.number, a.amount])).toEqual(adjusted);
    expect(settled).toEqual(settledPaymentStatus(sale, notesAdjusting(sale, notes)));
    expect(settled.paid).toBe(sale.paid_amount);
    expect(settled.balance).toBe(balance);
    expect(settled.status).toBe(status);
    expect(settled.statusLabel).toBe(label);
    expect(settled.summary).toBe(summary);
  });

  it.each<[string, Record<string, unknown>]>([
    ["a walk-in invoice", { customer_id: null }],
    ["a cancelled invoice", { status: "cancelled" }],
    ["a credit note", { doc_type: "sale_return" }],
    ["an invoice paid in full", { paid_amount: 147800 }],
  ])("does not look for notes on %s, nor count any", (_case, overrides) => {
    const sale = { ...INVOICE, ...overrides };
    expect(mayBeSettledByNotes(sale)).toBe(false);
    expect(notesAdjusting(sale, [note(2, 50000, 0)])).toEqual([]);
  });

  it.each<[string, Record<string, unknown>]>([
    ["a purchase bill", { doc_type: "purchase", customer_id: null, supplier_id: 5 }],
    ["a voucher read without its id", { id: undefined }],
  ])("leaves %s as its own payment has it", (_case, overrides) => {
    const voucher = { ...INVOICE, ...overrides };
    const settled = settledPayment(voucher, [note(2, 50000, 0)]);
    expect(settled.adjustments).toEqual([]);
    expect(settled.balance).toBe(147800);
    expect(settled.summary).toBe(voucher.doc_type === "purchase" ? "On credit · ₹1,478.00 payable" : "On credit · ₹1,478.00 due");
  });

  it("counts nothing while the notes are unknown", () => {
    expect(mayBeSettledByNotes(INVOICE)).toBe(true);
    expect(notesAdjusting(INVOICE, undefined)).toEqual([]);
    expect(settledPaymentStatus(INVOICE, []).summary).toBe("On credit · ₹1,478.00 due");
    expect(settledPayment(INVOICE, undefined).balance).toBe(147800);
  });
});
