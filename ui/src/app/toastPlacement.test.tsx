import { afterEach, describe, expect, it, vi } from "vitest";
import { render, screen } from "@testing-library/react";
import { Toaster } from "sonner";
import { toast } from "../lib/toast";
import { choosePosition, DEFAULT_PLACEMENT, measurePlacement, toastBox, useToastPlacement, type Box, type ToastPosition } from "./toastPlacement";

const LAPTOP = { width: 1280, height: 720 };
const SMALL = { width: 1008, height: 600 };
const offset = { top: 140, right: 16, bottom: 52, left: 16 };

const box = (left: number, top: number, width: number, height: number): Box => ({ left, top, right: left + width, bottom: top + height });

afterEach(() => {
  vi.restoreAllMocks();
  toast.dismiss();
  document.body.innerHTML = "";
});

describe("choosing the toasts' corner", () => {
  // The customer form's Cancel and Save at the foot of the window, as when scrolled to its end.
  const customerSave = {
    [LAPTOP.width]: [box(780, 600, 104, 36), box(892, 600, 112, 36)],
    [SMALL.width]: [box(644, 480, 104, 36), box(756, 480, 112, 36)],
  };

  it.each([
    ["the customer form's Save in the lower right, 1280 × 720", LAPTOP, customerSave[LAPTOP.width]!, [], "bottom-right", "bottom-left"],
    ["the customer form's Save in the lower right, 1008 × 600", SMALL, customerSave[SMALL.width]!, [], "bottom-right", "bottom-left"],
    ["actions in both lower corners", SMALL, [box(20, 500, 120, 36), box(880, 500, 120, 36)], [], "bottom-right", "top-right"],
    ["nothing in the way", LAPTOP, [], [], "bottom-right", "bottom-right"],
    ["nothing in the way, resting on the left", LAPTOP, [], [], "bottom-left", "bottom-left"],
    ["only a list's row buttons in the lower right", SMALL, [], [box(940, 500, 28, 28), box(970, 500, 28, 28)], "bottom-right", "bottom-left"],
    // A corner that covers nothing at all is better than one over a row's buttons.
    ["row buttons on the left and an action on the right", SMALL, [box(880, 500, 120, 36)], [box(40, 500, 28, 28)], "bottom-right", "top-right"],
    ["row buttons on the left, an action on the right and controls on top", SMALL, [box(880, 500, 120, 36)], [box(40, 500, 28, 28), box(700, 150, 300, 36), box(40, 150, 300, 36)], "bottom-right", "bottom-left"],
  ] as Array<[string, { width: number; height: number }, Box[], Box[], ToastPosition, ToastPosition]>)(
    "with %s",
    (_case, viewport, actions, controls, current, expected) => {
      const position = choosePosition({ actions, controls, offset, stackHeight: 76, viewport, current });
      expect(position).toBe(expected);
      // Wherever it stands, it covers no action when there is a corner that does not.
      const placed = toastBox(position, offset, 76, viewport);
      const free = actions.every((a) => a.right <= placed.left || placed.right <= a.left || a.bottom <= placed.top || placed.bottom <= a.top);
      expect(free).toBe(true);
    },
  );
});

describe("moving toasts already shown", () => {
  const rowButtons = [box(940, 500, 28, 28), box(970, 500, 28, 28)];

  it.each([
    ["over a list's row buttons, with a free corner", [], rowButtons, "bottom-right"],
    ["over Save, which scrolled under it", [box(900, 500, 100, 36)], [], "bottom-left"],
    ["over Save and row buttons, left free", [box(900, 500, 100, 36)], rowButtons, "bottom-left"],
  ] as Array<[string, Box[], Box[], ToastPosition]>)("stay or move when %s: %s", (_case, actions, controls, expected) => {
    expect(choosePosition({ actions, controls, offset, stackHeight: 76, viewport: SMALL, current: "bottom-right", shown: true })).toBe(expected);
  });
});

