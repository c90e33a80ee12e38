import { afterEach, describe, expect, it } from "vitest";

import { attachKeyWindow, isWindowMark, windowHandBack } from "./keyWindow";

type Sent = Record<string, unknown>;

function fakeWindow(answer: (message: Sent) => unknown = () => true): Sent[] {
  const sent: Sent[] = [];
  window.webkit = {
    messageHandlers: {
      keys: {
        postMessage: (text: string) => {
          const message = JSON.parse(text) as Sent;
          sent.push(message);
          return Promise.resolve(answer(message));
        },
      },
    },
  } as unknown as NonNullable<typeof window.webkit>;
  return sent;
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

afterEach(() => {
  delete (window as { webkit?: unknown }).webkit;
});

describe("the window's side of the key path", () => {
  it("tells what the page heard before the window's first mark only after that mark, in the order heard", async () => {
    const sent = fakeWindow();
    const path = attachKeyWindow();
    expect(path).not.toBeNull();
    const a = path!.heard({ type: "keydown", key: "a", ts: 10 }, 1);
    path!.busy(true);
    const b = path!.heard({ type: "keyup", key: "a", ts: 30 }, 2);
    await flush();
    expect(sent.map((m) => m.op)).toEqual(["attach"]);

    path!.markHeard(new KeyboardEvent("keydown", { key: "Unidentified", code: "F24" }), true);
    expect(await a).toBe(true);
    expect(await b).toBe(true);
    expect(sent.map((m) => m.op)).toEqual(["attach", "mark", "seen", "busy", "seen"]);
    expect(sent[1]).toMatchObject({ busy: true });
    expect(sent[2]).toEqual({ op: "seen", type: "keydown", key: "a", ts: 10, n: 1 });
    expect(sent[4]).toEqual({ op: "seen", type: "keyup", key: "a", ts: 30, n: 2 });

    // Once the clock is known, a report goes at once.
    void path!.heard({ type: "keydown", key: "b", ts: 50 }, 3);
    expect(sent.at(-1)).toMatchObject({ op: "seen", key: "b", n: 3 });
  });

  it("asks a key back by its count, saying when the page took back what it did before", async () => {
    const sent = fakeWindow((message) => message.op !== "replay" || message.n === 7);
    const path = attachKeyWindow()!;
    expect(await path.replay(7, false)).toBe(true);
    expect(await path.replay(8, true)).toBe(false);
    expect(sent.slice(1)).toEqual([
      { op: "replay", n: 7, again: false },
      { op: "replay", n: 8, again: true },
    ]);
  });

  it("answers a mark heard with the window's word on whether it still holds a press", async () => {
    let held: unknown = true;
    fakeWindow((message) => (message.op === "mark" ? held : true));
    const path = attachKeyWindow()!;
    const mark = () => new KeyboardEvent("keydown", { key: "Unidentified", code: "F24" });
    expect(await path.markHeard(mark(), true)).toBe(true);
    held = false;
    expect(await path.markHeard(mark(), false)).toBe(false);
    // Anything but true, as from a window that refused the message, is no press held.
    held = "yes";
    expect(await path.markHeard(mark(), false)).toBe(false);
  });

  it("says the page has every key with the window's answer, which comes once the page told of the mark", async () => {
    let answer: unknown = 500.6;
    const sent = fakeWindow((message) => (message.op === "caught_up" ? answer : true));
    const path = attachKeyWindow()!;
    // Before the first mark the window cannot name one on the page's clock: nothing is asked.
    expect(await path.caughtUp()).toBeNull();
    expect(sent.map((m) => m.op)).toEqual(["attach"]);
    path.markHeard(new KeyboardEvent("keydown", { key: "Unidentified", code: "F24" }), false);
    expect(await path.caughtUp()).toBe(500.6);
    // A window that cannot send a mark, or whose page went, answers false.
    answer = false;
    expect(await path.caughtUp()).toBeNull();
  });

  it("has no side outside the program's window", () => {
    expect(attachKeyWindow()).toBeNull();
  });

  it.each(["F24", "F23", "F22"])("takes no key a page or a test dispatches for the window's own on %s", (code) => {
    const lookalike = new KeyboardEvent("keydown", { key: "Unidentified", code, ctrlKey: true, altKey: true, shiftKey: true });
    expect([isWindowMark(lookalike), windowHandBack(lookalike)]).toEqual([false, null]);
  });
});
