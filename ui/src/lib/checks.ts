import { todayIso } from "./format";
import { isNumberText } from "./parse";

/**
 * The checks forms run before anything is sent. Each answers null when the value passes, else the
 * sentence shown under the field.
 */

export type NumberCheckOptions = {
  label?: string;
  decimals?: number;
  /** Smallest allowed value; 0 by default, and null allows negative numbers. */
  min?: number | null;
  /** The value must be strictly greater than this. */
  above?: number;
  max?: number;
  required?: boolean;
};

export function checkNumber(value: string | number | null | undefined, options: NumberCheckOptions = {}): string | null {
  const label = options.label ?? "Value";
  const decimals = options.decimals ?? 2;
  const min = options.min === undefined ? 0 : options.min;
  const text = value === null || value === undefined ? "" : String(value).trim();
  if (text === "") {
    return options.required === true ? `${label} is required` : null;
  }
  if (!isNumberText(text)) {
    return `${label} must be a number`;
  }
  const number = Number(text);
  if (min === 0 && number < 0) {
    return `${label} can't be negative`;
  }
  if (min !== null && number < min) {
    return `${label} must be at least ${min}`;
  }
  if (options.above !== undefined && !(number > options.above)) {
    return `${label} must be more than ${options.above}`;
  }
  if (options.max !== undefined && number > options.max) {
    return `${label} can't be more than ${options.max}`;
  }
  const fractionDigits = text.split(".")[1]?.length ?? 0;
  if (fractionDigits > decimals) {
    return decimals === 0 ? `${label} must be a whole number` : `${label}: at most ${decimals} decimal places`;
  }
  return null;
}

/** What a number box without a check of its own says about text that is not a number. */
export const NOT_A_NUMBER = "Enter a number";

/** The largest amount, quantity and percentage the books take (rupees, units, percent). */
export const MONEY_MAX = 999_999_999;
export const QUANTITY_MAX = 9_999_999;
export const PERCENT_MAX = 100;

// The defaults come first so a caller may narrow them (a tighter maximum, fewer decimals).
type FixedCheckOptions = NumberCheckOptions;

/** Rupees, up to 99,99,99,999. */
export function checkMoney(value: string | number | null | undefined, options: FixedCheckOptions = {}): string | null {
  return checkNumber(value, { decimals: 2, max: MONEY_MAX, ...options });
}

/** Units of a product, to the thousandth. */
export function checkQuantity(value: string | number | null | undefined, options: FixedCheckOptions = {}): string | null {
  return checkNumber(value, { decimals: 3, max: QUANTITY_MAX, ...options });
}

export function checkPercent(value: string | number | null | undefined, options: FixedCheckOptions = {}): string | null {
  return checkNumber(value, { decimals: 2, max: PERCENT_MAX, ...options });
}

/** A check for an optional text of at most n characters. */
export function checkLength(n: number): (value: string | null | undefined) => string | null {
  return (value) => (value !== null && value !== undefined && [...value].length > n ? `Keep it under ${n} characters` : null);
}

export type DateCheckOptions = {
  label?: string;
  required?: boolean;
  allowFuture?: boolean;
};

const ISO_DATE = /^(\d{4})-(\d{2})-(\d{2})$/;

/** True for "YYYY-MM-DD" naming a day that exists on the calendar. */
export function isCalendarDate(text: string): boolean {
  const match = ISO_DATE.exec(text);
  if (match === null) {
    return false;
  }
  const [year, month, day] = [Number(match[1]), Number(match[2]), Number(match[3])];
  const date = new Date(Date.UTC(year, month - 1, day));
  return date.getUTCFullYear() === year && date.getUTCMonth() === month - 1 && date.getUTCDate() === day;
}

export function checkDate(value: string | null | undefined, options: DateCheckOptions = {}): string | null {
  const label = options.label ?? "Date";
  const required = options.required ?? true;
  if (value === null || value === undefined || value === "") {
    return required ? `${label} is required` : null;
  }
  if (!isCalendarDate(value) || Number(value.slice(0, 4)) < 2000) {
    return `Enter a valid ${label.toLowerCase()}`;
  }
  // Both sides are "YYYY-MM-DD", so text order is day order.
  if (options.allowFuture !== true && value > todayIso()) {
    return `${label} can't be in the future`;
  }
  return null;
}
