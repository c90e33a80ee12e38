// What a customer's credit notes settle of the invoice they were raised against. A note gives back
// in money what it refunded; the rest of it stays on the customer's account and so takes that much
// off what the invoice still asks for. The stored figures of both vouchers stay as they were: this
// is only how the invoice's view and its prints read them together.
import { formatMoney } from "../format";
import { paymentStatus, type PaymentState, type PaymentStatus } from "./paymentStatus";
import type { VoucherRecord } from "./types";

/** One credit note's part in settling an invoice, in paise. */
export type NoteAdjustment = { id: number; number: string; amount: number };

/** What is read of the voucher a note may settle. */
export type InvoiceFigures = {
  id?: number | null;
  doc_type?: string | null;
  customer_id?: number | null;
  status?: string | null;
  total?: number | null;
  paid_amount?: number | null;
};

/** What is read of each credit note in the list of them (`sale_returns_list`). */
export type NoteFigures = {
  id: number;
  invoice_no?: string | null;
  original_sale_id?: number | null;
  status?: string | null;
  total?: number | null;
  paid_amount?: number | null;
};

function clamp(value: number, low: number, high: number): number {
  return Math.max(low, Math.min(value, high));
}

/**
 * Whether the invoice's view needs its notes at all: only a live customer's invoice that its own
 * payment left owing can be settled by one (a walk-in invoice was paid in full).
 */
export function mayBeSettledByNotes(invoice: InvoiceFigures | null | undefined): boolean {
  if (invoice === null || invoice === undefined) return false;
  if ((invoice.doc_type ?? "sale") !== "sale" || invoice.status === "cancelled") return false;
  if (invoice.customer_id === null || invoice.customer_id === undefined) return false;
  const total = invoice.total ?? 0;
  return total - clamp(invoice.paid_amount ?? 0, 0, total) > 0;
}

/**
 * The live credit notes against `invoice` that left something on the account, oldest first, each
 * with what it takes off the invoice: what it did not refund, never more than the invoice still
 * owes after the notes before it. A note whose whole amount went elsewhere (the invoice was already
 * settled) is left out, and so is every cancelled one.
 */
export function notesAdjusting(invoice: InvoiceFigures, notes: readonly NoteFigures[] | null | undefined): NoteAdjustment[] {
  if (!mayBeSettledByNotes(invoice) || !Array.isArray(notes) || invoice.id === null || invoice.id === undefined) return [];
  const total = invoice.total ?? 0;
  let owed = total - clamp(invoice.paid_amount ?? 0, 0, total);
  const against = notes.filter((note) => note.original_sale_id === invoice.id && note.status !== "cancelled").sort((a, b) => a.id - b.id);
  const adjustments: NoteAdjustment[] = [];
  for (const note of against) {
    if (owed <= 0) break;
    const noteTotal = Math.max(0, note.total ?? 0);
    const kept = noteTotal - clamp(note.paid_amount ?? 0, 0, noteTotal);
    const amount = Math.min(kept, owed);
    if (amount <= 0) continue;
    adjustments.push({ id: note.id, number: note.invoice_no ?? "a credit note", amount });
    owed -= amount;
  }
  return adjustments;
}

export type SettledStatus = PaymentStatus & {
  /** What the notes took off, in the order given. */
  adjustments: readonly NoteAdjustment[];
};

/**
 * `paymentStatus` of an invoice with what its credit notes settled taken off the balance. With no
 * adjustment it is `paymentStatus` unchanged; with some, the summary names each note and what is
 * left: "On credit · ₹1,478.00 adjusted by CRN/26-27/0002 · nothing left due".
 */
export function settledPaymentStatus(
  voucher: Pick<VoucherRecord, "doc_type" | "total" | "paid_amount" | "payment_mode">,
  adjustments: readonly NoteAdjustment[] = [],
): SettledStatus {
  const base = paymentStatus(voucher);
  const adjusted = adjustments.reduce((sum, note) => sum + note.amount, 0);
  if (base.isReturn || adjusted <= 0) return { ...base, adjustments: [] };
  const balance = Math.max(0, base.balance - adjusted);
  const status: PaymentState = balance <= 0 ? "paid" : "part";
  const owed = base.docType === "purchase" ? "payable" : "due";
  const pieces = [
    base.paid > 0 ? `${formatMoney(base.paid)} paid by ${base.mode ?? "—"}` : "On credit",
    ...adjustments.map((note) => `${formatMoney(note.amount)} adjusted by ${note.number}`),
    balance > 0 ? `${formatMoney(balance)} ${base.paid > 0 ? "balance " : ""}${owed}` : `nothing left ${owed}`,
  ];
  return {
    ...base,
    balance,
    status,
    // Goods that came back settled it, not money, so it is not called paid.
    statusLabel: status === "paid" ? "Settled" : "Part settled",
    summary: pieces.join(" · "),
    adjustments,
  };
}

/** The words before a note's number where its part shows among the totals. */
export const ADJUSTED_BY = "Adjusted by";

/** How a note's part shows among the totals. */
export function adjustedLabel(note: Pick<NoteAdjustment, "number">): string {
  return `${ADJUSTED_BY} ${note.number}`;
}

/**
 * What a voucher's view and every print of it say of its money: the voucher's own payment with what
 * the live credit notes in `notes` settled of it taken off. `notes` is the whole list of credit
 * notes, or nothing while it is unknown or for a voucher no note can settle (`mayBeSettledByNotes`).
 */
export function settledPayment(
  voucher: InvoiceFigures & Pick<VoucherRecord, "doc_type" | "total" | "paid_amount" | "payment_mode">,
  notes: readonly NoteFigures[] | null | undefined,
): SettledStatus {
  return settledPaymentStatus(voucher, notesAdjusting(voucher, notes));
}
