import { describe, expect, it, vi } from "vitest";
import {
  APPEARANCE_STORAGE_KEY,
  applyAppearanceToDocument,
  createAppearanceStore,
  DEFAULT_APPEARANCE,
  readStoredAppearance,
} from "./appearance";

function memoryStorage(initial: Record<string, string> = {}) {
  const items = new Map(Object.entries(initial));
  return {
    getItem: vi.fn((key: string) => items.get(key) ?? null),
    setItem: vi.fn((key: string, value: string) => {
      items.set(key, value);
    }),
    items,
  };
}

describe("readStoredAppearance", () => {
  it.each([
    ["nothing stored", null, DEFAULT_APPEARANCE],
    ["text that is not JSON", "{oops", DEFAULT_APPEARANCE],
    ["a list", "[1,2]", DEFAULT_APPEARANCE],
    [
      "a full record",
      '{"theme":"system","density":"compact","textScale":"large","mica":false,"fullscreen":true}',
      { theme: "system", density: "compact", textScale: "large", mica: false, fullscreen: true },
    ],
    ["one bad member among good ones", '{"theme":"purple","density":"compact"}', { ...DEFAULT_APPEARANCE, density: "compact" }],
  ])("reads %s", (_case, text, expected) => {
    expect(readStoredAppearance(text)).toEqual(expected);
  });
});

describe("the appearance store", () => {
  it("starts a stored system theme dark on a dark machine, and follows the machine to light", () => {
    const storage = memoryStorage({ [APPEARANCE_STORAGE_KEY]: '{"theme":"system"}' });
    const store = createAppearanceStore({ storage, systemPrefersDark: () => true });
    const root = document.createElement("html");
    applyAppearanceToDocument(store.getState(), root);
    expect(root.classList.contains("dark")).toBe(true);

    store.setSystemDark(false);
    applyAppearanceToDocument(store.getState(), root);
    expect(root.classList.contains("dark")).toBe(false);
    expect(store.getState().theme).toBe("system");
  });

  it.each([
    ["system resolving to light", "system", false, "dark"],
    ["system resolving to dark", "system", true, "dark"],
    ["light", "light", false, "dark"],
    ["dark", "dark", false, "light"],
  ] as const)("toggles the theme from %s to a stored %s", (_case, theme, systemDark, stored) => {
    const storage = memoryStorage({ [APPEARANCE_STORAGE_KEY]: JSON.stringify({ theme }) });
    const store = createAppearanceStore({ storage, systemPrefersDark: () => systemDark });
    store.toggleTheme();
    expect(JSON.parse(storage.items.get(APPEARANCE_STORAGE_KEY) ?? "{}").theme).toBe(stored);
  });

  it("keeps every stored member in one record and leaves the material out of it", () => {
    const storage = memoryStorage();
    const store = createAppearanceStore({ storage, systemPrefersDark: () => false });
    store.setDensity("compact");
    store.setTextScale("large");
    store.toggleFullscreen();
    store.setMaterial({ supported: false, active: false });
    expect(JSON.parse(storage.items.get(APPEARANCE_STORAGE_KEY) ?? "")).toEqual({
      theme: "light",
      density: "compact",
      textScale: "large",
      mica: true,
      fullscreen: true,
    });
    expect(store.getState().material).toEqual({ supported: false, active: false });
  });

  it("puts density, text size and the material class on the root element", () => {
    const store = createAppearanceStore({ storage: memoryStorage(), systemPrefersDark: () => false });
    const root = document.createElement("html");
    store.setDensity("compact");
    store.setTextScale("large");
    store.setMaterial({ supported: true, active: true });
    applyAppearanceToDocument(store.getState(), root);
    expect(root.dataset.density).toBe("compact");
    expect(root.dataset.textscale).toBe("large");
    expect(root.classList.contains("mica")).toBe(true);
  });

  it("keeps working when storage refuses to read or write", () => {
    const storage = {
      getItem: () => {
        throw new Error("denied");
      },
      setItem: () => {
        throw new Error("full");
      },
    };
    const store = createAppearanceStore({ storage, systemPrefersDark: () => false });
    store.setTheme("dark");
    expect(store.getState().resolvedTheme).toBe("dark");
  });
});
