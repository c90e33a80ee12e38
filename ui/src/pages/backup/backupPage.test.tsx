import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { screen, waitFor, within } from "@testing-library/react";
import { renderRoutes } from "../../test/routes";
import { diagnosticsReply } from "../../test/diagnostics";
import { installFakeShell, CORE_REFUSAL, removeFakeShell, type FakeHandler } from "../../test/shell";
import { formatDateTime } from "../../lib/format";
import { toast } from "../../lib/toast";
import { BackupPage } from "./BackupPage";
import type { BackupEntry } from "./types";

beforeEach(() => {
  // The router restores the scroll position on every navigation, which jsdom does not do.
  vi.spyOn(window, "scrollTo").mockImplementation(() => undefined);
});

afterEach(() => {
  removeFakeShell();
  // The toasts live in one store for the whole file; a leftover would answer the next test.
  toast.dismiss();
});

const OLDER: BackupEntry = { file: "backup-1767605820000.enc", size: 1536, created_at: 1767605820000 };
const NEWER: BackupEntry = { file: "backup-1767692220000.enc", size: 2_097_152, created_at: 1767692220000 };

/**
 * A core holding settings that the page's writes change, a list of backups, and Drive and Cloud as
 * they answer before their own work lands, unless a test says otherwise.
 */
function fakeCore(settings: Record<string, string>, overrides: Record<string, FakeHandler> = {}) {
  const stored: Record<string, string> = { ...settings };
  const shell = installFakeShell({
    get_settings: () => ({ ok: { ...stored } }),
    set_setting: ({ key, value }) => {
      if (key === "backup_passphrase") {
        stored.backup_passphrase_set = value === "" ? "0" : "1";
      } else {
        stored[String(key)] = String(value);
      }
      return { ok: null };
    },
    backup_location: () => ({ ok: "/home/shop/.local/share/in.ferovanta.desktop/backups" }),
    backup_list: () => ({ ok: [NEWER, OLDER] }),
    drive_status: () => ({ ok: { configured: false, connected: false } }),
    cloud_backup_now: () => CORE_REFUSAL,
    ...overrides,
  });
  return { shell, stored };
}

function open() {
  return renderRoutes("/backup", [["/backup", BackupPage]]);
}

describe("the backup page without a passphrase", () => {
  it("asks for one, lists the backups with Check disabled, and hides the other cards", async () => {
    fakeCore({ backup_passphrase_set: "0" });
    open();
    expect(await screen.findByRole("heading", { name: "Choose a backup passphrase" })).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Cancel" })).toBeNull();
    expect(screen.queryByTestId("automatic-backup")).toBeNull();
    expect(screen.queryByTestId("cloud-card")).toBeNull();
    const rows = await screen.findAllByTestId("backup-row");
    expect(rows.map((row) => row.getAttribute("data-file"))).toEqual([NEWER.file, OLDER.file]);
    expect(within(rows[0]!).getByText("2.0 MB")).toBeTruthy();
    expect(within(rows[1]!).getByText(formatDateTime(OLDER.created_at))).toBeTruthy();
    for (const row of rows) {
      expect(within(row).getByRole("button", { name: "Check" }).hasAttribute("disabled")).toBe(true);
    }
    expect((await screen.findByTestId("backup-location")).textContent).toBe("Local backups: /home/shop/.local/share/in.ferovanta.desktop/backups");
  });

  it("stores the passphrase exactly as typed, trailing space included, and then shows the full page", async () => {
    const { shell } = fakeCore({ backup_passphrase_set: "0" });
    const { user } = open();
    await user.type(await screen.findByPlaceholderText("At least 8 characters"), "abcdefgh ");
    await user.type(screen.getByPlaceholderText("Type it again"), "abcdefgh {Enter}");
    expect(await screen.findByText("Passphrase saved")).toBeTruthy();
    expect(shell.callsOf("set_setting").map((call) => call.args)).toEqual([{ key: "backup_passphrase", value: "abcdefgh " }]);
    expect(await screen.findByText(/Passphrase saved\. Backups are encrypted/)).toBeTruthy();
    // No automatic backup is recorded, yet the folder holds two: the newest is the last backup.
    expect((await screen.findByTestId("last-backup")).textContent).toBe(`Last backup: ${formatDateTime(NEWER.created_at)}`);
  });

  it.each([
    ["  abcdefg  ", "  abcdefg  ", "Use at least 8 characters"],
    ["abcdefgh ", "abcdefgh", "The two passphrases do not match"],
  ])("refuses %j confirmed as %j", async (first, second, message) => {
    const { shell } = fakeCore({ backup_passphrase_set: "0" });
    const { user } = open();
    await user.type(await screen.findByPlaceholderText("At least 8 characters"), first);
    await user.type(screen.getByPlaceholderText("Type it again"), second);
    await user.click(screen.getByRole("button", { name: "Save passphrase" }));
    expect(await screen.findByText(message)).toBeTruthy();
    expect(shell.callsOf("set_setting")).toEqual([]);
  });
});

