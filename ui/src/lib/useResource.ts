import { keepPreviousData } from "@tanstack/react-query";
import { useCommandMutation, useCommandQuery } from "./commandQuery";

/**
 * The list query and the three writes of one master resource ("units", "brands", …): the core
 * does the searching, and every write refreshes every open list of the resource.
 */
export function useResource<R, I = unknown>(resource: string, search: string) {
  const listName = `${resource}_list`;
  const invalidates = [[listName]];
  const list = useCommandQuery<R[]>(
    listName,
    { search: search === "" ? null : search },
    // While a new search runs the grid keeps the rows it has, instead of flashing empty.
    { placeholderData: keepPreviousData },
  );
  const create = useCommandMutation<R, { input: I }>(`${resource}_create`, { invalidates, successMessage: "Saved" });
  const update = useCommandMutation<R, { id: number; input: I }>(`${resource}_update`, { invalidates, successMessage: "Saved" });
  const remove = useCommandMutation<unknown, { id: number }>(`${resource}_delete`, { invalidates, successMessage: "Deleted" });
  return { list, create, update, remove };
}
