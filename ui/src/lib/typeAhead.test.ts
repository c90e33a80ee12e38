import { createElement, useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { render } from "@testing-library/react";
import {
  createMemoryHistory,
  createRootRoute,
  createRoute,
  createRouter,
  lazyRouteComponent,
  Outlet,
  redirect,
  RouterProvider,
} from "@tanstack/react-router";
import { pushDialog } from "./dialogStack";
import {
  dropHeldCodes,
  endsScannedCode,
  holdKeysForAFrame,
  holdKeysUntil,
  holdKeysWhileRouting,
  holdShortcutsUntil,
  keysWaiting,
  raiseQuestion,
  registerScanBox,
  typeAheadInstalled,
  typingPending,
  whenKeysDelivered,
  type RouteEvents,
} from "./typeAhead";
import { HAND_MS, SCANNER_MS, sendHeldUpKeys, sendKeys, typeLive, type KeyPress } from "../test/keys";

// The test setup puts the path in front of the page before each test and takes it away after, as
// the window does before its first page.

const dialogs: Array<{ remove: () => void }> = [];
const unregister: Array<() => void> = [];

afterEach(() => {
  for (const dialog of dialogs.splice(0)) dialog.remove();
  for (const off of unregister.splice(0)) off();
  document.body.replaceChildren();
});

function box(label: string, value = ""): HTMLInputElement {
  const input = document.createElement("input");
  input.setAttribute("aria-label", label);
  input.value = value;
  document.body.append(input);
  return input;
}

function button(label: string, onClick: () => void = () => undefined): HTMLButtonElement {
  const element = document.createElement("button");
  element.type = "button";
  element.textContent = label;
  element.setAttribute("aria-label", label);
  element.addEventListener("click", onClick);
  document.body.append(element);
  return element;
}

/** Every key-down that reaches the page, by key and the label of where it went. */
function keysSeen(): Array<[string, string | null]> {
  const seen: Array<[string, string | null]> = [];
  const listener = (event: KeyboardEvent) => seen.push([event.key, (event.target as Element).getAttribute("aria-label")]);
  document.addEventListener("keydown", listener);
  unregister.push(() => document.removeEventListener("keydown", listener));
  return seen;
}

/** Enter moves the focus on to `next`, as the editor's rows do. */
function enterMovesTo(from: HTMLElement, next: HTMLElement): void {
  from.addEventListener("keydown", (event) => {
    if (event.key !== "Enter") return;
    event.preventDefault();
    next.focus();
  });
}

const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

it("is in front of the page in every test", () => {
  expect(typeAheadInstalled()).toBe(true);
});

describe("keys typed while the page is busy", () => {
  it("wait behind a held Enter and go on in order, each to where the key before it left the focus", async () => {
    const product = box("product");
    const quantity = box("quantity");
    const rate = box("rate");
    const next = box("next");
    enterMovesTo(quantity, rate);
    enterMovesTo(rate, next);
    // The product's Enter waits for the page's matches; the page moves the cursor on from the
    // choice in a task of its own, after the keys were let go, as an effect does after a render.
    let answer = () => {};
    product.addEventListener("keydown", (event) => {
      if (event.key !== "Enter") return;
      event.preventDefault();
      const release = holdKeysUntil("search");
      answer = () => {
        release();
        setTimeout(() => quantity.focus(), 0);
      };
    });
    const seen = keysSeen();
    product.focus();

    sendKeys("{Enter}2{Enter}5{Enter}x", HAND_MS);
    await pause(100);
    expect(seen).toEqual([["Enter", "product"]]);
    expect([quantity.value, rate.value, next.value]).toEqual(["", "", ""]);
    expect(keysWaiting()).toBe(true);
    expect(typingPending()).toBe(true);

    answer();
    await whenKeysDelivered();
    expect(seen).toEqual([
      ["Enter", "product"],
      ["2", "quantity"],
      ["Enter", "quantity"],
      ["5", "rate"],
      ["Enter", "rate"],
      ["x", "next"],
    ]);
    expect([product.value, quantity.value, rate.value, next.value]).toEqual(["", "2", "5", "x"]);
    expect(document.activeElement).toBe(next);
    expect(keysWaiting()).toBe(false);
  });

  it("go on only once every hold has ended", async () => {
    const input = box("box");
    input.focus();
    const first = holdKeysUntil("search");
    const second = holdKeysUntil("save");
    sendKeys("ab", HAND_MS);
    first();
    await pause(100);
    expect(input.value).toBe("");
    second();
    await whenKeysDelivered();
    expect(input.value).toBe("ab");
  });

  it.each<[string, boolean, KeyPress]>([
    // the first key while a save waits for the counter: whether it reaches the page at once
    ["a character", true, "7"],
    ["Enter", true, "Enter"],
    ["Backspace", true, "Backspace"],
    ["Shift", true, "Shift"],
    ["Escape", false, "Escape"],
    ["F8", false, "F8"],
    ["Ctrl+S", false, { key: "s", ctrlKey: true }],
    ["an arrow key", false, "ArrowDown"],
  ])("behind a save waiting for the counter, %s goes to the page at once: %s (and the keys after it with it)", async (_name, passes, first) => {
    const input = box("box");
    input.focus();
    const seen = keysSeen();
    const release = holdShortcutsUntil("save");
    const key = typeof first === "string" ? first : first.key;

    sendKeys([first, "9", "Enter"], HAND_MS);
    expect(seen.map(([pressed]) => pressed)).toEqual(passes ? [key, "9", "Enter"] : []);
    expect(keysWaiting()).toBe(!passes);
    // A key that leaves the editor is not one the bill waits for.
    expect(typingPending()).toBe(false);

    release();
    await whenKeysDelivered();
    expect(seen.map(([pressed]) => pressed)).toEqual([key, "9", "Enter"]);
    // Held, the 9 is typed once it goes on; let through, the browser types it itself (not here).
    expect(input.value).toBe(passes ? "" : "9");
  });
});

describe("a key delivered after waiting", () => {
  it("reaches the focused box's own handlers, which can keep it, and types the rest into a controlled box", async () => {
    const handled: string[] = [];
    function Controlled() {
      const [value, setValue] = useState("");
      return createElement(
        "div",
        null,
        createElement("input", {
          "aria-label": "box",
          value,
          onChange: (event: { target: HTMLInputElement }) => setValue(event.target.value),
          onKeyDown: (event: { key: string; preventDefault: () => void }) => {
            handled.push(event.key);
            // The page keeps this key for itself.
            if (event.key === "q") event.preventDefault();
          },
        }),
        createElement("output", null, value),
      );
    }
    const view = render(createElement(Controlled));
    const input = view.getByRole("textbox", { name: "box" }) as HTMLInputElement;
    input.focus();
    const release = holdKeysUntil("search");
    sendKeys("ab{Backspace}qc", HAND_MS);
    release();
    await whenKeysDelivered();
    expect(handled).toEqual(["a", "b", "Backspace", "q", "c"]);
    expect(input.value).toBe("ac");
    // The page's own state followed every key.
    expect(view.container.querySelector("output")?.textContent).toBe("ac");
  });

  it.each<[string, [number, number], string, string, number]>([
    // the box's text, its selection, the key, the text after, and where the cursor ends
    ["abc", [3, 3], "Backspace", "ab", 2],
    ["abc", [1, 1], "Backspace", "bc", 0],
    ["hello", [1, 4], "Backspace", "ho", 1],
    ["hello", [1, 4], "X", "hXo", 2],
    ["70", [2, 2], "8", "708", 3],
  ])("in %j with %j selected, %s leaves %j", async (value, [from, to], key, after, caret) => {
    const input = box("box", value);
    input.focus();
    input.setSelectionRange(from, to);
    const inputs: Array<string | null> = [];
    input.addEventListener("input", (event) => inputs.push((event as InputEvent).inputType));
    const release = holdKeysUntil("search");
    sendKeys([key], HAND_MS);
    release();
    await whenKeysDelivered();
    expect(input.value).toBe(after);
    expect([input.selectionStart, input.selectionEnd]).toEqual([caret, caret]);
    // The page hears of the change as it would of a key typed.
    expect(inputs).toEqual([key === "Backspace" ? "deleteContentBackward" : "insertText"]);
  });

  it.each<[KeyPress, number]>([
    ["Enter", 1],
    [" ", 1],
    ["x", 0],
    [{ key: "Enter", ctrlKey: true }, 0],
  ])("%j on a button presses it %i times", async (key, presses) => {
    const onClick = vi.fn();
    button("Keep editing", onClick).focus();
    const release = holdKeysUntil("route");
    sendKeys([key], HAND_MS);
    expect(onClick).not.toHaveBeenCalled();
    release();
    await whenKeysDelivered();
    expect(onClick).toHaveBeenCalledTimes(presses);
  });

  it.each<[string, number]>([
    // the form's make-up, and how often Enter typed ahead in its first box sends it
    ["a Save button and two boxes", 1],
    ["a disabled Save button", 0],
    ["one box and no button", 1],
    ["two boxes and no button", 0],
  ])("Enter typed ahead in a form with %s sends it %i times", async (makeUp, sends) => {
    const form = document.createElement("form");
    const onSubmit = vi.fn((event: Event) => event.preventDefault());
    form.addEventListener("submit", onSubmit);
    document.body.append(form);
    const quantity = box("Quantity");
    form.append(quantity);
    if (makeUp !== "one box and no button") form.append(box("Reason"));
    if (makeUp.includes("Save button")) {
      const save = document.createElement("button");
      save.type = "submit";
      save.disabled = makeUp.includes("disabled");
      form.append(save);
    }
    quantity.focus();
    const release = holdKeysUntil("search");
    sendKeys("{Enter}", HAND_MS);
    release();
    await whenKeysDelivered();
    expect(onSubmit).toHaveBeenCalledTimes(sends);
  });

  it("is not pressed again where its handler kept it", async () => {
    const onClick = vi.fn();
    const element = button("Save", onClick);
    element.addEventListener("keydown", (event) => event.preventDefault());
    element.focus();
    const release = holdKeysUntil("route");
    sendKeys("{Enter}", HAND_MS);
    release();
    await whenKeysDelivered();
    expect(onClick).not.toHaveBeenCalled();
  });

  it.each<[string, boolean, string[]]>([
    // where the focus is, whether a dialog stands over the page, and where Tab, then Shift+Tab, go
    ["first", false, ["second", "first"]],
    ["third", false, ["first", "third"]],
    ["in dialog", true, ["in dialog", "in dialog"]],
  ])("Tab from %s (dialog: %s) moves on to %j", async (start, modal, stops) => {
    vi.spyOn(HTMLElement.prototype, "getClientRects").mockReturnValue([new DOMRect(0, 0, 10, 10)] as unknown as DOMRectList);
    box("first");
    box("second");
    const hidden = box("skipped");
    hidden.tabIndex = -1;
    box("third");
    if (modal) {
      const dialog = document.createElement("div");
      dialog.setAttribute("aria-modal", "true");
      const only = document.createElement("input");
      only.setAttribute("aria-label", "in dialog");
      dialog.append(only);
      document.body.append(dialog);
    }
    (document.querySelector<HTMLElement>(`[aria-label="${start}"]`) as HTMLElement).focus();
    const reached: Array<string | null> = [];
    for (const press of [{ key: "Tab" }, { key: "Tab", shiftKey: true }]) {
      const release = holdKeysUntil("route");
      sendKeys([press], HAND_MS);
      release();
      await whenKeysDelivered();
      reached.push(document.activeElement?.getAttribute("aria-label") ?? null);
    }
    expect(reached).toEqual(stops);
  });
});

/** A router's events, driven by the test; like a real router's, any event can be listened to. */
function fakeRouter() {
  const listeners = new Map<string, Set<() => void>>();
  const of = (event: string) => listeners.get(event) ?? listeners.set(event, new Set()).get(event)!;
  const router: RouteEvents = {
    subscribe: (event, listener) => {
      of(event).add(listener);
      return () => of(event).delete(listener);
    },
  };
  const emit = (event: "onBeforeNavigate" | "onResolved") => {
    for (const listener of of(event)) listener();
  };
  return { router, emit };
}

describe("a hold however long, and one for a frame", () => {
  it.each([
    ["every key", holdKeysUntil],
    ["the keys that leave a box, and the typing after them", holdShortcutsUntil],
  ])("on %s keeps them until it ends, however long that is, then lets them go in order", async (_, hold) => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    try {
      const input = box("box");
      input.focus();
      const release = hold("save");
      sendKeys("{Escape}ab", HAND_MS);
      await vi.advanceTimersByTimeAsync(10 * 60_000);
      expect(input.value).toBe("");
      expect(keysWaiting()).toBe(true);
      release();
      await vi.advanceTimersByTimeAsync(100);
      expect(input.value).toBe("ab");
      expect(keysWaiting()).toBe(false);
    } finally {
      vi.useRealTimers();
    }
  });

  it("holds the keys after an Enter that took its row at once until the cursor has moved on", async () => {
    const product = box("product");
    const quantity = box("quantity");
    product.addEventListener("keydown", (event) => {
      if (event.key !== "Enter") return;
      event.preventDefault();
      holdKeysForAFrame("pick");
      // The editor moves the cursor once it has drawn the line.
      setTimeout(() => quantity.focus(), 0);
    });
    product.focus();
    sendKeys("{Enter}2", HAND_MS);
    expect(product.value).toBe("");
    await whenKeysDelivered();
    expect(quantity.value).toBe("2");
    expect(product.value).toBe("");
  });
});

