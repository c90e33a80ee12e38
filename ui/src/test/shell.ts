import { vi } from "vitest";

export type FakeReply = { ok: unknown } | { err: unknown };
export type FakeHandler = (args: Record<string, unknown>) => FakeReply | Promise<FakeReply>;

export type FakeCall = { kind: string; name: string; args: Record<string, unknown> };

/**
 * Stands in for the desktop window's bridge: commands and shell operations are answered by name,
 * and every call is recorded. An unknown name is answered as the dispatcher would.
 */
export function installFakeShell(handlers: Record<string, FakeHandler> = {}) {
  const calls: FakeCall[] = [];
  const postMessage = vi.fn(async (text: string) => {
    const message = JSON.parse(text) as FakeCall;
    calls.push(message);
    const handler = handlers[message.name];
    const reply: FakeReply = handler === undefined ? { err: `Command ${message.name} not found` } : await handler(message.args);
    return JSON.stringify(reply);
  });
  window.webkit = { messageHandlers: { ipc: { postMessage } } };
  return {
    calls,
    postMessage,
    callsOf: (name: string) => calls.filter((call) => call.name === name),
  };
}

export function removeFakeShell(): void {
  delete window.webkit;
}

export const CORE_REFUSAL: FakeReply = { err: { code: "MESSAGE", message: "Database error: database is locked" } };
