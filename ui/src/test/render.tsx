import type { ReactNode } from "react";
import { render } from "@testing-library/react";
import { QueryClientProvider, type QueryClient } from "@tanstack/react-query";
import { Toaster } from "sonner";
import { ShortcutProvider } from "../components/ShortcutProvider";
import { createQueryClient } from "../lib/queryClient";

/** Renders with the page's providers: a fresh query cache, the shortcut layer and the toasts. */
export function renderWithProviders(ui: ReactNode, client: QueryClient = createQueryClient()) {
  const view = render(
    <QueryClientProvider client={client}>
      <ShortcutProvider>
        {ui}
        <Toaster />
      </ShortcutProvider>
    </QueryClientProvider>,
  );
  return { ...view, client };
}
