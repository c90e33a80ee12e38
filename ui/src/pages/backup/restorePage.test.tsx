import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { screen, waitFor, within } from "@testing-library/react";
import { renderRoutes } from "../../test/routes";
import { diagnosticsReply } from "../../test/diagnostics";
import { installFakeShell, CORE_REFUSAL, removeFakeShell, type FakeHandler } from "../../test/shell";
import { formatDateTime } from "../../lib/format";
import { toast } from "../../lib/toast";
import { RestorePage } from "./RestorePage";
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

const FIRST: BackupEntry = { file: "backup-1767605820000.enc", size: 1536, created_at: 1767605820000 };
const SECOND: BackupEntry = { file: "backup-1767692220000.enc", size: 4096, created_at: 1767692220000 };
const CLOUD = { id: "c-1", file_name: SECOND.file, size_bytes: 2_097_152, sha256: "0".repeat(64), machine_id: "m", app_version: null, status: "complete", created_at: "2026-01-06T09:37:00Z", completed_at: null };
const DRIVE = [
  { id: "d-1", name: "backup-1767692220000.enc", size: 4096, created: "2026-01-06T09:37:00Z" },
  { id: "d-2", name: "backup-1767605820000.enc", size: 1536, created: "" },
];

function fakeCore(overrides: Record<string, FakeHandler> = {}) {
  return installFakeShell({
    backup_list: () => ({ ok: [SECOND, FIRST] }),
    cloud_list: () => CORE_REFUSAL,
    drive_status: () => ({ ok: { configured: false, connected: false } }),
    backup_restore: () => ({ ok: null }),
    cloud_restore: () => ({ ok: null }),
    drive_restore: () => ({ ok: null }),
    ...overrides,
  });
}

function open() {
  return renderRoutes("/restore", [["/restore", RestorePage]]);
}

async function section(testId: string) {
  return screen.findByTestId(testId);
}

/** Chooses an entry of a section, types its passphrase, and confirms in the dialog. */
async function restore(user: ReturnType<typeof open>["user"], testId: string, entry: string, passphrase: string, button: string) {
  const card = await section(testId);
  await user.click(await within(card).findByRole("radio", { name: entry }));
  if (passphrase !== "") {
    await user.type(within(card).getByPlaceholderText("Saved passphrase"), passphrase);
  }
  await user.click(within(card).getByRole("button", { name: button }));
  const dialog = await screen.findByRole("alertdialog");
  await user.click(within(dialog).getByRole("button", { name: "Restore and replace data" }));
}

