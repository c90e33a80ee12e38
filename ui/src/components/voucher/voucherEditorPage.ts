import { keepPreviousData } from "@tanstack/react-query";
import type { PickerOption } from "../Picker";
import type { CommandArgs } from "../../lib/bridge";
import { commandQueryKey, useCommandQuery } from "../../lib/commandQuery";

// Other pages cache some of these reads under the plain key with only the members they use; an
// editor needs whole records, so it keeps its own entries, tagged with its name. Invalidating a
// command's name still reaches them, since they begin with it.
function editorKey(editor: string, name: string, args?: CommandArgs) {
  return [...commandQueryKey(name, args), editor] as const;
}

/** A read of a voucher editor; `keepPrevious` keeps the last answer on screen while a new one comes. */
export function useVoucherEditorQuery<T>(editor: string, name: string, args: CommandArgs | undefined, enabled = true, keepPrevious = false) {
  return useCommandQuery<T>(name, args, {
    queryKey: editorKey(editor, name, args),
    enabled,
    ...(keepPrevious ? { placeholderData: keepPreviousData } : {}),
  });
}

/** A customer or supplier in the editor's picker, with the phone beside the name when there is one. */
export function partyOption(party: { id: number; name: string; phone?: string | null }): PickerOption<number> {
  return party.phone ? { value: party.id, label: party.name, sublabel: party.phone } : { value: party.id, label: party.name };
}

/** Where a refused save sends the cursor: a header field, a bill discount step, or a field of a row. */
export type EditorFocus = { field: "step"; index: number } | { field: string; key: string } | { field: string };

/** The input, or the input inside the wrapper, that a refused save points at. */
export function saveFocusElement(root: HTMLElement | null, focus: EditorFocus | null): HTMLElement | null {
  if (root === null || focus === null) return null;
  let selector: string;
  if ("index" in focus) selector = `[data-discount-step="${focus.index}"]`;
  else if ("key" in focus) selector = `[data-key="${focus.key}"] [data-field="${focus.field}"]`;
  else selector = `[data-field="${focus.field}"]`;
  const found = root.querySelector<HTMLElement>(selector);
  if (found === null || found instanceof HTMLInputElement || found instanceof HTMLSelectElement) return found;
  return found.querySelector<HTMLElement>("input");
}
