import { describe, expect, it } from "vitest";
import { paymentModeLabel, paymentStatus, type PaymentStatus } from "./paymentStatus";

describe("paymentModeLabel", () => {
  it.each([
    ["cash", "Cash"],
    ["upi", "UPI"],
    ["card", "Card"],
    ["cheque", "Cheque"],
    ["bank", "Bank transfer"],
    ["credit", "Credit"],
    ["mixed", "Mixed"],
    ["neft", "NEFT"],
    ["constructor", "CONSTRUCTOR"],
    ["UPI", "UPI"],
    ["", "Cash"],
    [null, "Cash"],
    [undefined, "Cash"],
  ])("%j reads %j", (mode, label) => {
    expect(paymentModeLabel(mode)).toBe(label);
  });
});

type Expected = Omit<PaymentStatus, "docType">;

const PAID_IN_CASH: Expected = {
  isReturn: false,
  paid: 59000,
  balance: 0,
  mode: "Cash",
  status: "paid",
  statusLabel: "Paid",
  method: "Cash",
  paidShort: "Paid",
  paidLabel: "Paid (Cash)",
  balanceLabel: "Balance due",
  summary: "Paid in full by Cash",
};

describe("paymentStatus of bills and returns", () => {
  it.each<[string, Parameters<typeof paymentStatus>[0], Expected]>([
    [
      "a ₹1,000 invoice with ₹400 received in UPI",
      { doc_type: "sale", total: 100000, paid_amount: 40000, payment_mode: "upi" },
      {
        isReturn: false,
        paid: 40000,
        balance: 60000,
        mode: "UPI",
        status: "part",
        statusLabel: "Part paid",
        method: "UPI",
        paidShort: "Paid",
        paidLabel: "Paid (UPI)",
        balanceLabel: "Balance due",
        summary: "₹400.00 paid by UPI · ₹600.00 balance due",
      },
    ],
    [
      "a walk-in sale paid in full whose mode reads credit",
      { doc_type: "sale", total: 59000, paid_amount: 59000, payment_mode: "credit" },
      PAID_IN_CASH,
    ],
    [
      "an invoice sold on credit",
      { doc_type: "sale", total: 1234500, paid_amount: 0, payment_mode: "credit" },
      {
        isReturn: false,
        paid: 0,
        balance: 1234500,
        mode: null,
        status: "credit",
        statusLabel: "Unpaid (credit)",
        method: "Credit",
        paidShort: "Paid",
        paidLabel: "Paid (—)",
        balanceLabel: "Balance due",
        summary: "On credit · ₹12,345.00 due",
      },
    ],
    [
      "a purchase bill part paid by cheque",
      { doc_type: "purchase", total: 250000, paid_amount: 100000, payment_mode: "cheque" },
      {
        isReturn: false,
        paid: 100000,
        balance: 150000,
        mode: "Cheque",
        status: "part",
        statusLabel: "Part paid",
        method: "Cheque",
        paidShort: "Paid",
        paidLabel: "Paid (Cheque)",
        balanceLabel: "Balance payable",
        summary: "₹1,000.00 paid by Cheque · ₹1,500.00 balance payable",
      },
    ],
    [
      "a purchase bill on credit",
      { doc_type: "purchase", total: 70000, paid_amount: 0, payment_mode: null },
      {
        isReturn: false,
        paid: 0,
        balance: 70000,
        mode: null,
        status: "credit",
        statusLabel: "Unpaid (credit)",
        method: "Credit",
        paidShort: "Paid",
        paidLabel: "Paid (—)",
        balanceLabel: "Balance payable",
        summary: "On credit · ₹700.00 payable",
      },
    ],
    [
      "an invoice paid more than its total, with no type and no mode",
      { total: 59000, paid_amount: 80000 },
      PAID_IN_CASH,
    ],
    [
      "a credit note with nothing refunded",
      { doc_type: "sale_return", total: 30000, paid_amount: 0, payment_mode: "credit" },
      {
        isReturn: true,
        paid: 0,
        balance: 30000,
        mode: null,
        status: "credit",
        statusLabel: "Adjusted in account",
        method: "Adjusted in account",
        paidShort: "Refunded",
        paidLabel: "Refunded (—)",
        balanceLabel: "Adjusted in account",
        summary: "Adjusted against the account balance — no money changed hands",
      },
    ],
    [
      "a credit note refunded in full in cash",
      { doc_type: "sale_return", total: 30000, paid_amount: 30000, payment_mode: "cash" },
      {
        isReturn: true,
        paid: 30000,
        balance: 0,
        mode: "Cash",
        status: "paid",
        statusLabel: "Refunded",
        method: "Cash",
        paidShort: "Refunded",
        paidLabel: "Refunded (Cash)",
        balanceLabel: "Adjusted in account",
        summary: "Refunded in full by Cash",
      },
    ],
    [
      "a credit note part refunded by UPI",
      { doc_type: "sale_return", total: 30000, paid_amount: 10000, payment_mode: "upi" },
      {
        isReturn: true,
        paid: 10000,
        balance: 20000,
        mode: "UPI",
        status: "part",
        statusLabel: "Part refunded",
        method: "UPI",
        paidShort: "Refunded",
        paidLabel: "Refunded (UPI)",
        balanceLabel: "Adjusted in account",
        summary: "₹100.00 refunded by UPI · ₹200.00 adjusted against the account balance",
      },
    ],
    [
      "a debit note part refunded to the bank",
      { doc_type: "purchase_return", total: 45000, paid_amount: 5000, payment_mode: "bank" },
      {
        isReturn: true,
        paid: 5000,
        balance: 40000,
        mode: "Bank transfer",
        status: "part",
        statusLabel: "Part refund received",
        method: "Bank transfer",
        paidShort: "Refund received",
        paidLabel: "Refund received (Bank transfer)",
        balanceLabel: "Adjusted in account",
        summary: "₹50.00 refund received by Bank transfer · ₹400.00 adjusted against the account balance",
      },
    ],
    [
      "a debit note refunded in full",
      { doc_type: "purchase_return", total: 45000, paid_amount: 45000, payment_mode: "cheque" },
      {
        isReturn: true,
        paid: 45000,
        balance: 0,
        mode: "Cheque",
        status: "paid",
        statusLabel: "Refund received",
        method: "Cheque",
        paidShort: "Refund received",
        paidLabel: "Refund received (Cheque)",
        balanceLabel: "Adjusted in account",
        summary: "Refund received in full by Cheque",
      },
    ],
  ])("%s", (_case, voucher, expected) => {
    expect(paymentStatus(voucher)).toEqual({ docType: voucher.doc_type ?? "sale", ...expected });
  });

  it("counts a negative paid amount as nothing paid", () => {
    const status = paymentStatus({ doc_type: "sale", total: 10000, paid_amount: -500, payment_mode: "cash" });
    expect([status.paid, status.balance, status.status, status.mode]).toEqual([0, 10000, "credit", null]);
  });
});