describe("the backup page with a passphrase", () => {
  const SET = { backup_passphrase_set: "1" };

  it("shows a failed drill without a detail as failed, and Backup now moves the last backup to the new file", async () => {
    const recorded = String(Math.floor(OLDER.created_at / 1000));
    const files = [NEWER, OLDER];
    const made: BackupEntry = { file: "backup-1767700000000.enc", size: 4096, created_at: 1767700000000 };
    const { shell } = fakeCore(
      { ...SET, last_local_backup_at: recorded, last_verify_at: recorded, last_verify_ok: "0", last_verify_detail: "" },
      {
        backup_list: () => ({ ok: [...files] }),
        backup_create: () => {
          files.unshift(made);
          return { ok: made.file };
        },
      },
    );
    const { user, refreshed } = open();
    expect((await screen.findByTestId("verify-status")).textContent).toBe(`Checked ${formatDateTime(OLDER.created_at)} — failed`);
    // The newest file, not the time the automatic backups recorded.
    await waitFor(() => expect(screen.getByTestId("last-backup").textContent).toBe(`Last backup: ${formatDateTime(NEWER.created_at)}`));
    await user.click(screen.getByRole("button", { name: "Backup now" }));
    expect(await screen.findByText("Encrypted backup created")).toBeTruthy();
    expect(shell.callsOf("backup_create").map((call) => call.args)).toEqual([{}]);
    // The diagnostics and the list carry the status bar's backup state.
    expect(refreshed()).toEqual([["backup_list"], ["get_settings"], ["app_diagnostics"]]);
    await waitFor(() => expect(screen.getByTestId("last-backup").textContent).toBe(`Last backup: ${formatDateTime(made.created_at)}`));
    expect(screen.getByTestId("verify-status").textContent).toBe(`Checked ${formatDateTime(OLDER.created_at)} — failed`);
  });

  it("changes the passphrase through the form that Change opens, and Cancel closes it unsaved", async () => {
    const { shell } = fakeCore(SET);
    const { user } = open();
    await user.click(await screen.findByRole("button", { name: "Change" }));
    await user.type(screen.getByPlaceholderText("At least 8 characters"), "new phrase");
    await user.click(screen.getByRole("button", { name: "Cancel" }));
    expect(screen.queryByPlaceholderText("At least 8 characters")).toBeNull();
    await user.click(screen.getByRole("button", { name: "Change" }));
    await user.type(screen.getByPlaceholderText("At least 8 characters"), "new phrase");
    await user.type(screen.getByPlaceholderText("Type it again"), "new phrase");
    await user.click(screen.getByRole("button", { name: "Save passphrase" }));
    await waitFor(() => expect(screen.queryByPlaceholderText("At least 8 characters")).toBeNull());
    expect(shell.callsOf("set_setting").map((call) => call.args)).toEqual([{ key: "backup_passphrase", value: "new phrase" }]);
    expect(screen.getByRole("button", { name: "Change" })).toBeTruthy();
  });

  it("unticking writes 0 and hides the interval; ticking writes 1 and shows the stored one", async () => {
    const { shell } = fakeCore({ ...SET, local_backup_interval_hours: "168" });
    const { user } = open();
    const box = await screen.findByRole("checkbox", { name: "Back up automatically" });
    expect((screen.getByRole("combobox", { name: "Backup interval" }) as HTMLSelectElement).value).toBe("168");
    await user.click(box);
    await waitFor(() => expect(screen.queryByRole("combobox", { name: "Backup interval" })).toBeNull());
    await user.click(screen.getByRole("checkbox", { name: "Back up automatically" }));
    const select = (await screen.findByRole("combobox", { name: "Backup interval" })) as HTMLSelectElement;
    expect(select.value).toBe("168");
    expect([...select.options].map((option) => option.textContent)).toEqual(["Every 6 hours", "Every 12 hours", "Daily", "Weekly"]);
    await user.selectOptions(select, "12");
    await waitFor(() => expect(shell.callsOf("set_setting")).toHaveLength(3));
    expect(shell.callsOf("set_setting").map((call) => call.args)).toEqual([
      { key: "local_auto_backup", value: "0" },
      { key: "local_auto_backup", value: "1" },
      { key: "local_backup_interval_hours", value: "12" },
    ]);
  });

  it("shows Daily when no interval is stored", async () => {
    fakeCore(SET);
    open();
    expect(((await screen.findByRole("combobox", { name: "Backup interval" })) as HTMLSelectElement).value).toBe("24");
  });

  it.each([
    ["  /media/usb/backups  ", "/media/usb/backups"],
    ["", ""],
  ])("saves the copy folder %j as %j", async (typed, stored) => {
    const { shell } = fakeCore({ ...SET, backup_copy_dir: "/media/old" });
    const { user } = open();
    const input = await screen.findByPlaceholderText("/media/usb/Ferovanta-backups");
    expect((input as HTMLInputElement).value).toBe("/media/old");
    await user.clear(input);
    if (typed !== "") {
      await user.type(input, typed);
    }
    await user.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(shell.callsOf("set_setting").map((call) => call.args)).toEqual([{ key: "backup_copy_dir", value: stored }]));
  });

  it("checks one backup and shows the answer under its row only", async () => {
    const { shell } = fakeCore(SET, {
      backup_verify: ({ file }) =>
        file === OLDER.file
          ? { ok: { file, ok: false, detail: "Wrong passphrase or corrupted backup", schema_version: null, sales: null, products: null } }
          : { ok: { file, ok: true, detail: "Restorable — 3 products, 1 sale entries.", schema_version: 6, sales: 1, products: 3 } },
    });
    const { user } = open();
    const rows = await screen.findAllByTestId("backup-row");
    await user.click(within(rows[1]!).getByRole("button", { name: "Check" }));
    const detail = await within(rows[1]!).findByTestId("verify-detail");
    expect(detail.textContent).toBe("Wrong passphrase or corrupted backup");
    expect(detail.getAttribute("data-ok")).toBe("false");
    expect(within(rows[0]!).queryByTestId("verify-detail")).toBeNull();
    await user.click(within(rows[0]!).getByRole("button", { name: "Check" }));
    expect((await within(rows[0]!).findByTestId("verify-detail")).textContent).toBe("Restorable — 3 products, 1 sale entries.");
    expect(shell.callsOf("backup_verify").map((call) => call.args)).toEqual([{ file: OLDER.file }, { file: NEWER.file }]);
  });

  it("shows the core's sentence when the Cloud upload fails, and lists the local backup it kept", async () => {
    // The core makes the local backup before the upload fails, and keeps it.
    const kept: BackupEntry = { file: "backup-1767778620000.enc", size: 4096, created_at: 1767778620000 };
    let listed = [NEWER, OLDER];
    fakeCore(SET, {
      backup_list: () => ({ ok: listed }),
      cloud_backup_now: () => {
        listed = [kept, NEWER, OLDER];
        return { err: { code: "MESSAGE", message: "Cannot reach Ferovanta Cloud: no address is configured for this service in this build" } };
      },
    });
    const { user } = open();
    await waitFor(() => expect(screen.getAllByTestId("backup-row")).toHaveLength(2));
    await user.click(await screen.findByRole("button", { name: "Backup to Cloud now" }));
    expect(
      await screen.findByText("Cannot reach Ferovanta Cloud: no address is configured for this service in this build"),
    ).toBeTruthy();
    expect(screen.getByRole("button", { name: "Backup to Cloud now" }).hasAttribute("disabled")).toBe(false);
    await waitFor(() => expect(screen.getAllByTestId("backup-row")).toHaveLength(3));
  });

  it.each([
    ["answers not configured", { ok: { configured: false, connected: false } }, "Unavailable", "Google Drive backup is not available in this build."],
    ["fails", CORE_REFUSAL, "Unavailable", "Google Drive backup is not available in this build."],
    ["is configured", { ok: { configured: true, connected: false } }, "Not connected", "Connect Google Drive"],
    ["is connected", { ok: { configured: true, connected: true } }, "Connected", "Backup to Drive now"],
  ])("draws Drive when its status %s", async (_case, reply, badge, shown) => {
    fakeCore(SET, { drive_status: () => reply });
    open();
    const card = await screen.findByTestId("drive-card");
    expect(await within(card).findByText(badge)).toBeTruthy();
    expect(within(card).getByText((text) => text.startsWith(shown))).toBeTruthy();
  });

  it("asks before leaving with a copy folder typed but not saved", async () => {
    fakeCore(SET);
    const { user, router, location } = open();
    await user.type(await screen.findByPlaceholderText("/media/usb/Ferovanta-backups"), "/media/usb");
    void router.navigate({ to: "/elsewhere" });
    const dialog = await screen.findByRole("alertdialog");
    expect(within(dialog).getByText("Leave without saving?")).toBeTruthy();
    await user.click(within(dialog).getByRole("button", { name: "Keep editing" }));
    expect(location()).toBe("/backup");
  });

  it("writes the Drive switch", async () => {
    const { shell } = fakeCore(SET, { drive_status: () => ({ ok: { configured: true, connected: true } }) });
    const { user } = open();
    await user.click(await screen.findByRole("checkbox", { name: "Also upload every automatic backup" }));
    await waitFor(() => expect(shell.callsOf("set_setting").map((call) => call.args)).toEqual([{ key: "drive_auto_backup", value: "1" }]));
  });

  it.each([
    ["a build without the maker's address", false, true, false],
    ["a build with it", true, false, true],
  ])("draws the Cloud card of %s", async (_case, inBuild, disabled, uploads) => {
    const { shell } = fakeCore(
      { ...SET, cloud_auto_backup: "1", last_cloud_backup_at: "1767605820" },
      {
        app_diagnostics: () => diagnosticsReply({ cloud_configured: inBuild }),
        cloud_backup_now: () => ({ err: { code: "MESSAGE", message: "Ferovanta Cloud refused that request" } }),
      },
    );
    const { user } = open();
    const card = await screen.findByTestId("cloud-card");
    const button = within(card).getByRole("button", { name: "Backup to Cloud now" });
    await waitFor(() => expect(button.hasAttribute("disabled")).toBe(disabled));
    const box = within(card).getByRole("checkbox", { name: "Also upload automatically, once per backup interval" }) as HTMLInputElement;
    expect(box.disabled).toBe(disabled);
    expect(box.checked).toBe(!disabled);
    expect(within(card).queryByText("Not available in this build") !== null).toBe(disabled);
    expect(within(card).queryByText("Unavailable") !== null).toBe(disabled);
    expect(within(card).queryByText(/^Last upload /) !== null).toBe(!disabled);
    await user.click(button);
    await waitFor(() => expect(shell.callsOf("cloud_backup_now")).toHaveLength(uploads ? 1 : 0));
    expect(screen.queryByText(/internet connection/)).toBeNull();
  });
});
