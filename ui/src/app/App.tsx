import { QueryClientProvider } from "@tanstack/react-query";
import { RouterProvider } from "@tanstack/react-router";
import { Toaster } from "sonner";
import { ShortcutProvider } from "../components/ShortcutProvider";
import { useAppearance } from "../lib/appearance";
import { queryClient } from "../lib/queryClient";
import { holdKeysWhileRouting, type RouteEvents } from "../lib/typeAhead";
import { createAppRouter } from "./router";
import { useToastPeek } from "./toastPeek";
import { useToastPlacement } from "./toastPlacement";
import { useWindowSync } from "./windowSync";

const router = createAppRouter();
holdKeysWhileRouting(router as unknown as RouteEvents);

function WindowSync() {
  useWindowSync();
  return null;
}

function Toasts() {
  const { resolvedTheme } = useAppearance();
  useToastPeek();
  // Above the status bar, so a toast never covers the backup state, and in a corner clear of the
  // form's or dialog's actions; clicks still pass through a toast to the page (see the style sheet).
  const { position, offset } = useToastPlacement();
  return <Toaster position={position} closeButton richColors theme={resolvedTheme} offset={offset} />;
}

/** The page: query cache, shortcut layer, window sync, routes and toasts. */
export function App() {
  return (
    <QueryClientProvider client={queryClient}>
      <ShortcutProvider>
        <WindowSync />
        <RouterProvider router={router} />
        <Toasts />
      </ShortcutProvider>
    </QueryClientProvider>
  );
}
