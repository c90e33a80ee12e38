import type { ReactNode } from "react";
import { vi } from "vitest";
import userEvent from "@testing-library/user-event";
import type { QueryClient } from "@tanstack/react-query";
import {
  createMemoryHistory,
  createRootRoute,
  createRoute,
  createRouter,
  Outlet,
  RouterProvider,
  useRouterState,
  type RouteComponent,
} from "@tanstack/react-router";
import { createQueryClient } from "../lib/queryClient";
import { renderWithProviders } from "./render";

/** Stands in for a page a test only navigates to: it shows the address it was reached at. */
export function Landed() {
  const href = useRouterState({ select: (state) => state.location.href });
  return <p data-testid="landed">{href}</p>;
}

export type PageRoute = readonly [path: string, component: RouteComponent];

export type RenderRoutesOptions = {
  client?: QueryClient;
  /** Rendered beside the page, under the router (probes of what the page registers). */
  beside?: ReactNode;
};

/**
 * Renders the pages in a memory router opened at `path`, with the page's providers. Answers the
 * current address and the query keys the page marked stale, in order.
 */
export function renderRoutes(path: string, pages: readonly PageRoute[], { client = createQueryClient(), beside }: RenderRoutesOptions = {}) {
  const invalidate = vi.spyOn(client, "invalidateQueries");
  const root = createRootRoute({
    component: () => (
      <>
        <Outlet />
        {beside}
      </>
    ),
  });
  const router = createRouter({
    routeTree: root.addChildren(pages.map(([route, component]) => createRoute({ getParentRoute: () => root, path: route, component }))),
    history: createMemoryHistory({ initialEntries: [path] }),
  });
  renderWithProviders(<RouterProvider router={router} />, client);
  return {
    client,
    router,
    location: () => router.state.location.href,
    refreshed: () => invalidate.mock.calls.map(([filters]) => filters?.queryKey),
    user: userEvent.setup(),
  };
}
