import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cyclePane, focusPageSearch } from "./panes";

beforeEach(() => {
  document.body.innerHTML = `
    <div data-pane="ribbon" tabindex="-1" id="ribbon"><button role="tab" aria-selected="false">A</button><button role="tab" aria-selected="true" id="tab">B</button></div>
    <main data-pane="content" tabindex="-1" id="content"><button disabled>Off</button><input id="search" data-page-search value="bolts"></main>
    <footer data-pane="status" tabindex="-1" id="status"><button tabindex="-1">F1</button></footer>
    <div data-pane="hidden" tabindex="-1" id="hidden" style="display:none"><button>x</button></div>
  `;
  // jsdom lays nothing out: every pane but the hidden one has a box.
  vi.spyOn(HTMLElement.prototype, "getClientRects").mockImplementation(function (this: HTMLElement) {
    return (this.closest("#hidden") ? [] : [new DOMRect(0, 0, 10, 10)]) as unknown as DOMRectList;
  });
});

afterEach(() => {
  document.body.innerHTML = "";
});

const focused = () => document.activeElement?.id;

describe("cyclePane", () => {
  it("goes ribbon, content, status and wraps, focusing the selected tab, the first usable control or the pane", () => {
    cyclePane(1);
    expect(focused()).toBe("tab");
    cyclePane(1);
    expect(focused()).toBe("search");
    cyclePane(1);
    expect(focused()).toBe("status");
    cyclePane(1);
    expect(focused()).toBe("tab");
  });

  it("goes backwards from before the first pane to the last", () => {
    cyclePane(-1);
    expect(focused()).toBe("status");
    cyclePane(-1);
    expect(focused()).toBe("search");
  });
});

describe("focusPageSearch", () => {
  it("focuses the page's search box and selects its text", () => {
    focusPageSearch();
    const box = document.getElementById("search") as HTMLInputElement;
    expect(focused()).toBe("search");
    expect([box.selectionStart, box.selectionEnd]).toEqual([0, 5]);
  });
});
