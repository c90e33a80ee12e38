// The money taken or given with a bill, in the words a voucher shows it: on an invoice what is paid
// and what is still owed, on a return what was refunded and what went against the account.
import { formatMoney } from "../format";
import { isReturn } from "./labels";
import type { VoucherRecord } from "./types";

export const PAYMENT_MODE_LABELS: Readonly<Record<string, string>> = {
  cash: "Cash",
  upi: "UPI",
  card: "Card",
  cheque: "Cheque",
  bank: "Bank transfer",
  credit: "Credit",
  mixed: "Mixed",
};

/** A bill's mode is free text; one the table does not know is shown as written, in capitals. */
export function paymentModeLabel(mode: string | null | undefined): string {
  if (mode === null || mode === undefined || mode === "") {
    return "Cash";
  }
  return Object.hasOwn(PAYMENT_MODE_LABELS, mode) ? (PAYMENT_MODE_LABELS[mode] ?? mode) : mode.toUpperCase();
}

export type PaymentState = "paid" | "part" | "credit";

export type PaymentStatus = {
  docType: string;
  isReturn: boolean;
  /** What changed hands with the bill, never below 0 nor above the total. */
  paid: number;
  /** What is left: owed on an invoice, settled through the account on a return. */
  balance: number;
  /** How the money moved; null when none did. */
  mode: string | null;
  status: PaymentState;
  statusLabel: string;
  method: string;
  paidShort: string;
  paidLabel: string;
  balanceLabel: string;
  summary: string;
};

type Words = Pick<PaymentStatus, "statusLabel" | "method" | "paidShort" | "paidLabel" | "balanceLabel" | "summary">;

function returnWords(docType: string, status: PaymentState, paid: number, balance: number, mode: string | null): Words {
  const given = docType === "purchase_return" ? "Refund received" : "Refunded";
  const adjusted = "Adjusted in account";
  const by = mode ?? "—";
  const statusLabels: Record<PaymentState, string> = {
    paid: given,
    part: `Part ${given.toLowerCase()}`,
    credit: adjusted,
  };
  const summaries: Record<PaymentState, string> = {
    paid: `${given} in full by ${by}`,
    part: `${formatMoney(paid)} ${given.toLowerCase()} by ${by} · ${formatMoney(balance)} adjusted against the account balance`,
    credit: "Adjusted against the account balance — no money changed hands",
  };
  return {
    statusLabel: statusLabels[status],
    method: mode ?? adjusted,
    paidShort: given,
    paidLabel: `${given} (${by})`,
    balanceLabel: adjusted,
    summary: summaries[status],
  };
}

function billWords(docType: string, status: PaymentState, paid: number, balance: number, mode: string | null): Words {
  const owed = docType === "purchase" ? "payable" : "due";
  const by = mode ?? "—";
  const statusLabels: Record<PaymentState, string> = { paid: "Paid", part: "Part paid", credit: "Unpaid (credit)" };
  const summaries: Record<PaymentState, string> = {
    paid: `Paid in full by ${by}`,
    part: `${formatMoney(paid)} paid by ${by} · ${formatMoney(balance)} balance ${owed}`,
    credit: `On credit · ${formatMoney(balance)} ${owed}`,
  };
  return {
    statusLabel: statusLabels[status],
    method: mode ?? "Credit",
    paidShort: "Paid",
    paidLabel: `Paid (${by})`,
    balanceLabel: `Balance ${owed}`,
    summary: summaries[status],
  };
}

export function paymentStatus(
  voucher: Pick<VoucherRecord, "doc_type" | "total" | "paid_amount" | "payment_mode">,
): PaymentStatus {
  const docType = voucher.doc_type ?? "sale";
  const returned = isReturn(voucher);
  const total = voucher.total ?? 0;
  const paid = Math.max(0, Math.min(voucher.paid_amount ?? 0, total));
  const balance = total - paid;
  // A walk-in bill is settled in full even when its mode reads "credit": the money was cash.
  const mode = paid > 0 ? paymentModeLabel(voucher.payment_mode === "credit" ? null : voucher.payment_mode) : null;
  const status: PaymentState = balance <= 0 ? "paid" : paid > 0 ? "part" : "credit";
  const words = (returned ? returnWords : billWords)(docType, status, paid, balance, mode);
  return { docType, isReturn: returned, paid, balance, mode, status, ...words };
}
