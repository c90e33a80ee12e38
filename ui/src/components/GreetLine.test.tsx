import { afterEach, describe, expect, it, vi } from "vitest";
import { render, screen } from "@testing-library/react";
import { QueryClientProvider } from "@tanstack/react-query";
import { createQueryClient } from "../lib/queryClient";
import { GreetLine } from "./GreetLine";

function renderGreetLine() {
  const view = render(
    <QueryClientProvider client={createQueryClient()}>
      <GreetLine />
    </QueryClientProvider>,
  );
  return view.container;
}

function installShell(reply: string) {
  const postMessage = vi.fn((_message: string) => Promise.resolve(reply));
  window.webkit = { messageHandlers: { ipc: { postMessage } } };
  return postMessage;
}

afterEach(() => {
  delete window.webkit;
});

describe("GreetLine", () => {
  it("asks the core to greet Ferovanta and shows its answer", async () => {
    const postMessage = installShell('{"ok":"Hello, Ferovanta! The Ferovanta backend is alive."}');
    const container = renderGreetLine();

    expect((await screen.findByText("Hello, Ferovanta! The Ferovanta backend is alive.")).id).toBe("greet-answer");
    expect(container.querySelector("#greet-error")).toBeNull();
    expect(JSON.parse(postMessage.mock.calls[0]?.[0] ?? "")).toEqual({
      kind: "command",
      name: "greet",
      args: { name: "Ferovanta" },
    });
  });

  it.each([
    ["an AppError's message", '{"err":{"code":"MESSAGE","message":"Core not ready"}}', "Core not ready"],
    ["a plain error text", '{"err":"Command greet not found"}', "Command greet not found"],
  ])("shows %s once, without retrying the call", async (_case, reply, text) => {
    const postMessage = installShell(reply);
    const container = renderGreetLine();

    expect((await screen.findByRole("alert")).textContent).toBe(text);
    expect(container.querySelector("#greet-error")?.textContent).toBe(text);
    expect(container.querySelector("#greet-answer")).toBeNull();
    expect(postMessage).toHaveBeenCalledTimes(1);
  });

  it("explains that the core is out of reach in a plain browser", async () => {
    const container = renderGreetLine();

    expect((await screen.findByRole("alert")).id).toBe("greet-error");
    expect(container.querySelector("#greet-error")?.textContent).toBe(
      'IPC unavailable: "greet" can only run inside the desktop app.',
    );
  });
});
