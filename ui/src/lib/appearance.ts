import { useSyncExternalStore } from "react";
import { z } from "./zod";

/**
 * How the app looks on this computer: colour mode, density, text size, the background material
 * and full screen. Kept in local storage (never in the books), applied to the page here and to the
 * window by the frame.
 */

export const APPEARANCE_STORAGE_KEY = "kx-theme";

export type Theme = "light" | "dark" | "system";
export type ResolvedTheme = "light" | "dark";
export type Density = "comfortable" | "compact";
export type TextScale = "normal" | "large";

/** The last answer of `window_material`; `supported` is null until one arrived. */
export type MaterialStatus = { supported: boolean | null; active: boolean };

const storedSchema = z.object({
  theme: z.enum(["light", "dark", "system"]).catch("light"),
  density: z.enum(["comfortable", "compact"]).catch("comfortable"),
  textScale: z.enum(["normal", "large"]).catch("normal"),
  mica: z.boolean().catch(true),
  fullscreen: z.boolean().catch(false),
});

export type StoredAppearance = z.infer<typeof storedSchema>;

export type AppearanceState = StoredAppearance & {
  resolvedTheme: ResolvedTheme;
  material: MaterialStatus;
};

export const DEFAULT_APPEARANCE: StoredAppearance = {
  theme: "light",
  density: "comfortable",
  textScale: "normal",
  mica: true,
  fullscreen: false,
};

/** A record that is missing, unreadable or partly wrong gives the defaults where it is wrong. */
export function readStoredAppearance(text: string | null): StoredAppearance {
  if (text === null) {
    return { ...DEFAULT_APPEARANCE };
  }
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return { ...DEFAULT_APPEARANCE };
  }
  const record = typeof parsed === "object" && parsed !== null && !Array.isArray(parsed) ? parsed : {};
  return storedSchema.parse(record);
}

export type AppearanceEnvironment = {
  storage: Pick<Storage, "getItem" | "setItem"> | undefined;
  /** The system's current colour choice. */
  systemPrefersDark: () => boolean;
};

export type AppearanceStore = ReturnType<typeof createAppearanceStore>;

export function createAppearanceStore(environment: AppearanceEnvironment) {
  const listeners = new Set<() => void>();
  let stored: StoredAppearance;
  try {
    stored = readStoredAppearance(environment.storage?.getItem(APPEARANCE_STORAGE_KEY) ?? null);
  } catch {
    stored = { ...DEFAULT_APPEARANCE };
  }
  let systemDark = environment.systemPrefersDark();
  let material: MaterialStatus = { supported: null, active: false };
  let snapshot = build();

  function build(): AppearanceState {
    const resolvedTheme: ResolvedTheme =
      stored.theme === "system" ? (systemDark ? "dark" : "light") : stored.theme;
    return { ...stored, resolvedTheme, material };
  }

  function publish(): void {
    snapshot = build();
    for (const listener of listeners) {
      listener();
    }
  }

  function store(next: Partial<StoredAppearance>): void {
    stored = { ...stored, ...next };
    try {
      environment.storage?.setItem(APPEARANCE_STORAGE_KEY, JSON.stringify(stored));
    } catch {
      // A full or refused storage only means the choice lasts until the page reloads.
    }
    publish();
  }

  return {
    getState: (): AppearanceState => snapshot,
    subscribe: (listener: () => void): (() => void) => {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
    setTheme: (theme: Theme) => store({ theme }),
    toggleTheme: () => store({ theme: snapshot.theme === "dark" ? "light" : "dark" }),
    setDensity: (density: Density) => store({ density }),
    setTextScale: (textScale: TextScale) => store({ textScale }),
    setMica: (mica: boolean) => store({ mica }),
    setFullscreen: (fullscreen: boolean) => store({ fullscreen }),
    toggleFullscreen: () => store({ fullscreen: !snapshot.fullscreen }),
    setMaterial: (next: MaterialStatus) => {
      material = next;
      publish();
    },
    /** The system's colour choice changed; it matters only while the theme is "system". */
    setSystemDark: (dark: boolean) => {
      systemDark = dark;
      publish();
    },
  };
}

/** Puts the preferences on the root element, where the style sheet reads them. */
export function applyAppearanceToDocument(state: AppearanceState, root: HTMLElement = document.documentElement): void {
  root.classList.toggle("dark", state.resolvedTheme === "dark");
  root.classList.toggle("mica", state.material.active);
  root.dataset.density = state.density;
  root.dataset.textscale = state.textScale;
  root.style.colorScheme = state.resolvedTheme;
}

const DARK_QUERY = "(prefers-color-scheme: dark)";

function browserEnvironment(): AppearanceEnvironment {
  let storage: Storage | undefined;
  try {
    storage = window.localStorage;
  } catch {
    storage = undefined;
  }
  return {
    storage,
    systemPrefersDark: () => typeof window.matchMedia === "function" && window.matchMedia(DARK_QUERY).matches,
  };
}

/** The page's one store, made when the script starts. */
export const appearanceStore = createAppearanceStore(browserEnvironment());

/**
 * Applies the preferences to the page now and after every change, and follows the system's colour
 * choice. Called once by the page script before the first render, so the first paint already has
 * the right theme.
 */
export function startAppearance(store: AppearanceStore = appearanceStore): () => void {
  applyAppearanceToDocument(store.getState());
  const unsubscribe = store.subscribe(() => applyAppearanceToDocument(store.getState()));
  if (typeof window.matchMedia !== "function") {
    return unsubscribe;
  }
  const query = window.matchMedia(DARK_QUERY);
  const onChange = (event: MediaQueryListEvent) => store.setSystemDark(event.matches);
  query.addEventListener("change", onChange);
  return () => {
    unsubscribe();
    query.removeEventListener("change", onChange);
  };
}

export function useAppearance() {
  const state = useSyncExternalStore(appearanceStore.subscribe, appearanceStore.getState);
  return {
    ...state,
    setTheme: appearanceStore.setTheme,
    toggleTheme: appearanceStore.toggleTheme,
    setDensity: appearanceStore.setDensity,
    setTextScale: appearanceStore.setTextScale,
    setMica: appearanceStore.setMica,
    setFullscreen: appearanceStore.setFullscreen,
    toggleFullscreen: appearanceStore.toggleFullscreen,
    setMaterial: appearanceStore.setMaterial,
  };
}
