import { vi } from "vitest";
import type { UserEvent } from "@testing-library/user-event";

/**
 * Keys stamped with the time they say they were pressed at. The keyboard's path tells a scanner
 * from a hand by those times alone (lib/typeAhead), and a test machine's own pace says nothing of
 * either, so the tests set them.
 */

/** How far apart a scanner sends a code's keys. */
export const SCANNER_MS = 5;
/** How far apart a quick hand's keys come: past what a scanner leaves between two keys. */
export const HAND_MS = 60;

/** A key as `sendKeys` presses it: a key name, or one with its modifiers. */
export type KeyPress = string | { key: string; ctrlKey?: boolean; shiftKey?: boolean; altKey?: boolean };

// Every stamp comes after every earlier one, and after the real clock the browser stamps with.
let last = 0;

function nextStamps(count: number, gapMs: number, leadMs = gapMs, late = false): number[] {
  let at = late ? last : Math.max(last, Date.now());
  const stamps: number[] = [];
  for (let i = 0; i < count; i += 1) {
    at += i === 0 ? leadMs : gapMs;
    stamps.push(at);
  }
  last = at;
  return stamps;
}

/** The keys of a text written as user-event writes it: characters, and named keys in braces. */
export function keysIn(text: string): string[] {
  return [...text.matchAll(/\{([^}]+)\}|([\s\S])/gu)].map((match) => match[1] ?? match[2]!);
}

function codeOf(key: string): string {
  if (/^[a-z]$/iu.test(key)) return `Key${key.toUpperCase()}`;
  if (/^[0-9]$/u.test(key)) return `Digit${key}`;
  if (key === " ") return "Space";
  return key.length === 1 ? "" : key;
}

function stamped(type: "keydown" | "keyup", press: Exclude<KeyPress, string>, at: number): KeyboardEvent {
  const event = new KeyboardEvent(type, { ...press, code: codeOf(press.key), bubbles: true, cancelable: true, composed: true });
  Object.defineProperty(event, "timeStamp", { value: at });
  return event;
}

/**
 * Presses the keys one after the other, `gapMs` apart by their stamps, each at what has the focus
 * at that moment, with no time for the page in between: a scanner's burst as the page meets it.
 * These are bare events: what a key does by itself (typing, pressing a button) happens only where
 * the keyboard's path delivers a key it held, so they are meant for keys it holds or watches.
 * `leadMs` is how long after the last key stamped the first of these comes (`gapMs` by default).
 */
export function sendKeys(keys: string | readonly KeyPress[], gapMs: number, leadMs = gapMs, late = false): void {
  const presses = (typeof keys === "string" ? keysIn(keys) : keys).map((press) => (typeof press === "string" ? { key: press } : press));
  const stamps = nextStamps(presses.length, gapMs, leadMs, late);
  presses.forEach((press, index) => {
    const at = stamps[index]!;
    (document.activeElement ?? document.body).dispatchEvent(stamped("keydown", press, at));
    (document.activeElement ?? document.body).dispatchEvent(stamped("keyup", press, at));
  });
}

/**
 * Like `sendKeys`, but as a browser's keys: a character no listener kept types into the box that
 * has the focus. For keys that go on at once, at a scanner's pace or a hand's.
 */
export function typeLive(keys: string | readonly KeyPress[], gapMs: number, leadMs = gapMs, late = false): void {
  const presses = (typeof keys === "string" ? keysIn(keys) : keys).map((press) => (typeof press === "string" ? { key: press } : press));
  const stamps = nextStamps(presses.length, gapMs, leadMs, late);
  presses.forEach((press, index) => {
    const at = stamps[index]!;
    const target = document.activeElement ?? document.body;
    const typed = target.dispatchEvent(stamped("keydown", press, at));
    if (typed && press.key.length === 1 && target instanceof HTMLInputElement) {
      const from = target.selectionStart ?? target.value.length;
      const to = target.selectionEnd ?? from;
      target.value = target.value.slice(0, from) + press.key + target.value.slice(to);
      target.setSelectionRange(from + 1, from + 1);
      target.dispatchEvent(new InputEvent("input", { bubbles: true, data: press.key, inputType: "insertText" }));
    }
    (document.activeElement ?? document.body).dispatchEvent(stamped("keyup", press, at));
  });
}

/**
 * Like `sendKeys`, but the keys were pressed `gapMs` after the last ones however long ago those
 * came: keys the window held up on their way to the page, which is only now handed them.
 */
export function sendHeldUpKeys(keys: string | readonly KeyPress[], gapMs: number): void {
  sendKeys(keys, gapMs, gapMs, true);
}

/**
 * Types the text through user-event (so a key nothing holds does what the browser would do with
 * it), each key stamped `gapMs` after the one before.
 */
export async function typeKeys(user: UserEvent, text: string, gapMs: number): Promise<void> {
  const tokens = text.match(/\{[^}]+\}|[\s\S]/gu) ?? [];
  const stamps = nextStamps(tokens.length, gapMs);
  const timeStamp = vi.spyOn(Event.prototype, "timeStamp", "get");
  try {
    for (const [index, token] of tokens.entries()) {
      timeStamp.mockReturnValue(stamps[index]!);
      await user.keyboard(token);
    }
  } finally {
    timeStamp.mockRestore();
  }
}
