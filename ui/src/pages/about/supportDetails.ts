import type { Diagnostics } from "../../lib/diagnostics";
import { formatDateTime } from "../../lib/format";

/** The "Last Backup Check" words, shared by the card and the copied details. */
export function verifyText(lastVerifyOk: boolean | null): string {
  if (lastVerifyOk === null) {
    return "Never checked";
  }
  return lastVerifyOk ? "Passed — restorable" : "FAILED — open Backup and check";
}

function line(label: string, value: string): string {
  return `${label.padEnd(16, " ")}${value}`;
}

/**
 * The text support staff ask for, one fact a line with the labels lined up, so it reads well when
 * pasted into a chat or an e-mail.
 */
export function supportDetails(diagnostics: Diagnostics, newestBackupMillis: number | null, now: Date = new Date()): string {
  const computerId = diagnostics.computer_id ?? "";
  return [
    "Ferovanta support details",
    line("Generated:", formatDateTime(now)),
    "",
    line("Version:", `${diagnostics.version} (database schema v${diagnostics.schema_version})`),
    line("Computer ID:", computerId === "" ? "unavailable" : computerId),
    "",
    line("Auto backup:", diagnostics.backup_configured ? "on" : "NOT SET UP — no passphrase"),
    line("Last backup:", newestBackupMillis === null ? "none yet" : formatDateTime(newestBackupMillis)),
    line("Last check:", verifyText(diagnostics.last_verify_ok)),
    line("Copy folder:", diagnostics.backup_copy_dir ?? "none"),
    line("Drive backup:", diagnostics.drive_configured ? "available" : "not available in this build"),
    "",
    line("Database:", diagnostics.database_path),
    line("Backups:", diagnostics.backups_dir),
    line("Exports:", diagnostics.exports_dir),
    line("Logs:", diagnostics.logs_dir),
  ].join("\n");
}

/** The message after a stock repair that changed n products. */
export function repairMessage(n: number): string {
  if (n === 0) {
    return "Stock figures already match the ledger — nothing to repair.";
  }
  return n === 1 ? `Stock figures repaired for ${n} product.` : `Stock figures repaired for ${n} products.`;
}
