import { useState } from "react";
import { useForm } from "react-hook-form";
import { describe, expect, it } from "vitest";
import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { Button } from "./Button";
import { DateInput, Field, TextInput, type UnreadableDate } from "./form";

// The date box reads a date typed in one go, day first, and hands the page "YYYY-MM-DD".
describe("the date box", () => {
  function Page({ start = "", unreadable }: { start?: string; unreadable?: UnreadableDate }) {
    const [date, setDate] = useState(start);
    const handed = useState<string[]>([])[0];
    return (
      <>
        <Field label="Invoice date">
          <DateInput
            value={date}
            unreadable={unreadable}
            onChange={(event) => {
              handed.push(event.target.value);
              setDate(event.target.value);
            }}
          />
        </Field>
        <output data-testid="page">{date}</output>
        <output data-testid="handed">{handed.join("|")}</output>
        <button type="button" onClick={() => setDate("2025-04-01")}>
          Load
        </button>
      </>
    );
  }
  const box = () => screen.getByLabelText("Invoice date") as HTMLInputElement;
  const page = () => screen.getByTestId("page").textContent;

  it.each([
    ["10122026", "2026-12-10", "10/12/2026"],
    ["101226", "2026-12-10", "10/12/2026"],
    ["8/12/26", "2026-12-08", "08/12/2026"],
    ["8-12-2026", "2026-12-08", "08/12/2026"],
    ["1.2.26", "2026-02-01", "01/02/2026"],
  ])("takes %j typed key by key as %j and writes it out as %j when the focus leaves", async (typed, date, shown) => {
    const user = userEvent.setup();
    render(<Page />);
    await user.click(box());
    await user.keyboard(typed);
    expect(page()).toBe(date);
    expect(box().value).toBe(typed);
    await user.tab();
    expect(box().value).toBe(shown);
    expect(page()).toBe(date);
  });

  it("shows the page's date day first, and a date the page sets later in its place", async () => {
    const user = userEvent.setup();
    render(<Page start="2026-05-13" />);
    expect(box().value).toBe("13/05/2026");
    await user.click(screen.getByRole("button", { name: "Load" }));
    expect(box().value).toBe("01/04/2025");
  });

  it.each([
    ["a click", async (user: ReturnType<typeof userEvent.setup>) => user.click(box())],
    ["Tab", async (user: ReturnType<typeof userEvent.setup>) => {
      await user.click(screen.getByRole("button", { name: "Load" }));
      await user.tab({ shift: true });
    }],
  ])("selects the whole date when reached by %s, so the digits typed next are the new date", async (_how, reach) => {
    const user = userEvent.setup();
    render(<Page start="2026-12-14" />);
    await reach(user);
    expect(document.activeElement).toBe(box());
    expect([box().selectionStart, box().selectionEnd]).toEqual([0, box().value.length]);
    await user.keyboard("05112025");
    expect(box().value).toBe("05112025");
    expect(page()).toBe("2025-11-05");
  });

  it("leaves a click inside a date already being typed where it lands", async () => {
    const user = userEvent.setup();
    render(<Page />);
    await user.click(box());
    await user.keyboard("0511");
    await user.click(box());
    expect(box().selectionStart).toBe(box().selectionEnd);
  });

  it("replaces the whole date when the text is selected and typed over", async () => {
    const user = userEvent.setup();
    render(<Page start="2026-05-13" />);
    await user.tripleClick(box());
    await user.keyboard("010426");
    expect(page()).toBe("2026-04-01");
  });

  it("hands text that is not a date on as it is, so the form's check refuses it, and marks the box once left", async () => {
    const user = userEvent.setup();
    render(<Page start="2026-05-13" />);
    await user.tripleClick(box());
    await user.keyboard("8/12/202");
    expect(page()).toBe("8/12/202");
    expect(box().getAttribute("aria-invalid")).toBeNull();
    await user.tab();
    expect(box().getAttribute("aria-invalid")).toBe("true");
    expect(box().value).toBe("8/12/202");
  });

  it("hands a filter blank while the text is not a date, and the date once it is one", async () => {
    const user = userEvent.setup();
    render(<Page start="2026-05-13" unreadable="blank" />);
    await user.tripleClick(box());
    await user.keyboard("1/4/2");
    expect(page()).toBe("");
    await user.keyboard("6");
    expect(page()).toBe("2026-04-01");
    // Only changes reach the page: "1", "1/", "1/4" … all read blank and were handed once.
    expect(screen.getByTestId("handed").textContent).toBe("|2026-04-01");
  });

  it("hands a cleared box on as blank", async () => {
    const user = userEvent.setup();
    render(<Page start="2026-05-13" />);
    await user.clear(box());
    expect(page()).toBe("");
  });

  it("is what a text box asked for a date gives", async () => {
    const user = userEvent.setup();
    function Plain() {
      const [date, setDate] = useState("");
      return (
        <>
          <TextInput type="date" aria-label="From" value={date} onChange={(event) => setDate(event.target.value)} />
          <output data-testid="page">{date}</output>
        </>
      );
    }
    render(<Plain />);
    const from = screen.getByRole("textbox", { name: "From" }) as HTMLInputElement;
    expect(from.type).toBe("text");
    await user.type(from, "311225");
    expect(page()).toBe("2025-12-31");
  });

  // The settings and product forms register the box with the form library instead of holding the
  // date themselves: its defaults and resets must show, and the typed date must reach the form.
  it("works as a registered form field: defaults, a reset, typing, and the focus on an error", async () => {
    const user = userEvent.setup();
    const submitted: string[] = [];
    function Form() {
      const { register, handleSubmit, reset, setFocus } = useForm<{ lock: string }>({ defaultValues: { lock: "2025-03-31" } });
      return (
        <form onSubmit={handleSubmit((values) => void submitted.push(values.lock))}>
          <Field label="Books locked up to">
            <TextInput {...register("lock")} type="date" />
          </Field>
          <Button type="button" onClick={() => reset({ lock: "2024-03-31" })}>
            Reset
          </Button>
          <Button type="button" onClick={() => setFocus("lock")}>
            Focus
          </Button>
          <Button type="submit">Save</Button>
        </form>
      );
    }
    render(<Form />);
    const lock = screen.getByLabelText("Books locked up to") as HTMLInputElement;
    await waitFor(() => expect(lock.value).toBe("31/03/2025"));

    await user.click(screen.getByRole("button", { name: "Reset" }));
    await waitFor(() => expect(lock.value).toBe("31/03/2024"));

    await user.tripleClick(lock);
    await user.keyboard("30/9/25");
    await user.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(submitted).toEqual(["2025-09-30"]));

    await user.tripleClick(lock);
    await user.keyboard("30/9/2");
    await user.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(submitted).toEqual(["2025-09-30", "30/9/2"]));

    await user.click(screen.getByRole("button", { name: "Focus" }));
    expect(document.activeElement).toBe(lock);
  });
});
