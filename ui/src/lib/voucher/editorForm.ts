// What the sale and purchase editors hold alike, apart from React: the rows, the date, the bill
// discounts and the edit marks of their state; the actions the shared editor page sends (the
// party, the voucher a return is against, the stored lines it brings in) and the ones every editor
// handles the same way; and how a voucher to return against is offered.
import { extraDiscountsFromVoucher, firstBillDiscount, type EditorDiscount, type SavedBillDiscount } from "../billing/discounts";
import { formatDate, formatMoney } from "../format";
import { initialRowsState, loadLines, sharedVoucherKind, type RowAction, type RowsState, type StoredLine } from "./editorRows";

export type VoucherFormState = RowsState & {
  date: string;
  first: EditorDiscount;
  extras: EditorDiscount[];
  submitted: boolean;
  /** The user has entered or changed something here, so leaving asks first. */
  changed: boolean;
};

export function initialVoucherForm(today: string): VoucherFormState {
  return { ...initialRowsState(), date: today, first: { kind: "amount", value: "" }, extras: [], submitted: false, changed: false };
}

/** A stored voucher as an editor loads it. */
export type LoadedVoucher = SavedBillDiscount & { doc_date: string; items: readonly StoredLine[] };

/** Choosing the voucher a return is against; null for none. */
type AgainstAction<H> = { type: "against"; voucher: H | null };

/**
 * The actions of the shared editor page and the grid: `V` is a stored voucher, `H` a voucher a
 * return may be against. `againstParty` on choosing a party is the party of the voucher the return
 * is against, undefined when there is none.
 */
export type VoucherFormAction<V, H> =
  | RowAction
  | { type: "date"; date: string }
  | { type: "first"; first: EditorDiscount }
  | { type: "extras"; extras: EditorDiscount[] }
  | { type: "submitted" }
  | { type: "party"; partyId: number | null; againstParty?: number | null | undefined }
  | AgainstAction<H>
  | { type: "load"; voucher: V }
  | { type: "fill"; voucher: V };

// What the page does by itself (loading the voucher, reading products, marking a save attempt)
// is not the user's work, so it does not make leaving ask.
export const PAGE_ACTIONS: ReadonlySet<VoucherFormAction<unknown, unknown>["type"]> = new Set(["submitted", "load", "fill", "remember", "productRead"]);

/** The actions every editor handles the same way. */
export function voucherFormReducer<S extends VoucherFormState>(
  state: S,
  action: Extract<VoucherFormAction<{ items: readonly StoredLine[] }, unknown>, { type: "date" | "first" | "extras" | "submitted" | "fill" }>,
): S {
  switch (action.type) {
    case "date":
      return { ...state, date: action.date };
    case "first":
      return { ...state, first: action.first };
    case "extras":
      return { ...state, extras: action.extras };
    case "submitted":
      return state.submitted ? state : { ...state, submitted: true };
    case "fill":
      // The user's own rows are never overwritten.
      if (state.rows.some((row) => row.productId !== null)) return state;
      return loadLines(state, action.voucher.items, state.defaultKind);
  }
}

/**
 * A stored voucher into the editor: its date, bill discounts and lines, on top of the fields the
 * editor has set from it already. Its lines' discount kind becomes the grid's when they share one.
 */
export function loadVoucher<S extends VoucherFormState>(state: S, voucher: LoadedVoucher): S {
  const kind = sharedVoucherKind(voucher.items);
  return loadLines(
    { ...state, date: voucher.doc_date, defaultKind: kind, first: firstBillDiscount(voucher), extras: extraDiscountsFromVoucher(voucher) },
    voucher.items,
    kind,
  );
}

/** A return can only be against the chosen party's own voucher: choosing another party drops it. */
export function keptAgainst(againstId: number | null, action: { partyId: number | null; againstParty?: number | null | undefined }): number | null {
  return action.againstParty === undefined || action.againstParty === action.partyId ? againstId : null;
}

/** How a voucher a return may be against is offered, and whose it is. */
export type AgainstOffer<H> = {
  choices: (vouchers: readonly H[], partyId: number | null) => H[];
  option: (voucher: H) => { value: number; label: string; sublabel?: string };
  /** The chosen voucher's shorter label, which the box shows. */
  chosenLabel: (voucher: H) => string;
  partyOf: (voucher: H) => number | null;
};

/** The vouchers a return may be against: live ones, once a party is chosen only theirs. */
export function againstChoices<H extends { status: string }>(vouchers: readonly H[], partyId: number | null, partyOf: (voucher: H) => number | null): H[] {
  return vouchers.filter((voucher) => voucher.status !== "cancelled" && (partyId === null || partyOf(voucher) === partyId));
}

/** A voucher to return against by its number and date, and by its total where the list offers it. */
export function againstLabel(number: string | null, date: string, total?: number): string {
  const parts = [number ?? "—", formatDate(date)];
  if (total !== undefined) parts.push(formatMoney(total));
  return parts.join(" · ");
}
