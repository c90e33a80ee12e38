import { afterEach, expect, it, vi } from "vitest";
import { callCommand } from "./bridge";

afterEach(() => {
  delete window.webkit;
});

// Runs in its own module graph, so this is the first object parse zod makes here.
it("reads an AppError reply without compiling code at run time", async () => {
  const compile = vi.fn(() => {
    throw new EvalError("Refused to evaluate a string as JavaScript");
  });
  vi.stubGlobal("Function", compile);
  window.webkit = {
    messageHandlers: { ipc: { postMessage: () => Promise.resolve('{"err":{"code":"IO","message":"Filesystem error: x"}}') } },
  };

  await expect(callCommand("open_app_folder", { folder: "logs" })).rejects.toEqual({
    code: "IO",
    message: "Filesystem error: x",
  });
  expect(compile).not.toHaveBeenCalled();
});
