import { useCommandQuery } from "../commandQuery";
import { mayBeSettledByNotes, type InvoiceFigures, type NoteFigures } from "./noteSettlement";

/**
 * The credit notes that may settle part of `voucher`, for `settledPayment`: read only for a voucher
 * they can settle, from the same list the credit-note list and the note's editor read. While it is
 * being read the balance is not known, so `waiting` tells the page to show none rather than a wrong one.
 */
export function useSettlingNotes(voucher: InvoiceFigures | null | undefined): { notes: readonly NoteFigures[] | undefined; waiting: boolean } {
  const needed = mayBeSettledByNotes(voucher);
  const list = useCommandQuery<NoteFigures[]>("sale_returns_list", { search: null }, { enabled: needed });
  return { notes: needed ? list.data : undefined, waiting: needed && list.isPending && list.fetchStatus !== "idle" };
}
