// The delete command of each kind of voucher and what its success makes stale: the voucher's own
// lists and reads, then everything its stock and its payments showed up in.
import { INVALIDATE, mergeInvalidations, type InvalidationEntry } from "../invalidation";
import type { VoucherKind } from "./types";

export type VoucherCommand = {
  command: string;
  invalidates: readonly InvalidationEntry[];
};

export const DELETE_COMMANDS: Readonly<Record<VoucherKind, VoucherCommand>> = {
  sale: {
    command: "sales_delete",
    invalidates: mergeInvalidations(
      [["sales_list"], ["sale_returns_list"], ["sales_get"]],
      INVALIDATE.stock,
      INVALIDATE.money,
    ),
  },
  purchase: {
    command: "purchases_delete",
    invalidates: mergeInvalidations(
      [["purchases_list"], ["purchase_returns_list"], ["purchases_get"]],
      INVALIDATE.stock,
      INVALIDATE.money,
    ),
  },
};
