import { useEffect, useRef, useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { keysWaiting } from "../lib/typeAhead";
import { HAND_MS, SCANNER_MS, typeKeys } from "../test/keys";
import { Dialog } from "./Dialog";
import { Picker, SAY_SEARCHING_MS, type PickerOption } from "./Picker";

const OPTIONS: Array<PickerOption<number>> = [
  { value: 1, label: "Nails", sublabel: "Iron, 2 inch" },
  { value: 2, label: "Nuts", sublabel: "Brass" },
];

function Harness(props: { onCreate?: (text: string) => void; onSearch?: (text: string) => void; onChange?: (value: number) => void }) {
  const [value, setValue] = useState<number | null>(null);
  return (
    <Picker
      aria-label="Item"
      value={value}
      options={OPTIONS}
      onChange={(next) => {
        setValue(next);
        props.onChange?.(next);
      }}
      {...(props.onCreate !== undefined ? { onCreate: props.onCreate } : {})}
      {...(props.onSearch !== undefined ? { onSearch: props.onSearch } : {})}
    />
  );
}

const rowTexts = () => screen.queryAllByRole("option").map((row) => row.textContent);

afterEach(() => {
  vi.useRealTimers();
});

describe("Picker", () => {
  it.each([
    ["n", ["NailsIron, 2 inch", "NutsBrass", "Create “n”"]],
    ["nails ", ["NailsIron, 2 inch"]],
    ["NAILS", ["NailsIron, 2 inch"]],
    ["brass", ["NutsBrass", "Create “brass”"]],
    ["Bolts", ["Create “Bolts”"]],
  ])("typing %j lists %j", async (typed, rows) => {
    const user = userEvent.setup();
    render(<Harness onCreate={() => undefined} />);
    await user.type(screen.getByRole("combobox"), typed);
    expect(rowTexts()).toEqual(rows);
  });

  it("says No matches when nothing fits and nothing can be created", async () => {
    const user = userEvent.setup();
    render(<Harness />);
    await user.type(screen.getByRole("combobox"), "Bolts");
    expect(rowTexts()).toEqual([]);
    expect(screen.getByText("No matches")).toBeTruthy();
  });

  it("creates from the trimmed text with a hand's Enter on the create row, and clears the box", async () => {
    const user = userEvent.setup();
    const onCreate = vi.fn();
    render(<Harness onCreate={onCreate} />);
    const box = screen.getByRole("combobox") as HTMLInputElement;
    await user.click(box);
    await typeKeys(user, "  Bolts  {Enter}", HAND_MS);
    expect(onCreate).toHaveBeenCalledWith("Bolts");
    expect(box.value).toBe("");
    expect(screen.queryByRole("listbox")).toBeNull();
  });

  it("moves the highlight with the arrows, stopping at both ends, and picks with Enter", async () => {
    const user = userEvent.setup();
    const onChange = vi.fn();
    render(<Harness onChange={onChange} />);
    const box = screen.getByRole("combobox") as HTMLInputElement;
    await user.click(box);
    await user.keyboard("{ArrowDown}{ArrowDown}{ArrowDown}{ArrowUp}{ArrowUp}{ArrowUp}{ArrowDown}");
    expect(screen.getAllByRole("option").map((row) => row.getAttribute("aria-selected"))).toEqual(["false", "true"]);
    await user.keyboard("{Enter}");
    expect(onChange).toHaveBeenCalledWith(2);
    expect(box.value).toBe("Nuts");
  });

  it("keeps Escape for itself while its list is open, so a surrounding dialog stays open", async () => {
    const user = userEvent.setup();
    const onClose = vi.fn();
    render(
      <Dialog open title="Pick" onClose={onClose}>
        <Harness />
      </Dialog>,
    );
    await user.click(screen.getByRole("combobox"));
    await user.keyboard("n{Escape}");
    expect(screen.queryByRole("listbox")).toBeNull();
    expect((screen.getByRole("combobox") as HTMLInputElement).value).toBe("");
    expect(onClose).not.toHaveBeenCalled();
    await user.keyboard("{Escape}");
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("hands the typed text to onSearch 150 ms after the last key, unfiltered", () => {
    vi.useFakeTimers();
    const onSearch = vi.fn();
    render(<Harness onSearch={onSearch} />);
    const box = screen.getByRole("combobox");
    fireEvent.focus(box);
    fireEvent.change(box, { target: { value: " z" } });
    act(() => {
      vi.advanceTimersByTime(100);
    });
    fireEvent.change(box, { target: { value: " zz " } });
    act(() => {
      vi.advanceTimersByTime(149);
    });
    expect(onSearch).not.toHaveBeenCalledWith("zz");
    expect(onSearch).not.toHaveBeenCalledWith("z");
    act(() => {
      vi.advanceTimersByTime(1);
    });
    expect(onSearch).toHaveBeenLastCalledWith("zz");
    // The page matches; the picker shows its options as they are.
    expect(rowTexts()).toEqual(["NailsIron, 2 inch", "NutsBrass"]);
  });

  it("shows a chosen value from an earlier search through selectedOption", () => {
    render(
      <Picker
        aria-label="Item"
        value={9}
        options={OPTIONS}
        selectedOption={{ value: 9, label: "Hinge 4 inch" }}
        onChange={() => undefined}
      />,
    );
    expect((screen.getByRole("combobox") as HTMLInputElement).value).toBe("Hinge 4 inch");
  });

  it("closes and clears on a mouse press outside", async () => {
    const user = userEvent.setup();
    render(
      <>
        <Harness />
        <button type="button">elsewhere</button>
      </>,
    );
    await user.type(screen.getByRole("combobox"), "na");
    expect(screen.getByRole("listbox")).toBeTruthy();
    await user.click(screen.getByRole("button", { name: "elsewhere" }));
    expect(screen.queryByRole("listbox")).toBeNull();
    expect((screen.getByRole("combobox") as HTMLInputElement).value).toBe("");
  });

  // A list left open after the keyboard moved on was drawn over the next field.
  it.each([
    ["Tab", async (user: ReturnType<typeof userEvent.setup>) => user.tab()],
    ["Shift+Tab", async (user: ReturnType<typeof userEvent.setup>) => user.tab({ shift: true })],
    ["Enter picking a row", async (user: ReturnType<typeof userEvent.setup>) => user.keyboard("{Enter}")],
  ])("closes when the focus leaves it by %s", async (_how, leave) => {
    const user = userEvent.setup();
    render(
      <>
        <input aria-label="before" />
        <Harness onChange={() => (document.querySelector<HTMLInputElement>('[aria-label="after"]') ?? document.body).focus()} />
        <input aria-label="after" />
      </>,
    );
    await user.type(screen.getByRole("combobox"), "nu");
    expect(screen.getByRole("listbox")).toBeTruthy();
    await leave(user);
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(screen.getByRole("combobox").getAttribute("aria-expanded")).toBe("false");
  });

  it("keeps the focus and the list when a row is pressed with the mouse", async () => {
    const user = userEvent.setup();
    const onChange = vi.fn();
    render(<Harness onChange={onChange} />);
    await user.click(screen.getByRole("combobox"));
    await user.click(screen.getByRole("option", { name: /Nuts/ }));
    expect(onChange).toHaveBeenCalledWith(2);
    expect(document.activeElement).toBe(screen.getByRole("combobox"));
  });

  it("never shows two lists at once", async () => {
    render(
      <>
        <Harness />
        <Harness />
      </>,
    );
    const [first, second] = screen.getAllByRole("combobox") as [HTMLElement, HTMLElement];
    // Opened without moving the focus, as a page's own code might.
    fireEvent.click(first);
    fireEvent.click(second);
    expect(screen.getAllByRole("listbox")).toHaveLength(1);
    expect(first.getAttribute("aria-expanded")).toBe("false");
    expect(second.getAttribute("aria-expanded")).toBe("true");
  });
});

describe("Picker keys", () => {
  const RATES: Array<PickerOption<string>> = [
    { value: "", label: "— None —" },
    { value: "1", label: "GST 0%" },
    { value: "2", label: "GST 5%" },
    { value: "3", label: "GST 18%" },
    { value: "4", label: "GST 28%" },
  ];

  function Rates({ onChange }: { onChange?: (value: string) => void }) {
    const [value, setValue] = useState("");
    return (
      <>
        <input aria-label="before" />
        <Picker
          aria-label="Tax rate"
          value={value}
          options={RATES}
          onChange={(next) => {
            setValue(next);
            onChange?.(next);
          }}
        />
      </>
    );
  }

  const box = () => screen.getByRole("combobox", { name: "Tax rate" }) as HTMLInputElement;

  it.each([
    ["GST 18", ["GST 18%"], "3"],
    ["gst 5", ["GST 5%"], "2"],
    ["GST 2", ["GST 28%"], "4"],
    [" 18", ["GST 18%"], "3"],
  ])("reached by Tab, takes %j as a search, the space included, and picks %j with Enter", async (typed, rows, picked) => {
    const user = userEvent.setup();
    const onChange = vi.fn();
    render(<Rates onChange={onChange} />);
    await user.click(screen.getByRole("textbox", { name: "before" }));
    await user.tab();
    expect(document.activeElement).toBe(box());
    expect(screen.queryByRole("listbox")).toBeNull();
    await user.keyboard(typed);
    expect(rowTexts()).toEqual(rows);
    await user.keyboard("{Enter}");
    expect(onChange).toHaveBeenCalledWith(picked);
    expect(screen.queryByRole("listbox")).toBeNull();
  });

  it("opens the whole list only on Alt+Down or its button, and a lone space opens nothing", async () => {
    const user = userEvent.setup();
    render(<Rates />);
    await user.click(screen.getByRole("textbox", { name: "before" }));
    await user.tab();
    await user.keyboard(" ");
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(box().value).toBe("— None —");

    await user.keyboard("{Alt>}{ArrowDown}{/Alt}");
    expect(rowTexts()).toEqual(RATES.map((rate) => rate.label));
    await user.keyboard("{Alt>}{ArrowUp}{/Alt}");
    expect(screen.queryByRole("listbox")).toBeNull();

    await user.click(screen.getByRole("button", { name: "Show the list" }));
    expect(rowTexts()).toEqual(RATES.map((rate) => rate.label));
    expect(document.activeElement).toBe(box());
    await user.click(screen.getByRole("button", { name: "Hide the list" }));
    expect(screen.queryByRole("listbox")).toBeNull();
  });

  it("starts a fresh search when typing into a box that shows a chosen rate", async () => {
    const user = userEvent.setup();
    const onChange = vi.fn();
    render(<Rates onChange={onChange} />);
    await user.type(box(), "28{Enter}");
    expect(box().value).toBe("GST 28%");
    await user.keyboard("5");
    expect(box().value).toBe("5");
    expect(rowTexts()).toEqual(["GST 5%"]);
    await user.keyboard("{Enter}");
    expect(onChange).toHaveBeenLastCalledWith("2");
  });
});

describe("Picker with a long list", () => {
  const MANY: Array<PickerOption<number>> = Array.from({ length: 5000 }, (_, i) => ({ value: i + 1, label: `Bill ${String(i + 1).padStart(4, "0")}`, sublabel: "Kumar" }));

  function Long({ onChange }: { onChange: (value: number) => void }) {
    return <Picker aria-label="Against bill" value={null} options={MANY} onChange={onChange} />;
  }

  it("draws only the rows in view, walks past them with the keys, and still finds any row by typing", async () => {
    const user = userEvent.setup();
    const onChange = vi.fn();
    render(<Long onChange={onChange} />);
    await user.click(screen.getByRole("combobox", { name: "Against bill" }));
    const drawn = screen.getAllByRole("option");
    expect(drawn.length).toBeLessThan(40);
    expect(drawn[0]!.getAttribute("aria-setsize")).toBe("5000");
    expect(drawn[0]!.textContent).toBe("Bill 0001Kumar");

    // Thirty rows down is beyond the first drawing; the list scrolls to it and draws it.
    for (let i = 0; i < 30; i += 1) await user.keyboard("{ArrowDown}");
    const highlighted = screen.getByRole("option", { selected: true });
    expect(highlighted.textContent).toBe("Bill 0031Kumar");
    expect(highlighted.getAttribute("aria-posinset")).toBe("31");
    await user.keyboard("{Enter}");
    expect(onChange).toHaveBeenCalledWith(31, expect.objectContaining({ label: "Bill 0031" }), "pick");

    await user.click(screen.getByRole("combobox", { name: "Against bill" }));
    await user.keyboard("4999");
    expect(rowTexts()).toEqual(["Bill 4999Kumar"]);
  });
});

describe("Picker on Tab", () => {
  const RATES: Array<PickerOption<string>> = [
    { value: "", label: "— None —" },
    { value: "1", label: "GST 0%" },
    { value: "2", label: "GST 5%" },
    { value: "3", label: "GST 18%" },
    { value: "4", label: "GST 28%" },
  ];

  function Rates({ onChange, initial = "" }: { onChange: (value: string, by: string) => void; initial?: string }) {
    const [value, setValue] = useState(initial);
    return (
      <>
        <input aria-label="before" />
        <Picker
          aria-label="Tax rate"
          value={value}
          options={RATES}
          onChange={(next, _option, by) => {
            setValue(next);
            onChange(next, by);
          }}
        />
        <input aria-label="after" />
      </>
    );
  }

  const box = () => screen.getByRole("combobox", { name: "Tax rate" }) as HTMLInputElement;
  const focused = () => document.activeElement?.getAttribute("aria-label");

  it.each([
    // typed, keys after it, what is chosen, what the box then shows, where the focus goes
    ["GST 18", "{Tab}", "3", "GST 18%", "after"],
    ["GST 18", "{Shift>}{Tab}{/Shift}", "3", "GST 18%", "before"],
    ["gst", "{ArrowDown}{Tab}", "2", "GST 5%", "after"],
    ["28", "{Tab}", "4", "GST 28%", "after"],
    ["GST 99", "{Tab}", null, "GST 99", "after"],
    ["GST 99", "{Shift>}{Tab}{/Shift}", null, "GST 99", "before"],
    ["", "{Tab}", null, "— None —", "after"],
    ["   ", "{Tab}", null, "— None —", "after"],
  ])("typed %j then %s chooses %j, shows %j and moves to %s", async (typed, keys, chosen, shown, to) => {
    const user = userEvent.setup();
    const onChange = vi.fn();
    render(<Rates onChange={onChange} />);
    await user.click(box());
    await user.keyboard(`${typed}${keys}`);
    if (chosen === null) {
      expect(onChange).not.toHaveBeenCalled();
    } else {
      expect(onChange).toHaveBeenCalledWith(chosen, "tab");
    }
    expect(box().value).toBe(shown);
    expect(focused()).toBe(to);
    expect(screen.queryByRole("listbox")).toBeNull();
    // Only text nothing matched is kept, marked with why.
    const kept = chosen === null && typed.trim() !== "";
    expect(box().getAttribute("aria-invalid")).toBe(kept ? "true" : null);
    expect(screen.queryByText("No matches") !== null).toBe(kept);
    expect(box().dataset["unchosen"]).toBe(kept ? "kept" : undefined);
  });

  it("keeps the earlier choice under text that matches nothing, and gives it back on Escape", async () => {
    const user = userEvent.setup();
    const onChange = vi.fn();
    render(<Rates onChange={onChange} initial="4" />);
    expect(box().value).toBe("GST 28%");
    await user.click(box());
    await user.keyboard("xyz{Tab}");
    expect(box().value).toBe("xyz");
    expect(onChange).not.toHaveBeenCalled();

    // Back in the box, the kept text is searched again, to mend or to give up.
    await user.click(box());
    expect(screen.getByRole("listbox")).toBeTruthy();
    expect(screen.getAllByText("No matches")).toHaveLength(1);
    expect(box().dataset["unchosen"]).toBe("typing");
    await user.keyboard("{Escape}");
    expect(box().value).toBe("GST 28%");
    expect(box().getAttribute("aria-invalid")).toBeNull();
    expect(box().dataset["unchosen"]).toBeUndefined();
    expect(onChange).not.toHaveBeenCalled();
  });

  it("takes a choice the page makes itself over kept text", async () => {
    const user = userEvent.setup();
    function Chosen() {
      const [value, setValue] = useState("");
      return (
        <>
          <Picker aria-label="Tax rate" value={value} options={RATES} onChange={setValue} />
          <button type="button" onClick={() => setValue("3")}>
            eighteen
          </button>
        </>
      );
    }
    render(<Chosen />);
    await user.click(box());
    await user.keyboard("xyz{Tab}");
    expect(box().value).toBe("xyz");
    await user.click(screen.getByRole("button", { name: "eighteen" }));
    expect(box().value).toBe("GST 18%");
    expect(box().getAttribute("aria-invalid")).toBeNull();
  });

  it("offers no silent creation: with only the create row, Tab keeps the text", async () => {
    const user = userEvent.setup();
    const onCreate = vi.fn();
    const onChange = vi.fn();
    render(
      <>
        <Picker aria-label="Customer" value={null} options={OPTIONS} onChange={onChange} onCreate={onCreate} />
        <input aria-label="after" />
      </>,
    );
    await user.click(screen.getByRole("combobox", { name: "Customer" }));
    await user.keyboard("Karn{Tab}");
    expect(onCreate).not.toHaveBeenCalled();
    expect(onChange).not.toHaveBeenCalled();
    expect((screen.getByRole("combobox", { name: "Customer" }) as HTMLInputElement).value).toBe("Karn");
    expect(screen.getByText("No matches")).toBeTruthy();
  });

  // A page that searches answers after a pause: Tab before its answer takes only what the text
  // itself names among the rows shown, and after it takes the highlighted row, as Enter does. The
  // rows first shown are the page's answer to the empty search.
  function Searching({ answer, onChange }: { answer: Record<string, Array<PickerOption<number>>>; onChange: (value: number) => void }) {
    const [shown, setShown] = useState<{ options: Array<PickerOption<number>>; answers: string }>({ options: OPTIONS, answers: "" });
    return (
      <>
        <Picker
          aria-label="Product"
          value={null}
          options={shown.options}
          onSearch={(text) => setShown({ options: answer[text] ?? OPTIONS, answers: text })}
          answers={shown.answers}
          onChange={(value) => onChange(value)}
        />
        <input aria-label="after" />
      </>
    );
  }

  it.each([
    // typed, whether Tab waits for the page's answer, what is chosen
    ["nu", false, 2],
    ["brass", false, 2],
    ["zz", false, null],
    ["890", false, null],
    ["890", true, 1],
  ])("searching, %j then Tab (after the answer: %s) chooses %j", async (typed, waits, chosen) => {
    const user = userEvent.setup();
    const onChange = vi.fn();
    // The page finds Nails by its barcode, which the row does not show.
    render(<Searching answer={{ "890": [OPTIONS[0]!] }} onChange={onChange} />);
    const picker = screen.getByRole("combobox", { name: "Product" });
    await user.click(picker);
    await user.keyboard(typed);
    if (waits) await waitFor(() => expect(rowTexts()).toEqual(["NailsIron, 2 inch"]));
    await user.keyboard("{Tab}");
    if (chosen === null) expect(onChange).not.toHaveBeenCalled();
    else expect(onChange).toHaveBeenCalledWith(chosen);
    expect(document.activeElement?.getAttribute("aria-label")).toBe("after");
  });
});

describe("Picker on Enter", () => {
  // What the page showed for an earlier search (the empty one): the first rows of the catalogue.
  const EARLIER: Array<PickerOption<number>> = [
    { value: 1, label: "Scan Item 01", sublabel: "SI-01" },
    { value: 2, label: "Scan Item 02", sublabel: "SI-02" },
  ];
  const ITEM_37: PickerOption<number> = { value: 37, label: "Scan Item 37", sublabel: "SI-37" };

  type PageProbe = {
    searched: string[];
    answer?: (rows: ReadonlyArray<PickerOption<number>>) => void;
    /** The page's search for the text it was last asked about fails. */
    fail?: () => void;
  };

  /**
   * A picker the page answers: locally filtered, or searched through a page that answers (or
   * fails) only when the test says so, and says which text its rows answer. A choice moves the cursor on to the
   * quantity as the line editor does, in an effect once the row holds the choice; Enter in the
   * quantity moves on to the rate.
   */
  function Page({
    searching,
    creates,
    page,
    onChange,
    onCreate,
  }: {
    searching: boolean;
    creates: boolean;
    page: PageProbe;
    onChange: (value: number) => void;
    onCreate: (text: string) => void;
  }) {
    const [shown, setShown] = useState<{ rows: ReadonlyArray<PickerOption<number>>; answers: string }>({
      rows: searching ? EARLIER : [...EARLIER, ITEM_37],
      answers: "",
    });
    const [failed, setFailed] = useState<string | null>(null);
    const [value, setValue] = useState<number | null>(null);
    const quantity = useRef<HTMLInputElement>(null);
    const rate = useRef<HTMLInputElement>(null);
    const moveOn = useRef(false);
    // The page answers the text it was last asked about.
    page.answer = (rows) => setShown({ rows, answers: page.searched.at(-1) ?? "" });
    page.fail = () => setFailed(page.searched.at(-1) ?? "");
    useEffect(() => {
      if (!moveOn.current) return;
      moveOn.current = false;
      quantity.current?.focus();
    });
    return (
      <>
        <Picker
          aria-label="Product"
          value={value}
          options={shown.rows}
          onChange={(next) => {
            setValue(next);
            onChange(next);
            moveOn.current = true;
          }}
          {...(searching ? { onSearch: (text: string) => page.searched.push(text), answers: shown.answers, searchFailed: failed } : {})}
          {...(creates ? { onCreate, createLabel: "Add item" } : {})}
        />
        <input
          aria-label="Quantity"
          ref={quantity}
          onKeyDown={(event) => {
            if (event.key !== "Enter") return;
            event.preventDefault();
            rate.current?.focus();
          }}
        />
        <input aria-label="Rate" ref={rate} />
      </>
    );
  }

  const box = () => screen.getByRole("combobox", { name: "Product" }) as HTMLInputElement;
  const field = (name: string) => screen.getByRole("textbox", { name }) as HTMLInputElement;
  /** The page's answer; a waiting Enter takes its row in a task of its own after it. */
  const answerWith = async (page: PageProbe, rows: ReadonlyArray<PickerOption<number>>) => {
    act(() => page.answer?.(rows));
    await act(async () => {
      if (vi.isFakeTimers()) vi.advanceTimersByTime(1);
      else await new Promise((resolve) => setTimeout(resolve, 1));
    });
  };

  it.each([
    // kind, whether it offers creation, typed at a hand's pace, when the page answers (before
    // Enter, after it, 10 s after it, or its search fails before or after Enter), the page's rows
    // for the text, what is chosen, what is created, and what the box keeps
    ["filters itself", false, "item 37", "before", null, 37, null, null],
    ["filters itself", true, "Bolts", "before", null, null, "Bolts", null],
    ["searches", false, "item 37", "before", [ITEM_37], 37, null, null],
    ["searches", true, "item 37", "after", [ITEM_37], 37, null, null],
    ["searches", false, "item 37", "after", [ITEM_37], 37, null, null],
    ["searches", false, "8901030799037", "after", [ITEM_37], 37, null, null],
    ["searches", true, "item 99", "after", [], null, null, "item 99"],
    ["searches", false, "item 99", "after", [], null, null, "item 99"],
    // A slow answer is still the one the Enter takes, however long it took.
    ["searches", false, "8901030799037", "late", [ITEM_37], 37, null, null],
    ["searches", true, "item 99", "late", [], null, null, "item 99"],
    // Seen by the user before Enter, the create row is what Enter takes.
    ["searches", true, "Bolts", "before", [], null, "Bolts", null],
    // The search failed: only a row the text names among those shown is taken, never a create row.
    ["searches", false, "item 02", "fails", null, 2, null, null],
    ["searches", true, "item 37", "fails", null, null, null, "item 37"],
    ["searches", false, "item 02", "failed before", null, 2, null, null],
    ["searches", false, "item 37", "failed before", null, null, null, "item 37"],
  ] as const)(
    "%s (create: %s): %j then Enter, answered %s with %j, chooses %j, creates %j, keeps %j",
    async (kind, creates, typed, answered, answer, chosen, created, kept) => {
      vi.useFakeTimers({ shouldAdvanceTime: true, toFake: ["setTimeout", "clearTimeout"] });
      const user = userEvent.setup({ advanceTimers: vi.advanceTimersByTime });
      const onChange = vi.fn();
      const onCreate = vi.fn();
      const page: PageProbe = { searched: [] };
      render(<Page searching={kind === "searches"} creates={creates} page={page} onChange={onChange} onCreate={onCreate} />);
      await user.click(box());
      await typeKeys(user, typed, HAND_MS);
      if (answered === "before" || answered === "failed before") {
        act(() => {
          vi.advanceTimersByTime(150);
        });
        if (answered === "failed before") act(() => page.fail?.());
        else if (answer !== null) act(() => page.answer?.(answer));
      }
      await typeKeys(user, "{Enter}", HAND_MS);
      if (answered === "after" || answered === "late" || answered === "fails") {
        // Nothing is taken from the rows of the earlier search; the page is asked at once.
        expect(onChange).not.toHaveBeenCalled();
        expect(onCreate).not.toHaveBeenCalled();
        expect(page.searched.at(-1)).toBe(typed);
      }
      if (answered === "late" || answered === "fails") {
        // No time settles the Enter: past a moment the list only says it is still searching.
        act(() => {
          vi.advanceTimersByTime(SAY_SEARCHING_MS / 2);
        });
        expect(screen.queryByText("Searching…")).toBeNull();
        act(() => {
          vi.advanceTimersByTime(10_000);
        });
        expect(screen.getByText("Searching…")).toBeTruthy();
        expect(screen.getByRole("listbox").getAttribute("aria-busy")).toBe("true");
        expect(onChange).not.toHaveBeenCalled();
        expect(onCreate).not.toHaveBeenCalled();
      }
      if (answered === "after" || answered === "late") await answerWith(page, answer ?? []);
      if (answered === "fails") {
        act(() => page.fail?.());
        await act(async () => {
          vi.advanceTimersByTime(1);
        });
      }
      if (chosen === null) expect(onChange).not.toHaveBeenCalled();
      else expect(onChange).toHaveBeenCalledWith(chosen);
      if (created === null) expect(onCreate).not.toHaveBeenCalled();
      else expect(onCreate).toHaveBeenCalledWith(created);
      expect(screen.queryByRole("listbox")).toBeNull();
      expect(box().dataset["unchosen"]).toBe(kept === null ? undefined : "kept");
      if (kept !== null) {
        expect(box().value).toBe(kept);
        expect(box().getAttribute("aria-invalid")).toBe("true");
        expect(document.activeElement).toBe(box());
      }
    },
  );

  it("types what came while Enter waited after the choice, where the page moved the cursor from it", async () => {
    const user = userEvent.setup();
    const onChange = vi.fn();
    const page: PageProbe = { searched: [] };
    render(<Page searching creates page={page} onChange={onChange} onCreate={vi.fn()} />);
    await user.click(box());
    await typeKeys(user, "item 37{Enter}2{Enter}", HAND_MS);
    expect(onChange).not.toHaveBeenCalled();
    // The 2 never joined the search, and waits with the Enter after it.
    expect(box().value).toBe("item 37");
    expect(field("Quantity").value).toBe("");
    expect(keysWaiting()).toBe(true);

    await answerWith(page, [ITEM_37]);
    expect(onChange).toHaveBeenCalledWith(37);
    await waitFor(() => expect(document.activeElement).toBe(field("Rate")));
    expect(field("Quantity").value).toBe("2");
    expect(box().value).toBe("Scan Item 37");
    expect(field("Rate").value).toBe("");
  });

  it("sends the keys that waited behind an Enter on once its search fails, after the row the text names", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true, toFake: ["setTimeout", "clearTimeout"] });
    const user = userEvent.setup({ advanceTimers: vi.advanceTimersByTime });
    const onChange = vi.fn();
    const page: PageProbe = { searched: [] };
    render(<Page searching creates={false} page={page} onChange={onChange} onCreate={vi.fn()} />);
    await user.click(box());
    await typeKeys(user, "item 02{Enter}2{Enter}", HAND_MS);
    act(() => {
      vi.advanceTimersByTime(30_000);
    });
    // However long the search takes, the keys after the Enter wait for it.
    expect(onChange).not.toHaveBeenCalled();
    expect(keysWaiting()).toBe(true);
    expect(field("Quantity").value).toBe("");

    act(() => page.fail?.());
    await act(async () => {
      vi.advanceTimersByTime(1);
    });
    expect(onChange).toHaveBeenCalledWith(2);
    await waitFor(() => expect(document.activeElement).toBe(field("Rate")));
    expect(field("Quantity").value).toBe("2");
    expect(keysWaiting()).toBe(false);
  });

  it("takes a mended search with a second Enter once the first kept its text", async () => {
    const user = userEvent.setup();
    const onChange = vi.fn();
    const page: PageProbe = { searched: [] };
    render(<Page searching creates={false} page={page} onChange={onChange} onCreate={vi.fn()} />);
    await user.click(box());
    await user.keyboard("item 3{Enter}");
    await answerWith(page, []);
    expect(box().dataset["unchosen"]).toBe("kept");
    await user.keyboard("7{Enter}");
    expect(page.searched.at(-1)).toBe("item 37");
    await answerWith(page, [ITEM_37]);
    expect(onChange).toHaveBeenCalledWith(37);
  });

  it("picks at once on text the rows already answer, though another row of the bill asked for it", async () => {
    const user = userEvent.setup();
    // Two lines of one bill share the page's product search, as the editors' rows do: the text
    // handed over again leaves the search, and the rows, as they are.
    const searched: string[] = [];
    const picked = vi.fn();
    function Lines() {
      const [search, setSearch] = useState("");
      const [answer, setAnswer] = useState<{ rows: ReadonlyArray<PickerOption<number>>; answers: string }>({ rows: EARLIER, answers: "" });
      useEffect(() => {
        searched.push(search);
        // The page's matches come a while after it is asked.
        const timer = setTimeout(() => setAnswer({ rows: search === "item 37" ? [ITEM_37] : EARLIER, answers: search }), 50);
        return () => clearTimeout(timer);
      }, [search]);
      return (
        <>
          {["First", "Second"].map((line) => (
            <Picker
              key={line}
              aria-label={line}
              value={null}
              options={answer.rows}
              onSearch={setSearch}
              answers={answer.answers}
              onChange={(value) => picked(line, value)}
            />
          ))}
        </>
      );
    }
    render(<Lines />);
    await user.click(screen.getByRole("combobox", { name: "First" }));
    await typeKeys(user, "item 37", HAND_MS);
    await waitFor(() => expect(screen.getAllByRole("option").map((row) => row.textContent)).toEqual(["Scan Item 37SI-37"]));
    await user.keyboard("{Escape}");

    await user.click(screen.getByRole("combobox", { name: "Second" }));
    await typeKeys(user, "item 37{Enter}", HAND_MS);
    // Taken with the Enter itself: nothing was asked again, and no key waits for an answer.
    expect(picked.mock.calls).toEqual([["Second", 37]]);
    expect(keysWaiting()).toBe(false);
    expect(searched.at(-1)).toBe("item 37");
  });

  it.each([
    // kind, and the page's answer to the code before its Enter (when it searches)
    ["filters itself", null],
    ["searches", []],
  ] as const)("takes no create row for a scanned code when it %s: the code stays in the box", async (kind, answer) => {
    const user = userEvent.setup();
    const onChange = vi.fn();
    const onCreate = vi.fn();
    const page: PageProbe = { searched: [] };
    render(<Page searching={kind === "searches"} creates page={page} onChange={onChange} onCreate={onCreate} />);
    await user.click(box());
    await typeKeys(user, "8901030799037", SCANNER_MS);
    if (answer !== null) {
      await waitFor(() => expect(page.searched).toEqual(["8901030799037"]));
      act(() => page.answer?.(answer));
    }
    expect(screen.getAllByRole("option").map((row) => row.textContent)).toEqual(["Add item “8901030799037”"]);
    await typeKeys(user, "{Enter}", SCANNER_MS);
    expect(onCreate).not.toHaveBeenCalled();
    expect(onChange).not.toHaveBeenCalled();
    expect(box().value).toBe("8901030799037");
    expect(box().dataset["unchosen"]).toBe("kept");
    expect(document.activeElement).toBe(box());
  });
});
