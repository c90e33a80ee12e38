import { formatDateTime } from "../../lib/format";

/** A backup's size as the lists show it: bytes, whole kilobytes, or megabytes to one decimal. */
export function formatSize(bytes: number): string {
  if (bytes >= 1_048_576) {
    return `${(bytes / 1_048_576).toFixed(1)} MB`;
  }
  if (bytes >= 1024) {
    return `${Math.round(bytes / 1024)} KB`;
  }
  return `${bytes} B`;
}

/**
 * A time kept in the settings table (Unix seconds as text), or undefined when it is not there, so
 * the caller can say "never" in its own words. Text that is not a number reads as "—".
 */
export function settingsTime(value: string | undefined): string | undefined {
  if (value === undefined || value === "") {
    return undefined;
  }
  const seconds = Number(value.trim());
  return formatDateTime(value.trim() === "" || !Number.isFinite(seconds) ? Number.NaN : seconds * 1000);
}

export type Settings = Readonly<Record<string, string>>;

export type VerifyLine = { when: string; outcome: string; ok: boolean };

/**
 * The card's line for the last backup (Unix milliseconds, the newest file in the backups folder,
 * the same time the status bar gives), "never" for none and a dash while it is not known.
 */
export function lastBackupLine(lastBackup: number | null | undefined): string {
  return `Last backup: ${lastBackup === undefined ? "—" : lastBackup === null ? "never" : formatDateTime(lastBackup)}`;
}

/** The weekly drill's outcome, or null before its first run. */
export function verifyLine(settings: Settings): VerifyLine | null {
  const when = settingsTime(settings.last_verify_at);
  if (when === undefined) {
    return null;
  }
  if (settings.last_verify_ok === "1") {
    return { when, outcome: "restorable", ok: true };
  }
  const detail = settings.last_verify_detail ?? "";
  return { when, outcome: detail === "" ? "failed" : detail, ok: false };
}

/**
 * Why a new passphrase cannot be saved, or null. Length is judged on the trimmed text, but the two
 * inputs must match exactly and the first is stored as typed, spaces and all.
 */
export function passphraseIssue(first: string, second: string): string | null {
  if (first.trim().length < 8) {
    return "Use at least 8 characters";
  }
  if (first !== second) {
    return "The two passphrases do not match";
  }
  return null;
}

export const INTERVALS: ReadonlyArray<{ value: string; label: string }> = [
  { value: "6", label: "Every 6 hours" },
  { value: "12", label: "Every 12 hours" },
  { value: "24", label: "Daily" },
  { value: "168", label: "Weekly" },
];

/**
 * A restore's arguments. The passphrase goes exactly as typed: a stored one may carry spaces at
 * its ends, and the core tries the typed text before its trimmed form. A blank field means the
 * stored passphrase, which the core uses when none is sent.
 */
export function restoreArgs<K extends string>(key: K, id: string, typed: string): Record<K, string> & { passphrase?: string } {
  const args = { [key]: id } as Record<K, string> & { passphrase?: string };
  if (typed.trim() !== "") {
    args.passphrase = typed;
  }
  return args;
}
