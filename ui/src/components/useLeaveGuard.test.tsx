import { useEffect, useRef, useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { act, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { keysWaiting, registerScanBox, whenKeysDelivered } from "../lib/typeAhead";
import { HAND_MS, SCANNER_MS, sendKeys, typeKeys } from "../test/keys";
import { Landed, renderRoutes } from "../test/routes";
import { useLeaveGuard } from "./useLeaveGuard";

let hideForm: () => void = () => {};

function GuardedForm() {
  const { dialog } = useLeaveGuard(true);
  return (
    <>
      <p>Half-made work</p>
      {dialog}
    </>
  );
}

/** The guarded form on a page that can drop it while its question is open. */
function Page() {
  const [shown, setShown] = useState(true);
  hideForm = () => setShown(false);
  return shown ? <GuardedForm /> : <p>Form gone</p>;
}

describe("useLeaveGuard", () => {
  it("holds a change of route until the answer, and lets it go on when the page goes before anyone answers", async () => {
    const { router, location, user } = renderRoutes("/form", [
      ["/form", Page],
      ["/elsewhere", Landed],
      ["/other", Landed],
    ]);
    await screen.findByText("Half-made work");

    await act(async () => {
      void router.navigate({ to: "/elsewhere" });
    });
    await user.click(within(await screen.findByRole("alertdialog", { name: "Leave without saving?" })).getByRole("button", { name: "Keep editing" }));
    expect(location()).toBe("/form");

    await act(async () => {
      void router.navigate({ to: "/other" });
    });
    await screen.findByRole("alertdialog", { name: "Leave without saving?" });
    expect(location()).toBe("/form");
    act(() => hideForm());
    await waitFor(() => expect(location()).toBe("/other"));
    expect(await screen.findByTestId("landed")).toBeTruthy();
  });
});

/**
 * A scan box on a page that asks before leaving, as an editor's: Esc asks, Enter takes the box's
 * text as a code, and the box is where codes held behind a question go.
 */
function ScanningPage({ onCode, onLeave }: { onCode: (code: string) => void; onLeave: () => void }) {
  const { dialog, confirmLeave } = useLeaveGuard(true);
  const [text, setText] = useState("");
  const box = useRef<HTMLInputElement>(null);
  useEffect(() => registerScanBox(() => box.current), []);
  return (
    <>
      <input
        ref={box}
        aria-label="Scan a barcode"
        value={text}
        onChange={(event) => setText(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === "Escape") confirmLeave(onLeave);
          if (event.key !== "Enter") return;
          onCode(event.currentTarget.value);
          setText("");
        }}
      />
      {dialog}
    </>
  );
}

describe("useLeaveGuard with a scanner still sending", () => {
  it.each([
    // keys sent while the question stands and their pace, how it is then answered, the codes the
    // page took after the one before the question, what is left in the box, and whether it left
    ["8901{Enter}8902{Enter}", "a scanner's", "click Keep editing", ["8901", "8902"], "", false],
    ["8901{Enter}", "a scanner's", "Enter", ["8901"], "", false],
    ["8901{Enter}8902{Enter}", "a scanner's", "click Leave", [], "", true],
    // A hand's keys meet the question as any dialog's: its Enter answers "Keep editing".
    ["{Enter}", "a hand's", "none", [], "70", false],
    ["8901{Enter}", "a hand's", "none", [], "70", false],
  ])("keys %j at %s pace, then %s: codes %j, box %j, left %s", async (keys, pace, how, codes, left, leaves) => {
    const user = userEvent.setup();
    const onCode = vi.fn();
    const onLeave = vi.fn();
    render(<ScanningPage onCode={onCode} onLeave={onLeave} />);
    const box = screen.getByRole("textbox", { name: "Scan a barcode" }) as HTMLInputElement;
    await user.click(box);
    await user.keyboard("7001{Enter}70{Escape}");
    const dialog = await screen.findByRole("alertdialog", { name: "Leave without saving?" });
    const keep = within(dialog).getByRole("button", { name: "Keep editing" });
    await waitFor(() => expect(document.activeElement).toBe(keep));
    if (pace === "a scanner's") {
      // A code's Enter answers nothing: the question stays until the cashier answers it.
      sendKeys(keys, SCANNER_MS);
      expect(keysWaiting()).toBe(true);
    } else {
      await typeKeys(user, keys, HAND_MS);
    }
    await whenKeysDelivered();
    if (how === "none") {
      await waitFor(() => expect(screen.queryByRole("alertdialog")).toBeNull());
    } else {
      expect(screen.getByRole("alertdialog", { name: "Leave without saving?" })).toBe(dialog);
      expect(onCode.mock.calls.map(([code]) => code)).toEqual(["7001"]);
      if (how === "Enter") await typeKeys(user, "{Enter}", HAND_MS);
      else await user.click(within(dialog).getByRole("button", { name: how === "click Leave" ? "Leave" : "Keep editing" }));
      await waitFor(() => expect(screen.queryByRole("alertdialog")).toBeNull());
    }
    expect(onLeave).toHaveBeenCalledTimes(leaves ? 1 : 0);
    if (!leaves) {
      // The code typed half before the question is finished by the codes held during it.
      const taken = codes.length === 0 ? [] : [`70${codes[0]!}`, ...codes.slice(1)];
      await waitFor(() => expect(onCode.mock.calls.map(([code]) => code)).toEqual(["7001", ...taken]));
      await waitFor(() => expect(box.value).toBe(left));
      expect(document.activeElement).toBe(box);
    } else {
      await new Promise((resolve) => setTimeout(resolve, 100));
      await whenKeysDelivered();
      expect(onCode.mock.calls.map(([code]) => code)).toEqual(["7001"]);
      expect(keysWaiting()).toBe(false);
    }
  });
});
