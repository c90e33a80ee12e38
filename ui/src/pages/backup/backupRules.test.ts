import { describe, expect, it } from "vitest";
import { formatSize, passphraseIssue, restoreArgs, settingsTime, verifyLine } from "./backupRules";
import { driveLook } from "./queries";

// 05 Jan 2026, 3:07 PM where the test runs, as the settings table keeps it (Unix seconds).
const JAN_5_SECONDS = String(new Date(2026, 0, 5, 15, 7).getTime() / 1000);

describe("the passphrase form's checks", () => {
  it.each([
    ["seven characters inside spaces", "  abcdefg  ", "  abcdefg  ", "Use at least 8 characters"],
    ["spaces only", "          ", "          ", "Use at least 8 characters"],
    ["eight characters and a trailing space", "abcdefgh ", "abcdefgh ", null],
    ["inputs differing only by a trailing space", "abcdefgh ", "abcdefgh", "The two passphrases do not match"],
    ["inputs differing in case", "Abcdefgh", "abcdefgh", "The two passphrases do not match"],
  ])("%s", (_case, first, second, issue) => {
    expect(passphraseIssue(first, second)).toBe(issue);
  });
});

describe("sizes and times", () => {
  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1 KB"],
    [1535, "1 KB"],
    [1536, "2 KB"],
    [1_048_575, "1024 KB"],
    [1_048_576, "1.0 MB"],
    [209_715_200, "200.0 MB"],
  ])("%d bytes read %s", (bytes, text) => {
    expect(formatSize(bytes)).toBe(text);
  });

  it.each([
    [undefined, undefined],
    ["", undefined],
    [JAN_5_SECONDS, "05 Jan 2026, 3:07 PM"],
    [` ${JAN_5_SECONDS} `, "05 Jan 2026, 3:07 PM"],
    ["yesterday", "—"],
    ["   ", "—"],
  ])("a settings time %j reads %j", (value, text) => {
    expect(settingsTime(value)).toBe(text);
  });
});

describe("the check line", () => {
  it.each([
    ["never checked", {}, null],
    [
      "a restorable drill",
      { last_local_backup_at: JAN_5_SECONDS, last_verify_at: JAN_5_SECONDS, last_verify_ok: "1", last_verify_detail: "Restorable — 3 products, 1 sale entries." },
      { when: "05 Jan 2026, 3:07 PM", outcome: "restorable", ok: true },
    ],
    [
      "a failed drill with its detail",
      { last_verify_at: JAN_5_SECONDS, last_verify_ok: "0", last_verify_detail: "Wrong passphrase or corrupted backup" },
      { when: "05 Jan 2026, 3:07 PM", outcome: "Wrong passphrase or corrupted backup", ok: false },
    ],
    [
      "a failed drill without a detail",
      { last_verify_at: JAN_5_SECONDS, last_verify_ok: "0", last_verify_detail: "" },
      { when: "05 Jan 2026, 3:07 PM", outcome: "failed", ok: false },
    ],
  ])("%s", (_case, settings, verify) => {
    expect(verifyLine(settings)).toEqual(verify);
  });
});

describe("a restore's arguments", () => {
  it.each([
    ["", { file: "backup-1.enc" }],
    ["   ", { file: "backup-1.enc" }],
    [" pass ", { file: "backup-1.enc", passphrase: " pass " }],
    ["pass", { file: "backup-1.enc", passphrase: "pass" }],
  ])("typed %j sends %j", (typed, args) => {
    expect(restoreArgs("file", "backup-1.enc", typed)).toStrictEqual(args);
  });
});

describe("the Drive badge", () => {
  it.each([
    [undefined, "Unavailable"],
    [{ configured: false, connected: false }, "Unavailable"],
    [{ configured: false, connected: true }, "Unavailable"],
    [{ configured: true, connected: false }, "Not connected"],
    [{ configured: true, connected: true }, "Connected"],
  ])("%j reads %s", (status, badge) => {
    expect(driveLook(status).badge).toBe(badge);
  });
});
