import { format as formatWithPattern, isValid, parseISO } from "date-fns";

/**
 * Display texts for the core's integers: money in paise, quantities in thousandths, percentages in
 * hundredths of a percent, dates as "YYYY-MM-DD". Nothing here is sent back to the core.
 */

const MINUS = "\u2212";
const RUPEE = "₹";

/** Groups the digits of a whole number the Indian way: the last three, then pairs (12,34,567). */
function groupIndian(digits: string): string {
  if (digits.length <= 3) {
    return digits;
  }
  const last = digits.slice(-3);
  let rest = digits.slice(0, -3);
  const pairs: string[] = [];
  while (rest.length > 2) {
    pairs.unshift(rest.slice(-2));
    rest = rest.slice(0, -2);
  }
  pairs.unshift(rest);
  return `${pairs.join(",")},${last}`;
}

/** U+2060 WORD JOINER: an invisible mark that forbids a line break where it stands. */
const WORD_JOINER = "\u2060";

/**
 * The text with every sign that leads an amount ("−₹1,250.50", or "-₹999,999,999.00" as the core
 * writes its limits) joined to the rupee sign, so a wrapped line never leaves the sign behind.
 * Within the amount itself no line may break: digits, commas and the point hold together. The
 * text reads the same; `formatMoney` itself stays as it is, for the figures that are compared.
 */
export function keepAmountsWhole(text: string): string {
  return text.replace(/([-\u2212])(?=₹)/g, `$1${WORD_JOINER}`);
}

export type MoneyFormatOptions = {
  withSymbol?: boolean;
};

export function formatMoney(paise: number | null | undefined, options: MoneyFormatOptions = {}): string {
  const withSymbol = options.withSymbol ?? true;
  const value = typeof paise === "number" && Number.isFinite(paise) ? Math.round(paise) : 0;
  const magnitude = Math.abs(value);
  const rupees = Math.floor(magnitude / 100);
  const cents = magnitude % 100;
  const body = `${groupIndian(String(rupees))}.${String(cents).padStart(2, "0")}`;
  return `${value < 0 ? MINUS : ""}${withSymbol ? RUPEE : ""}${body}`;
}

/** Fixed decimals with the trailing zeros, and a point left bare, dropped. */
function trimDecimals(text: string): string {
  return text.includes(".") ? text.replace(/0+$/, "").replace(/\.$/, "") : text;
}

function plainNumber(text: string): string {
  // toFixed can answer "-0.000" for a tiny negative; no one wants to read minus zero.
  return text === "-0" ? "0" : text;
}

export function formatQuantity(thousandths: number | null | undefined): string {
  if (typeof thousandths !== "number" || !Number.isFinite(thousandths)) {
    return "0";
  }
  return plainNumber(trimDecimals((thousandths / 1000).toFixed(3)));
}

export function formatPercent(hundredths: number | null | undefined): string {
  const value = typeof hundredths === "number" && Number.isFinite(hundredths) ? hundredths : 0;
  return `${plainNumber(trimDecimals((value / 100).toFixed(2)))}%`;
}

// Patterns are written the way shop staff read them ("DD MMM YYYY", "dddd" for the weekday's
// name); date-fns spells days and years in lower case, the weekday "EEEE" and the meridiem "a".
const PATTERN_TOKENS: ReadonlyArray<readonly [RegExp, string]> = [
  [/dddd/g, "EEEE"],
  [/YYYY/g, "yyyy"],
  [/YY/g, "yy"],
  [/DD/g, "dd"],
  [/D/g, "d"],
  [/A/g, "a"],
];

function toDateFnsPattern(pattern: string): string {
  return PATTERN_TOKENS.reduce((text, [token, replacement]) => text.replace(token, replacement), pattern);
}

/**
 * A date-only text is a calendar day where the shop is, not a UTC instant, and SQLite writes its
 * date-times with a space where ISO has a "T". Numbers are Unix milliseconds.
 */
function toDate(value: string | number | Date | null | undefined): Date | undefined {
  if (value === null || value === undefined || value === "") {
    return undefined;
  }
  if (value instanceof Date) {
    return isValid(value) ? value : undefined;
  }
  if (typeof value === "number") {
    const date = new Date(value);
    return Number.isFinite(value) && isValid(date) ? date : undefined;
  }
  const date = parseISO(value.trim().replace(" ", "T"));
  return isValid(date) ? date : undefined;
}

export const DATE_PATTERN = "DD MMM YYYY";
export const DATE_TIME_PATTERN = "DD MMM YYYY, h:mm A";

export function formatDate(value: string | number | Date | null | undefined, pattern: string = DATE_PATTERN): string {
  const date = toDate(value);
  return date === undefined ? "—" : formatWithPattern(date, toDateFnsPattern(pattern));
}

export function formatDateTime(value: string | number | Date | null | undefined, pattern = DATE_TIME_PATTERN): string {
  return formatDate(value, pattern);
}

/** The computer's own calendar date, as the core stores business dates. */
export function todayIso(): string {
  return formatWithPattern(new Date(), "yyyy-MM-dd");
}
