import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { createMemoryHistory, RouterProvider } from "@tanstack/react-router";
import { createAppRouter } from "../../app/router";
import { installPageGuards } from "../../components/frame/pageGuards";
import { diagnosticsReply } from "../../test/diagnostics";
import { renderWithProviders } from "../../test/render";
import { installFakeShell, CORE_REFUSAL, removeFakeShell, type FakeHandler } from "../../test/shell";
import { formatDateTime } from "../../lib/format";
import { createQueryClient } from "../../lib/queryClient";
import { toast } from "../../lib/toast";
import type { BackupEntry } from "./types";

// The backup pages inside the whole frame, so what they do shows in the status bar beside them.

let removeGuards: () => void = () => undefined;
beforeEach(() => {
  removeGuards = installPageGuards();
  vi.spyOn(window, "scrollTo").mockImplementation(() => undefined);
});
afterEach(() => {
  removeGuards();
  removeFakeShell();
  toast.dismiss();
});

const ENTRY: BackupEntry = { file: "backup-1767605820000.enc", size: 1536, created_at: 1767605820000 };
const REPORT = { file: ENTRY.file, ok: true, detail: "Restorable — 0 products, 0 sale entries.", schema_version: 6, sales: 0, products: 0 };
const UPLOADED = { id: "c-1", file_name: ENTRY.file, size_bytes: 1536, sha256: "0".repeat(64), machine_id: "m", app_version: null, status: "complete", created_at: "2026-01-06T09:37:00Z", completed_at: null };

/**
 * A core that keeps the passphrase, the staged restore and the backups folder, answering the
 * diagnostics from them. A backup made here is stamped with the time it is made.
 */
function fakeCore(start: { passphrase: boolean; pending?: boolean; files?: BackupEntry[] }, overrides: Record<string, FakeHandler> = {}) {
  const state = { passphrase: start.passphrase, pending: start.pending ?? false, files: [...(start.files ?? [ENTRY])] };
  const made = () => {
    const at = Date.now();
    const entry = { file: `backup-${at}.enc`, size: 2048, created_at: at };
    state.files.unshift(entry);
    return entry.file;
  };
  const shell = installFakeShell({
    app_diagnostics: () => diagnosticsReply({ backup_configured: state.passphrase, restore_pending: state.pending, cloud_configured: true, drive_configured: true }),
    get_settings: () => ({ ok: { backup_passphrase_set: state.passphrase ? "1" : "0" } }),
    set_setting: ({ key, value }) => {
      if (key === "backup_passphrase") {
        state.passphrase = value !== "";
      }
      return { ok: null };
    },
    backup_location: () => ({ ok: "/d/backups" }),
    backup_list: () => ({ ok: [...state.files] }),
    backup_create: () => ({ ok: made() }),
    backup_verify: () => ({ ok: REPORT }),
    backup_restore: () => {
      state.pending = true;
      return { ok: null };
    },
    cloud_backup_now: () => {
      made();
      return { ok: UPLOADED };
    },
    cloud_list: () => ({ ok: [] }),
    drive_status: () => ({ ok: { configured: true, connected: true } }),
    drive_backup_now: () => ({ ok: made() }),
    drive_list: () => ({ ok: [] }),
    company_get: () => CORE_REFUSAL,
    company_logo: () => ({ ok: null }),
    ...overrides,
  });
  return { shell, state };
}

function renderAt(path: string) {
  const client = createQueryClient();
  const router = createAppRouter(createMemoryHistory({ initialEntries: [path] }), client);
  const view = renderWithProviders(<RouterProvider router={router} />, client);
  return { ...view, router, user: userEvent.setup() };
}

const barText = () => screen.getByTestId("backup-state").textContent;
const cardText = () => screen.getByTestId("last-backup").textContent;

