import { isDesktopShell } from "./bridge";
import { useCheckedCommandQuery, type CommandQueryOptions } from "./commandQuery";
import { z } from "./zod";

/** The reply of `app_diagnostics`: where the program keeps things and how its backups stand. */
export const diagnosticsSchema = z.object({
  app_name: z.string(),
  vendor: z.string(),
  version: z.string(),
  drive_configured: z.boolean(),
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
  computer_id: z.string().nullish(),
});

export type Diagnostics = z.infer<typeof diagnosticsSchema>;

export function useDiagnostics(options: CommandQueryOptions<Diagnostics> = {}) {
  return useCheckedCommandQuery("app_diagnostics", diagnosticsSchema, undefined, {
    enabled: isDesktopShell(),
    ...options,
  });
}