describe("keys typed while another page opens", () => {
  it("wait for it and go to where it puts the cursor", async () => {
    const { router, emit } = fakeRouter();
    unregister.push(holdKeysWhileRouting(router));
    const old = box("on the old page");
    old.focus();
    emit("onBeforeNavigate");
    sendKeys("701", HAND_MS);
    await pause(100);
    expect(old.value).toBe("");
    expect(keysWaiting()).toBe(true);

    old.remove();
    box("on the new page").focus();
    emit("onResolved");
    await whenKeysDelivered();
    expect((document.activeElement as HTMLInputElement).value).toBe("701");
  });

  it("let go once the router is no longer followed, and are not held by its later pages", async () => {
    const { router, emit } = fakeRouter();
    const stop = holdKeysWhileRouting(router);
    const input = box("box");
    input.focus();
    emit("onBeforeNavigate");
    sendKeys("ab", HAND_MS);
    stop();
    await whenKeysDelivered();
    expect(input.value).toBe("ab");

    const seen = keysSeen();
    emit("onBeforeNavigate");
    sendKeys("c", HAND_MS);
    expect(seen).toEqual([["c", "box"]]);
    expect(keysWaiting()).toBe(false);
  });

  it("wait for a page however long it takes to open", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    try {
      const { router, emit } = fakeRouter();
      unregister.push(holdKeysWhileRouting(router));
      const input = box("box");
      input.focus();
      emit("onBeforeNavigate");
      sendKeys("ab", HAND_MS);
      await vi.advanceTimersByTimeAsync(10 * 60_000);
      expect(input.value).toBe("");
      expect(keysWaiting()).toBe(true);
      emit("onResolved");
      await vi.advanceTimersByTimeAsync(100);
      expect(input.value).toBe("ab");
    } finally {
      vi.useRealTimers();
    }
  });

  it.each([
    // how the navigation goes, and where it ends
    ["a page whose data fails to load", "/broken", "/broken"],
    ["a page whose code fails to load", "/unbuilt", "/unbuilt"],
    ["an address no page has", "/nowhere", "/nowhere"],
    ["a page that sends on to another", "/moved", "/slow"],
    ["a slow page overtaken by another", "/slow", "/other"],
  ])("go on once the router is done with %s", async (_, to, end) => {
    // The router and React tell the console of the failures these pages are made to have.
    for (const method of ["error", "warn"] as const) {
      const quiet = vi.spyOn(console, method).mockImplementation(() => undefined);
      unregister.push(() => quiet.mockRestore());
    }
    const root = createRootRoute({ component: Outlet });
    const page = (path: string, options: object = {}) => createRoute({ getParentRoute: () => root, path, component: () => path, ...options });
    const router = createRouter({
      routeTree: root.addChildren([
        page("/"),
        page("/other"),
        page("/slow", { loader: () => pause(100) }),
        page("/broken", { loader: () => Promise.reject(new Error("the core refused")) }),
        createRoute({ getParentRoute: () => root, path: "/unbuilt", component: lazyRouteComponent(() => Promise.reject(new Error("no such chunk")), "Page") }),
        page("/moved", { beforeLoad: () => redirect({ to: "/slow", throw: true }) }),
      ]),
      history: createMemoryHistory({ initialEntries: ["/"] }),
    });
    render(createElement(RouterProvider, { router }));
    await router.load();
    unregister.push(holdKeysWhileRouting(router as unknown as RouteEvents));
    const input = box("box");
    input.focus();

    const going = router.navigate({ to });
    sendKeys("ab", HAND_MS);
    expect(keysWaiting()).toBe(true);
    if (to === "/slow") void router.navigate({ to: "/other" });
    await going;
    await whenKeysDelivered();
    expect(router.state.location.pathname).toBe(end);
    expect(input.value).toBe("ab");
  });
});