describe("the restore page", () => {
  it.each([
    ["blank", "", { file: FIRST.file }],
    ["spaces", "   ", { file: FIRST.file }],
    ["with spaces round it", " pass ", { file: FIRST.file, passphrase: " pass " }],
  ])("restores a local backup with the passphrase %s and then offers the restart", async (_case, typed, args) => {
    const shell = fakeCore({ app_restart: () => ({ err: { code: "MESSAGE", message: "cannot restart" } }) });
    const { user } = open();
    await restore(user, "restore-local", formatDateTime(FIRST.created_at), typed, "Restore");
    expect(await screen.findByText("Restore prepared", { selector: "h2" })).toBeTruthy();
    expect(shell.callsOf("backup_restore").map((call) => call.args)).toStrictEqual([args]);
    expect(screen.getByTestId("restore-prepared").textContent).toContain(
      "Restart the app to complete the restore. Your current data is kept as ferovanta.pre-restore.db.Anything entered before the restart will be replaced by the backup.",
    );
    await user.click(screen.getByRole("button", { name: "Restart now" }));
    await waitFor(() => expect(shell.callsOf("app_restart")).toHaveLength(1));
    // The refusal is swallowed: no toast says it.
    expect(screen.queryByText("cannot restart")).toBeNull();
  });

  it.each([
    ["restore-local", "Restore", {}],
    ["restore-cloud", "Restore from Cloud", { cloud_list: () => ({ ok: [CLOUD] }) }],
    ["restore-drive", "Restore from Drive", { drive_status: () => ({ ok: { configured: true, connected: true } }), drive_list: () => ({ ok: DRIVE }) }],
  ])("%s asks for a choice first", async (testId, button, overrides: Record<string, FakeHandler>) => {
    fakeCore(overrides);
    const { user } = open();
    const card = await section(testId);
    await within(card).findAllByRole("radio");
    await user.click(within(card).getByRole("button", { name: button }));
    expect(await screen.findByText("Select a backup")).toBeTruthy();
    expect(screen.queryByRole("alertdialog")).toBeNull();
  });

  it("names the backup in the dialog, and says this file once the choice has left the list", async () => {
    let listed = [SECOND, FIRST];
    fakeCore({ backup_list: () => ({ ok: listed }) });
    const { user, client } = open();
    const card = await section("restore-local");
    await user.click(await within(card).findByRole("radio", { name: formatDateTime(FIRST.created_at) }));
    await user.click(within(card).getByRole("button", { name: "Restore" }));
    const dialog = await screen.findByRole("alertdialog");
    expect(within(dialog).getByText("Replace all data with this backup?")).toBeTruthy();
    expect(within(dialog).getByText(/^Everything currently in Ferovanta/).textContent).toBe(
      `Everything currently in Ferovanta — sales, purchases, stock and masters — is replaced with the backup from ${formatDateTime(FIRST.created_at)}. Your current data is kept alongside as ferovanta.pre-restore.db. The restore is completed when the app restarts: anything entered before then will be replaced as well.`,
    );
    listed = [SECOND];
    await client.invalidateQueries({ queryKey: ["backup_list"] });
    await waitFor(() =>
      expect(within(dialog).getByText(/^Everything currently in Ferovanta/).textContent).toBe(
        "Everything currently in Ferovanta — sales, purchases, stock and masters — is replaced with the backup from this file. Your current data is kept alongside as ferovanta.pre-restore.db. The restore is completed when the app restarts: anything entered before then will be replaced as well.",
      ),
    );
    await user.click(within(dialog).getByRole("button", { name: "Keep current data" }));
    await waitFor(() => expect(screen.queryByRole("alertdialog")).toBeNull());
  });

  it("says why the Cloud list is missing instead of raising a toast, and names the Drive as unavailable", async () => {
    fakeCore({ drive_status: () => CORE_REFUSAL });
    open();
    const cloud = await section("restore-cloud");
    expect(
      await within(cloud).findByText("Cannot reach Ferovanta Cloud right now. Check the internet connection and try again."),
    ).toBeTruthy();
    expect(screen.queryByText("Database error: database is locked")).toBeNull();
    const drive = await section("restore-drive");
    expect(await within(drive).findByText("Unavailable")).toBeTruthy();
    expect(within(drive).getByText("Connect Google Drive on the Backup screen to restore from the cloud.")).toBeTruthy();
    expect(within(drive).queryByRole("button", { name: "Restore from Drive" })).toBeNull();
  });

  it("restores from the Cloud and from Drive by their ids, with the typed passphrase as typed", async () => {
    const shell = fakeCore({
      cloud_list: () => ({ ok: [CLOUD] }),
      drive_status: () => ({ ok: { configured: true, connected: true } }),
      drive_list: () => ({ ok: DRIVE }),
    });
    const { user } = open();
    const cloudLabel = `${formatDateTime(CLOUD.created_at)} · 2.0 MB`;
    expect(await within(await section("restore-cloud")).findByRole("radio", { name: cloudLabel })).toBeTruthy();
    // A Drive file without a creation time is listed by its name.
    await restore(user, "restore-drive", DRIVE[1]!.name, "pass ", "Restore from Drive");
    await screen.findByTestId("restore-prepared");
    expect(shell.callsOf("drive_restore").map((call) => call.args)).toStrictEqual([{ file_id: "d-2", passphrase: "pass " }]);
  });

  it("keeps the page and the dialog when the restore is refused", async () => {
    fakeCore({ backup_restore: () => ({ err: { code: "MESSAGE", message: "Wrong passphrase or corrupted backup" } }) });
    const { user } = open();
    await restore(user, "restore-local", formatDateTime(SECOND.created_at), "wrong", "Restore");
    expect(await screen.findByText("Wrong passphrase or corrupted backup")).toBeTruthy();
    expect(screen.queryByTestId("restore-prepared")).toBeNull();
    expect(within(screen.getByRole("alertdialog")).getByRole("button", { name: "Restore and replace data" }).hasAttribute("disabled")).toBe(false);
  });

  it("shows an empty local list with its own sentence", async () => {
    fakeCore({ backup_list: () => ({ ok: [] }) });
    open();
    expect(await within(await section("restore-local")).findByText("No local backups")).toBeTruthy();
  });

  it("says which sources this build lacks, without asking them or blaming the connection", async () => {
    const shell = fakeCore({ app_diagnostics: () => diagnosticsReply({ cloud_configured: false, drive_configured: false }) });
    open();
    const cloud = await section("restore-cloud");
    expect(await within(cloud).findByText("Not available in this build")).toBeTruthy();
    expect(within(cloud).getByText("Unavailable")).toBeTruthy();
    expect(within(cloud).queryByRole("button", { name: "Restore from Cloud" })).toBeNull();
    const drive = await section("restore-drive");
    expect(await within(drive).findByText("Not available in this build")).toBeTruthy();
    expect(within(drive).queryByText(/Connect Google Drive/)).toBeNull();
    expect(screen.queryByText(/internet connection/)).toBeNull();
    expect(shell.callsOf("cloud_list")).toEqual([]);
    // The local source is this build's own, and stays.
    expect(await within(await section("restore-local")).findAllByRole("radio")).toHaveLength(2);
  });

  it("lists the Cloud as before in a build that has its address", async () => {
    fakeCore({ app_diagnostics: () => diagnosticsReply({ cloud_configured: true }), cloud_list: () => ({ ok: [CLOUD] }) });
    open();
    const cloud = await section("restore-cloud");
    expect(await within(cloud).findByRole("radio", { name: `${formatDateTime(CLOUD.created_at)} · 2.0 MB` })).toBeTruthy();
    expect(within(cloud).queryByText("Not available in this build")).toBeNull();
  });
});
