import { GST_STATES } from "./states";
import { tidy } from "./tidy";

/**
 * The GSTIN as a person can get it wrong: the page says which part is wrong and in plainer words
 * than the core, before anything is sent. The check character is the core's own rule.
 */

const ALPHABET = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
const SHAPE = /^\d{2}[0-9A-Z]{13}$/;
// Export is a place of supply, never the state a registration belongs to.
const REGISTRATION_CODES = new Set(GST_STATES.map((state) => state.code).filter((code) => code !== "96"));

/** The character a GSTIN's first 14 characters call for in the 15th place. */
export function gstinCheckCharacter(first14: string): string {
  let sum = 0;
  for (let i = 0; i < 14; i += 1) {
    const product = ALPHABET.indexOf(first14.charAt(i)) * (i % 2 === 0 ? 1 : 2);
    sum += Math.floor(product / 36) + (product % 36);
  }
  return ALPHABET.charAt((36 - (sum % 36)) % 36);
}

/** Null when the typed GSTIN passes (an empty one does), else what is wrong with it. */
export function checkGstin(typed: string | null | undefined): string | null {
  const gstin = tidy.gstin(typed);
  if (gstin === null) {
    return null;
  }
  const length = [...gstin].length;
  if (length !== 15) {
    return `GSTIN is 15 characters (${length} entered)`;
  }
  if (!SHAPE.test(gstin)) {
    return "GSTIN starts with 2 digits, then letters and digits only";
  }
  const prefix = gstin.slice(0, 2);
  if (!REGISTRATION_CODES.has(prefix)) {
    return `${prefix} is not a GST state code`;
  }
  if (gstinCheckCharacter(gstin.slice(0, 14)) !== gstin.charAt(14)) {
    return "This GSTIN has a typo — the last character does not match";
  }
  return null;
}

/** The state code a complete, valid GSTIN belongs to, else null. */
export function gstinStateCode(typed: string | null | undefined): string | null {
  const gstin = tidy.gstin(typed);
  return gstin !== null && gstin.length === 15 && checkGstin(gstin) === null ? gstin.slice(0, 2) : null;
}
