import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { createMemoryHistory, RouterProvider } from "@tanstack/react-router";
import { createAppRouter } from "../../app/router";
import type { Diagnostics } from "../../lib/diagnostics";
import { createQueryClient } from "../../lib/queryClient";
import { diagnosticsReply } from "../../test/diagnostics";
import { renderWithProviders } from "../../test/render";
import { installFakeShell, CORE_REFUSAL, removeFakeShell } from "../../test/shell";
import { Dialog } from "../Dialog";
import { installPageGuards } from "./pageGuards";

function renderAt(path: string, extra: React.ReactNode = null) {
  const client = createQueryClient();
  const router = createAppRouter(createMemoryHistory({ initialEntries: [path] }), client);
  const view = renderWithProviders(
    <>
      <RouterProvider router={router} />
      {extra}
    </>,
    client,
  );
  return { ...view, router, path: () => router.state.location.pathname };
}

const selectedTab = () => screen.getAllByRole("tab").find((tab) => tab.getAttribute("aria-selected") === "true")?.textContent;
const keyTips = () => Array.from(document.querySelectorAll("[data-keytip]")).map((tip) => tip.textContent);

let removeGuards: () => void = () => undefined;
beforeEach(() => {
  removeGuards = installPageGuards();
});
afterEach(() => {
  removeGuards();
  removeFakeShell();
});

describe("the frame", () => {
  it.each([
    ["/sales/12/edit", "Transactions"],
    ["/products", "Masters"],
    ["/", "Home"],
    ["/about", "Reports & Tools"],
  ])("opened at %s selects the %s tab", async (path, tab) => {
    renderAt(path);
    await screen.findAllByRole("tab");
    expect(selectedTab()).toBe(tab);
  });

  // The grid's measuring page is built for the bench alone, never into the program's routes.
  it.each(["/nowhere", "/dev/grid-benchmark"])("shows Page not found inside the frame at %s", async (path) => {
    renderAt(path);
    expect(await screen.findByText("Page not found")).toBeTruthy();
    expect(screen.getByText("This screen doesn't exist. Use the ribbon to navigate.")).toBeTruthy();
    expect(screen.getByRole("tablist", { name: "Ribbon" })).toBeTruthy();
  });

  it("marks the button of the current page and navigates from a ribbon button", async () => {
    const user = userEvent.setup();
    const view = renderAt("/about");
    await screen.findByRole("tab", { name: "Reports & Tools" });
    const ribbonBody = screen.getByRole("tabpanel");
    expect(within(ribbonBody).getByRole("button", { name: /About/ }).getAttribute("aria-current")).toBe("page");
    expect(within(ribbonBody).getByRole("button", { name: /Backup/ }).getAttribute("aria-current")).toBeNull();
    await user.click(within(ribbonBody).getByRole("button", { name: /Backup/ }));
    await waitFor(() => expect(view.path()).toBe("/backup"));
  });

  it.each([
    ["F12 under Masters", "/products", "{F12}", "/settings", "Reports & Tools"],
    ["F4 under Reports & Tools", "/about", "{F4}", "/stock-ledger", "Stock & Money"],
    ["F8 under Stock & Money", "/expenses", "{F8}", "/sales/new", "Home"],
  ])("follows the page with the ribbon: %s", async (_case, from, keys, to, tab) => {
    const user = userEvent.setup();
    const view = renderAt(from);
    await screen.findAllByRole("tab");
    await user.keyboard(keys);
    await waitFor(() => expect(view.path()).toBe(to));
    await waitFor(() => expect(selectedTab()).toBe(tab));
  });

  it("keeps the tab the user chose until the page changes", async () => {
    const user = userEvent.setup();
    const view = renderAt("/products");
    await user.click(await screen.findByRole("tab", { name: "Transactions" }));
    expect(selectedTab()).toBe("Transactions");
    await user.keyboard("{F12}");
    await waitFor(() => expect(view.path()).toBe("/settings"));
    expect(selectedTab()).toBe("Reports & Tools");
  });

  it("opens every page at the top of the page area, wherever the last one was scrolled", async () => {
    const user = userEvent.setup();
    const view = renderAt("/about");
    await screen.findAllByRole("tab");
    const content = document.querySelector<HTMLElement>('[data-pane="content"]');
    if (content === null) {
      throw new Error("no page area");
    }
    content.scrollTop = 900;
    expect(content.scrollTop).toBe(900);
    await user.keyboard("{F8}");
    await waitFor(() => expect(view.path()).toBe("/sales/new"));
    expect(content.scrollTop).toBe(0);
  });

  it("moves between ribbon tabs with Left and Right, wrapping", async () => {
    const user = userEvent.setup();
    renderAt("/");
    (await screen.findByRole("tab", { name: "Home" })).focus();
    await user.keyboard("{ArrowLeft}");
    expect(selectedTab()).toBe("Reports & Tools");
    expect(document.activeElement?.textContent).toBe("Reports & Tools");
    await user.keyboard("{ArrowRight}{ArrowRight}");
    expect(selectedTab()).toBe("Masters");
  });
});

