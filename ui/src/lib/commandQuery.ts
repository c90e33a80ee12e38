import { useSyncExternalStore } from "react";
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
};

/** Settles once the page has had a frame to draw in (at once where there are no frames). */
function nextFrame(): Promise<void> {
  if (typeof requestAnimationFrame !== "function") {
    return Promise.resolve();
  }
  return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
}

/**
 * The first rows of long lists still crossing, by the query they belong to. They are kept beside the
 * cache, never in it: a query's data is a whole answer or none, so nothing that reads the cache (a
 * page left and opened again, another page with the same key, a cancelled read put back) takes a
 * first piece for the list.
 */
type Crossing = { read: object; rows: readonly unknown[] };
const crossings = new WeakMap<object, Crossing>();
const crossingWatchers = new Set<() => void>();

function watchCrossings(onChange: () => void): () => void {
  crossingWatchers.add(onChange);
  return () => crossingWatchers.delete(onChange);
}

/** A list answer read again when the query was marked stale while it crossed, at most this often. */
const MAX_READS = 4;

/**
 * The fetch of a list whose first rows are shown while the rest crosses (`useCommandRows`): a copy
 * of the rows of the first piece, drawn before the next piece is read. Handing over more on the way
 * would cost the page work in proportion to the rows each time (the copy, the grid's row positions)
 * and bring the whole list later. Only the whole list becomes the query's data.
 *
 * A list left while it crosses (the page closed, the search changed) is cancelled and goes back to
 * holding nothing, so it is read again, whole, when it is next shown; what is still crossing of the
 * abandoned read is dropped when it arrives. A list marked stale while it crossed is read again
 * before it is handed over, as a refetch would have done had the query held rows.
 */
export function fetchRowsAsTheyCome<T>(name: string, args: CommandArgs | undefined) {
  return async ({ client, queryKey, signal }: QueryFunctionContext): Promise<T> => {
    const cache = client.getQueryCache();
    const query = cache.find<T>({ queryKey, exact: true });
    if (query === undefined || query.state.data !== undefined) {
      return callCommand<T>(name, args);
    }
    const read = {};
    let shown = false;
    const onRows = (rows: readonly unknown[]) => {
      if (shown || rows.length === 0 || signal.aborted) {
        return undefined;
      }
      shown = true;
      crossings.set(query, { read, rows: rows.slice() });
      for (const onChange of crossingWatchers) onChange();
      // Reading on at once would keep the page from drawing them until several pieces were in.
      return nextFrame();
    };
    let stale = false;
    const stopWatching = cache.subscribe((event) => {
      if (event.query === query && event.type === "updated" && event.action.type === "invalidate") {
        stale = true;
      }
    });
    try {
      for (let reads = 1; ; reads += 1) {
        stale = false;
        const rows = await callCommand<T>(name, args, { onRows });
        if (!stale || reads >= MAX_READS || signal.aborted) {
          return rows;
        }
      }
    } finally {
      stopWatching();
      // Left without a word: the query's own change (data, error, a cancel) draws the page again,
      // and rows of a read that ended are shown only while a read runs.
      if (crossings.get(query)?.read === read) {
        crossings.delete(query);
      }
    }
  };
}

/** A cached read of one command; every option other than the key passes through unchanged. */
export function useCommandQuery<T>(name: string, args?: CommandArgs, options: CommandQueryOptions<T> = {}) {
  const { queryKey, ...rest } = options;
  return useQuery<T, unknown, T, QueryKey>({
    ...rest,
    queryKey: queryKey ?? commandQueryKey(name, args),
    queryFn: () => callCommand<T>(name, args),
  });
}

/**
 * A cached read of a list that can run to many thousands of rows. `rows` are the list, or the rows
 * of its first piece while the rest crosses when the query has no rows of its own yet (`crossing`
 * is then true and the query is fetching); a refetch of rows already shown keeps them until the new
 * list is whole, so a long list never shrinks under the user's eyes. A part of the list is never the
 * query's data, so the cache holds the whole list or nothing.
 */
export function useCommandRows<R>(name: string, args?: CommandArgs, options: CommandQueryOptions<R[]> = {}) {
  const { queryKey: givenKey, ...rest } = options;
  const client = useQueryClient();
  const queryKey = givenKey ?? commandQueryKey(name, args);
  const query = useQuery<R[], unknown, R[], QueryKey>({ ...rest, queryKey, queryFn: fetchRowsAsTheyCome<R[]>(name, args) });
  const firstRows = useSyncExternalStore(watchCrossings, () => {
    const cached = client.getQueryCache().find({ queryKey, exact: true });
    return cached === undefined ? undefined : crossings.get(cached)?.rows;
  });
  const crossing = query.isFetching && (query.data === undefined || query.isPlaceholderData) && firstRows !== undefined;
  return { query, rows: crossing ? (firstRows as readonly R[]) : query.data, crossing };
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

/**
 * The search text a read's answer on screen belongs to: `text` once its own answer has come (not
 * while an earlier text's answer stands in for it), else null. A searching picker's `answers`.
 */
export function answeredSearch(read: { data: unknown; isPlaceholderData: boolean }, text: string): string | null {
  return read.data !== undefined && !read.isPlaceholderData ? text : null;
}

/**
 * The search text a read failed for: `text` once its own read has failed and is not being tried
 * again, else null. A searching picker's `searchFailed`.
 */
export function failedSearch(read: { isError: boolean; isFetching: boolean }, text: string): string | null {
  return read.isError && !read.isFetching ? text : null;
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
