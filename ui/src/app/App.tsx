import { QueryClientProvider } from "@tanstack/react-query";
import { RouterProvider } from "@tanstack/react-router";
import { Toaster } from "sonner";
import { ShortcutProvider } from "../components/ShortcutProvider";
import { useAppearance } from "../lib/appearance";
import { queryClient } from "../lib/queryClient";
import { createAppRouter } from "./router";
import { useToastPeek } from "./toastPeek";
import { useWindowSync } from "./windowSync";

const router = createAppRouter();

function WindowSync() {
  useWindowSync();
  return null;
}

function Toasts() {
  const { resolvedTheme } = useAppearance();
  useToastPeek();
  // Above the status bar, so a toast never covers the backup state; clicks pass through it to the
  // page (see the style sheet), so it never stands in front of Save either.
  return <Toaster position="bottom-right" closeButton richColors theme={resolvedTheme} offset={{ bottom: 52, right: 16 }} />;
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
