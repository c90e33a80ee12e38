// When the books were last backed up, as one answer for every place that says it (the status bar,
// the backup page, the about page): the newest file in the backups folder, whoever made it ("Backup
// now", the online backups' local copy, the maintenance task, the backup on exit). Each of them
// reads the same cached list, so they cannot disagree, and a write that adds a backup refreshes
// them all at once by making that one list stale.
import { useEffect, useState } from "react";
import { useCheckedCommandQuery, type CommandQueryOptions } from "./commandQuery";
import { useDiagnostics, type Diagnostics } from "./diagnostics";
import { z } from "./zod";

export const backupEntrySchema = z.object({ file: z.string(), size: z.number(), created_at: z.number() });
export type BackupEntry = z.infer<typeof backupEntrySchema>;
export const backupListSchema = z.array(backupEntrySchema);

/** The backups folder's files, newest first, as `backup_list` answers. */
export function useBackupList(options: CommandQueryOptions<BackupEntry[]> = {}) {
  return useCheckedCommandQuery("backup_list", backupListSchema, undefined, options);
}

/** The newest backup's time in Unix milliseconds; null for an empty folder. */
export function newestBackupMillis(entries: readonly BackupEntry[]): number | null {
  let newest: number | null = null;
  for (const entry of entries) {
    if (newest === null || entry.created_at > newest) newest = entry.created_at;
  }
  return newest;
}

/** The last backup's time (Unix milliseconds, null for none yet), or undefined while unknown. */
export type LastBackup = number | null | undefined;

/**
 * The answer from the list; when the folder cannot be listed, the time the automatic backups
 * record (in the diagnostics) is the best left, and without that too it is unknown.
 */
export function lastBackupFrom(
  list: { data?: readonly BackupEntry[] | undefined; isError: boolean },
  diagnostics: Pick<Diagnostics, "last_backup_at"> | undefined,
): LastBackup {
  if (list.data !== undefined) return newestBackupMillis(list.data);
  if (!list.isError || diagnostics === undefined) return undefined;
  return diagnostics.last_backup_at === null ? null : diagnostics.last_backup_at * 1000;
}

/**
 * The last backup's time. `watch` asks the folder again every minute, for a place that stays on
 * screen while the maintenance task backs up behind it.
 */
export function useLastBackup({ enabled = true, watch = false }: { enabled?: boolean; watch?: boolean } = {}): LastBackup {
  const list = useBackupList({ enabled, ...(watch ? { refetchInterval: 60_000 } : {}) });
  const diagnostics = useDiagnostics();
  return lastBackupFrom(list, diagnostics.data);
}

/** Draws the caller again every minute, so an age on screen ("5m ago") keeps up without a reply. */
export function useEveryMinute(): void {
  const [, setTick] = useState(0);
  useEffect(() => {
    const timer = window.setInterval(() => setTick((tick) => tick + 1), 60_000);
    return () => window.clearInterval(timer);
  }, []);
}
