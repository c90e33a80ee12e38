// The chain of discounts on a bill as the editors hold it: the discount on total, then up to five
// extra discounts, each taken off what the ones before it left. Every step is converted and checked
// against its own base, which is the lines' net total for the first and what is left of the bill
// before it for each extra one.
import { checkBillDiscount } from "./discountChecks";
import { convertDiscount, MAX_EXTRA_DISCOUNTS, toDiscountStep, type EditorDiscount } from "./discounts";
import type { AppliedStep, DiscountKind, DiscountStep } from "./types";

export const DISCOUNT_ON_TOTAL_LABEL = "Discount on total";

/** Step 0 is the discount on total; step n is "Extra discount n". */
export function chainStepLabel(index: number): string {
  return index === 0 ? DISCOUNT_ON_TOTAL_LABEL : `Extra discount ${index}`;
}

export function extraDiscountsLeft(extras: readonly EditorDiscount[]): number {
  return Math.max(0, MAX_EXTRA_DISCOUNTS - extras.length);
}

/** The extras with one more, blank and in percent, unless the editor already has all it may. */
export function addExtraDiscount(extras: readonly EditorDiscount[]): EditorDiscount[] {
  return extraDiscountsLeft(extras) > 0 ? [...extras, { kind: "percent", value: "" }] : [...extras];
}

/** The steps for the live totals: a blank step is still a step, of nothing off. */
export function chainSteps(first: EditorDiscount, extras: readonly EditorDiscount[]): DiscountStep[] {
  return [first, ...extras].map((d) => toDiscountStep(d.kind, d.value));
}

/**
 * What step `index` is taken off: the net total for the discount on total, else the base the live
 * totals' `billSteps` give for that step (0 while the totals are not known).
 */
export function chainStepBase(index: number, net: number, billSteps: readonly AppliedStep[]): number {
  return index === 0 ? net : (billSteps[index]?.base ?? 0);
}

/** A step whose kind the user switched, still taking the same paise off its base. */
export function switchStepKind(discount: EditorDiscount, kind: DiscountKind, base: number): EditorDiscount {
  return discount.kind === kind ? discount : { kind, value: convertDiscount(discount.value, discount.kind, kind, base) };
}

export type ChainProblem = { index: number; message: string };

/** The first step of the chain that fails its check, in chain order, or null. */
export function checkChain(
  first: EditorDiscount,
  extras: readonly EditorDiscount[],
  net: number,
  billSteps: readonly AppliedStep[],
): ChainProblem | null {
  const chain = [first, ...extras];
  for (const [index, step] of chain.entries()) {
    const message = checkBillDiscount(step.value, step.kind, chainStepBase(index, net, billSteps), chainStepLabel(index));
    if (message !== null) {
      return { index, message };
    }
  }
  return null;
}
