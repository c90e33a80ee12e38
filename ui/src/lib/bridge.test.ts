import { afterEach, describe, expect, it, vi } from "vitest";
import { callCommand, callShell, isDesktopShell } from "./bridge";

type PostMessage = (message: string) => Promise<unknown>;

function installShell(reply: PostMessage = () => Promise.resolve('{"ok":null}')) {
  const postMessage = vi.fn(reply);
  window.webkit = { messageHandlers: { ipc: { postMessage } } };
  return postMessage;
}

function serveToken(token: string) {
  const meta = document.createElement("meta");
  meta.name = "ferovanta-token";
  meta.content = token;
  document.head.append(meta);
}

function installFetch(body: string, status = 200) {
  const fetchMock = vi.fn((_url: string, _init: RequestInit) =>
    Promise.resolve(new Response(body, { status, headers: { "Content-Type": "application/json" } })),
  );
  vi.stubGlobal("fetch", fetchMock);
  return fetchMock;
}

/** The message the shell received, decoded, so key order in the text does not matter. */
function sentMessage(postMessage: ReturnType<typeof installShell>, call = 0): unknown {
  const text = postMessage.mock.calls[call]?.[0];
  expect(typeof text).toBe("string");
  return JSON.parse(text ?? "");
}

afterEach(() => {
  delete window.webkit;
  document.head.querySelectorAll('meta[name="ferovanta-token"]').forEach((meta) => meta.remove());
});

describe("isDesktopShell", () => {
  it("is false in a plain browser page, even one served with a test-server token", () => {
    serveToken("t0k3n");
    expect(isDesktopShell()).toBe(false);
  });

  it("is true when the shell's ipc handler is present", () => {
    installShell();
    expect(isDesktopShell()).toBe(true);
  });

  it("is false when the page has other WebKit message handlers but not ipc", () => {
    window.webkit = { messageHandlers: {} };
    expect(isDesktopShell()).toBe(false);
  });
});

