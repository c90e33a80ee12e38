import { isDesktopShell } from "./bridge";
import { useCheckedCommandQuery } from "./commandQuery";
import { z } from "./zod";

export const PRODUCT_NAME = "Ferovanta";
export const APP_VERSION = "0.9.0";

// Loose: the profile is cached under the plain key, and other pages read its other fields.
const companyNameSchema = z.looseObject({ name: z.string().nullish() }).nullable();

/** The shop's name as the frame shows it: the company's name, or the product's while there is none. */
export function useShopName(): string {
  const company = useCheckedCommandQuery("company_get", companyNameSchema, undefined, { enabled: isDesktopShell() });
  const name = company.data?.name?.trim() ?? "";
  return name === "" ? PRODUCT_NAME : name;
}

/** The first character of each of the first two words, upper-cased: "sharma hardware store" gives "SH". */
export function shopInitials(name: string): string {
  return name
    .trim()
    .split(/\s+/)
    .filter((word) => word !== "")
    .slice(0, 2)
    .map((word) => (Array.from(word)[0] ?? "").toUpperCase())
    .join("");
}
