import { useState } from "react";
import { Trash2 } from "lucide-react";
import { useCommandMutation } from "../../lib/commandQuery";
import { DELETE_COMMANDS } from "../../lib/voucher/commands";
import { voucherNumber } from "../../lib/voucher/labels";
import type { VoucherKind, VoucherRecord } from "../../lib/voucher/types";
import { Button, type ButtonSize } from "../Button";
import { ConfirmDialog } from "../ConfirmDialog";

export type DeletableVoucher = Pick<VoucherRecord, "invoice_no" | "voucher_no" | "status"> & { id: number };

export type DeleteVoucherDialogProps = {
  kind: VoucherKind;
  /** The voucher to delete; the dialog is open while there is one. */
  voucher: DeletableVoucher | null | undefined;
  onClose: () => void;
  onDeleted?: () => void;
};

const LIVE_MESSAGE =
  "The stock it moved goes back and any payment saved with it is removed. It disappears from your lists and reports, and its number is not used again.";
const CANCELLED_MESSAGE =
  "It is already cancelled, so stock and balances do not change. It will no longer appear in your lists.";

export function DeleteVoucherDialog({ kind, voucher, onClose, onDeleted }: DeleteVoucherDialogProps) {
  const { command, invalidates } = DELETE_COMMANDS[kind];
  const number = voucher === null || voucher === undefined ? null : voucherNumber(voucher);
  const remove = useCommandMutation<unknown, { id: number }>(command, {
    invalidates,
    successMessage: `${number ?? "Voucher"} deleted`,
    onSuccess: () => {
      onClose();
      onDeleted?.();
    },
  });
  const busy = remove.isPending;
  return (
    <ConfirmDialog
      open={voucher !== null && voucher !== undefined}
      onClose={() => {
        if (!busy) {
          onClose();
        }
      }}
      onConfirm={() => {
        if (voucher !== null && voucher !== undefined) {
          remove.mutate({ id: voucher.id });
        }
      }}
      title={`Delete ${number ?? "this voucher"}?`}
      message={voucher?.status === "cancelled" ? CANCELLED_MESSAGE : LIVE_MESSAGE}
      confirmLabel="Delete"
      cancelLabel="Keep it"
      danger
      loading={busy}
    />
  );
}

export type DeleteVoucherButtonProps = {
  kind: VoucherKind;
  voucher: DeletableVoucher;
  onDeleted?: () => void;
  size?: ButtonSize;
};

export function DeleteVoucherButton({ kind, voucher, onDeleted, size = "md" }: DeleteVoucherButtonProps) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <Button variant="danger" size={size} icon={Trash2} onClick={() => setOpen(true)}>
        Delete
      </Button>
      <DeleteVoucherDialog
        kind={kind}
        voucher={open ? voucher : null}
        onClose={() => setOpen(false)}
        {...(onDeleted !== undefined ? { onDeleted } : {})}
      />
    </>
  );
}
