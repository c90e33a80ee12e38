/**
 * The page's own copy of the GST state table, in the core's order, with the other spellings that
 * older records and imported data carry. Forms use it to pick a state, to name one in a message
 * and to find the right entry for a record saved before the code was kept.
 */

export type GstState = { readonly code: string; readonly name: string };

export const GST_STATES: readonly GstState[] = [
  { code: "01", name: "Jammu and Kashmir" },
  { code: "02", name: "Himachal Pradesh" },
  { code: "03", name: "Punjab" },
  { code: "04", name: "Chandigarh" },
  { code: "05", name: "Uttarakhand" },
  { code: "06", name: "Haryana" },
  { code: "07", name: "Delhi" },
  { code: "08", name: "Rajasthan" },
  { code: "09", name: "Uttar Pradesh" },
  { code: "10", name: "Bihar" },
  { code: "11", name: "Sikkim" },
  { code: "12", name: "Arunachal Pradesh" },
  { code: "13", name: "Nagaland" },
  { code: "14", name: "Manipur" },
  { code: "15", name: "Mizoram" },
  { code: "16", name: "Tripura" },
  { code: "17", name: "Meghalaya" },
  { code: "18", name: "Assam" },
  { code: "19", name: "West Bengal" },
  { code: "20", name: "Jharkhand" },
  { code: "21", name: "Odisha" },
  { code: "22", name: "Chhattisgarh" },
  { code: "23", name: "Madhya Pradesh" },
  { code: "24", name: "Gujarat" },
  { code: "26", name: "Dadra and Nagar Haveli and Daman and Diu" },
  { code: "27", name: "Maharashtra" },
  { code: "29", name: "Karnataka" },
  { code: "30", name: "Goa" },
  { code: "31", name: "Lakshadweep" },
  { code: "32", name: "Kerala" },
  { code: "33", name: "Tamil Nadu" },
  { code: "34", name: "Puducherry" },
  { code: "35", name: "Andaman and Nicobar Islands" },
  { code: "36", name: "Telangana" },
  { code: "37", name: "Andhra Pradesh" },
  { code: "38", name: "Ladakh" },
  { code: "96", name: "Outside India (export)" },
  { code: "97", name: "Other Territory" },
];

/** The table as drop-down lists show it: by name. */
export const GST_STATES_BY_NAME: readonly GstState[] = [...GST_STATES].sort((a, b) => a.name.localeCompare(b.name, "en"));

// Dadra and Nagar Haveli merged with Daman and Diu; Andhra Pradesh took a new code after Telangana.
const RETIRED_CODES: Readonly<Record<string, string>> = { "25": "26", "28": "37" };

const NAMES_BY_CODE = new Map(GST_STATES.map((state) => [state.code, state.name]));

/** Lower case, the word "and" dropped, then nothing but the letters a to z. */
export function normaliseStateName(text: string): string {
  return text
    .toLowerCase()
    .replace(/\band\b/g, "")
    .replace(/[^a-z]/g, "");
}

const ALIASES: ReadonlyArray<readonly [string, string]> = [
  ["up", "09"], ["mp", "23"], ["hp", "02"], ["jk", "01"], ["uk", "05"], ["wb", "19"], ["tn", "33"], ["ap", "37"],
  ["mh", "27"], ["ka", "29"], ["gj", "24"], ["rj", "08"], ["hr", "06"], ["pb", "03"], ["dl", "07"], ["br", "10"],
  ["ts", "36"], ["tg", "36"], ["kl", "32"], ["od", "21"], ["or", "21"], ["cg", "22"], ["jh", "20"], ["ga", "30"],
  ["orissa", "21"], ["pondicherry", "34"], ["uttaranchal", "05"], ["newdelhi", "07"], ["nctofdelhi", "07"],
  ["delhinct", "07"], ["chattisgarh", "22"], ["telengana", "36"], ["andamannicobar", "35"],
  ["dadranagarhaveli", "26"], ["damandiu", "26"], ["damananddiu", "26"],
];

const CODES_BY_NAME = new Map<string, string>([
  ...GST_STATES.map((state): [string, string] => [normaliseStateName(state.name), state.code]),
  ...ALIASES.map(([alias, code]): [string, string] => [normaliseStateName(alias), code]),
]);

/** The table's name for a code, or null. */
export function stateName(code: string | null | undefined): string | null {
  return code === null || code === undefined ? null : (NAMES_BY_CODE.get(code) ?? null);
}

/**
 * The state a form should select for a stored code and name: the code when it is one (padded,
 * and moved on from a retired code), else whatever the name or one of its other spellings means.
 * The empty text when nothing matches.
 */
export function resolveStateCode(storedCode: string | null | undefined, storedName: string | null | undefined): string {
  const code = (storedCode ?? "").trim();
  if (/^\d{1,2}$/.test(code)) {
    const padded = code.padStart(2, "0");
    const current = RETIRED_CODES[padded] ?? padded;
    if (NAMES_BY_CODE.has(current)) {
      return current;
    }
  }
  const name = normaliseStateName(storedName ?? "");
  return name === "" ? "" : (CODES_BY_NAME.get(name) ?? "");
}
