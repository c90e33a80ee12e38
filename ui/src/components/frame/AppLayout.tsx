import { useCallback } from "react";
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
  useGlobalShortcuts(globalShortcuts(goTo, appearanceStore.toggleFullscreen), [goTo]);

  return (
    <div className="flex h-full flex-col">
      <UpdateBanner />
      <Ribbon pathname={pathname} navigate={goTo} />
      <main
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
