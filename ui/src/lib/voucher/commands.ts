// The commands of each kind of voucher: what its editor reads and writes with, and its delete
// command with what its success makes stale: the voucher's own lists and reads, then everything
// its stock and its payments showed up in.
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

/** What a voucher's editor reads and writes with. */
export type EditorCommands = {
  /** The customers or suppliers. */
  parties: string;
  get: string;
  /** The vouchers a return may be against. */
  list: string;
  /** The returns' list, which a new return joins. */
  returns: string;
  create: string;
  createReturn: string;
  revise: string;
};

// A row a voucher, so that the two read side by side.
export const EDITOR_COMMANDS: Readonly<Record<VoucherKind, EditorCommands>> = {
  sale: { parties: "customers_list", get: "sales_get", list: "sales_list", returns: "sale_returns_list", create: "sales_create", createReturn: "sale_returns_create", revise: "sales_revise" },
  purchase: { parties: "suppliers_list", get: "purchases_get", list: "purchases_list", returns: "purchase_returns_list", create: "purchases_create", createReturn: "purchase_returns_create", revise: "purchases_revise" },
};
