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

/**
 * The actions of the shared editor page and the grid: `V` is a stored voucher, `H` a voucher a
 * return may be against, null for none. `againstParty` on choosing a party is the party of the
 * voucher the return is against, undefined when there is none.
 */
export type VoucherFormAction<V, H> =
  | RowAction
  | { type: "date"; date: string }
  | { type: "first"; first: EditorDiscount }
  | { type: "extras"; extras: EditorDiscount[] }
  | { type: "submitted" }
  | { type: "party"; partyId: number | null; againstParty?: number | null | undefined }
  | { type: "against"; voucher: H | null }
  | { type: "load"; voucher: V }
  | { type: "fill"; voucher: V };

// What the page does by itself (loading the voucher, reading products, marking a save attempt)
// is not the user's work, so it does not make leaving ask.
export const PAGE_ACTIONS: ReadonlySet<VoucherFormAction<unknown, unknown>["type"]> = new Set(["submitted", "load", "fill", "remember", "productRead"]);

/** The members of `S` that hold an id or nothing. */
export type IdKey<S> = { [K in keyof S]-?: S[K] extends number | null ? (null extends S[K] ? K : never) : never }[keyof S];

/**
 * Where an editor's state keeps its party and the voucher a return is against, and what it reads of
 * such a voucher: whose it is (`P` is as little as an against action carries) and, as the page
 * offers it (`H`, as the list gives it), what the choice says under its label.
 */
export type AgainstSpec<S, P extends { id: number }, H extends P = P> = {
  party: IdKey<S>;
  against: IdKey<S>;
  partyOf: (voucher: P) => number | null;
  sublabel: (voucher: H) => string | undefined;
};

type SharedAction<P> = Extract<
  VoucherFormAction<{ items: readonly StoredLine[] }, P>,
  { type: "date" | "first" | "extras" | "submitted" | "fill" | "party" | "against" }
>;

/** The actions every editor handles the same way, the party and the against voucher in its own members. */
export function voucherFormReducer<S extends VoucherFormState, P extends { id: number }>(state: S, action: SharedAction<P>, spec: AgainstSpec<S, P, never>): S {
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
    case "party":
      return { ...state, [spec.party]: action.partyId, [spec.against]: keptAgainst(state[spec.against] as number | null, action) };
    case "against": {
      const voucher = action.voucher;
      return voucher === null ? { ...state, [spec.against]: null } : { ...state, [spec.against]: voucher.id, [spec.party]: spec.partyOf(voucher) };
    }
    default:
      return state;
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
function keptAgainst(againstId: number | null, action: { partyId: number | null; againstParty?: number | null | undefined }): number | null {
  return action.againstParty === undefined || action.againstParty === action.partyId ? againstId : null;
}

/** A voucher as the list offers it to return against; a sale is known by its invoice number, a purchase by its voucher number. */
export type OfferedVoucher = { id: number; status: string; doc_date: string; total: number; invoice_no?: string | null; voucher_no?: string | null };

function numberOf(voucher: Pick<OfferedVoucher, "invoice_no" | "voucher_no">): string {
  return voucher.invoice_no ?? voucher.voucher_no ?? "—";
}

/** The vouchers a return may be against: live ones, once a party is chosen only theirs. */
export function againstChoices<H extends OfferedVoucher>(vouchers: readonly H[], partyId: number | null, spec: Pick<AgainstSpec<never, H>, "partyOf">): H[] {
  return vouchers.filter((voucher) => voucher.status !== "cancelled" && (partyId === null || spec.partyOf(voucher) === partyId));
}

/** A voucher offered to return against: its number, date and total, and the voucher's own note under them. */
export function againstOption<H extends OfferedVoucher>(voucher: H, spec: Pick<AgainstSpec<never, H>, "sublabel">): { value: number; label: string; sublabel?: string } {
  const label = [numberOf(voucher), formatDate(voucher.doc_date), formatMoney(voucher.total)].join(" · ");
  const sublabel = spec.sublabel(voucher);
  return sublabel === undefined ? { value: voucher.id, label } : { value: voucher.id, label, sublabel };
}

/** The chosen voucher as its box shows it: shorter, by its number and date. */
export function chosenAgainstLabel(voucher: Pick<OfferedVoucher, "doc_date" | "invoice_no" | "voucher_no">): string {
  return `${numberOf(voucher)} · ${formatDate(voucher.doc_date)}`;
}