describe("the full-window pages", () => {
  const renderHistory = (entries: string[]) => {
    const client = createQueryClient();
    const router = createAppRouter(createMemoryHistory({ initialEntries: entries, initialIndex: entries.length - 1 }), client);
    renderWithProviders(<RouterProvider router={router} />, client);
    return () => router.state.location.pathname;
  };

  it.each([
    ["Esc", async (user: ReturnType<typeof userEvent.setup>) => user.keyboard("{Escape}")],
    ["Back", async (user: ReturnType<typeof userEvent.setup>) => user.click(screen.getByRole("button", { name: "Back" }))],
  ])("%s on a print page returns to the page it was opened from", async (_how, leave) => {
    const user = userEvent.setup();
    const path = renderHistory(["/", "/payments", "/print/payment-history"]);
    expect(await screen.findByTestId("full-window-bar")).toBeTruthy();
    expect(screen.queryByRole("tablist", { name: "Ribbon" })).toBeNull();
    await leave(user);
    await waitFor(() => expect(path()).toBe("/payments"));
  });

  it("goes to the dashboard when the window was opened on the print page", async () => {
    const user = userEvent.setup();
    const path = renderHistory(["/print/sale/4"]);
    expect(await screen.findByTestId("full-window-bar")).toBeTruthy();
    await user.keyboard("{Escape}");
    await waitFor(() => expect(path()).toBe("/"));
  });
});

describe("key tips", () => {
  it("opens the new-sale editor with Alt, H, N", async () => {
    const user = userEvent.setup();
    const view = renderAt("/about");
    await screen.findAllByRole("tab");
    await user.keyboard("{Alt}");
    expect(keyTips()).toEqual(["H", "M", "T", "S", "R"]);
    await user.keyboard("h");
    expect(selectedTab()).toBe("Home");
    expect(keyTips()).toEqual(["D", "N", "E", "P", "R", "C", "S", "U"]);
    await user.keyboard("n");
    await waitFor(() => expect(view.path()).toBe("/sales/new"));
    expect(keyTips()).toEqual([]);
  });

  it("steps back with Escape: Alt, Escape, Escape leaves the tips off and no page sees the keys", async () => {
    const user = userEvent.setup();
    const view = renderAt("/");
    await screen.findAllByRole("tab");
    await user.keyboard("{Alt}m");
    expect(keyTips()).toHaveLength(7);
    await user.keyboard("{Escape}");
    expect(keyTips()).toEqual(["H", "M", "T", "S", "R"]);
    await user.keyboard("{Escape}");
    expect(keyTips()).toEqual([]);
    await user.keyboard("{Escape}{F1}");
    await waitFor(() => expect(view.path()).toBe("/about"));
  });

  it.each([
    ["a letter that is no tab's tip", "q"],
    ["a function key", "{F8}"],
  ])("turns off without doing anything for %s", async (_case, keys) => {
    const user = userEvent.setup();
    const view = renderAt("/");
    await screen.findAllByRole("tab");
    await user.keyboard(`{Alt}${keys}`);
    expect(keyTips()).toEqual([]);
    expect(view.path()).toBe("/");
    expect(selectedTab()).toBe("Home");
  });

  it("does not start for Alt pressed together with another key, which is swallowed", async () => {
    const user = userEvent.setup();
    renderAt("/");
    await screen.findAllByRole("tab");
    let swallowed: boolean | undefined;
    const listen = (event: KeyboardEvent) => {
      if (event.key === "ArrowLeft") {
        swallowed = event.defaultPrevented;
      }
    };
    window.addEventListener("keydown", listen);
    await user.keyboard("{Alt>}{ArrowLeft}{/Alt}");
    window.removeEventListener("keydown", listen);
    expect(keyTips()).toEqual([]);
    expect(swallowed).toBe(true);
  });

  it("turns off on a mouse press", async () => {
    const user = userEvent.setup();
    renderAt("/");
    await screen.findAllByRole("tab");
    await user.keyboard("{Alt}");
    expect(keyTips()).toHaveLength(5);
    fireEvent.mouseDown(document.body);
    expect(keyTips()).toEqual([]);
  });

  it("does not start while a dialog is open", async () => {
    const user = userEvent.setup();
    renderAt("/", <Dialog open title="Busy" onClose={() => undefined} />);
    await screen.findAllByRole("tab");
    await user.keyboard("{Alt}");
    expect(keyTips()).toEqual([]);
  });
});

