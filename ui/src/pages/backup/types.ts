import { z } from "../../lib/zod";

export { backupEntrySchema, backupListSchema, type BackupEntry } from "../../lib/backups";

export const verifyReportSchema = z.object({
  file: z.string(),
  ok: z.boolean(),
  detail: z.string(),
  schema_version: z.number().nullable(),
  sales: z.number().nullable(),
  products: z.number().nullable(),
});
export type VerifyReport = z.infer<typeof verifyReportSchema>;

export const cloudBackupSchema = z.object({
  id: z.string(),
  file_name: z.string(),
  size_bytes: z.number(),
  created_at: z.string(),
});
export type CloudBackup = z.infer<typeof cloudBackupSchema>;

export const driveFileSchema = z.object({ id: z.string(), name: z.string(), size: z.number(), created: z.string() });
export type DriveFile = z.infer<typeof driveFileSchema>;

export const driveStatusSchema = z.object({ configured: z.boolean(), connected: z.boolean() });
export type DriveStatus = z.infer<typeof driveStatusSchema>;

export const settingsSchema = z.record(z.string(), z.string());

export const cloudListSchema = z.array(cloudBackupSchema);
export const driveListSchema = z.array(driveFileSchema);
