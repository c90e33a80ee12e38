import { useRef, type ReactNode } from "react";
import { Button } from "./Button";
import { Dialog } from "./Dialog";

export type ConfirmDialogProps = {
  open: boolean;
  onClose: () => void;
  onConfirm: () => void;
  title?: ReactNode;
  message?: ReactNode;
  confirmLabel?: string;
  cancelLabel?: string;
  /** For actions that cannot be taken back: the safe answer gets the focus. */
  danger?: boolean;
  loading?: boolean;
  children?: ReactNode;
};

export function ConfirmDialog({
  open,
  onClose,
  onConfirm,
  title = "Are you sure?",
  message,
  confirmLabel = "Confirm",
  cancelLabel = "Cancel",
  danger = false,
  loading = false,
  children,
}: ConfirmDialogProps) {
  const confirmRef = useRef<HTMLButtonElement>(null);
  const cancelRef = useRef<HTMLButtonElement>(null);
  return (
    <Dialog
      open={open}
      onClose={onClose}
      title={title}
      size="sm"
      tone={danger ? "critical" : "default"}
      initialFocusRef={danger ? cancelRef : confirmRef}
      footer={
        <>
          <Button ref={confirmRef} variant={danger ? "danger" : "accent"} loading={loading} onClick={onConfirm}>
            {confirmLabel}
          </Button>
          <Button ref={cancelRef} variant="standard" disabled={loading} onClick={onClose}>
            {cancelLabel}
          </Button>
        </>
      }
    >
      {message !== undefined && <p className="leading-relaxed">{message}</p>}
      {children}
    </Dialog>
  );
}
