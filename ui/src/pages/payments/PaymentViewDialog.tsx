import { useState, type ReactNode } from "react";
import { Pencil, Printer, Trash2 } from "lucide-react";
import { Button } from "../../components/Button";
import { ConfirmDialog } from "../../components/ConfirmDialog";
import { Dialog } from "../../components/Dialog";
import { MessageBar } from "../../components/MessageBar";
import { Spinner } from "../../components/Spinner";
import { useCheckedCommandQuery, useCommandMutation } from "../../lib/commandQuery";
import { formatDate, formatMoney } from "../../lib/format";
import { PAYMENT_INVALIDATES } from "./PaymentForm";
import { paymentOrNullSchema, type PaymentRow } from "./types";

/** What a payment is, from its direction and whether it has a party of the usual kind. */
export function paymentKind(payment: Pick<PaymentRow, "direction" | "customer_id" | "supplier_id">): string {
  if (payment.direction === "in") {
    return payment.customer_id !== null ? "Receipt" : "Refund received";
  }
  return payment.supplier_id !== null ? "Payment" : "Refund paid";
}

export type PaymentViewDialogProps = {
  id: number | null;
  onClose: () => void;
  onEdit: (payment: PaymentRow) => void;
  onPrint: (id: number) => void;
};

function Line({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="grid grid-cols-[7rem_1fr] gap-3 py-1.5">
      <dt className="text-muted">{label}</dt>
      <dd className="min-w-0 break-words">{children}</dd>
    </div>
  );
}

export function PaymentViewDialog({ id, onClose, onEdit, onPrint }: PaymentViewDialogProps) {
  const [confirming, setConfirming] = useState(false);
  const query = useCheckedCommandQuery("payments_get", paymentOrNullSchema, { id }, { enabled: id !== null });
  const payment = query.data ?? null;
  const remove = useCommandMutation("payments_delete", {
    invalidates: PAYMENT_INVALIDATES,
    successMessage: "Payment deleted",
    onSuccess: () => {
      setConfirming(false);
      onClose();
    },
  });

  const title = payment === null ? "Payment" : `${paymentKind(payment)} ${payment.voucher_no ?? ""}`.trim();
  const fixed = payment !== null && payment.settles !== null;

  return (
    <>
      <Dialog
        open={id !== null}
        onClose={onClose}
        title={title}
        size="sm"
        footer={
          payment !== null && (
            <>
              {!fixed && (
                <>
                  <Button variant="danger" icon={Trash2} onClick={() => setConfirming(true)}>
                    Delete
                  </Button>
                  <Button variant="standard" icon={Pencil} onClick={() => onEdit(payment)}>
                    Edit
                  </Button>
                </>
              )}
              <Button variant="accent" icon={Printer} onClick={() => onPrint(payment.id)}>
                Print
              </Button>
            </>
          )
        }
      >
        {payment === null ? (
          <div className="flex justify-center py-6">{query.isPending && <Spinner />}</div>
        ) : (
          <>
            <dl className="text-[0.875rem]">
              <Line label="Party">{payment.party_name ?? "—"}</Line>
              <Line label="Date">{formatDate(payment.doc_date)}</Line>
              <Line label="Amount">
                <strong>{formatMoney(payment.amount)}</strong>
              </Line>
              <Line label="Mode">{payment.mode.toUpperCase()}</Line>
              {payment.reference_no !== null && <Line label="Reference">{payment.reference_no}</Line>}
              {payment.notes !== null && <Line label="Notes">{payment.notes}</Line>}
            </dl>
            {fixed && (
              <MessageBar severity="info" className="mt-3">
                {`Recorded with ${payment.settles}. Correct or cancel that bill to change it.`}
              </MessageBar>
            )}
          </>
        )}
      </Dialog>
      <ConfirmDialog
        open={confirming}
        danger
        title="Delete this payment?"
        message="It comes off the party's balance. Its number stays used."
        confirmLabel="Delete"
        loading={remove.isPending}
        onClose={() => setConfirming(false)}
        onConfirm={() => {
          if (id !== null) {
            remove.mutate({ id });
          }
        }}
      />
    </>
  );
}
