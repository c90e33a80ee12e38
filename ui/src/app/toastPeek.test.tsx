import { afterEach, describe, expect, it, vi } from "vitest";
import { render } from "@testing-library/react";
import { useToastPeek } from "./toastPeek";

function Peek() {
  useToastPeek();
  return (
    <ol>
      <li data-sonner-toast="" data-testid="toast">
        <button type="button" data-close-button="">
          ×
        </button>
        The books are locked.
      </li>
    </ol>
  );
}

const box = (left: number, top: number, width: number, height: number) =>
  ({ left, top, width, height, right: left + width, bottom: top + height, x: left, y: top, toJSON: () => ({}) }) as DOMRect;

afterEach(() => {
  vi.restoreAllMocks();
});

describe("useToastPeek", () => {
  it.each([
    ["over the toast's text", 1000, 640, true],
    ["over the toast's own close button", 910, 616, false],
    ["beside the toast", 600, 640, false],
  ])("with the pointer %s (%i, %i), fading is %s", (_case, x, y, peeks) => {
    let pending: FrameRequestCallback | undefined;
    vi.spyOn(window, "requestAnimationFrame").mockImplementation((run) => {
      pending = run;
      return 1;
    });
    const move = (clientX: number, clientY: number) => {
      window.dispatchEvent(new MouseEvent("mousemove", { clientX, clientY }));
      const run = pending;
      pending = undefined;
      run?.(0);
    };
    const view = render(<Peek />);
    const toast = view.getByTestId("toast");
    const close = view.getByRole("button");
    vi.spyOn(toast, "getBoundingClientRect").mockReturnValue(box(900, 610, 356, 60));
    // What lies under the pointer: the close button in its corner, else the page (toasts let clicks through).
    document.elementFromPoint = (px: number, py: number) => (px < 920 && py < 626 ? close : document.body);
    move(x, y);
    expect(toast.hasAttribute("data-peek")).toBe(peeks);
    // Moving away puts it back.
    move(10, 10);
    expect(toast.hasAttribute("data-peek")).toBe(false);
  });
});
