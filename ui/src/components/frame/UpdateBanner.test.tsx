import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { UPDATE_DISMISSED_KEY } from "../../lib/updateStatus";
import { renderWithProviders } from "../../test/render";
import { installFakeShell, removeFakeShell } from "../../test/shell";
import { UpdateBanner } from "./UpdateBanner";

const status = (extra: Record<string, unknown>) => ({ ok: { current: "0.9.0", update_available: true, latest: "1.0.0", url: "https://ferovanta.in/get", ...extra } });

beforeEach(() => {
  window.localStorage.clear();
});
afterEach(() => {
  removeFakeShell();
});

describe("UpdateBanner", () => {
  it("shows a docked bar for a newer release, and hiding it stores that release", async () => {
    const user = userEvent.setup();
    const shell = installFakeShell({ update_status: () => status({}) });
    renderWithProviders(<UpdateBanner />);
    const bar = await screen.findByRole("status");
    expect(bar.textContent).toBe("Version 1.0.0 is availableYou have 0.9.0.Get it");
    expect(bar.dataset.docked).toBe("true");

    await user.click(screen.getByRole("button", { name: "Get it" }));
    await waitFor(() => expect(shell.callsOf("open_external")[0]?.args).toEqual({ url: "https://ferovanta.in/get" }));

    await user.click(screen.getByRole("button", { name: "Hide until the next release" }));
    expect(screen.queryByRole("status")).toBeNull();
    expect(window.localStorage.getItem(UPDATE_DISMISSED_KEY)).toBe("1.0.0");
  });

  it.each([
    ["the same release hidden before", "1.0.0", { latest: "1.0.0" }, false],
    ["a different text of that release", "v1.0.0", { latest: "1.0.0" }, true],
    ["a newer release than the hidden one", "1.0.0", { latest: "1.1.0" }, true],
    ["no update, even with a new latest", null, { update_available: false, latest: "2.0.0" }, false],
  ])("with %s shows the bar: %s", async (_case, dismissed, extra, shown) => {
    if (dismissed !== null) {
      window.localStorage.setItem(UPDATE_DISMISSED_KEY, dismissed);
    }
    const shell = installFakeShell({ update_status: () => status(extra) });
    renderWithProviders(<UpdateBanner />);
    await waitFor(() => expect(shell.callsOf("update_status")).toHaveLength(1));
    await new Promise((resolve) => setTimeout(resolve, 30));
    expect(screen.queryByRole("status") !== null).toBe(shown);
  });

  it("offers no Get it without a link", async () => {
    installFakeShell({ update_status: () => status({ url: null }) });
    renderWithProviders(<UpdateBanner />);
    await screen.findByRole("status");
    expect(screen.queryByRole("button", { name: "Get it" })).toBeNull();
  });

  it("sends nothing and shows nothing outside the desktop window", async () => {
    renderWithProviders(<UpdateBanner />);
    await new Promise((resolve) => setTimeout(resolve, 30));
    expect(screen.queryByRole("status")).toBeNull();
  });
});
