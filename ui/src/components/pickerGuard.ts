import { toast } from "../lib/toast";

/** A picker holding text that no choice stands for: typed and not yet taken, or kept unmatched. */
export type UnchosenPicker = { input: HTMLInputElement; label: string; text: string; kept: boolean };

/** The first picker under `root` that holds typed text nothing was chosen for; null when none does. */
export function unchosenPicker(root: ParentNode | null | undefined): UnchosenPicker | null {
  const input = root?.querySelector<HTMLInputElement>('input[role="combobox"][data-unchosen]') ?? null;
  if (input === null) return null;
  const label = input.getAttribute("aria-label") ?? input.labels?.[0]?.textContent?.trim() ?? "A list";
  return { input, label, text: input.value.trim(), kept: input.dataset["unchosen"] === "kept" };
}

/** What a refused save says of a picker's text: none of its choices fits it, or it is not taken yet. */
export function unchosenMessage({ label, text, kept }: Pick<UnchosenPicker, "label" | "text" | "kept">): string {
  return kept ? `${label}: nothing matches “${text}” — pick from the list or clear it` : `${label}: pick “${text}” from the list or clear it`;
}

/**
 * A form's save stops at text typed into one of its pickers and never chosen: saved as it stands,
 * the field would go out empty, or with the choice the text was typed over. Says which field and
 * puts the focus there, after `reveal` has shown it (a form in steps opens the picker's step);
 * true when the save must stop.
 */
export function refuseUnchosenPicker(root: ParentNode | null | undefined, reveal?: (input: HTMLInputElement) => void): boolean {
  const found = unchosenPicker(root);
  if (found === null) return false;
  toast.error(unchosenMessage(found));
  reveal?.(found.input);
  found.input.focus();
  return true;
}
