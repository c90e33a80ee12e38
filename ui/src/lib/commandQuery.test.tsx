import { afterEach, describe, expect, it, vi } from "vitest";
import { render, screen, waitFor } from "@testing-library/react";
import { QueryClientProvider } from "@tanstack/react-query";
import { createQueryClient } from "./queryClient";
import { commandQueryKey, useCommandQuery } from "./commandQuery";
import type { CommandArgs } from "./bridge";

function ListProbe({ label, args }: { label: string; args?: CommandArgs }) {
  const query = useCommandQuery<string[]>("units_list", args);
  return <p data-testid={label}>{query.data?.join(",") ?? "…"}</p>;
}

afterEach(() => {
  delete window.webkit;
});

describe("commandQueryKey", () => {
  it.each([
    ["no arguments", undefined, ["units_list", null]],
    ["an arguments object", { search: "bo" }, ["units_list", { search: "bo" }]],
  ])("keys a read with %s as [name, arguments or null]", (_case, args, key) => {
    expect(commandQueryKey("units_list", args)).toEqual(key);
  });
});

describe("useCommandQuery", () => {
  it("shares one cached call between reads whose arguments differ only in member order", async () => {
    const postMessage = vi.fn((_message: string) => Promise.resolve('{"ok":["Nos","Kg"]}'));
    window.webkit = { messageHandlers: { ipc: { postMessage } } };

    render(
      <QueryClientProvider client={createQueryClient()}>
        <ListProbe label="first" args={{ search: "", activeOnly: true }} />
        <ListProbe label="second" args={{ activeOnly: true, search: "" }} />
      </QueryClientProvider>,
    );

    await waitFor(() => {
      expect(screen.getByTestId("first").textContent).toBe("Nos,Kg");
      expect(screen.getByTestId("second").textContent).toBe("Nos,Kg");
    });
    expect(postMessage).toHaveBeenCalledTimes(1);
  });
});
