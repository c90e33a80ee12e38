import { isDesktopShell } from "./bridge";
import { useCheckedCommandQuery, type CommandQueryOptions } from "./commandQuery";
import { z } from "./zod";

/** The reply of `update_status`; a failed check is reported in `error`, not as a refusal. */
export const updateStatusSchema = z.object({
  current: z.string(),
  latest: z.string().nullish(),
  update_available: z.boolean(),
  released: z.string().nullish(),
  summary: z.string().nullish(),
  url: z.string().nullish(),
  checked_at: z.number().nullish(),
  error: z.string().nullish(),
});

export type UpdateStatus = z.infer<typeof updateStatusSchema>;

export const UPDATE_DISMISSED_KEY = "ferovanta.update.dismissed";

/** The one cached answer the banner and the about page share, under ["update_status", null]. */
export function useUpdateStatus(options: CommandQueryOptions<UpdateStatus> = {}) {
  return useCheckedCommandQuery("update_status", updateStatusSchema, undefined, {
    enabled: isDesktopShell(),
    ...options,
  });
}