describe("global shortcuts", () => {
  it("runs F8 while a text box has the focus", async () => {
    const user = userEvent.setup();
    const view = renderAt("/", <input aria-label="outside" />);
    await screen.findAllByRole("tab");
    screen.getByRole("textbox", { name: "outside" }).focus();
    await user.keyboard("{F8}");
    await waitFor(() => expect(view.path()).toBe("/sales/new"));
  });

  it("does nothing for F8 while a dialog is open", async () => {
    const user = userEvent.setup();
    const view = renderAt("/", <Dialog open title="Busy" onClose={() => undefined} />);
    await screen.findAllByRole("tab");
    await user.keyboard("{F8}");
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, 50));
    });
    expect(view.path()).toBe("/");
  });

  it.each([
    ["{F1}", "/about"],
    ["{F2}", "/products"],
    ["{F10}", "/"],
    ["{F12}", "/settings"],
  ])("%s goes to %s", async (keys, path) => {
    const user = userEvent.setup();
    const view = renderAt("/trade");
    await screen.findAllByRole("tab");
    await user.keyboard(keys);
    await waitFor(() => expect(view.path()).toBe(path));
  });

  it("lists the function keys in the status bar, leaving out the unlisted ones", async () => {
    renderAt("/");
    const shortcuts = await screen.findByTestId("status-shortcuts");
    const labels = await waitFor(() => within(shortcuts).getAllByRole("button").map((button) => button.textContent));
    expect(labels).toEqual([
      "F1Help",
      "F2Items",
      "F3Parties",
      "F4Stock",
      "F5Payments",
      "F6Expenses",
      "F7Reports",
      "F8New Sale",
      "F9New Purchase",
      "F10Dashboard",
      "F11Backup",
      "F12Settings",
    ]);
    expect(screen.getByTestId("app-version").textContent).toBe("v0.9.0");
  });
});

describe("the status bar in a narrow window", () => {
  // Every element measures 8 px a character of its text, and the bar has the room the case gives.
  const layOut = (room: number) => {
    vi.spyOn(HTMLElement.prototype, "clientWidth", "get").mockImplementation(() => room);
    vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (this: Element) {
      const width = (this.textContent ?? "").length * 8;
      return { width, height: 20, top: 0, left: 0, right: width, bottom: 20, x: 0, y: 0, toJSON: () => ({}) } as DOMRect;
    });
  };
  afterEach(() => {
    vi.restoreAllMocks();
  });

  it.each([
    // The least used keys lose their labels first; New Sale, Items and Parties keep theirs.
    [400, ["F1", "F2Items", "F3Parties", "F4", "F5", "F6", "F7", "F8New Sale", "F9", "F10", "F11", "F12"]],
    // With every label gone it is still too wide: Settings and Backup leave.
    [200, ["F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10"]],
  ])("in %i px shows %j, each key whole and named in full for the pointer", async (room, expected) => {
    layOut(room);
    renderAt("/");
    const shortcuts = await screen.findByTestId("status-shortcuts");
    await waitFor(() => expect(within(shortcuts).getAllByRole("button").map((button) => button.textContent)).toEqual(expected));
    expect(within(shortcuts).getByRole("button", { name: "F1 Help" }).getAttribute("title")).toBe("F1 Help");
  });
});

describe("the status bar's backup state", () => {
  const diagnostics = (extra: Partial<Diagnostics>) => diagnosticsReply(extra);
  const file = (at: number) => ({ file: `backup-${at}.enc`, size: 1536, created_at: at });
  type Setup = { extra?: Partial<Diagnostics>; files: number[] | "unreadable" };

  // Ages are counted from when the case runs, not from when the table was read: a slow run must
  // not turn 30 seconds into a minute. Times in milliseconds; the folder's newest file is the last
  // backup, and the time the automatic backups record stands in only when it cannot be listed.
  it.each<[string, (now: number) => Setup, string, string]>([
    ["no passphrase", () => ({ extra: { backup_configured: false }, files: [] }), "No backup set up", "caution"],
    ["no backup made yet", () => ({ files: [] }), "No backup yet", "normal"],
    ["a backup 90 minutes ago", (at) => ({ files: [at - 90 * 60_000, at - 30 * 3_600_000] }), "Backed up 1h ago", "normal"],
    ["a backup 30 seconds ago that no automatic backup recorded", (at) => ({ files: [at - 30_000] }), "Backed up just now", "normal"],
    [
      "a failed check",
      (at) => ({ extra: { last_backup_at: Math.floor(at / 1000) - 60, last_verify_ok: false }, files: [at - 3 * 86_400_000] }),
      "Backed up 3d ago",
      "critical",
    ],
    ["a folder that cannot be listed", (at) => ({ extra: { last_backup_at: Math.floor(at / 1000) - 2 * 3600 }, files: "unreadable" }), "Backed up 2h ago", "normal"],
    // The staged restore replaces these books at the restart, whatever their backups say.
    [
      "a restore staged over a failed check",
      (at) => ({ extra: { restore_pending: true, last_verify_ok: false }, files: [at - 60_000] }),
      "Restore prepared · restart to finish",
      "caution",
    ],
    ["a restore staged without a passphrase", () => ({ extra: { restore_pending: true, backup_configured: false }, files: [] }), "Restore prepared · restart to finish", "caution"],
  ])("with %s reads the state", async (_case, setup, text, tone) => {
    const { extra, files } = setup(Date.now());
    installFakeShell({
      app_diagnostics: () => diagnostics(extra ?? {}),
      backup_list: () => (files === "unreadable" ? CORE_REFUSAL : { ok: files.map(file) }),
      company_get: () => CORE_REFUSAL,
      company_logo: () => ({ ok: null }),
    });
    renderAt("/");
    const state = await screen.findByTestId("backup-state");
    expect(state.textContent).toBe(text);
    expect(state.dataset.tone).toBe(tone);
  });
});

