/**
 * What the user typed, back to the core's integers. The scaling is done on the decimal digits
 * themselves rather than by multiplying a binary float, so 1.005 rupees is 100.5 paise and rounds
 * to 101, as a person working it out on paper would get.
 */

const LEADING_NUMBER = /^(-?)(\d*)(?:\.(\d*))?/;

type Decimal = { negative: boolean; whole: string; fraction: string };

/** Reads the longest number at the start of the text, as far as a number can go on. */
function readDecimal(text: string): Decimal | undefined {
  const match = LEADING_NUMBER.exec(text);
  const whole = match?.[2] ?? "";
  const fraction = match?.[3] ?? "";
  if (match === null || (whole === "" && fraction === "")) {
    return undefined;
  }
  return { negative: match[1] === "-", whole, fraction };
}

function decimalOfNumber(value: number): Decimal | undefined {
  if (!Number.isFinite(value)) {
    return undefined;
  }
  const text = String(Math.abs(value));
  // Very large or very small numbers print in exponent form; plain arithmetic is as good there.
  if (/e/i.test(text)) {
    return undefined;
  }
  const [whole = "", fraction = ""] = text.split(".");
  return { negative: value < 0, whole, fraction };
}

/**
 * value × 10^places, rounded to a whole number with an exact half going towards positive infinity
 * (2.5 gives 3, -2.5 gives -2).
 */
function scale({ negative, whole, fraction }: Decimal, places: number): number | null {
  const padded = fraction.padEnd(places + 1, "0");
  const kept = `${whole}${padded.slice(0, places)}`.replace(/^0+(?=\d)/, "") || "0";
  const rest = padded.slice(places);
  const firstDropped = rest.charCodeAt(0) - 48;
  const beyondHalf = /[1-9]/.test(rest.slice(1));
  const magnitude = Number(kept);
  if (!Number.isFinite(magnitude)) {
    return null;
  }
  let rounded: number;
  if (firstDropped > 5 || (firstDropped === 5 && (beyondHalf || !negative))) {
    rounded = magnitude + 1;
  } else {
    rounded = magnitude;
  }
  const result = negative ? -rounded : rounded;
  return Number.isFinite(result) ? result + 0 : null;
}

function parseScaled(value: string | number | null | undefined, places: number): number | null {
  if (value === null || value === undefined || value === "") {
    return null;
  }
  if (typeof value === "number") {
    const decimal = decimalOfNumber(value);
    if (decimal !== undefined) {
      return scale(decimal, places);
    }
    const scaled = Math.round(value * 10 ** places);
    return Number.isFinite(scaled) ? scaled : null;
  }
  const decimal = readDecimal(value.replace(/[^0-9.-]/g, ""));
  return decimal === undefined ? null : scale(decimal, places);
}

/** Rupees as typed to paise. */
export function parseMoney(value: string | number | null | undefined): number | null {
  return parseScaled(value, 2);
}

/** Units as typed to thousandths. */
export function parseQuantity(value: string | number | null | undefined): number | null {
  return parseScaled(value, 3);
}

/** A percentage as typed to hundredths of a percent. */
export function parsePercent(value: string | number | null | undefined): number | null {
  return parseScaled(value, 2);
}

/**
 * What a number box takes: an optional minus, then digits with an optional point and further
 * digits, or a point and digits. Anything else ("12..5", "-", "1e3", "1,250.50") is not read at all
 * rather than read as the number it starts with: a box that cannot say what was meant must not
 * guess, or a typo saves a different figure.
 */
const NUMBER_TEXT = /^-?(?:\d+(?:\.\d*)?|\.\d+)$/;

/** True when the trimmed text is a plain decimal number as a number box takes it. */
export function isNumberText(text: string): boolean {
  return NUMBER_TEXT.test(text.trim());
}

/** What a number box holds: nothing, a number it can read, or text that is not a number. */
export type BoxReading = "blank" | "number" | "unreadable";

export function readBox(text: string | null | undefined): BoxReading {
  const trimmed = text?.trim() ?? "";
  if (trimmed === "") return "blank";
  return isNumberText(trimmed) ? "number" : "unreadable";
}

function strict(parse: (value: string | number) => number | null): (value: string | number | null | undefined) => number | null {
  return (value) => {
    if (typeof value === "number") return parse(value);
    return readBox(value) === "number" ? parse((value ?? "").trim()) : null;
  };
}

/**
 * The figure in a money, quantity or percent box, read strictly: null when the box is blank or
 * holds text that is not a number. Pages read their boxes with these, for live totals as for what
 * they send, so the figure shown is never one the save would refuse.
 */
export const readMoney = strict(parseMoney);
export const readQuantity = strict(parseQuantity);
export const readPercent = strict(parsePercent);

export function trimToNull(value: string | null | undefined): string | null {
  const trimmed = value?.trim() ?? "";
  return trimmed === "" ? null : trimmed;
}

/**
 * A date as a cashier types it, day first: d/m/yy, d/m/yyyy, ddmmyy or ddmmyyyy, the parts split
 * by "/", "-" or "." (one kind in a date) or run together. A two-digit year is this century's, so
 * "8/12/26" is 8 December 2026. The date the core keeps ("YYYY-MM-DD") also reads as itself. Null
 * for anything else and for a day the calendar does not have: six or eight digits are the only
 * runs read, since "1012026" could be 1 Oct or 10 Jan.
 */
const DAY_FIRST = /^(\d{1,2})([/.-])(\d{1,2})\2(\d{2}|\d{4})$/;
const DIGIT_RUN = /^(\d{2})(\d{2})(\d{2}|\d{4})$/;
const YEAR_FIRST = /^(\d{4})-(\d{2})-(\d{2})$/;

export function readDate(text: string | null | undefined): string | null {
  const typed = text?.trim() ?? "";
  let parts: [string, string, string] | null = null;
  const iso = YEAR_FIRST.exec(typed);
  if (iso !== null) {
    parts = [iso[3]!, iso[2]!, iso[1]!];
  } else {
    const separated = DAY_FIRST.exec(typed);
    const run = separated === null ? DIGIT_RUN.exec(typed) : null;
    if (separated !== null) parts = [separated[1]!, separated[3]!, separated[4]!];
    else if (run !== null) parts = [run[1]!, run[2]!, run[3]!];
  }
  if (parts === null) return null;
  const [day, month] = [Number(parts[0]), Number(parts[1])];
  const year = parts[2].length === 2 ? 2000 + Number(parts[2]) : Number(parts[2]);
  // Date.UTC takes years below 100 as 19xx; a full year set afterwards is taken as written.
  const probe = new Date(Date.UTC(2000, month - 1, day));
  probe.setUTCFullYear(year, month - 1, day);
  if (probe.getUTCFullYear() !== year || probe.getUTCMonth() !== month - 1 || probe.getUTCDate() !== day) return null;
  return `${String(year).padStart(4, "0")}-${String(month).padStart(2, "0")}-${String(day).padStart(2, "0")}`;
}
