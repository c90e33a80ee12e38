/**
 * How identity fields are cleaned before they are sent, so the core stores one spelling of each.
 * Every rule answers null when nothing is left.
 */

// The Unicode White_Space set, as the core counts it (JavaScript's \s differs at U+0085 and U+FEFF).
const WHITE_SPACE = /\p{White_Space}/gu;

export function removeWhiteSpace(text: string | null | undefined): string {
  return (text ?? "").replace(WHITE_SPACE, "");
}

function orNull(text: string): string | null {
  return text === "" ? null : text;
}

export const tidy = {
  gstin: (text: string | null | undefined): string | null => orNull(removeWhiteSpace(text).toUpperCase()),
  pincode: (text: string | null | undefined): string | null => orNull(removeWhiteSpace(text)),
  hsn: (text: string | null | undefined): string | null => orNull(removeWhiteSpace(text)),
  ifsc: (text: string | null | undefined): string | null => orNull((text ?? "").trim().toUpperCase()),
  bankAccount: (text: string | null | undefined): string | null => orNull(removeWhiteSpace(text)),
} as const;