describe("reading the window", () => {
  function place(element: Element, rect: Box) {
    vi.spyOn(element, "getBoundingClientRect").mockReturnValue({
      ...rect,
      width: rect.right - rect.left,
      height: rect.bottom - rect.top,
      x: rect.left,
      y: rect.top,
      toJSON: () => ({}),
    } as DOMRect);
  }

  it("keeps clear of a form's action bar, and while a dialog is open heeds only the dialog's buttons", () => {
    vi.spyOn(window, "innerWidth", "get").mockReturnValue(SMALL.width);
    vi.spyOn(window, "innerHeight", "get").mockReturnValue(SMALL.height);
    document.body.innerHTML = `
      <form><input aria-label="Name" /><div data-action-bar=""><button type="button">Cancel</button><button type="submit">Save</button></div></form>
      <div role="dialog" aria-modal="true"><button type="button">Keep it</button></div>`;
    const [cancel, save] = [...document.querySelectorAll("form button")];
    place(cancel!, box(644, 480, 104, 36));
    place(save!, box(756, 480, 112, 36));
    const dialog = document.querySelector('[role="dialog"]')!;
    const keep = dialog.querySelector("button")!;
    place(keep, box(40, 500, 120, 36));

    dialog.remove();
    expect(measurePlacement("bottom-right", 1).position).toBe("bottom-left");

    document.body.appendChild(dialog);
    // The form lies behind the dialog: only the dialog's button counts, and it is on the left.
    expect(measurePlacement("bottom-left", 1).position).toBe("bottom-right");
    expect(measurePlacement("bottom-left").position).toBe("bottom-right");
    expect(measurePlacement("bottom-left").offset).toEqual(DEFAULT_PLACEMENT.offset);
  });
});

describe("a toast raised over a form", () => {
  function Page() {
    const { position, offset } = useToastPlacement();
    return (
      <>
        <form>
          <div data-action-bar="">
            <button type="submit">Save</button>
          </div>
        </form>
        <Toaster position={position} offset={offset} />
      </>
    );
  }

  it("is drawn at once in the corner clear of Save, never first over it", async () => {
    vi.spyOn(window, "innerWidth", "get").mockReturnValue(SMALL.width);
    vi.spyOn(window, "innerHeight", "get").mockReturnValue(SMALL.height);
    const view = render(<Page />);
    const save = view.getByRole("button", { name: "Save" });
    vi.spyOn(save, "getBoundingClientRect").mockReturnValue({ left: 756, top: 480, right: 868, bottom: 516, width: 112, height: 36, x: 756, y: 480, toJSON: () => ({}) } as DOMRect);
    const corners: string[] = [];
    const watch = new MutationObserver(() => {
      for (const list of document.querySelectorAll("[data-sonner-toaster]")) {
        if (list.querySelector("[data-sonner-toast]") !== null) corners.push(`${list.getAttribute("data-y-position")}-${list.getAttribute("data-x-position")}`);
      }
    });
    watch.observe(document.body, { childList: true, subtree: true, attributes: true });
    toast.error("The books are locked up to 31 Mar 2026");
    await screen.findByText("The books are locked up to 31 Mar 2026");
    watch.disconnect();
    expect(corners.length).toBeGreaterThan(0);
    expect(new Set(corners)).toEqual(new Set(["bottom-left"]));
  });
});

describe("toasts", () => {
  it("show the core's limits without a line break inside an amount, reading the same", async () => {
    render(<Toaster />);
    toast.error("Opening balance must be between -₹999,999,999.00 and ₹999,999,999.00");
    const title = await screen.findByText((text) => text.startsWith("Opening balance must be between"));
    expect(title.textContent).toBe("Opening balance must be between -\u2060₹999,999,999.00 and ₹999,999,999.00");
    toast.success("Saved", { description: "Balance −₹1,250.50" });
    expect((await screen.findByText((text) => text.startsWith("Balance"))).textContent).toBe("Balance −\u2060₹1,250.50");
  });
});