describe("the status bar beside the backup page", () => {
  it("says backups are set up as soon as the passphrase is saved", async () => {
    const { state } = fakeCore({ passphrase: false, files: [] });
    const { user } = renderAt("/backup");
    await waitFor(() => expect(barText()).toBe("No backup set up"));
    await user.type(await screen.findByPlaceholderText("At least 8 characters"), "abcdefgh");
    await user.type(screen.getByPlaceholderText("Type it again"), "abcdefgh{Enter}");
    await waitFor(() => expect(barText()).toBe("No backup yet"));
    expect(state.passphrase).toBe(true);
  });

  it.each<[string, (user: ReturnType<typeof userEvent.setup>) => Promise<void>, string]>([
    ["Backup now", async (user) => user.click(await screen.findByRole("button", { name: "Backup now" })), "backup_create"],
    [
      "Check",
      async (user) => user.click(within((await screen.findAllByTestId("backup-row"))[0]!).getByRole("button", { name: "Check" })),
      "backup_verify",
    ],
    ["Backup to Cloud now", async (user) => user.click(await screen.findByRole("button", { name: "Backup to Cloud now" })), "cloud_backup_now"],
    ["Backup to Drive now", async (user) => user.click(await screen.findByRole("button", { name: "Backup to Drive now" })), "drive_backup_now"],
  ])("reads the backup state again after %s", async (_case, press, command) => {
    const { shell } = fakeCore({ passphrase: true });
    const { user } = renderAt("/backup");
    await screen.findByTestId("backup-state");
    await screen.findByRole("button", { name: "Backup to Drive now" });
    const before = { diagnostics: shell.callsOf("app_diagnostics").length, list: shell.callsOf("backup_list").length };
    await press(user);
    await waitFor(() => expect(shell.callsOf(command)).toHaveLength(1));
    await waitFor(() => expect(shell.callsOf("app_diagnostics").length).toBe(before.diagnostics + 1));
    // The bar and the card read one list, so it is read again once, for both.
    await waitFor(() => expect(shell.callsOf("backup_list").length).toBe(before.list + 1));
  });

  it("leaves the backup state alone when a backup is refused", async () => {
    const { shell } = fakeCore({ passphrase: true, files: [] }, { backup_create: () => ({ err: { code: "MESSAGE", message: "Disk full" } }) });
    const { user } = renderAt("/backup");
    await waitFor(() => expect(barText()).toBe("No backup yet"));
    const before = { diagnostics: shell.callsOf("app_diagnostics").length, list: shell.callsOf("backup_list").length };
    await user.click(await screen.findByRole("button", { name: "Backup now" }));
    expect(await screen.findByText("Disk full")).toBeTruthy();
    expect(shell.callsOf("app_diagnostics")).toHaveLength(before.diagnostics);
    expect(shell.callsOf("backup_list")).toHaveLength(before.list);
    expect(cardText()).toBe("Last backup: never");
  });
});

