import type { Diagnostics } from "../lib/diagnostics";

/**
 * An `app_diagnostics` reply of a build without any service address, a passphrase saved and no
 * restore staged; a test changes what it is about.
 */
export function diagnosticsReply(extra: Partial<Diagnostics> = {}): { ok: Diagnostics } {
  return {
    ok: {
      app_name: "Ferovanta",
      vendor: "Ferovanta Software",
      version: "0.9.0",
      drive_configured: false,
      cloud_configured: false,
      trade_configured: false,
      update_configured: false,
      app_data_dir: "/d",
      database_path: "/d/ferovanta.db",
      backups_dir: "/d/backups",
      exports_dir: "/d/exports",
      logs_dir: "/d/logs",
      schema_version: 6,
      backup_configured: true,
      last_backup_at: null,
      last_verify_ok: null,
      backup_copy_dir: null,
      restore_pending: false,
      computer_id: "a".repeat(64),
      ...extra,
    },
  };
}
