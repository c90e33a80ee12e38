import { useQuery, type QueryKey, type UseQueryOptions } from "@tanstack/react-query";
import { callCommand, type CommandArgs } from "./bridge";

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

/** A cached read of one command; every option other than the key passes through unchanged. */
export function useCommandQuery<T>(name: string, args?: CommandArgs, options: CommandQueryOptions<T> = {}) {
  const { queryKey, ...rest } = options;
  return useQuery<T, unknown, T, QueryKey>({
    ...rest,
    queryKey: queryKey ?? commandQueryKey(name, args),
    queryFn: () => callCommand<T>(name, args),
  });
}