describe("one last-backup time in the bar and on the card", () => {
  it("after Backup now and Check both give the new backup, whoever recorded what", async () => {
    const { state } = fakeCore({ passphrase: true, files: [] });
    const { user } = renderAt("/backup");
    await waitFor(() => expect([barText(), cardText()]).toEqual(["No backup yet", "Last backup: never"]));
    await user.click(await screen.findByRole("button", { name: "Backup now" }));
    await waitFor(() => expect(barText()).toBe("Backed up just now"));
    const newest = state.files[0]!;
    // Drawn from the same reply: the card shows the same backup in the same render.
    expect(cardText()).toBe(`Last backup: ${formatDateTime(newest.created_at)}`);

    await user.click(within((await screen.findAllByTestId("backup-row"))[0]!).getByRole("button", { name: "Check" }));
    expect((await screen.findByTestId("verify-detail")).textContent).toBe(REPORT.detail);
    await waitFor(() => expect(barText()).toBe("Backed up just now"));
    expect(cardText()).toBe(`Last backup: ${formatDateTime(newest.created_at)}`);
    expect(screen.getByTestId("backup-state").dataset.tone).toBe("normal");
  });

  it("shows a backup made behind the page (the maintenance task) within a minute, and ages it", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      const { state } = fakeCore({ passphrase: true, files: [] });
      renderAt("/");
      await waitFor(() => expect(barText()).toBe("No backup yet"));
      // The backup lands half-way to the bar's next minute read, so the real time that passes
      // alongside the fake (a busy machine's) cannot age it past "just now" before it is read.
      await act(async () => {
        await vi.advanceTimersByTimeAsync(30_000);
      });
      const at = Date.now();
      state.files.unshift({ file: `backup-${at}.enc`, size: 2048, created_at: at });
      await act(async () => {
        await vi.advanceTimersByTimeAsync(30_000);
      });
      await waitFor(() => expect(barText()).toBe("Backed up just now"));
      await act(async () => {
        await vi.advanceTimersByTimeAsync(5 * 60_000);
      });
      await waitFor(() => expect(barText()).toBe("Backed up 5m ago"));
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("a staged restore", () => {
  const prepared = () => screen.findByTestId("restore-prepared");

  it("stays on the restore page and in the status bar after leaving the page and coming back", async () => {
    const { shell } = fakeCore({ passphrase: true });
    const { user, router } = renderAt("/restore");
    const local = await screen.findByTestId("restore-local");
    await user.click(await within(local).findByRole("radio", { name: formatDateTime(ENTRY.created_at) }));
    await user.click(within(local).getByRole("button", { name: "Restore" }));
    const dialog = await screen.findByRole("alertdialog");
    expect(within(dialog).getByText(/^Everything currently in Ferovanta/).textContent).toBe(
      `Everything currently in Ferovanta — sales, purchases, stock and masters — is replaced with the backup from ${formatDateTime(ENTRY.created_at)}. Your current data is kept alongside as ferovanta.pre-restore.db. The restore is completed when the app restarts: anything entered before then will be replaced as well.`,
    );
    await user.click(within(dialog).getByRole("button", { name: "Restore and replace data" }));
    expect((await prepared()).textContent).toContain("Anything entered before the restart will be replaced by the backup.");
    await waitFor(() => expect(barText()).toBe("Restore prepared · restart to finish"));

    await act(async () => {
      await router.navigate({ to: "/" });
    });
    await waitFor(() => expect(screen.queryByTestId("restore-prepared")).toBeNull());
    expect(barText()).toBe("Restore prepared · restart to finish");
    await act(async () => {
      await router.navigate({ to: "/restore" });
    });
    const card = await prepared();
    expect(screen.queryByTestId("restore-local")).toBeNull();
    await user.click(within(card).getByRole("button", { name: "Restart now" }));
    await waitFor(() => expect(shell.callsOf("app_restart")).toHaveLength(1));
  });

  it("shows Restart now when the page is first opened over a restore staged earlier", async () => {
    fakeCore({ passphrase: true, pending: true });
    renderAt("/restore");
    const card = await prepared();
    expect(within(card).getByRole("heading", { name: "Restore prepared" })).toBeTruthy();
    expect(within(card).getByRole("button", { name: "Restart now" })).toBeTruthy();
    expect(barText()).toBe("Restore prepared · restart to finish");
  });

  it("asks the core again each time the page opens, so a staged file that went shows the sources", async () => {
    const { state } = fakeCore({ passphrase: true, pending: true });
    const { router } = renderAt("/restore");
    await prepared();
    state.pending = false;
    await act(async () => {
      await router.navigate({ to: "/" });
    });
    await act(async () => {
      await router.navigate({ to: "/restore" });
    });
    expect(await screen.findByTestId("restore-local")).toBeTruthy();
    expect(screen.queryByTestId("restore-prepared")).toBeNull();
  });

  it("offers the sources when nothing is staged", async () => {
    fakeCore({ passphrase: true, files: [] });
    renderAt("/restore");
    expect(await screen.findByTestId("restore-local")).toBeTruthy();
    await waitFor(() => expect(barText()).toBe("No backup yet"));
    expect(screen.queryByTestId("restore-prepared")).toBeNull();
  });
});
