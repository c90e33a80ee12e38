// The summary above the list is worked out from the rows on screen, so it always agrees with them.
import { paymentModeLabel } from "../../lib/voucher/paymentStatus";
import { PAYMENT_MODES } from "./paymentFilters";

export const HISTORY_KINDS = [
  { kind: "Counter sale", label: "Counter sales (walk-in)", direction: "in" },
  { kind: "Receipt", label: "Received from customers", direction: "in" },
  { kind: "Refund received", label: "Refunds from suppliers", direction: "in" },
  { kind: "Cash purchase refund", label: "Refunds on cash purchases", direction: "in" },
  { kind: "Payment", label: "Paid to suppliers", direction: "out" },
  { kind: "Cash purchase", label: "Cash purchases (no supplier)", direction: "out" },
  { kind: "Refund paid", label: "Refunds to customers", direction: "out" },
  { kind: "Counter refund", label: "Counter refunds (walk-in)", direction: "out" },
] as const;

export type TotalsRow = { direction: string; amount: number; mode: string; kind: string };

export type ModeTotal = { mode: string; label: string; in: number; out: number; count: number };
export type KindTotal = { kind: string; label: string; direction: string; amount: number; count: number };

export type PaymentTotals = {
  count: number;
  moneyIn: number;
  countIn: number;
  moneyOut: number;
  countOut: number;
  net: number;
  byMode: ModeTotal[];
  byKind: KindTotal[];
};

function modeRank(mode: string): number {
  const index = PAYMENT_MODES.findIndex((known) => known === mode);
  return index === -1 ? PAYMENT_MODES.length : index;
}

export function paymentTotals(rows: readonly TotalsRow[]): PaymentTotals {
  let moneyIn = 0;
  let countIn = 0;
  let moneyOut = 0;
  let countOut = 0;
  const modes = new Map<string, ModeTotal>();
  const kinds = new Map<string, { amount: number; count: number }>();
  for (const row of rows) {
    const incoming = row.direction === "in";
    if (incoming) {
      moneyIn += row.amount;
      countIn += 1;
    } else {
      moneyOut += row.amount;
      countOut += 1;
    }
    const mode = modes.get(row.mode) ?? { mode: row.mode, label: paymentModeLabel(row.mode), in: 0, out: 0, count: 0 };
    mode[incoming ? "in" : "out"] += row.amount;
    mode.count += 1;
    modes.set(row.mode, mode);
    const kind = kinds.get(row.kind) ?? { amount: 0, count: 0 };
    kind.amount += row.amount;
    kind.count += 1;
    kinds.set(row.kind, kind);
  }
  // Array.prototype.sort is stable, so modes outside the known five keep the order they were met in.
  const byMode = [...modes.values()].sort((a, b) => modeRank(a.mode) - modeRank(b.mode));
  const byKind = HISTORY_KINDS.flatMap(({ kind, label, direction }) => {
    const total = kinds.get(kind);
    return total === undefined ? [] : [{ kind, label, direction, amount: total.amount, count: total.count }];
  });
  return { count: rows.length, moneyIn, countIn, moneyOut, countOut, net: moneyIn - moneyOut, byMode, byKind };
}

export function entriesText(count: number): string {
  return `${count} ${count === 1 ? "entry" : "entries"}`;
}
