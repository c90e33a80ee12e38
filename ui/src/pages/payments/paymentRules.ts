// What the record form checks and sends. Direction and party kind are independent: money in from
// a supplier is a refund received, money out to a customer a refund paid back.
import { checkDate, checkMoney } from "../../lib/checks";
import { todayIso } from "../../lib/format";
import { parseMoney, trimToNull } from "../../lib/parse";
import { rupeesText } from "../masters/valueText";
import type { PaymentMode } from "./paymentFilters";
import type { PaymentInput, PaymentRow } from "./types";

export type PartyKind = "customer" | "supplier";
export type Direction = "in" | "out";

export type PaymentValues = {
  direction: Direction;
  partyKind: PartyKind;
  partyId: number | null;
  amount: string;
  mode: string;
  date: string;
  reference: string;
  notes: string;
};

export function newPaymentValues(): PaymentValues {
  return { direction: "in", partyKind: "customer", partyId: null, amount: "", mode: "cash", date: todayIso(), reference: "", notes: "" };
}

export function paymentValues(payment: PaymentRow): PaymentValues {
  const partyKind: PartyKind = payment.customer_id !== null ? "customer" : "supplier";
  return {
    direction: payment.direction,
    partyKind,
    partyId: partyKind === "customer" ? payment.customer_id : payment.supplier_id,
    amount: rupeesText(payment.amount),
    mode: payment.mode,
    date: payment.doc_date,
    reference: payment.reference_no ?? "",
    notes: payment.notes ?? "",
  };
}

/** Choosing a direction picks the usual party for it: customers pay in, suppliers are paid. */
export function withDirection(values: PaymentValues, direction: Direction): PaymentValues {
  return { ...values, direction, partyKind: direction === "in" ? "customer" : "supplier", partyId: null };
}

export function withPartyKind(values: PaymentValues, partyKind: PartyKind): PaymentValues {
  return { ...values, partyKind, partyId: null };
}

export function paymentCaption(direction: Direction, partyKind: PartyKind): string {
  if (partyKind === "customer") {
    return direction === "in" ? "Receipt from a customer" : "Refund paid back to a customer";
  }
  return direction === "out" ? "Payment to a supplier" : "Refund received from a supplier";
}

export type ReferenceField = { label: string; placeholder: string; required: boolean };

const REFERENCE_FIELDS: Readonly<Record<PaymentMode, ReferenceField>> = {
  cash: { label: "Reference no.", placeholder: "Optional", required: false },
  upi: { label: "UPI ref / UTR", placeholder: "Optional", required: false },
  card: { label: "Card txn ref", placeholder: "Optional", required: false },
  cheque: { label: "Cheque no.", placeholder: "Cheque number", required: true },
  bank: { label: "UTR / ref no.", placeholder: "Optional", required: false },
};

export function referenceField(mode: string): ReferenceField {
  return Object.hasOwn(REFERENCE_FIELDS, mode) ? REFERENCE_FIELDS[mode as PaymentMode] : REFERENCE_FIELDS.cash;
}

/** The balance line under the party: a customer's positive balance is owed to the shop, a supplier's by it. */
export function balanceCaption(partyKind: PartyKind, balance: number): string {
  const theyOwe = partyKind === "customer" ? balance >= 0 : balance < 0;
  return theyOwe ? "They owe: " : "You owe them: ";
}

export type PaymentIssues = { party?: string; amount?: string; date?: string; reference?: string };

export function paymentIssues(values: PaymentValues): PaymentIssues {
  const issues: PaymentIssues = {};
  if (values.partyId === null) {
    issues.party = `Select a ${values.partyKind}`;
  }
  const amount = checkMoney(values.amount, { label: "Amount", required: true, min: null, above: 0 });
  if (amount !== null) {
    issues.amount = amount;
  }
  const date = checkDate(values.date, { label: "Date" });
  if (date !== null) {
    issues.date = date;
  }
  const reference = referenceField(values.mode);
  if (reference.required && values.reference.trim() === "") {
    issues.reference = `Enter the ${reference.label.toLowerCase()}`;
  }
  return issues;
}

/** The first message in screen order, for the toast. */
export function firstIssue(issues: PaymentIssues): string | null {
  return issues.party ?? issues.amount ?? issues.date ?? issues.reference ?? null;
}

/** The input for the core; call it only on values that passed their checks. */
export function toPaymentInput(values: PaymentValues): PaymentInput {
  return {
    direction: values.direction,
    customer_id: values.partyKind === "customer" ? values.partyId : null,
    supplier_id: values.partyKind === "supplier" ? values.partyId : null,
    doc_date: values.date,
    amount: parseMoney(values.amount) ?? 0,
    mode: values.mode,
    reference_no: trimToNull(values.reference),
    notes: trimToNull(values.notes),
  };
}
