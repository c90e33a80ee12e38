import { HeldRows } from "./heldRows";
import { parseReplyText } from "./replyText";
import { z } from "./zod";

/**
 * The one road from a page to the core. Inside the desktop window the shell's script-message
 * handler "ipc" carries every call; when the page is served by the command-level test server there
 * is no such handler, and calls go over HTTP to that server instead. No other module knows which of
 * the two is in use.
 */

export const appErrorSchema = z.object({
  code: z.enum(["DATABASE", "IO", "INIT", "MESSAGE", "UNSUPPORTED"]),
  message: z.string(),
});

/** The error object a failed command answers with; `message` is meant for the user as it is. */
export type AppError = z.infer<typeof appErrorSchema>;

/**
 * What a command that the core refused rejects with: its AppError, or a plain text when the
 * dispatcher itself refused (unknown command name, missing or ill-typed argument). Both arrive
 * exactly as the core sent them. Failures of the road itself (no transport, an unreadable reply,
 * a network error) reject with an Error instead.
 */
export type CommandError = AppError | string;

export type CommandArgs = Record<string, unknown>;

const commandErrorSchema = z.union([z.string(), appErrorSchema]);

type ScriptMessageHandler = {
  postMessage: (message: string) => Promise<unknown>;
};

declare global {
  // The global Window can only be widened by declaration merging, which needs an interface.
  interface Window {
    webkit?: {
      messageHandlers?: {
        ipc?: ScriptMessageHandler;
        /** The window's part of the keyboard's path (lib/keyWindow). */
        keys?: ScriptMessageHandler;
      };
    };
  }
}

type BridgeMessage = {
  kind: "command" | "shell";
  name: string;
  args: CommandArgs;
};

type Reply = { ok: true; value: unknown } | { ok: false; error: CommandError };

const TOKEN_META_SELECTOR = 'meta[name="ferovanta-token"]';
const TOKEN_HEADER = "X-Ferovanta-Token";

function shellHandler(): ScriptMessageHandler | undefined {
  if (typeof window === "undefined") {
    return undefined;
  }
  const handler = window.webkit?.messageHandlers?.ipc;
  return typeof handler?.postMessage === "function" ? handler : undefined;
}

/** The test server writes its per-run token into the page it serves; the shell never does. */
function testServerToken(): string | undefined {
  if (typeof document === "undefined") {
    return undefined;
  }
  const token = document.querySelector<HTMLMetaElement>(TOKEN_META_SELECTOR)?.content;
  return token === undefined || token === "" ? undefined : token;
}

