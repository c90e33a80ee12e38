import { afterEach, describe, expect, it, vi } from "vitest";
import { screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type { Diagnostics } from "../../lib/diagnostics";
import { renderWithProviders } from "../../test/render";
import { installFakeShell, CORE_REFUSAL, removeFakeShell, type FakeHandler } from "../../test/shell";
import { AboutPage } from "./AboutPage";
import { updateLineText } from "./AboutUpdateLine";
import { internetText } from "./onlineUses";
import { repairMessage, supportDetails } from "./supportDetails";

const COMPUTER_ID = "3f9a0c1d2e4b5a6978877665544332211ffeeddccbbaa99887766554433221100";

const DIAGNOSTICS: Diagnostics = {
  app_name: "Ferovanta",
  vendor: "Ferovanta Software",
  version: "0.9.0",
  drive_configured: false,
  cloud_configured: false,
  trade_configured: false,
  update_configured: false,
  app_data_dir: "/home/shop/.local/share/in.ferovanta.desktop",
  database_path: "/home/shop/.local/share/in.ferovanta.desktop/ferovanta.db",
  backups_dir: "/home/shop/.local/share/in.ferovanta.desktop/backups",
  exports_dir: "/home/shop/.local/share/in.ferovanta.desktop/exports",
  logs_dir: "/home/shop/.local/share/in.ferovanta.desktop/logs",
  schema_version: 6,
  backup_configured: false,
  last_backup_at: null,
  last_verify_ok: null,
  backup_copy_dir: null,
  restore_pending: false,
  computer_id: COMPUTER_ID,
};

afterEach(() => {
  removeFakeShell();
});

describe("supportDetails", () => {
  it("lines up sixteen-character labels, with none yet for a shop without backups", () => {
    expect(supportDetails(DIAGNOSTICS, null, new Date(2026, 0, 5, 14, 7))).toBe(
      [
        "Ferovanta support details",
        "Generated:      05 Jan 2026, 2:07 PM",
        "",
        "Version:        0.9.0 (database schema v6)",
        `Computer ID:    ${COMPUTER_ID}`,
        "",
        "Auto backup:    NOT SET UP — no passphrase",
        "Last backup:    none yet",
        "Last check:     Never checked",
        "Copy folder:    none",
        "Drive backup:   not available in this build",
        "",
        "Database:       /home/shop/.local/share/in.ferovanta.desktop/ferovanta.db",
        "Backups:        /home/shop/.local/share/in.ferovanta.desktop/backups",
        "Exports:        /home/shop/.local/share/in.ferovanta.desktop/exports",
        "Logs:           /home/shop/.local/share/in.ferovanta.desktop/logs",
      ].join("\n"),
    );
  });

  it("reports a configured, checked installation with a copy folder and Drive", () => {
    const text = supportDetails(
      { ...DIAGNOSTICS, backup_configured: true, last_verify_ok: false, backup_copy_dir: "/media/pen", drive_configured: true, computer_id: null },
      new Date(2026, 5, 1, 9, 30).getTime(),
      new Date(2026, 5, 2, 10, 0),
    ).split("\n");
    expect(text.slice(4, 11)).toEqual([
      "Computer ID:    unavailable",
      "",
      "Auto backup:    on",
      "Last backup:    01 Jun 2026, 9:30 AM",
      "Last check:     FAILED — open Backup and check",
      "Copy folder:    /media/pen",
      "Drive backup:   available",
    ]);
  });
});

describe("repairMessage", () => {
  it.each([
    [0, "Stock figures already match the ledger — nothing to repair."],
    [1, "Stock figures repaired for 1 product."],
    [2, "Stock figures repaired for 2 products."],
  ])("for %i products reads %j", (n, text) => {
    expect(repairMessage(n)).toBe(text);
  });
});

describe("updateLineText", () => {
  const base = { current: "0.9.0", update_available: false };
  it.each([
    [{ ...base, update_available: true, latest: "1.0.0", released: "2026-07-01" }, "Version 1.0.0 is available (2026-07-01)"],
    [{ ...base, update_available: true, latest: "1.0.0", released: "Unreleased" }, "Version 1.0.0 is available"],
    [{ ...base, update_available: true, latest: "1.0.0", released: "" }, "Version 1.0.0 is available"],
    [{ ...base, latest: "0.9.0", error: "offline" }, "You are on the latest version"],
    [{ ...base, error: "Could not reach the update server" }, "Update check unavailable"],
    [{ ...base }, "Not checked yet"],
  ])("reads %j as %j", (status, text) => {
    expect(updateLineText(status)).toBe(text);
  });
});

describe("internetText", () => {
  const none = { drive_configured: false, cloud_configured: false, trade_configured: false, update_configured: false };
  it.each([
    ["a build not yet heard from", undefined, "The internet is optional: local backups to this computer or a pen drive work without it."],
    [
      "a build without any service",
      none,
      "This build never uses the internet: backups go to this computer or a pen drive. Nothing about your shop is uploaded anywhere.",
    ],
    [
      "a build with Drive only",
      { ...none, drive_configured: true },
      "The internet is optional — it is used for Google Drive backups, and local backups to this computer or a pen drive work without it. Nothing about your shop is uploaded unless you ask for it.",
    ],
    [
      "a build with the update host only",
      { ...none, update_configured: true },
      "The internet is optional — it is used for the update check, and local backups to this computer or a pen drive work without it. Nothing about your shop is uploaded anywhere.",
    ],
    [
      "a build with every service",
      { drive_configured: true, cloud_configured: true, trade_configured: true, update_configured: true },
      "The internet is optional — it is used for Google Drive and Ferovanta Cloud backups, the trade network with your wholesalers and the update check, and local backups to this computer or a pen drive work without it. Nothing about your shop is uploaded unless you ask for it.",
    ],
  ])("promises only what %s does", (_case, services, text) => {
    expect(internetText(services)).toBe(text);
  });
});

function aboutShell(extra: Record<string, FakeHandler> = {}) {
  return installFakeShell({
    app_diagnostics: () => ({ ok: DIAGNOSTICS }),
    backup_list: () => ({ ok: [] }),
    company_get: () => CORE_REFUSAL,
    company_logo: () => ({ ok: null }),
    update_status: () => CORE_REFUSAL,
    stock_rebuild: () => CORE_REFUSAL,
    ...extra,
  });
}

describe("AboutPage", () => {
  it("fills the diagnostics from the core and warns about a shop without backups", async () => {
    aboutShell();
    renderWithProviders(<AboutPage />);
    expect(screen.getByTestId("about-version").textContent).toBe("Version 0.9.0");
    const rows = await screen.findByTestId("diagnostics-rows");
    const value = (label: string) => within(rows).getByText(label).nextElementSibling as HTMLElement;
    expect(value("Application Version").textContent).toBe("0.9.0 · Database Schema v6");
    expect(screen.getByTestId("computer-id").textContent).toBe(COMPUTER_ID);
    expect(value("Automatic Backup").textContent).toBe("Not set up — choose a passphrase in Backup");
    expect(value("Last Backup").textContent).toBe("No backups yet");
    expect(value("Last Backup").dataset.warn).toBe("true");
    expect(value("Last Backup Check").textContent).toBe("Never checked");
    expect(value("Google Drive Backup").textContent).toBe("Not available in this build");
    expect(value("Log Directory").textContent).toBe(DIAGNOSTICS.logs_dir);
    expect(within(rows).queryByText("Backup Copy Folder")).toBeNull();
    expect(screen.getByRole("heading", { name: "Ferovanta" })).toBeTruthy();
    expect(screen.getByText(/desktop ERP for Linux/)).toBeTruthy();
  });

  it("shows the Computer ID as unavailable when the core has none", async () => {
    aboutShell({ app_diagnostics: () => ({ ok: { ...DIAGNOSTICS, computer_id: null } }) });
    renderWithProviders(<AboutPage />);
    const rows = await screen.findByTestId("diagnostics-rows");
    const value = within(rows).getByText("Computer ID").nextElementSibling as HTMLElement;
    expect(value.textContent).toBe("Unavailable");
    expect(value.dataset.warn).toBe("true");
    expect(screen.queryByRole("button", { name: "Copy Computer ID" })).toBeNull();
    expect((within(rows).getByText("Application Version").nextElementSibling as HTMLElement).textContent).toBe(
      "0.9.0 · Database Schema v6",
    );
  });

  it.each([
    ["one product", { ok: 1 }, "Stock figures repaired for 1 product."],
    ["nothing", { ok: 0 }, "Stock figures already match the ledger — nothing to repair."],
    ["the core's refusal, unchanged", CORE_REFUSAL, "Database error: database is locked"],
  ])("reports a stock repair that changed %s", async (_case, reply, text) => {
    const user = userEvent.setup();
    const shell = aboutShell({ stock_rebuild: () => reply });
    renderWithProviders(<AboutPage />);
    await user.click(await screen.findByRole("button", { name: "Repair Stock Figures" }));
    expect(await screen.findByText(text)).toBeTruthy();
    expect(shell.callsOf("stock_rebuild")).toHaveLength(1);
  });

  it("copies the support details and says so for two seconds", async () => {
    const user = userEvent.setup();
    const writeText = vi.fn(() => Promise.resolve());
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    aboutShell({ backup_list: () => ({ ok: [{ file: "backup-1.enc", size: 10, created_at: new Date(2026, 0, 2, 8, 0).getTime() }] }) });
    renderWithProviders(<AboutPage />);
    await user.click(await screen.findByRole("button", { name: "Copy support details" }));
    expect(await screen.findByText("Support details copied — paste them to our support team")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Copied" })).toBeTruthy();
    const copied = (writeText.mock.calls[0] as unknown as [string])[0];
    expect(copied.split("\n")[7]).toBe("Last backup:    02 Jan 2026, 8:00 AM");
    await waitFor(() => expect(screen.getByRole("button", { name: "Copy support details" })).toBeTruthy(), { timeout: 3000 });
  });

  it("tells the user to read the details out when the clipboard refuses", async () => {
    const user = userEvent.setup();
    Object.defineProperty(navigator, "clipboard", { value: { writeText: () => Promise.reject(new Error("denied")) }, configurable: true });
    aboutShell();
    renderWithProviders(<AboutPage />);
    await user.click(await screen.findByRole("button", { name: "Copy Computer ID" }));
    expect(await screen.findByText("Could not copy. Select the ID and copy it instead.")).toBeTruthy();
  });

  it("says the diagnostics are unavailable when the core cannot answer", async () => {
    aboutShell({ app_diagnostics: () => ({ err: { code: "IO", message: "Filesystem error: x" } }) });
    renderWithProviders(<AboutPage />);
    expect(await screen.findByText("Diagnostics information is currently unavailable.")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Copy support details" })).toBeNull();
  });

  it("shows the update line and checks again on demand", async () => {
    const user = userEvent.setup();
    let answers = 0;
    const shell = aboutShell({
      app_diagnostics: () => ({ ok: { ...DIAGNOSTICS, update_configured: true } }),
      update_status: (args) => {
        answers += 1;
        return args.force === true
          ? { ok: { current: "0.9.0", update_available: false, latest: "0.9.0" } }
          : { ok: { current: "0.9.0", update_available: answers > 2, latest: answers > 2 ? "1.0.0" : null, url: "https://ferovanta.in/get" } };
      },
    });
    renderWithProviders(<AboutPage />);
    const line = await screen.findByTestId("about-update-line");
    await screen.findByTestId("diagnostics-rows");
    expect(line.textContent).toContain("Not checked yet");
    await user.click(within(line).getByRole("button", { name: "Check now" }));
    await waitFor(() => expect(line.textContent).toContain("Version 1.0.0 is available"));
    expect(shell.callsOf("update_status").map((call) => call.args)).toEqual([{}, { force: true }, {}]);
    await user.click(within(line).getByRole("button", { name: "Download" }));
    await waitFor(() => expect(shell.callsOf("open_external")[0]?.args).toEqual({ url: "https://ferovanta.in/get" }));
  });

  it("says what a build without service addresses cannot do, and promises nothing online", async () => {
    const user = userEvent.setup();
    const shell = aboutShell({ update_status: () => ({ ok: { current: "0.9.0", update_available: false, error: "Could not reach the update server: no address" } }) });
    renderWithProviders(<AboutPage />);
    await screen.findByTestId("diagnostics-rows");
    const line = await screen.findByTestId("about-update-line");
    await waitFor(() => expect(line.textContent).toBe("Update check: Not available in this buildCheck now"));
    const check = within(line).getByRole("button", { name: "Check now" });
    expect(check.hasAttribute("disabled")).toBe(true);
    expect(check.getAttribute("title")).toBe("Not available in this build");
    await user.click(check);
    expect(shell.callsOf("update_status").filter((call) => call.args.force === true)).toEqual([]);
    const internet = screen.getByTestId("about-internet").textContent ?? "";
    expect(internet).toContain("This build never uses the internet");
    expect(screen.queryByText(/Google Drive backups/)).toBeNull();
    expect(screen.queryByText(/internet connection/)).toBeNull();
  });
});
