// How the voucher editors hold discounts (a kind and the text typed, in rupees or percent) and how
// they turn into the core's discount fields and back. A saved voucher reopens with what the user
// typed, not with what it came to.
import { readMoney, readPercent, readQuantity } from "../parse";
import { lineAmount, stepDiscount } from "./arithmetic";
import type { DiscountKind, DiscountStep } from "./types";

export const DISCOUNT_KINDS = [
  { value: "percent", label: "%", title: "Percent off" },
  { value: "amount", label: "₹", title: "Rupees off" },
] as const satisfies ReadonlyArray<{ value: DiscountKind; label: string; title: string }>;

export const MAX_EXTRA_DISCOUNTS = 5;

// A voucher line as an editor holds it.
export type EditorLine = {
  key: string;
  qty: string;
  rate: string;
  discKind: DiscountKind;
  disc: string;
};

// A discount as an editor holds it.
export type EditorDiscount = {
  kind: DiscountKind;
  value: string;
};

export function toDiscountStep(kind: DiscountKind, text: string | number | null | undefined): DiscountStep {
  return kind === "amount"
    ? { kind, percent: 0, amount: readMoney(text) ?? 0 }
    : { kind, percent: readPercent(text) ?? 0, amount: 0 };
}

export type DiscountFields<P extends string> = { [K in `${P}_kind`]: DiscountKind } & {
  [K in `${P}_percent` | `${P}_amount`]: number;
};

// The three input fields of a discount: "discount_*" on a line, "bill_discount_*" for the total.
export function discountFields<P extends string = "discount">(
  kind: DiscountKind,
  text: string | number | null | undefined,
  prefix: P = "discount" as P,
): DiscountFields<P> {
  const step = toDiscountStep(kind, text);
  return {
    [`${prefix}_kind`]: step.kind,
    [`${prefix}_percent`]: step.percent ?? 0,
    [`${prefix}_amount`]: step.amount ?? 0,
  } as DiscountFields<P>;
}

// The extra discounts of an editor as the voucher input sends them: blank ones are left out.
export function extraDiscountSteps(extras: readonly EditorDiscount[]): DiscountStep[] {
  return extras.filter((e) => e.value.trim() !== "").map((e) => toDiscountStep(e.kind, e.value));
}

export function lineGross(line: Pick<EditorLine, "qty" | "rate">): number {
  return lineAmount(readQuantity(line.qty) ?? 0, readMoney(line.rate) ?? 0);
}

// Hundredths (paise, or hundredths of a percent) as typed text: at most two decimals, trailing
// zeros dropped. Integer arithmetic, so 0.29 never prints as 0.28999.
function hundredthsText(hundredths: number): string {
  const sign = hundredths < 0 ? "-" : "";
  const magnitude = BigInt(Math.abs(Math.trunc(hundredths)));
  const whole = magnitude / 100n;
  const fraction = (magnitude % 100n).toString().padStart(2, "0").replace(/0+$/, "");
  return `${sign}${whole}${fraction === "" ? "" : `.${fraction}`}`;
}

// Re-expresses a discount when the user switches its kind, so that it still takes the same paise
// off the base: 10 % of ₹500 becomes 50, and ₹50 of ₹500 becomes 10.
export function convertDiscount(text: string, from: DiscountKind, to: DiscountKind, base: number): string {
  if (from === to) return text;
  const paise = stepDiscount(base, toDiscountStep(from, text));
  if (!(paise > 0)) return "";
  if (to === "amount") return hundredthsText(paise);
  if (!(base > 0)) return "";
  // round(paise x 10000 / base) in hundredths of a percent; both are positive, so adding half
  // the divisor before the integer division rounds half up.
  const b = BigInt(Math.trunc(base));
  return hundredthsText(Number((BigInt(paise) * 10000n + b / 2n) / b));
}

export function switchLineDiscountKind<L extends Pick<EditorLine, "qty" | "rate" | "discKind" | "disc">>(
  line: L,
  kind: DiscountKind,
): L {
  if (line.discKind === kind) return line;
  return { ...line, discKind: kind, disc: convertDiscount(line.disc, line.discKind, kind, lineGross(line)) };
}

export function stepToEditor(step: DiscountStep): EditorDiscount {
  const hundredths = step.kind === "amount" ? (step.amount ?? 0) : (step.percent ?? 0);
  return { kind: step.kind, value: hundredths === 0 ? "" : hundredthsText(hundredths) };
}

// What a saved voucher carries of its bill discounts.
export type SavedBillDiscount = {
  bill_discount_steps?: readonly DiscountStep[] | null;
  bill_discount_kind?: DiscountKind | null;
  bill_discount_percent?: number | null;
  bill_discount_amount?: number | null;
};

// The discount on total as the editor shows it. A voucher with only the discount on total keeps no
// step list; an amount step then reopens as the paise it came to.
export function firstBillDiscount(voucher: SavedBillDiscount): EditorDiscount {
  const first = voucher.bill_discount_steps?.[0];
  if (first !== undefined) return stepToEditor(first);
  const amount = voucher.bill_discount_amount ?? 0;
  if (amount !== 0) {
    return voucher.bill_discount_kind === "percent"
      ? stepToEditor({ kind: "percent", percent: voucher.bill_discount_percent ?? 0 })
      : stepToEditor({ kind: "amount", amount });
  }
  return { kind: "amount", value: "" };
}

export function extraDiscountsFromVoucher(voucher: SavedBillDiscount): EditorDiscount[] {
  return (voucher.bill_discount_steps ?? []).slice(1).map(stepToEditor);
}

export type SavedLineDiscount = {
  discount_kind?: DiscountKind | null;
  discount_percent?: number | null;
  discount_amount?: number | null;
};

export function lineDiscountToEditor(line: SavedLineDiscount): Pick<EditorLine, "discKind" | "disc"> {
  const step: DiscountStep =
    line.discount_kind === "amount"
      ? { kind: "amount", amount: line.discount_amount ?? 0 }
      : { kind: "percent", percent: line.discount_percent ?? 0 };
  const { kind, value } = stepToEditor(step);
  return { discKind: kind, disc: value };
}
