import { useParams } from "@tanstack/react-router";
import { SaleEditor } from "./SaleEditor";

/** The route's voucher id, or null when it is not a whole number. */
function useVoucherId(): number | null {
  const params: Record<string, string | undefined> = useParams({ strict: false });
  const id = Number(params.id);
  return Number.isSafeInteger(id) && id > 0 ? id : null;
}

// Each visit starts from the defaults: a different voucher in the same route is a new editor.
export function NewSalePage() {
  return <SaleEditor mode={{ kind: "sale", correcting: false }} />;
}

export function CorrectSalePage() {
  const id = useVoucherId();
  return <SaleEditor key={id ?? "none"} mode={{ kind: "sale", correcting: true }} id={id} />;
}

export function NewSaleReturnPage() {
  return <SaleEditor mode={{ kind: "return", correcting: false }} />;
}

export function CorrectSaleReturnPage() {
  const id = useVoucherId();
  return <SaleEditor key={id ?? "none"} mode={{ kind: "return", correcting: true }} id={id} />;
}
