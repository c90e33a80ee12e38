import { zodResolver } from "@hookform/resolvers/zod";
import { useForm } from "react-hook-form";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { checkLength } from "../lib/checks";
import { checkedText } from "../lib/formSchema";
import { trimToNull } from "../lib/parse";
import { z } from "../lib/zod";
import { stubLayout } from "../test/layout";
import { renderWithProviders } from "../test/render";
import { installFakeShell, removeFakeShell, type FakeReply } from "../test/shell";
import { Button } from "./Button";
import { Field, TextInput } from "./form";
import { ListPage, type FormComponentProps } from "./ListPage";

type Unit = { id: number; name: string; symbol: string };
type UnitInput = { name: string; symbol: string | null };
type UnitValues = { name: string; symbol?: string | undefined };

const unitSchema = z.object({
  name: z.string().trim().min(1, "Name is required"),
  symbol: checkedText(checkLength(4)),
});

function UnitForm({ defaultValues, submitting, onCancel, onSubmit }: FormComponentProps<UnitInput, UnitValues>) {
  const form = useForm<UnitValues>({ resolver: zodResolver(unitSchema), defaultValues: defaultValues ?? { name: "", symbol: "" } });
  return (
    <form onSubmit={form.handleSubmit((values) => onSubmit({ name: values.name.trim(), symbol: trimToNull(values.symbol) }))}>
      <Field label="Name" required error={form.formState.errors.name?.message}>
        <TextInput {...form.register("name")} />
      </Field>
      <Field label="Symbol" error={form.formState.errors.symbol?.message}>
        <TextInput {...form.register("symbol")} />
      </Field>
      <Button type="submit" variant="accent" loading={submitting}>
        Save
      </Button>
      <Button onClick={onCancel}>Cancel</Button>
    </form>
  );
}

/** A units resource kept in memory, answering the four commands as the core would. */
function fakeUnits(initial: Unit[], refuseDelete?: string) {
  let units = [...initial];
  let nextId = 100;
  return installFakeShell({
    units_list: ({ search }): FakeReply => ({
      ok: units.filter((unit) => typeof search !== "string" || unit.name.toLowerCase().includes(search.toLowerCase())),
    }),
    units_create: ({ input }): FakeReply => {
      const { name, symbol } = input as UnitInput;
      const unit = { id: nextId++, name, symbol: symbol ?? "" };
      units.push(unit);
      return { ok: unit };
    },
    units_update: ({ id, input }): FakeReply => {
      const { name, symbol } = input as UnitInput;
      units = units.map((unit) => (unit.id === id ? { id, name, symbol: symbol ?? "" } : unit));
      return { ok: units.find((unit) => unit.id === id) };
    },
    units_delete: ({ id }): FakeReply => {
      if (refuseDelete !== undefined) {
        return { err: { code: "MESSAGE", message: refuseDelete } };
      }
      units = units.filter((unit) => unit.id !== id);
      return { ok: null };
    },
  });
}

function renderUnits() {
  return renderWithProviders(
    <ListPage<Unit, UnitInput, UnitValues>
      title="Units"
      subtitle="How products are counted"
      resource="units"
      columns={[
        { key: "name", header: "Name", sortable: true },
        { key: "symbol", header: "Symbol" },
      ]}
      formTitle="Unit"
      FormComponent={UnitForm}
      toFormValues={(unit) => ({ name: unit.name, symbol: unit.symbol })}
    />,
  );
}

beforeEach(() => {
  stubLayout();
});

afterEach(() => {
  removeFakeShell();
});

