import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { isModalOpen } from "../lib/dialogStack";
import { Button } from "./Button";
import { ConfirmDialog } from "./ConfirmDialog";
import { Dialog } from "./Dialog";
import { TextInput } from "./form";

function TwoDialogs({ onLowerClose, onUpperClose }: { onLowerClose: () => void; onUpperClose: () => void }) {
  const [lower, setLower] = useState(false);
  const [upper, setUpper] = useState(false);
  return (
    <>
      <Button onClick={() => setLower(true)}>Open lower</Button>
      <Dialog
        open={lower}
        title="Lower"
        onClose={() => {
          onLowerClose();
          setLower(false);
        }}
      >
        <TextInput aria-label="Lower field" />
        <Button onClick={() => setUpper(true)}>Open upper</Button>
      </Dialog>
      <Dialog
        open={upper}
        title="Upper"
        onClose={() => {
          onUpperClose();
          setUpper(false);
        }}
        footer={<Button>Done</Button>}
      >
        <TextInput aria-label="Upper field" />
      </Dialog>
    </>
  );
}

describe("the dialog stack", () => {
  it("closes only the upper of two dialogs on Escape, then the lower on a second Escape", async () => {
    const user = userEvent.setup();
    const onLowerClose = vi.fn();
    const onUpperClose = vi.fn();
    render(<TwoDialogs onLowerClose={onLowerClose} onUpperClose={onUpperClose} />);

    await user.click(screen.getByRole("button", { name: "Open lower" }));
    await user.click(screen.getByRole("button", { name: "Open upper" }));
    expect(screen.getAllByRole("dialog")).toHaveLength(2);
    expect(isModalOpen()).toBe(true);

    await user.keyboard("{Escape}");
    expect(onUpperClose).toHaveBeenCalledTimes(1);
    expect(onLowerClose).not.toHaveBeenCalled();
    expect(screen.getAllByRole("dialog").map((dialog) => dialog.getAttribute("aria-labelledby"))).toHaveLength(1);
    expect(screen.getByRole("dialog", { name: "Lower" })).toBeTruthy();

    await user.keyboard("{Escape}");
    expect(onLowerClose).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(isModalOpen()).toBe(false);
  });

  it.each([
    ["takes it at first", false],
    // Such a box has the focus before the dialog's own effects run.
    ["takes it on its own as it is drawn", true],
  ])("puts the focus on the first control of the body and gives it back on closing, when that control %s", async (_, autoFocus) => {
    function Opener() {
      const [open, setOpen] = useState(false);
      return (
        <>
          <Button onClick={() => setOpen(true)}>Open</Button>
          <Dialog open={open} title="One" onClose={() => setOpen(false)}>
            <TextInput aria-label="Field" autoFocus={autoFocus} />
          </Dialog>
        </>
      );
    }
    const user = userEvent.setup();
    render(<Opener />);
    const opener = screen.getByRole("button", { name: "Open" });

    await user.click(opener);
    await waitFor(() => expect(document.activeElement).toBe(screen.getByRole("textbox", { name: "Field" })));
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(document.activeElement).toBe(opener);
  });

  it("wraps Tab from the last control to the first and Shift+Tab back", async () => {
    const user = userEvent.setup();
    render(<TwoDialogs onLowerClose={() => undefined} onUpperClose={() => undefined} />);
    await user.click(screen.getByRole("button", { name: "Open lower" }));
    await user.click(screen.getByRole("button", { name: "Open upper" }));
    const upper = screen.getByRole("dialog", { name: "Upper" });
    const close = upper.querySelector<HTMLButtonElement>('button[aria-label="Close"]');
    const done = screen.getByRole("button", { name: "Done" });
    // jsdom lays nothing out; give the dialog's controls a box so they count as visible.
    for (const element of upper.querySelectorAll("button, input")) {
      vi.spyOn(element, "getClientRects").mockReturnValue([new DOMRect(0, 0, 10, 10)] as unknown as DOMRectList);
    }

    done.focus();
    await user.tab();
    expect(document.activeElement).toBe(close);
    await user.tab({ shift: true });
    expect(document.activeElement).toBe(done);
  });

  it("does not close when the backdrop is clicked", async () => {
    const user = userEvent.setup();
    const onClose = vi.fn();
    render(
      <Dialog open title="Stay" onClose={onClose}>
        text
      </Dialog>,
    );
    const backdrop = screen.getByRole("dialog").parentElement;
    expect(backdrop).not.toBeNull();
    await user.click(backdrop as HTMLElement);
    expect(onClose).not.toHaveBeenCalled();
  });

  it("marks a critical dialog as an alert dialog", () => {
    render(
      <Dialog open tone="critical" title="Careful" onClose={() => undefined}>
        text
      </Dialog>,
    );
    expect(screen.getByRole("alertdialog", { name: "Careful" })).toBeTruthy();
  });
});

describe("ConfirmDialog", () => {
  it.each([
    [true, "Keep it"],
    [false, "Delete"],
  ])("with danger %s gives the first focus to %s", async (danger, focused) => {
    render(
      <ConfirmDialog open danger={danger} onClose={() => undefined} onConfirm={() => undefined} confirmLabel="Delete" cancelLabel="Keep it" message="Sure?" />,
    );
    await waitFor(() => expect(document.activeElement).toBe(screen.getByRole("button", { name: focused })));
    const buttons = screen.getAllByRole("button").filter((button) => button.getAttribute("aria-label") !== "Close");
    expect(buttons.map((button) => button.textContent)).toEqual(["Delete", "Keep it"]);
  });

  it("spins the confirm button and disables cancelling while loading", () => {
    render(<ConfirmDialog open loading onClose={() => undefined} onConfirm={() => undefined} />);
    expect(screen.getByRole("dialog", { name: "Are you sure?" })).toBeTruthy();
    expect(screen.getByRole("button", { name: /Confirm/ }).getAttribute("aria-busy")).toBe("true");
    expect((screen.getByRole("button", { name: "Cancel" }) as HTMLButtonElement).disabled).toBe(true);
  });
});
