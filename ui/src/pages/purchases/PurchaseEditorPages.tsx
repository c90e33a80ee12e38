import { useParams } from "@tanstack/react-router";
import { PurchaseEditor } from "./PurchaseEditor";

/** The route's voucher id, or null when it is not a whole number. */
function useVoucherId(): number | null {
  const params: Record<string, string | undefined> = useParams({ strict: false });
  const id = Number(params.id);
  return Number.isSafeInteger(id) && id > 0 ? id : null;
}

// Each visit starts from the defaults: a different voucher in the same route is a new editor.
export function NewPurchasePage() {
  return <PurchaseEditor mode={{ kind: "purchase", correcting: false }} />;
}

export function CorrectPurchasePage() {
  const id = useVoucherId();
  return <PurchaseEditor key={id ?? "none"} mode={{ kind: "purchase", correcting: true }} id={id} />;
}

export function NewPurchaseReturnPage() {
  return <PurchaseEditor mode={{ kind: "return", correcting: false }} />;
}

export function CorrectPurchaseReturnPage() {
  const id = useVoucherId();
  return <PurchaseEditor key={id ?? "none"} mode={{ kind: "return", correcting: true }} id={id} />;
}
