import { paymentStatus, type PaymentStatus } from "../../lib/voucher/paymentStatus";
import type { VoucherRecord } from "../../lib/voucher/types";
import { Badge, type BadgeTone } from "../display";

const TONES: Readonly<Record<PaymentStatus["status"], BadgeTone>> = {
  paid: "success",
  part: "warning",
  credit: "critical",
};

/**
 * How a voucher was settled; a cancelled voucher settles nothing and shows no badge. A view that
 * has worked out more than the voucher's own figures (what credit notes settled) passes its status.
 */
export function PaymentStatusBadge({ doc, status: given }: { doc: VoucherRecord | null | undefined; status?: PaymentStatus }) {
  if (doc === null || doc === undefined || doc.status === "cancelled") {
    return null;
  }
  const status = given ?? paymentStatus(doc);
  // Money still owed on a return is not a debt of the customer's, so it is not drawn as one.
  const tone = status.isReturn && status.status !== "paid" ? "neutral" : TONES[status.status];
  return <Badge tone={tone}>{status.mode === null ? status.statusLabel : `${status.statusLabel} · ${status.mode}`}</Badge>;
}