/**
 * An editor's scan box that takes its text as a code on Enter, and a dialog over the editor with
 * the focus in its own box: the leave question, or the credit-limit question, over a bill.
 */
function counterWithDialog() {
  const scan = box("scan");
  const codes: string[] = [];
  scan.addEventListener("keydown", (event) => {
    if (event.key !== "Enter") return;
    event.preventDefault();
    codes.push(scan.value);
    scan.value = "";
  });
  unregister.push(registerScanBox(() => scan));
  const answer = box("answer");
  const answered: string[] = [];
  answer.addEventListener("keydown", (event) => {
    if (event.key === "Enter") answered.push(answer.value);
  });
  const dialog = pushDialog(() => undefined);
  dialogs.push(dialog);
  answer.focus();
  return { scan, codes, answer, answered, dialog };
}

describe("a scanner while a question stands over the editor", () => {
  it.each<[string, Array<[string, number, number?]>, string, string[], string[]]>([
    // the keys sent, each run at its pace (and how long after the run before); what the dialog's
    // box then holds and the Enters it took; and the codes the scan box takes once it has gone
    ["two codes", [["8901{Enter}8902{Enter}", SCANNER_MS]], "", [], ["8901", "8902"]],
    ["a hand's keys", [["ab12{Enter}", HAND_MS]], "ab12", ["ab12"], []],
    ["a burst too short for a code", [["890{Enter}", SCANNER_MS]], "890", ["890"], []],
    ["a code's characters with a hand's Enter", [["8901", SCANNER_MS], ["{Enter}", 40]], "8901", ["8901"], []],
    ["a hand's keys, then a code", [["ok", HAND_MS], ["8901{Enter}", SCANNER_MS, HAND_MS]], "ok", [], ["8901"]],
    ["a code, a hand's keys, a code", [["8901{Enter}", SCANNER_MS], ["ok", HAND_MS], ["8902{Enter}", SCANNER_MS, HAND_MS]], "ok", [], ["8901", "8902"]],
  ])("%s", async (_name, runs, typed, enters, codes) => {
    const counter = counterWithDialog();
    for (const [keys, gap, lead] of runs) typeLive(keys, gap, lead);
    // A hand's keys reached the dialog as they came, and a code's were taken back at its Enter.
    expect(counter.answer.value).toBe(typed);
    expect(counter.answered).toEqual(enters);
    await whenKeysDelivered();
    expect(counter.answer.value).toBe(typed);
    expect(counter.answered).toEqual(enters);
    expect(counter.codes).toEqual([]);
    expect(keysWaiting()).toBe(codes.length > 0);
    // A code held is a key for the bill still on its way: a save waits for it.
    expect(typingPending()).toBe(codes.length > 0);

    counter.dialog.remove();
    await whenKeysDelivered();
    expect(counter.codes).toEqual(codes);
    expect(counter.scan.value).toBe("");
    if (codes.length > 0) expect(document.activeElement).toBe(counter.scan);
    expect(keysWaiting()).toBe(false);
  });

  it.each<[string, string, string]>([
    // a code's keys before and after the window held the rest up for longer than a hand's keys
    // wait to be told apart; their press times are still a scanner's
    ["after its first character", "8", "901030799037{Enter}"],
    ["in its middle", "890103", "0799037{Enter}"],
    ["before its Enter", "8901030799037", "{Enter}"],
  ])("takes back a code's keys handed to the question's button when the window held up the rest %s", async (_name, first, rest) => {
    const counter = counterWithDialog();
    const pressed = vi.fn();
    const keep = button("Keep editing", pressed);
    keep.focus();
    sendKeys(first, SCANNER_MS);
    await pause(300);
    await whenKeysDelivered();
    sendHeldUpKeys(rest, SCANNER_MS);
    await whenKeysDelivered();
    expect(pressed).not.toHaveBeenCalled();
    expect(keysWaiting()).toBe(true);

    counter.dialog.remove();
    await whenKeysDelivered();
    expect(counter.codes).toEqual(["8901030799037"]);
  });

  it.each<[string, string, string]>([
    ["in its middle", "890103", "0799037{Enter}"],
    ["before its Enter", "8901030799037", "{Enter}"],
  ])("takes back a code's keys handed to the question's button when a click answered it before the rest came, %s", async (_name, first, rest) => {
    const counter = counterWithDialog();
    sendKeys("8902{Enter}", SCANNER_MS);
    const keep = button("Keep editing");
    keep.focus();
    sendKeys(first, SCANNER_MS);
    await pause(300);
    await whenKeysDelivered();
    // "Keep editing" clicked: the question goes and the focus goes back to the scan box, while the
    // rest of the code is still on its way.
    counter.dialog.remove();
    keep.remove();
    counter.scan.focus();
    await whenKeysDelivered();
    expect(counter.codes).toEqual(["8902"]);
    // The rest reaches the scan box as the keyboard's, typing there.
    typeLive(rest, SCANNER_MS, SCANNER_MS, true);
    await whenKeysDelivered();
    expect(counter.codes).toEqual(["8902", "8901030799037"]);
  });

  it("takes back a code's first character from the question's button when the question went before the rest came", async () => {
    const counter = counterWithDialog();
    const keep = button("Keep editing");
    keep.focus();
    typeLive("8", SCANNER_MS);
    counter.dialog.remove();
    keep.remove();
    counter.scan.focus();
    typeLive("901030799037{Enter}", SCANNER_MS, SCANNER_MS, true);
    await whenKeysDelivered();
    expect(counter.codes).toEqual(["8901030799037"]);
  });

  it("leaves a hand's keys at the question's button once the question has gone, when what follows is a hand's too", async () => {
    const counter = counterWithDialog();
    const keep = button("Keep editing");
    keep.focus();
    sendKeys("89", HAND_MS);
    await pause(300);
    await whenKeysDelivered();
    counter.dialog.remove();
    keep.remove();
    counter.scan.focus();
    const seen = keysSeen();
    sendKeys("7{Enter}", HAND_MS);
    expect(seen).toEqual([
      ["7", "scan"],
      ["Enter", "scan"],
    ]);
    expect(keysWaiting()).toBe(false);
  });

  it("leaves a hand's keys at the question's button, and a code after them is a code of its own", async () => {
    const counter = counterWithDialog();
    const keep = button("Keep editing");
    keep.focus();
    const seen = keysSeen();
    sendKeys("ab", HAND_MS);
    await pause(300);
    await whenKeysDelivered();
    expect(seen).toEqual([
      ["a", "Keep editing"],
      ["b", "Keep editing"],
    ]);
    sendKeys("8901{Enter}", SCANNER_MS, HAND_MS);
    counter.dialog.remove();
    await whenKeysDelivered();
    expect(counter.codes).toEqual(["8901"]);
  });

  it("types the codes only once every dialog has gone", async () => {
    const counter = counterWithDialog();
    const over = pushDialog(() => undefined);
    dialogs.push(over);
    sendKeys("8901{Enter}", SCANNER_MS);
    over.remove();
    await pause(100);
    expect(counter.codes).toEqual([]);
    counter.dialog.remove();
    await whenKeysDelivered();
    expect(counter.codes).toEqual(["8901"]);
  });

  it("forgets the codes held when the page is left", async () => {
    const counter = counterWithDialog();
    typeLive("8901{Enter}8902{Enter}", SCANNER_MS);
    expect(keysWaiting()).toBe(true);
    dropHeldCodes();
    expect(keysWaiting()).toBe(false);
    counter.dialog.remove();
    await pause(100);
    await whenKeysDelivered();
    expect(counter.codes).toEqual([]);
    expect(counter.answer.value).toBe("");
  });

  it("leaves a dialog's keys alone where no editor scans", async () => {
    const answer = box("answer");
    dialogs.push(pushDialog(() => undefined));
    answer.focus();
    const seen = keysSeen();
    sendKeys("8901{Enter}", SCANNER_MS);
    // Not held at all: the keys reach the dialog as they come.
    expect(seen.map(([key]) => key)).toEqual(["8", "9", "0", "1", "Enter"]);
    expect(keysWaiting()).toBe(false);
  });
});

