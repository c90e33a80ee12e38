// The checks of the editors' discount fields and lines, with the messages the user sees. A rupee
// discount may not exceed what it is taken off.
import { checkMoney, checkPercent, checkQuantity } from "../checks";
import { formatMoney } from "../format";
import { readMoney, readQuantity } from "../parse";
import { lineAmount } from "./arithmetic";
import type { EditorLine } from "./discounts";
import type { DiscountKind } from "./types";

export function checkDiscountCap(
  value: string | number | null | undefined,
  cap: number,
  what: string,
  label = "Discount",
): string | null {
  return (readMoney(value) ?? 0) > cap ? `${label} can't be more than ${what} (${formatMoney(cap)})` : null;
}

export type LineProblems = Partial<Record<"qty" | "rate" | "disc", string>>;

// Every failing field of a line, in the order quantity, rate, discount.
export function checkLine(line: Pick<EditorLine, "qty" | "rate" | "discKind" | "disc">): LineProblems {
  const problems: LineProblems = {};
  const qty = checkQuantity(line.qty, { label: "Quantity", required: true, min: null, above: 0 });
  if (qty !== null) problems.qty = qty;
  const rate = checkMoney(line.rate, { label: "Rate", required: true });
  if (rate !== null) problems.rate = rate;
  const disc =
    line.discKind === "amount"
      ? (checkMoney(line.disc, { label: "Discount" }) ??
        checkDiscountCap(
          line.disc,
          lineAmount(readQuantity(line.qty) ?? 0, readMoney(line.rate) ?? 0),
          "the line amount",
        ))
      : checkPercent(line.disc, { label: "Discount" });
  if (disc !== null) problems.disc = disc;
  return problems;
}

// The discount on total is checked against the lines' net total; extra discount n (labelled
// "Extra discount n") against what is left of the bill before it.
export function checkBillDiscount(
  value: string | number | null | undefined,
  kind: DiscountKind,
  base: number,
  label = "Discount on total",
): string | null {
  if (kind === "percent") return checkPercent(value, { label });
  return (
    checkMoney(value, { label }) ??
    checkDiscountCap(
      value,
      base,
      label === "Discount on total" ? "the bill before GST" : "what is left of the bill",
      label,
    )
  );
}
