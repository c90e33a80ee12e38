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

describe("long replies the shell hands over in pieces", () => {
  const HELD_ID = 41;

  /** A shell that holds the reply and answers each piece request from `pieces`. */
  function holdingShell(pieces: ReadonlyArray<string | Error>, rows: boolean) {
    return installShell((message) => {
      const sent = JSON.parse(message) as { kind: string; args: { id?: number; index?: number } };
      if (sent.kind === "command") {
        return Promise.resolve(JSON.stringify({ pieces: { id: HELD_ID, count: pieces.length, rows } }));
      }
      const piece = sent.args.id === HELD_ID ? pieces[sent.args.index ?? -1] : undefined;
      if (piece === undefined) return Promise.reject(new Error("That reply is no longer held."));
      return piece instanceof Error ? Promise.reject(piece) : Promise.resolve(piece);
    });
  }

  const rowsOf = (from: number, to: number) =>
    Array.from({ length: to - from + 1 }, (_, i) => ({
      id: from + i,
      customer_name: (from + i) % 2 === 0 ? "मेहता हार्डवेयर 🔩" : null,
      bill_discount_steps: (from + i) % 3 === 0 ? [{ id: 1 }, { id: 2 }] : [],
    }));

  it("reads row pieces in order, asking for each once and a few ahead at most", async () => {
    const pieces = [rowsOf(1, 3), rowsOf(4, 4), rowsOf(5, 9), rowsOf(10, 12), rowsOf(13, 20)].map((r) => JSON.stringify(r));
    const postMessage = holdingShell(pieces, true);
    await expect(callCommand("sales_list", { search: null })).resolves.toEqual(rowsOf(1, 20));
    const asked = postMessage.mock.calls.slice(1).map(([text]) => JSON.parse(text) as unknown);
    expect(asked).toEqual(pieces.map((_, index) => ({ kind: "piece", name: "reply", args: { id: HELD_ID, index } })));
  });

  it("shows the rows read so far after each piece, then resolves with every row", async () => {
    holdingShell([rowsOf(1, 3), rowsOf(4, 4), rowsOf(5, 9)].map((r) => JSON.stringify(r)), true);
    const seen: number[] = [];
    const rows = await callCommand<unknown[]>("sales_list", { search: null }, { onRows: (sofar) => void seen.push(sofar.length) });
    expect(JSON.stringify(rows)).toBe(JSON.stringify(rowsOf(1, 9)));
    expect(seen).toEqual([3, 4, 9]);
  });

  it("answers a command sent while a long list crosses without waiting for the rest of the list", async () => {
    let release: (text: string) => void = () => undefined;
    const second = new Promise<string>((resolve) => {
      release = resolve;
    });
    const postMessage = installShell((message) => {
      const sent = JSON.parse(message) as { kind: string; name: string; args: { index?: number } };
      if (sent.kind === "command") {
        return Promise.resolve(sent.name === "greet" ? '{"ok":"hello"}' : JSON.stringify({ pieces: { id: 3, count: 3, rows: true } }));
      }
      return sent.args.index === 1 ? second : Promise.resolve(JSON.stringify(rowsOf(1, 1)));
    });
    const list = callCommand("sales_list");
    await vi.waitFor(() => expect(postMessage.mock.calls.length).toBeGreaterThan(2));
    await expect(callCommand("greet", { name: "x" })).resolves.toBe("hello");
    const sent = postMessage.mock.calls.map(([text]) => JSON.parse(text) as { kind: string; name: string });
    // Sent after the list, answered while its pieces are still being taken.
    expect(sent[0]?.name).toBe("sales_list");
    expect(sent.at(-1)).toMatchObject({ kind: "command", name: "greet" });
    release(JSON.stringify(rowsOf(2, 2)));
    await expect(list).resolves.toHaveLength(3);
  });

  it("does not ask for every piece before the first has arrived", async () => {
    let release: (text: string) => void = () => undefined;
    const first = new Promise<string>((resolve) => {
      release = resolve;
    });
    const postMessage = installShell((message) => {
      const sent = JSON.parse(message) as { kind: string; args: { index?: number } };
      if (sent.kind === "command") return Promise.resolve(JSON.stringify({ pieces: { id: 1, count: 30, rows: true } }));
      return sent.args.index === 0 ? first : Promise.resolve(JSON.stringify(rowsOf(sent.args.index ?? 0, sent.args.index ?? 0)));
    });
    const reply = callCommand("sales_list");
    await vi.waitFor(() => expect(postMessage.mock.calls.length).toBeGreaterThan(1));
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(postMessage.mock.calls.length).toBeLessThan(6);
    release("[]");
    await expect(reply).resolves.toHaveLength(29);
  });

  it("puts the text back together when a cut fell inside a row", async () => {
    // Cut at the text between two objects of a row's own list: neither piece parses alone.
    const answer = JSON.stringify({ ok: rowsOf(1, 6) });
    const inner = answer.slice('{"ok":['.length, -2);
    const cut = inner.indexOf('},{"id":2}');
    expect(cut).toBeGreaterThan(0);
    const pieces = [`[${inner.slice(0, cut + 1)}]`, `[${inner.slice(cut + 2)}]`];
    expect(() => JSON.parse(pieces[0] ?? "")).toThrow(SyntaxError);
    holdingShell(pieces, true);
    await expect(callCommand("sales_list")).resolves.toEqual(rowsOf(1, 6));
  });

  it.each([
    ["an ok value", JSON.stringify({ ok: { name: "ग्राहक 🔩 ₹", notes: "x".repeat(50) } }), "resolves"],
    ["an AppError", JSON.stringify({ err: { code: "MESSAGE", message: "मेहता".repeat(20) } }), "rejects"],
  ])("joins text pieces of %s into the reply", async (_case, answer, outcome) => {
    const pieces = [answer.slice(0, 7), answer.slice(7, 30), answer.slice(30)];
    holdingShell(pieces, false);
    const expected = JSON.parse(answer) as { ok?: unknown; err?: unknown };
    if (outcome === "resolves") {
      await expect(callCommand("any_command")).resolves.toEqual(expected.ok);
    } else {
      await expect(callCommand("any_command")).rejects.toEqual(expected.err);
    }
  });

  it.each([
    ["a piece that is no longer held", [JSON.stringify(rowsOf(1, 2)), new Error("That reply is no longer held.")]],
    ["a piece that is not a text", [JSON.stringify(rowsOf(1, 2)), 7 as unknown as string]],
    ["row pieces that never make a list", ["[{", '"id":1}]'] as Array<string | Error>],
  ])("rejects with an Error naming the command for %s", async (_case, pieces) => {
    holdingShell(pieces, true);
    await expect(callCommand("sales_list")).rejects.toThrow('The reply to "sales_list" could not be read.');
  });
});