describe("transport choice", () => {
  it("sends a command message through the shell and resolves with the ok value", async () => {
    const postMessage = installShell(() =>
      Promise.resolve('{"ok":"Hello, Ferovanta! The Ferovanta backend is alive."}'),
    );

    await expect(callCommand<string>("greet", { name: "Ferovanta" })).resolves.toBe(
      "Hello, Ferovanta! The Ferovanta backend is alive.",
    );
    expect(postMessage).toHaveBeenCalledTimes(1);
    expect(sentMessage(postMessage)).toEqual({ kind: "command", name: "greet", args: { name: "Ferovanta" } });
  });

  it("sends an empty arguments object when none is given", async () => {
    const postMessage = installShell(() => Promise.resolve('{"ok":[]}'));

    await expect(callCommand("units_list")).resolves.toEqual([]);
    expect(sentMessage(postMessage)).toEqual({ kind: "command", name: "units_list", args: {} });
  });

  it("prefers the shell over the test server when both are present", async () => {
    const postMessage = installShell(() => Promise.resolve('{"ok":1}'));
    serveToken("t0k3n");
    const fetchMock = installFetch('{"ok":2}');

    await expect(callCommand("db_health")).resolves.toBe(1);
    expect(postMessage).toHaveBeenCalledTimes(1);
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it("posts to /invoke/NAME on the page's origin with the served token and the JSON arguments", async () => {
    serveToken("a1b2c3");
    const fetchMock = installFetch('{"ok":"Hello, Ferovanta! The Ferovanta backend is alive."}');

    await expect(callCommand("greet", { name: "Ferovanta" })).resolves.toBe(
      "Hello, Ferovanta! The Ferovanta backend is alive.",
    );
    expect(fetchMock).toHaveBeenCalledTimes(1);
    const [url, init] = fetchMock.mock.calls[0] ?? [];
    expect(url).toBe("/invoke/greet");
    expect(init?.method).toBe("POST");
    expect(new Headers(init?.headers).get("X-Ferovanta-Token")).toBe("a1b2c3");
    expect(JSON.parse(String(init?.body))).toEqual({ name: "Ferovanta" });
  });

  it.each([
    ["no token", undefined],
    ["an empty token", ""],
  ])("rejects at once without calling anything when there is no shell and %s", async (_case, token) => {
    if (token !== undefined) {
      serveToken(token);
    }
    const fetchMock = installFetch('{"ok":null}');

    await expect(callCommand("greet", { name: "Ferovanta" })).rejects.toThrow(
      new Error('IPC unavailable: "greet" can only run inside the desktop app.'),
    );
    expect(fetchMock).not.toHaveBeenCalled();
  });
});

// Both transports carry the same reply texts and must read them the same way.
const transports = [
  {
    transport: "shell",
    install: (reply: string) => {
      installShell(() => Promise.resolve(reply));
    },
  },
  {
    transport: "test server",
    install: (reply: string) => {
      serveToken("t0k3n");
      installFetch(reply);
    },
  },
];

describe.each(transports)("reply decoding through the $transport", ({ install }) => {
  it.each([
    ["a text", '{"ok":"Hello, !"}', "Hello, !"],
    ["null", '{"ok":null}', null],
    ["false", '{"ok":false}', false],
    ["a record", '{"ok":{"id":7,"name":"Nos","is_active":true}}', { id: 7, name: "Nos", is_active: true }],
  ])("resolves with an ok value that is %s", async (_case, reply, value) => {
    install(reply);
    await expect(callCommand("any_command")).resolves.toEqual(value);
  });

  it.each([
    ["an AppError object", '{"err":{"code":"MESSAGE","message":"Unit not found"}}', { code: "MESSAGE", message: "Unit not found" }],
    [
      "an AppError of another kind",
      '{"err":{"code":"DATABASE","message":"Database error: Query returned no rows"}}',
      { code: "DATABASE", message: "Database error: Query returned no rows" },
    ],
    ["a plain string", '{"err":"Command nope not found"}', "Command nope not found"],
    [
      "the dispatcher's argument refusal",
      '{"err":"invalid args `name` for command `greet`: missing required key name"}',
      "invalid args `name` for command `greet`: missing required key name",
    ],
  ])("rejects with %s unchanged", async (_case, reply, error) => {
    install(reply);
    const outcome = await callCommand("any_command").then(
      () => "resolved",
      (reason: unknown) => reason,
    );
    expect(outcome).toEqual(error);
    expect(outcome).not.toBeInstanceOf(Error);
  });

  it.each([
    ["text that is not JSON", "Hello"],
    ["a bare JSON value", '"Hello"'],
    ["an object with neither ok nor err", '{"value":1}'],
    ["an object with both ok and err", '{"ok":1,"err":"no"}'],
    ["an err that is neither text nor AppError", '{"err":{"message":"no code"}}'],
    ["an err with an unknown code", '{"err":{"code":"OOPS","message":"x"}}'],
  ])("rejects with an Error naming the command for %s", async (_case, reply) => {
    install(reply);
    await expect(callCommand("units_list")).rejects.toThrow(/^The reply to "units_list".* could not be read\.$/);
  });
});

describe("shell transport failures", () => {
  it("rejects when the shell answers with something other than a text", async () => {
    installShell(() => Promise.resolve({ ok: 1 }));
    await expect(callCommand("db_health")).rejects.toThrow('The reply to "db_health" could not be read.');
  });

  it("passes a rejection of postMessage through unchanged", async () => {
    const failure = new Error("handler gone");
    installShell(() => Promise.reject(failure));
    await expect(callCommand("db_health")).rejects.toBe(failure);
  });
});

describe("test server failures", () => {
  it("names the HTTP status when a refused request has no reply envelope", async () => {
    serveToken("stale");
    installFetch("forbidden", 403);
    await expect(callCommand("greet", { name: "x" })).rejects.toThrow(
      'The reply to "greet" (HTTP 403) could not be read.',
    );
  });

  it("reads an err envelope whatever the HTTP status", async () => {
    serveToken("t0k3n");
    installFetch('{"err":"Command nope not found"}', 404);
    await expect(callCommand("nope")).rejects.toBe("Command nope not found");
  });
});

describe("callShell", () => {
  it("sends a shell message through the same channel and decodes its reply", async () => {
    const postMessage = installShell(() => Promise.resolve('{"ok":null}'));

    await expect(callShell("window.set_title", { title: "Sales — Ferovanta" })).resolves.toBeNull();
    expect(sentMessage(postMessage)).toEqual({
      kind: "shell",
      name: "window.set_title",
      args: { title: "Sales — Ferovanta" },
    });
  });

  it("rejects with the shell's refusal unchanged", async () => {
    installShell(() => Promise.resolve('{"err":"window.set_fullscreen not allowed"}'));
    await expect(callShell("window.set_fullscreen", { fullscreen: true })).rejects.toBe(
      "window.set_fullscreen not allowed",
    );
  });

  it("is unavailable outside the desktop window, even where commands reach a test server", async () => {
    serveToken("t0k3n");
    const fetchMock = installFetch('{"ok":null}');

    await expect(callShell("window.set_title", { title: "x" })).rejects.toThrow(
      'IPC unavailable: "window.set_title" can only run inside the desktop app.',
    );
    expect(fetchMock).not.toHaveBeenCalled();
  });
});