function unavailable(name: string): Error {
  return new Error(`IPC unavailable: "${name}" can only run inside the desktop app.`);
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** Reads a parsed reply `{"ok": value}` or `{"err": error}`; anything else is undefined. */
function readEnvelope(parsed: unknown): Reply | undefined {
  if (!isRecord(parsed)) {
    return undefined;
  }
  const hasOk = Object.hasOwn(parsed, "ok");
  const hasErr = Object.hasOwn(parsed, "err");
  if (hasOk === hasErr) {
    return undefined;
  }
  if (hasOk) {
    return { ok: true, value: parsed.ok };
  }
  const error = commandErrorSchema.safeParse(parsed.err);
  return error.success ? { ok: false, error: error.data } : undefined;
}

/** Reads a reply text `{"ok": value}` or `{"err": error}`; anything else is undefined. */
async function decodeReply(text: unknown): Promise<Reply | undefined> {
  if (typeof text !== "string") {
    return undefined;
  }
  try {
    return readEnvelope(await parseReplyText(text));
  } catch {
    return undefined;
  }
}

/**
 * A long reply is held by the shell, which answers `{"pieces":{"id":…,"count":…,"rows":…}}`
 * instead; the text is then taken a piece at a time. With `rows` the reply is a list `{"ok":[…]}`
 * and each piece is a JSON list of some of its rows (heldRows.ts); otherwise the pieces, joined,
 * are the reply's text. The marker is short, so only a short reply text is looked into.
 */
const HELD_PREFIX = '{"pieces":';
const HELD_MARKER_CHARS = 200;
const heldSchema = z.object({
  pieces: z.object({ id: z.number().int().nonnegative(), count: z.number().int().positive(), rows: z.boolean() }),
});
type Held = z.infer<typeof heldSchema>["pieces"];

function heldReply(text: unknown): Held | undefined {
  if (typeof text !== "string" || text.length > HELD_MARKER_CHARS || !text.startsWith(HELD_PREFIX)) {
    return undefined;
  }
  try {
    const held = heldSchema.safeParse(JSON.parse(text));
    return held.success ? held.data.pieces : undefined;
  } catch {
    return undefined;
  }
}

/** How many pieces are asked for ahead of the one being read: each stage of the crossing (the
 * window's copy, the page's copy, the page's parse) then works on a piece of its own. */
const PIECES_AHEAD = 2;

/** The held text's pieces in order, the next ones asked for while one is being read. */
async function* takePieces(handler: ScriptMessageHandler, { id, count }: Held): AsyncGenerator<string> {
  const ask = (index: number) => {
    const asked = handler.postMessage(JSON.stringify({ kind: "piece", name: "reply", args: { id, index } }));
    // Awaited below; a piece left unread when reading stops early must not surface as unhandled.
    asked.catch(() => undefined);
    return asked;
  };
  const asked: Promise<unknown>[] = [];
  for (let index = 0; index < count; index += 1) {
    while (asked.length <= PIECES_AHEAD && index + asked.length < count) {
      asked.push(ask(index + asked.length));
    }
    const piece = await asked.shift();
    if (typeof piece !== "string") {
      throw new Error("A piece of a reply was not a text.");
    }
    yield piece;
  }
}

/**
 * Rows read so far, handed over while the rest of a long list is still crossing. The next piece is
 * read once what it returns has settled (the page drawing the rows, say); the pieces after it go
 * on crossing meanwhile.
 */
export type PartialRows = (rowsSoFar: readonly unknown[]) => void | Promise<void>;

/**
 * Reads a held reply. Row pieces are read as they arrive, so the page reads one while the next
 * crosses, and `onRows` sees the rows read so far after each piece; a piece is let go once read.
 */
async function decodeHeld(handler: ScriptMessageHandler, held: Held, onRows?: PartialRows): Promise<Reply | undefined> {
  if (!held.rows) {
    const pieces: string[] = [];
    try {
      for await (const piece of takePieces(handler, held)) {
        pieces.push(piece);
      }
    } catch {
      return undefined;
    }
    return decodeReply(pieces.join(""));
  }
  const rows = new HeldRows();
  try {
    for await (const piece of takePieces(handler, held)) {
      rows.add(piece);
      await onRows?.(rows.sofar);
    }
    return { ok: true, value: rows.finish() };
  } catch {
    return undefined;
  }
}

function settle(reply: Reply | undefined, what: string): Promise<unknown> {
  if (reply === undefined) {
    return Promise.reject(new Error(`The reply to ${what} could not be read.`));
  }
  return reply.ok ? Promise.resolve(reply.value) : Promise.reject(reply.error);
}

async function viaShell(handler: ScriptMessageHandler, message: BridgeMessage, onRows?: PartialRows): Promise<unknown> {
  const replyText = await handler.postMessage(JSON.stringify(message));
  const held = heldReply(replyText);
  const reply = held === undefined ? await decodeReply(replyText) : await decodeHeld(handler, held, onRows);
  return settle(reply, `"${message.name}"`);
}

async function viaTestServer(token: string, name: string, args: CommandArgs): Promise<unknown> {
  const response = await fetch(`/invoke/${encodeURIComponent(name)}`, {
    method: "POST",
    headers: { "Content-Type": "application/json", [TOKEN_HEADER]: token },
    body: JSON.stringify(args),
  });
  const replyText = await response.text();
  return settle(await decodeReply(replyText), `"${name}" (HTTP ${response.status})`);
}

/** True when the page runs inside the desktop window, whose shell exposes the "ipc" handler. */
export function isDesktopShell(): boolean {
  return shellHandler() !== undefined;
}

export type CallOptions = {
  /**
   * For a long list that crosses in pieces: called with the rows read so far after each piece,
   * before the call resolves with every row. The list is the one being filled, not a copy.
   */
  onRows?: PartialRows;
};

/**
 * Runs a command of the core and resolves with its JSON reply. The reply is typed by the caller,
 * not checked: a page that needs more than the core's word validates it with its own schema.
 */
export async function callCommand<T>(name: string, args: CommandArgs = {}, options: CallOptions = {}): Promise<T> {
  const handler = shellHandler();
  if (handler !== undefined) {
    return (await viaShell(handler, { kind: "command", name, args }, options.onRows)) as T;
  }
  const token = testServerToken();
  if (token !== undefined) {
    return (await viaTestServer(token, name, args)) as T;
  }
  throw unavailable(name);
}

/**
 * Runs one of the shell's own window operations, such as "window.set_title". They exist only in
 * the desktop window: the test server carries commands alone.
 */
export async function callShell<T = unknown>(name: string, args: CommandArgs = {}): Promise<T> {
  const handler = shellHandler();
  if (handler === undefined) {
    throw unavailable(name);
  }
  return (await viaShell(handler, { kind: "shell", name, args })) as T;
}

/** The name some pages know the command call by. */
export const invokeCommand = callCommand;
