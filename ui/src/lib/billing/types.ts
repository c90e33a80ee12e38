// The shapes the bill arithmetic works on. Money is in paise, quantities in thousandths and rates
// in hundredths of a percent, as the core's commands carry them.

export type DiscountKind = "percent" | "amount";

// One discount as entered: a percentage (hundredths of a percent) or rupees off (paise).
export type DiscountStep = {
  kind: DiscountKind;
  percent?: number;
  amount?: number;
};

// A line ready for the computation.
export type BillLineInput = {
  gross: number;
  discount: number;
  taxRate: number;
};

export type BilledLine = {
  gross: number;
  discount: number;
  billDiscount: number;
  taxable: number;
  cgst: number;
  sgst: number;
  igst: number;
  total: number;
};

// What was left of the bill before a step, and what the step took.
export type AppliedStep = {
  base: number;
  off: number;
};

export type BillTotals = {
  gross: number;
  discount: number;
  net: number;
  billDiscount: number;
  discountTotal: number;
  taxable: number;
  cgst: number;
  sgst: number;
  igst: number;
  rawTotal: number;
  total: number;
  roundOff: number;
};

export type ComputedBill = {
  ok: true;
  lines: BilledLine[];
  billDiscount: number;
  billSteps: AppliedStep[];
  totals: BillTotals;
};

// The core refuses such a bill with the same words.
export type RefusedBill = {
  ok: false;
  message: string;
};

export type BillResult = ComputedBill | RefusedBill;
