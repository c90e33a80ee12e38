/**
 * The core's integers as the text a form box starts from: the reverse of parseMoney and
 * parseQuantity. Dividing a whole number by 100 or 1000 prints its shortest exact decimal, so
 * 12345 paise shows as 123.45 and -50000 as -500.
 */

/** Paise as rupees; "" for none, and for 0 when `zeroEmpty` (a box a user left blank). */
export function rupeesText(paise: number | null | undefined, zeroEmpty = false): string {
  if (paise === null || paise === undefined || (zeroEmpty && paise === 0)) {
    return "";
  }
  return String(paise / 100);
}

/** Thousandths as units, under the same rules. */
export function unitsText(thousandths: number | null | undefined, zeroEmpty = false): string {
  if (thousandths === null || thousandths === undefined || (zeroEmpty && thousandths === 0)) {
    return "";
  }
  return String(thousandths / 1000);
}

/** An id as a drop-down's value: "" for none. */
export function idText(id: number | null | undefined): string {
  return id === null || id === undefined ? "" : String(id);
}

/** A drop-down's value back to an id: null for none. */
export function idOrNull(text: string): number | null {
  const id = Number(text);
  return text === "" || !Number.isInteger(id) ? null : id;
}