describe("a question that is not a dialog (the ribbon's key tips)", () => {
  function tipsOverCounter() {
    const scan = box("scan");
    const codes: string[] = [];
    scan.addEventListener("keydown", (event) => {
      if (event.key !== "Enter") return;
      codes.push(scan.value);
      scan.value = "";
    });
    unregister.push(registerScanBox(() => scan));
    const ribbon = button("Sales");
    ribbon.focus();
    const dismissed = vi.fn();
    // Putting the tips away takes the question down, as the ribbon's effect does.
    const lower = raiseQuestion(() => {
      dismissed();
      lower();
    });
    unregister.push(lower);
    return { scan, codes, dismissed };
  }

  it("is put away by a code, which goes on to the scan box", async () => {
    const tips = tipsOverCounter();
    sendKeys("8901{Enter}", SCANNER_MS);
    expect(tips.dismissed).toHaveBeenCalledTimes(1);
    await whenKeysDelivered();
    expect(tips.codes).toEqual(["8901"]);
    expect(document.activeElement).toBe(tips.scan);
  });

  it("stays for a hand's keys", async () => {
    const tips = tipsOverCounter();
    const seen = keysSeen();
    sendKeys("sa", HAND_MS);
    await pause(150);
    await whenKeysDelivered();
    expect(tips.dismissed).not.toHaveBeenCalled();
    expect(seen).toEqual([
      ["s", "Sales"],
      ["a", "Sales"],
    ]);
    expect(tips.codes).toEqual([]);
  });
});

describe("the Enter that ends a code", () => {
  it.each<[string, boolean, Array<[string, number, number?]>]>([
    ["four characters at a scanner's pace, then Enter", true, [["8901{Enter}", SCANNER_MS]]],
    ["a long code", true, [["8901030799037{Enter}", SCANNER_MS]]],
    ["three characters", false, [["890{Enter}", SCANNER_MS]]],
    ["a hand's keys", false, [["8901{Enter}", HAND_MS]]],
    ["a code's characters, the Enter a hand's", false, [["8901", SCANNER_MS], ["{Enter}", 40]]],
    ["a hand's start, then a scanner's four", true, [["ab", HAND_MS], ["8901{Enter}", SCANNER_MS, HAND_MS]]],
    ["a code broken by a slow key", false, [["89", SCANNER_MS], ["01{Enter}", 40]]],
  ])("%s: %s", (_name, scanned, runs) => {
    const input = box("product");
    const said: boolean[] = [];
    input.addEventListener("keydown", (event) => {
      if (event.key === "Enter") said.push(endsScannedCode());
    });
    input.focus();
    for (const [keys, gap, lead] of runs) sendKeys(keys, gap, lead);
    expect(said).toEqual([scanned]);
  });
});
