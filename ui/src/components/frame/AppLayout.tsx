import { useCallback, useLayoutEffect, useRef } from "react";
import { Outlet, useNavigate, useRouterState } from "@tanstack/react-router";
import { appearanceStore } from "../../lib/appearance";
import { useGlobalShortcuts } from "../ShortcutProvider";
import { globalShortcuts } from "./globalShortcuts";
import { Ribbon } from "./Ribbon";
import { StatusBar } from "./StatusBar";
import { UpdateBanner } from "./UpdateBanner";

/** Navigation by path, for the ribbon and the shortcuts, which know their targets as plain texts. */
export function useGoTo(): (path: string) => void {
  const navigate = useNavigate();
  return useCallback((path: string) => void navigate({ to: path }), [navigate]);
}

/**
 * The frame of every page but the print pages: update banner, ribbon, the page itself, status bar.
 * It owns the global shortcuts, so they exist exactly while a framed page is shown.
 */
export function AppLayout() {
  const goTo = useGoTo();
  const pathname = useRouterState({ select: (state) => state.location.pathname });
  // The page on screen: while a page's code loads, the last one stays until the new one is drawn.
  const shownPath = useRouterState({ select: (state) => state.resolvedLocation?.pathname });
  useGlobalShortcuts(globalShortcuts(goTo, appearanceStore.toggleFullscreen), [goTo]);
  const content = useRef<HTMLElement>(null);

  // The page area is one scroller shared by every page: a new page starts at its top, not where
  // the last one was left. Only the path counts, so a list's filters kept in the address (and
  // changed as the user types) leave the scroll alone.
  useLayoutEffect(() => {
    const area = content.current;
    if (area !== null) {
      area.scrollTop = 0;
      area.scrollLeft = 0;
    }
  }, [pathname, shownPath]);

  return (
    <div className="flex h-full flex-col">
      <UpdateBanner />
      <Ribbon pathname={pathname} navigate={goTo} />
      <main
        ref={content}
        data-pane="content"
        tabIndex={-1}
        className="min-h-0 flex-1 overflow-auto p-4 outline-none xl:p-6 print:overflow-visible print:p-0"
      >
        <Outlet />
      </main>
      <StatusBar />
    </div>
  );
}

/** The same frame under the other name it goes by. */
export const AppFrame = AppLayout;
