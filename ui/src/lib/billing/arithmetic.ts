// The page's copy of the core's bill computation (src/services/billing.cpp), for live totals while
// a voucher is typed. The stored figures are always the core's; this copy gives the same figures
// for every bill, which tests/fixtures/bill_cases.json and bill_differential.json check.
//
// To agree with the core exactly, every figure is worked in BigInt: products of two figures pass
// 2^53 long before the shop's caps do, and the core rounds by adding half the divisor and
// truncating toward zero (BigInt division truncates the same way), also on negative figures.
// Any figure of a bill beyond 2^53 - 1 refuses the bill, as the core does, so that every figure
// handed back as a number is exact.
import type {
  AppliedStep,
  BilledLine,
  BillLineInput,
  BillResult,
  BillTotals,
  DiscountStep,
} from "./types";

export const BILL_TOO_LARGE = "The bill is too large to record";
export const MAX_BILL_FIGURE = Number.MAX_SAFE_INTEGER;

const CAP = BigInt(MAX_BILL_FIGURE);

// A figure from the page as an integer; what is not a finite number counts as 0.
function big(n: number | undefined): bigint {
  return n !== undefined && Number.isFinite(n) ? BigInt(Math.trunc(n)) : 0n;
}

function fits(v: bigint): boolean {
  return v >= -CAP && v <= CAP;
}

// Half the divisor added, then the quotient truncated toward zero: the core's rounding.
function roundDiv(numerator: bigint, divisor: bigint): bigint {
  return (numerator + divisor / 2n) / divisor;
}

function lineAmountBig(quantity: bigint, rate: bigint): bigint {
  return roundDiv(quantity * rate, 1000n);
}

function percentOfBig(amount: bigint, rate: bigint): bigint {
  return roundDiv(amount * rate, 10000n);
}

function stepDiscountBig(base: bigint, step: DiscountStep): bigint {
  return step.kind === "amount" ? big(step.amount) : percentOfBig(base, big(step.percent));
}

// A line's gross: quantity (thousandths) x rate (paise), to the nearest paisa. Exact up to 2^53;
// a larger gross makes any bill too large to record.
export function lineAmount(quantity: number, rate: number): number {
  return Number(lineAmountBig(big(quantity), big(rate)));
}

// rate (hundredths of a percent) of an amount, to the nearest paisa.
export function percentOf(amount: number, rate: number): number {
  return Number(percentOfBig(big(amount), big(rate)));
}

// What a step comes to on a base: its amount as entered, or its percentage of the base.
export function stepDiscount(base: number, step: DiscountStep): number {
  return Number(stepDiscountBig(big(base), step));
}

// A voucher line ready for the computation: its gross, its own discount (a percentage of the gross,
// or rupees as entered) and the GST rate charged on it.
export function lineInput(quantity: number, rate: number, discount: DiscountStep, taxRate: number): BillLineInput {
  const gross = lineAmountBig(big(quantity), big(rate));
  return { gross: Number(gross), discount: Number(stepDiscountBig(gross, discount)), taxRate };
}

type StepsBig = { applied: { base: bigint; off: bigint }[]; left: bigint };

function applyStepsBig(total: bigint, steps: readonly DiscountStep[]): StepsBig {
  let left = total;
  const applied = steps.map((step) => {
    const raw = stepDiscountBig(left, step);
    const most = left > 0n ? left : 0n;
    const off = raw < 0n ? 0n : raw > most ? most : raw;
    const entry = { base: left, off };
    left -= off;
    return entry;
  });
  return { applied, left };
}

// Each step taken off what the ones before it left, never below 0 and never more than is left.
export function applyDiscountSteps(total: number, steps: readonly DiscountStep[]): AppliedStep[] {
  return applyStepsBig(big(total), steps).applied.map(({ base, off }) => ({
    base: Number(base),
    off: Number(off),
  }));
}

function spreadBig(billDiscount: bigint, nets: readonly bigint[]): bigint[] {
  const total = nets.reduce((sum, n) => sum + n, 0n);
  const shares = nets.map(() => 0n);
  if (billDiscount === 0n || total <= 0n) return shares;
  const remainders: bigint[] = [];
  let given = 0n;
  nets.forEach((net, i) => {
    const product = net * billDiscount;
    const share = product / total;
    shares[i] = share;
    remainders.push(product - share * total);
    given += share;
  });
  const leftover = billDiscount - given;
  if (leftover <= 0n) return shares;
  // Largest remainder first; the earlier line first on a tie, so the order is total.
  const order = nets.map((_, i) => i);
  order.sort((a, b) => {
    const ra = remainders[a] ?? 0n;
    const rb = remainders[b] ?? 0n;
    if (ra !== rb) return ra > rb ? -1 : 1;
    return a - b;
  });
  const extra = leftover < BigInt(order.length) ? Number(leftover) : order.length;
  for (const i of order.slice(0, extra)) shares[i] = (shares[i] ?? 0n) + 1n;
  return shares;
}

