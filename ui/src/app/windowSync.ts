import { useEffect } from "react";
import { appearanceStore, useAppearance } from "../lib/appearance";
import { callCommand, callShell, isDesktopShell } from "../lib/bridge";
import { useShopName } from "../lib/shop";
import { z } from "../lib/zod";

const materialSchema = z.object({ supported: z.boolean(), active: z.boolean() });

// The window's own operations are conveniences: a refusal changes nothing the user relies on.
function shell(name: string, args: Record<string, unknown> = {}): Promise<unknown> {
  return isDesktopShell() ? callShell(name, args).catch(() => undefined) : Promise.resolve(undefined);
}

// A resize can arrive a moment before the window reports its new full-screen state.
const RESIZE_SETTLE_MS = 150;

/** Keeps the desktop window in step with the page: title, full screen, theme and background material. */
export function useWindowSync(): void {
  const { fullscreen, theme, resolvedTheme, mica, setFullscreen, setMaterial } = useAppearance();
  const shopName = useShopName();

  useEffect(() => {
    void shell("window.set_title", { title: shopName });
  }, [shopName]);

  useEffect(() => {
    void shell("window.set_fullscreen", { fullscreen });
  }, [fullscreen]);

  useEffect(() => {
    // null hands the window back to the desktop's own choice.
    void shell("window.set_theme", { theme: theme === "system" ? null : resolvedTheme });
  }, [theme, resolvedTheme]);

  useEffect(() => {
    if (!isDesktopShell()) {
      setMaterial({ supported: false, active: false });
      return;
    }
    let current = true;
    callCommand<unknown>("window_material", { enabled: mica })
      .then((reply) => materialSchema.parse(reply))
      .catch(() => ({ supported: false, active: false }))
      .then((status) => {
        if (current) {
          setMaterial(status);
        }
      });
    return () => {
      current = false;
    };
  }, [mica, setMaterial]);

  // The user can leave full screen through the window itself; the preference follows the window.
  useEffect(() => {
    if (!isDesktopShell()) {
      return undefined;
    }
    let timer: number | undefined;
    const onResize = () => {
      window.clearTimeout(timer);
      timer = window.setTimeout(() => {
        void shell("window.is_fullscreen").then((state) => {
          if (typeof state === "boolean" && state !== appearanceStore.getState().fullscreen) {
            setFullscreen(state);
          }
        });
      }, RESIZE_SETTLE_MS);
    };
    window.addEventListener("resize", onResize);
    return () => {
      window.clearTimeout(timer);
      window.removeEventListener("resize", onResize);
    };
  }, [setFullscreen]);
}
