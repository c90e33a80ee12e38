import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { act, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { appearanceStore } from "../lib/appearance";
import { AppearanceCard } from "../pages/settings/AppearanceCard";
import { renderWithProviders } from "../test/render";
import { installFakeShell, CORE_REFUSAL, removeFakeShell, type FakeReply } from "../test/shell";
import { useWindowSync } from "./windowSync";

function Synced() {
  useWindowSync();
  return <AppearanceCard />;
}

function fakeWindow(options: { companyName?: string; material?: FakeReply; fullscreen?: () => boolean } = {}) {
  return installFakeShell({
    company_get: () => (options.companyName === undefined ? CORE_REFUSAL : { ok: { name: options.companyName } }),
    window_material: () => options.material ?? { ok: { supported: false, active: false } },
    "window.set_title": () => ({ ok: null }),
    "window.set_theme": () => ({ ok: null }),
    "window.set_fullscreen": () => ({ ok: null }),
    "window.is_fullscreen": () => ({ ok: options.fullscreen?.() ?? false }),
  });
}

beforeEach(() => {
  appearanceStore.setTheme("light");
  appearanceStore.setMica(true);
  appearanceStore.setFullscreen(false);
  appearanceStore.setMaterial({ supported: null, active: false });
});

afterEach(() => {
  removeFakeShell();
});

describe("the window follows the page", () => {
  it.each([
    ["a shop name", "Sharma Hardware", "Sharma Hardware"],
    ["a name of spaces", "   ", "Ferovanta"],
    ["no company yet", undefined, "Ferovanta"],
  ])("titles the window with %s", async (_case, companyName, title) => {
    const shell = fakeWindow(companyName === undefined ? {} : { companyName });
    renderWithProviders(<Synced />);
    await waitFor(() => expect(shell.callsOf("window.set_title").at(-1)?.args).toEqual({ title }));
  });

  it("sets the window's theme to the resolved theme, or hands it to the desktop for System", async () => {
    const user = userEvent.setup();
    const shell = fakeWindow();
    renderWithProviders(<Synced />);
    await waitFor(() => expect(shell.callsOf("window.set_theme").at(-1)?.args).toEqual({ theme: "light" }));
    await user.click(screen.getByRole("radio", { name: "Dark" }));
    await waitFor(() => expect(shell.callsOf("window.set_theme").at(-1)?.args).toEqual({ theme: "dark" }));
    await user.click(screen.getByRole("radio", { name: "System" }));
    await waitFor(() => expect(shell.callsOf("window.set_theme").at(-1)?.args).toEqual({ theme: null }));
  });

  it("follows the window when the user leaves full screen through the window itself", async () => {
    let fullscreen = true;
    const shell = fakeWindow({ fullscreen: () => fullscreen });
    act(() => appearanceStore.setFullscreen(true));
    renderWithProviders(<Synced />);
    await waitFor(() => expect(shell.callsOf("window.set_fullscreen").at(-1)?.args).toEqual({ fullscreen: true }));

    fullscreen = false;
    window.dispatchEvent(new Event("resize"));
    await waitFor(() => expect(appearanceStore.getState().fullscreen).toBe(false));
    expect(shell.callsOf("window.is_fullscreen").length).toBeGreaterThan(0);
  });
});

describe("the background material", () => {
  it("shows the switch off and disabled with the Linux text when the window cannot have it, keeping the wish stored", async () => {
    const shell = fakeWindow();
    renderWithProviders(<Synced />);
    await waitFor(() => expect((screen.getByRole("switch") as HTMLButtonElement).disabled).toBe(true));
    expect(shell.callsOf("window_material")[0]?.args).toEqual({ enabled: true });
    expect(screen.getByRole("switch").getAttribute("aria-checked")).toBe("false");
    expect(screen.getByText("Not supported on Linux: the window keeps its solid background.")).toBeTruthy();
    expect(appearanceStore.getState().mica).toBe(true);
  });

  it("counts a failed material call as not supported", async () => {
    fakeWindow({ material: { err: "Command window_material not found" } });
    renderWithProviders(<Synced />);
    await waitFor(() => expect(appearanceStore.getState().material).toEqual({ supported: false, active: false }));
  });

  it("asks again with the new wish when the switch is turned off", async () => {
    const user = userEvent.setup();
    const shell = fakeWindow({ material: { ok: { supported: true, active: true } } });
    renderWithProviders(<Synced />);
    await waitFor(() => expect(appearanceStore.getState().material).toEqual({ supported: true, active: true }));
    expect(screen.getByText("Tints the window with your desktop's colours.")).toBeTruthy();
    await user.click(screen.getByRole("switch"));
    await waitFor(() => expect(shell.callsOf("window_material").at(-1)?.args).toEqual({ enabled: false }));
  });
});
