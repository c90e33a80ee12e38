import { describe, expect, it } from "vitest";
import { backupState } from "../components/frame/StatusBar";
import { lastBackupLine } from "../pages/backup/backupRules";
import { lastBackupFrom, newestBackupMillis, type BackupEntry } from "./backups";
import { formatDateTime } from "./format";

const NOW = new Date(2026, 11, 14, 15, 0).getTime();
const entry = (agoMillis: number): BackupEntry => ({ file: `backup-${NOW - agoMillis}.enc`, size: 1536, created_at: NOW - agoMillis });
const SET_UP = { backup_configured: true, last_verify_ok: true, restore_pending: false };

type Case = {
  list: { data?: BackupEntry[]; isError: boolean };
  /** What the automatic backups recorded, in Unix seconds. */
  recorded: number | null | "unread";
  bar: string | null;
  card: string;
};

// The status bar and the backup card read one time; each case checks both say the same.
describe("the last backup's time, in the status bar and on the backup card", () => {
  it.each<[string, Case]>([
    ["an empty folder", { list: { data: [], isError: false }, recorded: null, bar: "No backup yet", card: "Last backup: never" }],
    [
      "a backup made with Backup now, which the automatic backups never recorded",
      { list: { data: [entry(20_000)], isError: false }, recorded: null, bar: "Backed up just now", card: `Last backup: ${formatDateTime(NOW - 20_000)}` },
    ],
    [
      "a manual backup newer than the automatic one",
      {
        list: { data: [entry(5 * 60_000), entry(3 * 3_600_000)], isError: false },
        recorded: (NOW - 3 * 3_600_000) / 1000,
        bar: "Backed up 5m ago",
        card: `Last backup: ${formatDateTime(NOW - 5 * 60_000)}`,
      },
    ],
    [
      "a list in any order: the newest file counts",
      {
        list: { data: [entry(2 * 86_400_000), entry(90 * 60_000), entry(3 * 86_400_000)], isError: false },
        recorded: null,
        bar: "Backed up 1h ago",
        card: `Last backup: ${formatDateTime(NOW - 90 * 60_000)}`,
      },
    ],
    [
      "an automatic backup recorded whose file has gone from the folder",
      { list: { data: [], isError: false }, recorded: (NOW - 60_000) / 1000, bar: "No backup yet", card: "Last backup: never" },
    ],
    [
      "a folder that cannot be listed: the recorded time stands in",
      { list: { isError: true }, recorded: (NOW - 2 * 3_600_000) / 1000, bar: "Backed up 2h ago", card: `Last backup: ${formatDateTime(NOW - 2 * 3_600_000)}` },
    ],
    ["a folder that cannot be listed and nothing recorded", { list: { isError: true }, recorded: null, bar: "No backup yet", card: "Last backup: never" }],
    ["a folder that cannot be listed and no diagnostics", { list: { isError: true }, recorded: "unread", bar: null, card: "Last backup: —" }],
    ["a list on its way", { list: { isError: false }, recorded: (NOW - 60_000) / 1000, bar: null, card: "Last backup: —" }],
  ])("%s", (_case, { list, recorded, bar, card }) => {
    const last = lastBackupFrom(list, recorded === "unread" ? undefined : { last_backup_at: recorded });
    // The bar shows nothing until it knows.
    expect(last === undefined ? null : backupState(SET_UP, last, NOW).text).toBe(bar);
    expect(lastBackupLine(last)).toBe(card);
  });

  it("keeps the bar's warnings whatever the time", () => {
    const last = newestBackupMillis([entry(30_000)]);
    expect(backupState({ ...SET_UP, last_verify_ok: false }, last, NOW)).toEqual({
      text: "Backed up just now",
      tooltip: "The last backup check failed — open Backup and check it",
      tone: "critical",
    });
    expect(backupState({ ...SET_UP, backup_configured: false }, last, NOW).text).toBe("No backup set up");
    expect(backupState({ ...SET_UP, restore_pending: true }, last, NOW).text).toBe("Restore prepared · restart to finish");
  });
});
