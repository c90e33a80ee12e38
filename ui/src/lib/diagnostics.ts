import { isDesktopShell } from "./bridge";
import { useCheckedCommandQuery, type CommandQueryOptions } from "./commandQuery";
import { z } from "./zod";

/** The reply of `app_diagnostics`: where the program keeps things and how its backups stand. */
export const diagnosticsSchema = z.object({
  app_name: z.string(),
  vendor: z.string(),
  version: z.string(),
  drive_configured: z.boolean(),
  /** Whether this build has an address for the maker's online backups, its trade relay, its update host. */
  cloud_configured: z.boolean(),
  trade_configured: z.boolean(),
  update_configured: z.boolean(),
  app_data_dir: z.string(),
  database_path: z.string(),
  backups_dir: z.string(),
  exports_dir: z.string(),
  logs_dir: z.string(),
  schema_version: z.number(),
  backup_configured: z.boolean(),
  /** Unix seconds. */
  last_backup_at: z.number().nullable(),
  last_verify_ok: z.boolean().nullable(),
  backup_copy_dir: z.string().nullable(),
  /** A restore is staged: it replaces the books, and everything entered until then, at the next start. */
  restore_pending: z.boolean(),
  computer_id: z.string().nullish(),
});

export type Diagnostics = z.infer<typeof diagnosticsSchema>;

export function useDiagnostics(options: CommandQueryOptions<Diagnostics> = {}) {
  return useCheckedCommandQuery("app_diagnostics", diagnosticsSchema, undefined, {
    enabled: isDesktopShell(),
    ...options,
  });
}

/** What a page says on a service this build has no address for. */
export const NOT_IN_THIS_BUILD = "Not available in this build";

export type OnlineService = "cloud" | "trade" | "update";

/**
 * Whether this build can reach the service at all: undefined while the diagnostics are on their
 * way. Diagnostics that cannot be read (or are not asked, outside the window) count it as there,
 * so the service's own answer speaks for it.
 */
export function useServiceInBuild(service: OnlineService): boolean | undefined {
  const diagnostics = useDiagnostics();
  if (diagnostics.data !== undefined) {
    return diagnostics.data[`${service}_configured`];
  }
  return diagnostics.isPending && diagnostics.fetchStatus !== "idle" ? undefined : true;
}

/** Whether a restore waits for the next start; asked again each time the asking page opens. */
export function useRestorePending(): boolean {
  return useDiagnostics({ refetchOnMount: "always" }).data?.restore_pending === true;
}
