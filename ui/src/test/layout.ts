import { vi } from "vitest";

/**
 * jsdom lays nothing out, so every element measures 0 and the grid's virtualiser would show no
 * rows. This gives every element the height of a visible rows area instead.
 */
export function stubLayout(height: () => number = () => 400, width = 800): void {
  vi.spyOn(HTMLElement.prototype, "offsetHeight", "get").mockImplementation(height);
  vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockImplementation(height);
  vi.spyOn(HTMLElement.prototype, "offsetWidth", "get").mockImplementation(() => width);
}
