import { QueryClient } from "@tanstack/react-query";

/**
 * Every read goes to the local core, so a failure is an answer worth showing at once rather than
 * a flaky network worth retrying, and focus changes of the desktop window are not a reason to
 * refetch. A reply stays fresh for 30 seconds, so reopening a page within that time costs no call.
 */
export function createQueryClient(): QueryClient {
  return new QueryClient({
    defaultOptions: {
      queries: {
        retry: false,
        refetchOnWindowFocus: false,
        staleTime: 30_000,
      },
      mutations: {
        retry: false,
      },
    },
  });
}

/** The page's one cache: made when the script starts, gone when the window closes. */
export const queryClient = createQueryClient();