// The bill discount spread over the lines in proportion to their nets; the leftover paise go one
// each to the largest remainders.
export function spreadBillDiscount(billDiscount: number, nets: readonly number[]): number[] {
  return spreadBig(big(billDiscount), nets.map(big)).map(Number);
}

type BilledBig = {
  gross: bigint;
  discount: bigint;
  billDiscount: bigint;
  taxable: bigint;
  cgst: bigint;
  sgst: bigint;
  igst: bigint;
  total: bigint;
  tax: bigint;
};

function billLineBig(gross: bigint, discount: bigint, taxRate: bigint, share: bigint, interState: boolean): BilledBig {
  const taxable = gross - share - discount;
  const tax = percentOfBig(taxable, taxRate);
  const cgst = interState ? 0n : tax / 2n;
  return {
    gross,
    discount,
    billDiscount: share,
    taxable,
    cgst,
    sgst: interState ? 0n : tax - cgst,
    igst: interState ? tax : 0n,
    total: taxable + tax,
    tax,
  };
}

function toBilledLine(b: BilledBig): BilledLine {
  return {
    gross: Number(b.gross),
    discount: Number(b.discount),
    billDiscount: Number(b.billDiscount),
    taxable: Number(b.taxable),
    cgst: Number(b.cgst),
    sgst: Number(b.sgst),
    igst: Number(b.igst),
    total: Number(b.total),
  };
}

// One line with its share of the bill discount: taxable value, CGST and SGST (the odd paisa to
// SGST) or IGST, and total.
export function billLine(line: BillLineInput, share: number, interState: boolean): BilledLine {
  return toBilledLine(billLineBig(big(line.gross), big(line.discount), big(line.taxRate), big(share), interState));
}

// One line on its own, before any bill discount, or null when a figure of it could not be
// recorded: what an editor shows in a line's "Amount" column.
export function ownLine(line: BillLineInput, interState: boolean): BilledLine | null {
  const b = billLineBig(big(line.gross), big(line.discount), big(line.taxRate), 0n, interState);
  return [b.gross, b.discount, b.taxable, b.tax, b.total].every(fits) ? toBilledLine(b) : null;
}

function refused(): BillResult {
  return { ok: false, message: BILL_TOO_LARGE };
}

// The whole bill, exactly as the core computes it, or the core's refusal when a figure of the bill
// would fall outside what can be recorded.
export function computeBill(
  lines: readonly BillLineInput[],
  steps: readonly DiscountStep[],
  interState: boolean,
): BillResult {
  const inputs = lines.map((l) => ({ gross: big(l.gross), discount: big(l.discount), taxRate: big(l.taxRate) }));
  if (!inputs.every((l) => fits(l.gross) && fits(l.discount))) return refused();
  const nets = inputs.map((l) => l.gross - l.discount);
  const sum = (values: readonly bigint[]): bigint => values.reduce((s, v) => s + v, 0n);
  const sumGross = sum(inputs.map((l) => l.gross));
  const sumDiscount = sum(inputs.map((l) => l.discount));
  const net = sum(nets);
  if (![sumGross, sumDiscount, net].every(fits)) return refused();

  const { applied, left } = applyStepsBig(net, steps);
  const billDiscount = net - left;
  const shares = spreadBig(billDiscount, nets);

  const billed: BilledBig[] = [];
  for (const [i, l] of inputs.entries()) {
    const b = billLineBig(l.gross, l.discount, l.taxRate, shares[i] ?? 0n, interState);
    if (![b.taxable, b.tax, b.total].every(fits)) return refused();
    billed.push(b);
  }
  const taxable = sum(billed.map((b) => b.taxable));
  const cgst = sum(billed.map((b) => b.cgst));
  const sgst = sum(billed.map((b) => b.sgst));
  const igst = sum(billed.map((b) => b.igst));
  const rawTotal = sum(billed.map((b) => b.total));
  const discountTotal = sumDiscount + billDiscount;
  if (![taxable, cgst, sgst, igst, rawTotal, discountTotal].every(fits)) return refused();
  const total = roundDiv(rawTotal, 100n) * 100n;
  if (!fits(total)) return refused();

  const totals: BillTotals = {
    gross: Number(sumGross),
    discount: Number(sumDiscount),
    net: Number(net),
    billDiscount: Number(billDiscount),
    discountTotal: Number(discountTotal),
    taxable: Number(taxable),
    cgst: Number(cgst),
    sgst: Number(sgst),
    igst: Number(igst),
    rawTotal: Number(rawTotal),
    total: Number(total),
    roundOff: Number(total - rawTotal),
  };
  return {
    ok: true,
    lines: billed.map(toBilledLine),
    billDiscount: Number(billDiscount),
    billSteps: applied.map(({ base, off }) => ({ base: Number(base), off: Number(off) })),
    totals,
  };
}

// Whole rupees, half a rupee going up: rounded = ((raw + 50) / 100) x 100.
export function roundBillTotal(raw: number): { rounded: number; roundOff: number } {
  const r = big(raw);
  const rounded = roundDiv(r, 100n) * 100n;
  return { rounded: Number(rounded), roundOff: Number(rounded - r) };
}
