import {
  useMutation,
  useQuery,
  useQueryClient,
  type QueryFunctionContext,
  type QueryKey,
  type UseQueryOptions,
} from "@tanstack/react-query";
import { callCommand, type CommandArgs } from "./bridge";
import { errorText } from "./errorText";
import { invalidationKey, type InvalidationList } from "./invalidation";
import { toast } from "./toast";
import type { z } from "./zod";

/**
 * The cache key of a command read. TanStack Query hashes object keys in sorted order, so two
 * argument objects with the same members share one entry whatever the order of those members.
 */
export function commandQueryKey(name: string, args?: CommandArgs): readonly [string, CommandArgs | null] {
  return [name, args ?? null];
}

export type CommandQueryOptions<T> = Omit<UseQueryOptions<T, unknown, T, QueryKey>, "queryKey" | "queryFn"> & {
  queryKey?: QueryKey;
  /**
   * For a list that can run to many thousands of rows: the rows of its first piece are shown while
   * the rest crosses, when the query has none of its own yet. A refetch of rows already shown keeps
   * them until the new list is whole, so a long list never shrinks under the user's eyes.
   */
  rowsAsTheyCome?: boolean;
};

/** Settles once the page has had a frame to draw in (at once where there are no frames). */
function nextFrame(): Promise<void> {
  if (typeof requestAnimationFrame !== "function") {
    return Promise.resolve();
  }
  return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
}

/**
 * The fetch of a list whose first rows become the query's data while the rest crosses: a copy of
 * the rows of the first piece (the cache needs a new list to see a change), drawn before the next
 * piece is read. Handing over more on the way would cost the page work in proportion to the rows
 * each time (the copy, the grid's row positions) and bring the whole list later. The whole list
 * replaces them; a fetch that fails puts back what the query held before it.
 */
export function fetchRowsAsTheyCome<T>(name: string, args: CommandArgs | undefined) {
  return async ({ client, queryKey, signal }: QueryFunctionContext): Promise<T> => {
    const query = client.getQueryCache().find<T>({ queryKey, exact: true });
    const before = query?.state;
    if (query === undefined || before?.data !== undefined) {
      return callCommand<T>(name, args);
    }
    let shownCount = 0;
    const onRows = (rows: readonly unknown[]) => {
      if (signal.aborted || query.state.fetchStatus !== "fetching" || shownCount > 0 || rows.length === 0) {
        return undefined;
      }
      shownCount = rows.length;
      client.setQueryData<T>(queryKey, rows.slice() as T);
      // Reading on at once would keep the page from drawing them until several pieces were in.
      return nextFrame();
    };
    try {
      return await callCommand<T>(name, args, { onRows });
    } catch (error) {
      if (shownCount > 0 && before !== undefined) {
        query.setState(before);
      }
      throw error;
    }
  };
}

/** A cached read of one command; every option other than the key passes through unchanged. */
export function useCommandQuery<T>(name: string, args?: CommandArgs, options: CommandQueryOptions<T> = {}) {
  const { queryKey, rowsAsTheyCome = false, ...rest } = options;
  return useQuery<T, unknown, T, QueryKey>({
    ...rest,
    queryKey: queryKey ?? commandQueryKey(name, args),
    queryFn: rowsAsTheyCome ? fetchRowsAsTheyCome<T>(name, args) : () => callCommand<T>(name, args),
  });
}

/**
 * A cached read whose reply is checked against a schema on arrival, for replies a page relies on
 * member by member. A reply that does not fit fails the query like a refusal of the core would.
 */
export function useCheckedCommandQuery<S extends z.ZodType>(
  name: string,
  schema: S,
  args?: CommandArgs,
  options: CommandQueryOptions<z.output<S>> = {},
) {
  const { queryKey, ...rest } = options;
  const read = checkedCommandQuery(name, schema, args);
  return useQuery<z.output<S>, unknown, z.output<S>, QueryKey>({ ...rest, ...read, queryKey: queryKey ?? read.queryKey });
}

/** The key and the checked read of `useCheckedCommandQuery`, for a read asked for before its page is drawn. */
export function checkedCommandQuery<S extends z.ZodType>(name: string, schema: S, args?: CommandArgs) {
  return {
    queryKey: commandQueryKey(name, args) as QueryKey,
    queryFn: async (): Promise<z.output<S>> => schema.parse(await callCommand<unknown>(name, args)),
  };
}

export type CommandMutationOptions<T, V> = {
  /** The cached reads this write makes stale. */
  invalidates?: InvalidationList;
  /** The reads a failed write may still have changed (an online backup keeps the local file it made). */
  invalidatesOnFailure?: InvalidationList;
  successMessage?: string;
  onSuccess?: (result: T, variables: V, context: unknown) => void;
};

/**
 * A write through one command. On success it marks stale what it names (without waiting for the
 * refetch), confirms in a toast and then calls the page back; on failure the user sees the core's
 * sentence in an error toast and only what `invalidatesOnFailure` names is read again.
 */
export function useCommandMutation<T = unknown, V extends CommandArgs | void = CommandArgs>(
  name: string,
  options: CommandMutationOptions<T, V> = {},
) {
  const queryClient = useQueryClient();
  return useMutation<T, unknown, V>({
    mutationFn: (variables: V) => callCommand<T>(name, variables ?? {}),
    onSuccess: (result, variables, onMutateResult) => {
      for (const entry of options.invalidates ?? []) {
        void queryClient.invalidateQueries({ queryKey: invalidationKey(entry) });
      }
      if (options.successMessage !== undefined) {
        toast.success(options.successMessage);
      }
      options.onSuccess?.(result, variables, onMutateResult);
    },
    onError: (error) => {
      for (const entry of options.invalidatesOnFailure ?? []) {
        void queryClient.invalidateQueries({ queryKey: invalidationKey(entry) });
      }
      toast.error(errorText(error));
    },
  });
}
