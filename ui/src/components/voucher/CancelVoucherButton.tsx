import { useRef, useState } from "react";
import { Ban } from "lucide-react";
import { useCommandMutation } from "../../lib/commandQuery";
import type { InvalidationList } from "../../lib/invalidation";
import { trimToNull } from "../../lib/parse";
import { Button, type ButtonSize } from "../Button";
import { Dialog } from "../Dialog";
import { Field, TextInput } from "../form";

/** The longest reason the core keeps with a cancelled voucher. */
export const CANCEL_REASON_MAX = 200;

export type CancelVoucherButtonProps = {
  /** The kind's cancel command: `sales_cancel` or `purchases_cancel`. */
  command: string;
  id: number;
  invalidates: InvalidationList;
  label?: string;
  size?: ButtonSize;
  onDone?: () => void;
};

/**
 * Cancelling keeps the voucher and its number and undoes what it did to stock and money, so the
 * dialog says exactly that and asks for a reason that the records and the printed copy will show.
 */
export function CancelVoucherButton({
  command,
  id,
  invalidates,
  label = "Cancel voucher",
  size = "md",
  onDone,
}: CancelVoucherButtonProps) {
  const [open, setOpen] = useState(false);
  const [reason, setReason] = useState("");
  const reasonRef = useRef<HTMLInputElement>(null);
  const cancel = useCommandMutation<unknown, { id: number; reason: string | null }>(command, {
    invalidates,
    successMessage: "Voucher cancelled",
    onSuccess: () => {
      setOpen(false);
      setReason("");
      onDone?.();
    },
  });
  const busy = cancel.isPending;
  // While the command runs the dialog stays, so its answer always has somewhere to land.
  const close = () => {
    if (!busy) {
      setOpen(false);
    }
  };
  const confirm = () => {
    if (!busy) {
      cancel.mutate({ id, reason: trimToNull(reason) });
    }
  };
  // Each opening asks afresh: a reason typed before the dialog was left must not lead the next one.
  const openDialog = () => {
    setReason("");
    setOpen(true);
  };

  return (
    <>
      <Button variant="danger" size={size} icon={Ban} onClick={openDialog}>
        {label}
      </Button>
      <Dialog
        open={open}
        onClose={close}
        title="Cancel this voucher?"
        size="sm"
        tone="critical"
        initialFocusRef={reasonRef}
        footer={
          <>
            <Button variant="danger" loading={busy} onClick={confirm}>
              {busy ? "Cancelling…" : "Cancel voucher"}
            </Button>
            <Button variant="standard" disabled={busy} onClick={close}>
              Keep it
            </Button>
          </>
        }
      >
        <p className="mb-4 leading-relaxed">
          The stock it moved goes back, and any payment it recorded is removed. The voucher stays in your records marked as
          cancelled — its number is not reused.
        </p>
        <Field label="Reason" hint="Shown in your records and on the printed copy.">
          <TextInput
            ref={reasonRef}
            value={reason}
            maxLength={CANCEL_REASON_MAX}
            placeholder="e.g. Wrong customer, duplicate entry"
            onChange={(event) => setReason(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === "Enter") {
                event.preventDefault();
                confirm();
              }
            }}
          />
        </Field>
      </Dialog>
    </>
  );
}
