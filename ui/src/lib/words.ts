/** Amounts in words as Indian invoices print them: lakh and crore, not million. */

const ONES = [
  "",
  "One",
  "Two",
  "Three",
  "Four",
  "Five",
  "Six",
  "Seven",
  "Eight",
  "Nine",
  "Ten",
  "Eleven",
  "Twelve",
  "Thirteen",
  "Fourteen",
  "Fifteen",
  "Sixteen",
  "Seventeen",
  "Eighteen",
  "Nineteen",
] as const;

const TENS = ["", "", "Twenty", "Thirty", "Forty", "Fifty", "Sixty", "Seventy", "Eighty", "Ninety"] as const;

/** 1 to 99; "Twenty One", with no hyphen. */
function twoDigitWords(n: number): string {
  if (n < 20) {
    return ONES[n] ?? "";
  }
  const tens = TENS[Math.floor(n / 10)] ?? "";
  const units = n % 10;
  return units === 0 ? tens : `${tens} ${ONES[units] ?? ""}`;
}

/** A whole number of rupees in words; crores nest, so very large amounts repeat "Crore". */
function rupeeWords(n: number): string {
  if (n === 0) {
    return "Zero";
  }
  const parts: string[] = [];
  const crores = Math.floor(n / 10_000_000);
  const afterCrores = n % 10_000_000;
  const lakhs = Math.floor(afterCrores / 100_000);
  const afterLakhs = afterCrores % 100_000;
  const thousands = Math.floor(afterLakhs / 1_000);
  const lastThree = afterLakhs % 1_000;
  const hundreds = Math.floor(lastThree / 100);
  const lastTwo = lastThree % 100;
  if (crores > 0) {
    parts.push(rupeeWords(crores), "Crore");
  }
  if (lakhs > 0) {
    parts.push(twoDigitWords(lakhs), "Lakh");
  }
  if (thousands > 0) {
    parts.push(twoDigitWords(thousands), "Thousand");
  }
  if (hundreds > 0) {
    parts.push(ONES[hundreds] ?? "", "Hundred");
  }
  if (lastTwo > 0) {
    parts.push(twoDigitWords(lastTwo));
  }
  return parts.join(" ");
}

export function amountInWords(paise: number | null | undefined): string {
  const value = typeof paise === "number" && Number.isFinite(paise) ? Math.round(paise) : 0;
  const magnitude = Math.abs(value);
  const rupees = Math.floor(magnitude / 100);
  const cents = magnitude % 100;
  let text = `Rupees ${rupeeWords(rupees)}`;
  if (cents !== 0) {
    text += ` and ${twoDigitWords(cents)} Paise`;
  }
  text += " Only";
  return value < 0 ? `Minus ${text}` : text;
}
