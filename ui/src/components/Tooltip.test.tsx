import { afterEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { IconButton } from "./Button";
import { Tooltip } from "./Tooltip";
import { Settings } from "lucide-react";

afterEach(() => {
  vi.useRealTimers();
});

function placeButton(left: number, width = 32) {
  const button = screen.getByRole("button");
  vi.spyOn(button, "getBoundingClientRect").mockReturnValue(new DOMRect(left, 10, width, 32));
  return button;
}

describe("Tooltip", () => {
  it("waits half a second under the pointer, then shows the text and shortcut 6 px below", () => {
    vi.useFakeTimers();
    render(<IconButton icon={Settings} title="Settings" shortcut="F12" />);
    const button = placeButton(500);
    fireEvent.pointerEnter(button);
    act(() => {
      vi.advanceTimersByTime(499);
    });
    expect(screen.queryByRole("tooltip")).toBeNull();
    act(() => {
      vi.advanceTimersByTime(1);
    });
    const tip = screen.getByRole("tooltip");
    expect(tip.textContent).toBe("SettingsF12");
    expect(tip.style.top).toBe("48px");
    expect(tip.style.left).toBe("516px");
    expect(button.getAttribute("title")).toBeNull();
  });

  it.each([
    ["the pointer leaving", (button: HTMLElement) => fireEvent.pointerLeave(button)],
    ["a mouse press", (button: HTMLElement) => fireEvent.pointerDown(button)],
    ["Escape", () => fireEvent.keyDown(window, { key: "Escape" })],
    ["losing the focus", (button: HTMLElement) => fireEvent.blur(button)],
  ])("hides on %s", (_case, hide) => {
    vi.useFakeTimers();
    render(<IconButton icon={Settings} title="Settings" />);
    const button = placeButton(500);
    fireEvent.pointerEnter(button);
    act(() => {
      vi.advanceTimersByTime(500);
    });
    expect(screen.getByRole("tooltip")).toBeTruthy();
    act(() => hide(button));
    expect(screen.queryByRole("tooltip")).toBeNull();
  });

  it("keeps its centre at least 96 px from the window's edges", () => {
    vi.useFakeTimers();
    render(
      <Tooltip content="Full screen" placement="top">
        <button type="button">x</button>
      </Tooltip>,
    );
    const button = placeButton(window.innerWidth - 20, 16);
    fireEvent.pointerEnter(button);
    act(() => {
      vi.advanceTimersByTime(500);
    });
    const tip = screen.getByRole("tooltip");
    expect(tip.style.left).toBe(`${window.innerWidth - 96}px`);
    expect(tip.style.top).toBe("4px");
    expect(tip.style.transform).toBe("translate(-50%, -100%)");
  });
});
