import { useCallback } from "react";
import { Outlet, useNavigate, useRouter } from "@tanstack/react-router";
import { ArrowLeft } from "lucide-react";
import { Button } from "../Button";
import { KeyCap } from "../display";
import { useShortcuts } from "../ShortcutProvider";

/**
 * Back to the page the user came from; to the dashboard when the window was opened here and there
 * is nothing to go back to.
 */
export function useBackToPrevious(): () => void {
  const router = useRouter();
  const navigate = useNavigate();
  return useCallback(() => {
    if (router.history.canGoBack()) {
      router.history.back();
    } else {
      void navigate({ to: "/" });
    }
  }, [router, navigate]);
}

/**
 * The pages that fill the window without the ribbon and status bar (the printable documents): a
 * bar with Back on top, kept off paper, and Esc doing the same, so they are never a dead end.
 */
export function FullWindowFrame() {
  const back = useBackToPrevious();
  useShortcuts([{ id: "full-window:back", keys: "Esc", label: "Back", onRun: back }], [back]);
  // On paper the frame is a plain block: WebKit paginates a flex item's lines where the item stood
  // before the print styles hid the bar, so every page break came the bar's height too early and a
  // roll's last lines were pushed past its end.
  return (
    <div className="flex h-full flex-col print:block">
      <div data-testid="full-window-bar" className="fv-backdrop no-print flex h-12 shrink-0 items-center gap-2 border-b border-stroke bg-surface-2 px-3">
        <Button variant="subtle" size="sm" icon={ArrowLeft} onClick={back}>
          Back
        </Button>
        <KeyCap>Esc</KeyCap>
      </div>
      <div className="min-h-0 flex-1 overflow-auto print:overflow-visible">
        <Outlet />
      </div>
    </div>
  );
}