describe("ListPage", () => {
  it("lists the rows, searches through the core and shows the page's empty state when nothing matches", async () => {
    const user = userEvent.setup();
    const shell = fakeUnits([
      { id: 1, name: "Nos", symbol: "nos" },
      { id: 2, name: "Kilogram", symbol: "kg" },
    ]);
    renderUnits();
    expect(await screen.findByText("Kilogram")).toBeTruthy();
    expect(shell.callsOf("units_list")[0]?.args).toEqual({ search: null });

    await user.type(screen.getByRole("searchbox", { name: "Search this list" }), "zz");
    expect(await screen.findByText("No units yet")).toBeTruthy();
    expect(screen.getByText("Create your first record to get started.")).toBeTruthy();
    expect(shell.callsOf("units_list").at(-1)?.args).toEqual({ search: "zz" });
  });

  it("opens the create form with Ctrl+N, saves, confirms and returns to the refreshed list", async () => {
    const user = userEvent.setup();
    const shell = fakeUnits([{ id: 1, name: "Nos", symbol: "nos" }]);
    renderUnits();
    await screen.findByText("Nos");

    await user.keyboard("{Control>}n{/Control}");
    expect(screen.getByRole("heading", { name: "New Unit" })).toBeTruthy();
    await user.type(screen.getByRole("textbox", { name: /Name/ }), "Metre");
    await user.type(screen.getByRole("textbox", { name: "Symbol" }), "mtrs2");
    await user.click(screen.getByRole("button", { name: "Save" }));
    // The form checks its fields after the press, not within it.
    expect((await screen.findByRole("alert")).textContent).toBe("Keep it under 4 characters");
    expect(shell.callsOf("units_create")).toHaveLength(0);

    await user.clear(screen.getByRole("textbox", { name: "Symbol" }));
    await user.type(screen.getByRole("textbox", { name: "Symbol" }), " m ");
    await user.click(screen.getByRole("button", { name: "Save" }));
    expect(await screen.findByText("Metre")).toBeTruthy();
    expect(shell.callsOf("units_create")[0]?.args).toEqual({ input: { name: "Metre", symbol: "m" } });
    expect(await screen.findByText("Saved")).toBeTruthy();
  });

  it("returns to the list without saving on Escape typed in a form field", async () => {
    const user = userEvent.setup();
    const shell = fakeUnits([{ id: 1, name: "Nos", symbol: "nos" }]);
    renderUnits();
    await user.dblClick(await screen.findByText("Nos"));
    expect(screen.getByRole("heading", { name: "Edit Unit" })).toBeTruthy();
    const name = screen.getByRole("textbox", { name: /Name/ }) as HTMLInputElement;
    expect(name.value).toBe("Nos");
    await user.type(name, "x{Escape}");
    expect(await screen.findByRole("grid", { name: "Units" })).toBeTruthy();
    expect(shell.callsOf("units_update")).toHaveLength(0);
  });

  it("keeps a refused delete's confirmation open with the core's sentence, and Escape closes it without deleting", async () => {
    const user = userEvent.setup();
    const shell = fakeUnits([{ id: 1, name: "Nos", symbol: "nos" }], "This unit is used by 3 products");
    renderUnits();
    await screen.findByText("Nos");
    await user.click(screen.getByRole("button", { name: "Delete" }));
    const dialog = screen.getByRole("alertdialog", { name: "Delete “Nos”?" });
    expect(within(dialog).getByText(/It stops appearing in lists and pickers/)).toBeTruthy();
    await waitFor(() => expect(document.activeElement).toBe(within(dialog).getByRole("button", { name: "Keep it" })));

    await user.click(within(dialog).getByRole("button", { name: "Delete" }));
    expect(await screen.findByText("This unit is used by 3 products")).toBeTruthy();
    expect(screen.getByRole("alertdialog")).toBeTruthy();

    await user.keyboard("{Escape}");
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(shell.callsOf("units_delete")).toHaveLength(1);
    expect(screen.getByText("Nos")).toBeTruthy();
  });

  it("deletes on confirmation and refreshes the list", async () => {
    const user = userEvent.setup();
    fakeUnits([
      { id: 1, name: "Nos", symbol: "nos" },
      { id: 2, name: "Box", symbol: "box" },
    ]);
    renderUnits();
    await screen.findByText("Box");
    const boxRow = screen.getByText("Box").closest('[role="row"]') as HTMLElement;
    await user.click(within(boxRow).getByRole("button", { name: "Delete" }));
    await user.click(within(screen.getByRole("alertdialog")).getByRole("button", { name: "Delete" }));
    await waitFor(() => expect(screen.queryByText("Box")).toBeNull());
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(await screen.findByText("Deleted")).toBeTruthy();
  });
});
