import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { configure, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { stubLayout } from "../../test/layout";
import { renderWithProviders } from "../../test/render";
import { installFakeShell, removeFakeShell, type FakeReply } from "../../test/shell";
import { BrandsPage, CustomersPage, SuppliersPage, TaxRatesPage, UnitsPage } from "./MasterPages";
import { EMPTY_PARTY_VALUES, partyIssues, partyValues, toPartyInput } from "./PartyForm";
import { taxRateIssues, taxRateValues, toTaxRateInput } from "./TaxRateForm";
import type { Party } from "./types";
import { unitIssues } from "./UnitForm";

// These tests type whole forms; on a machine busy with the other suites that takes longer than the defaults.
configure({ asyncUtilTimeout: 5_000 });
vi.setConfig({ testTimeout: 20_000 });

const PARTY: Party = {
  id: 7,
  uuid: "7e0b7c0e-8f0b-4c55-9d4e-2f3a8b9c0d1e",
  name: "Mahanadi Traders",
  company_name: null,
  gstin: null,
  state_code: null,
  phone: "9876543210",
  email: null,
  address_line1: null,
  address_line2: null,
  city: "Cuttack",
  state: "Orissa",
  pincode: "753001",
  opening_balance: 0,
  opening_balance_date: "2024-04-01",
  credit_limit: 2500000,
  is_active: true,
  notes: null,
  gst_registration: "composition",
  created_at: 1,
  updated_at: 1,
};

/** One master kept in memory and answered as the core would, with a refusal to hand out on demand. */
function fakeMaster<R extends { id: number }>(resource: string, rows: R[], refuse?: string) {
  let list = [...rows];
  let nextId = 100;
  return installFakeShell({
    [`${resource}_list`]: (): FakeReply => ({ ok: list }),
    [`${resource}_create`]: ({ input }): FakeReply => {
      if (refuse !== undefined) {
        return { err: { code: "MESSAGE", message: refuse } };
      }
      const row = { ...(input as object), id: nextId++ } as R;
      list = [...list, row];
      return { ok: row };
    },
    [`${resource}_update`]: ({ id, input }): FakeReply => {
      list = list.map((row) => (row.id === id ? ({ ...row, ...(input as object) } as R) : row));
      return { ok: list.find((row) => row.id === id) };
    },
  });
}

beforeEach(() => {
  stubLayout();
});

afterEach(() => {
  removeFakeShell();
});

describe("the small masters' rules", () => {
  it.each([
    [{ name: "   ", symbol: "Kg" }, { name: "Name is required" }],
    [{ name: "Kilogram", symbol: " " }, { symbol: "Symbol is required" }],
    [{ name: "x".repeat(51), symbol: "y".repeat(13) }, { name: "Too long", symbol: "Too long" }],
    [{ name: ` ${"x".repeat(50)} `, symbol: "Kg" }, {}],
  ])("checks the unit %j as %j", (values, issues) => {
    expect(unitIssues(values)).toEqual(issues);
  });

  it.each([
    ["18", null, 1800],
    ["12.5", null, 1250],
    ["0", null, 0],
    ["18.005", "Rate: at most 2 decimal places", null],
    ["100.5", "Rate can't be more than 100", null],
    ["-1", "Rate can't be negative", null],
    ["", "Rate is required", null],
  ])("takes the rate %j with %j and sends %j", (rate, message, sent) => {
    expect(taxRateIssues({ name: "GST", rate }).rate ?? null).toBe(message);
    if (sent !== null) {
      expect(toTaxRateInput({ name: " GST 18% ", rate })).toEqual({ name: "GST 18%", rate: sent });
    }
  });

  it("opens a saved rate as the percentage typed", () => {
    expect(taxRateValues({ id: 1, uuid: "u", name: "GST 18%", rate: 1800, cess_rate: 0, is_active: true, created_at: 0, updated_at: 0 })).toEqual({
      name: "GST 18%",
      rate: "18",
    });
  });
});

describe("the party form's rules", () => {
  it("sends a negative opening balance in paise and tidies the identity fields", () => {
    const input = toPartyInput({
      ...EMPTY_PARTY_VALUES,
      name: "  Sharma Traders ",
      gstin: " 27aapfu 0939f1zv ",
      state_code: "27",
      state: "Maharashtra",
      pincode: "400 001",
      phone: " ",
      opening_balance: "-500.00",
      credit_limit: "",
    });
    expect(input).toEqual({
      name: "Sharma Traders",
      company_name: null,
      gstin: "27AAPFU0939F1ZV",
      state_code: "27",
      phone: null,
      email: null,
      address_line1: null,
      address_line2: null,
      city: null,
      state: "Maharashtra",
      pincode: "400001",
      opening_balance: -50000,
      opening_balance_date: null,
      credit_limit: 0,
      is_active: true,
      notes: null,
      gst_registration: "regular",
    });
  });

  it("opens a record saved with the state as text Orissa on Odisha (21), keeping what the form does not show", () => {
    const values = partyValues(PARTY);
    expect(values).toMatchObject({ state_code: "21", state: "Odisha", opening_balance: "", credit_limit: "25000", gst_registration: "composition" });
    expect(toPartyInput(values)).toMatchObject({ opening_balance_date: "2024-04-01", gst_registration: "composition", credit_limit: 2500000 });
  });

  it.each([
    [{ gstin: "27AAPFU0939F1ZV", state_code: "24" }, "state_code", "The GSTIN is registered in Maharashtra (27)"],
    [{ gstin: "27AAPFU0939F1Z" }, "gstin", "GSTIN is 15 characters (14 entered)"],
    [{ opening_balance: "-500.005" }, "opening_balance", "Opening balance: at most 2 decimal places"],
    [{ credit_limit: "-1" }, "credit_limit", "Credit limit can't be negative"],
    [{ phone: "12345" }, "phone", "Enter a 10-digit mobile, or a landline with its STD code"],
    [{ pincode: "012345" }, "pincode", "PIN code is 6 digits"],
    [{ city: "c".repeat(61) }, "city", "Keep it under 60 characters"],
    [{ name: "n".repeat(121) }, "name", "Too long"],
  ])("refuses %j on %s with %j", (changes, field, message) => {
    const issues: Record<string, string | undefined> = partyIssues({ ...EMPTY_PARTY_VALUES, name: "A", ...changes });
    expect(issues[field]).toBe(message);
  });
});

describe("the master pages", () => {
  it("refuses a unit name of spaces before calling the core, and shows the core's refusal of a duplicate unchanged", async () => {
    const user = userEvent.setup();
    const shell = fakeMaster("units", [{ id: 1, uuid: "u", name: "Pieces", symbol: "Pcs", created_at: 0, updated_at: 0 }], "A unit with this name already exists");
    renderWithProviders(<UnitsPage />);
    await screen.findByText("Pieces");
    await user.click(screen.getByRole("button", { name: "New Unit" }));
    await user.type(screen.getByPlaceholderText("e.g. Kilogram"), "   ");
    await user.type(screen.getByPlaceholderText("e.g. Kg"), "pcs");
    await user.click(screen.getByRole("button", { name: "Save" }));
    // The form checks its fields after the press, not within it.
    expect((await screen.findByRole("alert")).textContent).toBe("Name is required");
    expect(shell.callsOf("units_create")).toHaveLength(0);

    await user.type(screen.getByPlaceholderText("e.g. Kilogram"), "pieces");
    await user.click(screen.getByRole("button", { name: "Save" }));
    expect(await screen.findByText("A unit with this name already exists")).toBeTruthy();
    expect(shell.callsOf("units_create")[0]?.args).toEqual({ input: { name: "pieces", symbol: "pcs" } });
    expect(screen.getByRole("heading", { name: "New Unit" })).toBeTruthy();
  });

  it("shows rates as percentages and edits one from its percentage", async () => {
    const user = userEvent.setup();
    const shell = fakeMaster("tax_rates", [{ id: 4, uuid: "t", name: "GST 18%", rate: 1800, cess_rate: 0, is_active: true, created_at: 0, updated_at: 0 }]);
    renderWithProviders(<TaxRatesPage />);
    expect(await screen.findByText("18%")).toBeTruthy();
    await user.dblClick(screen.getByText("GST 18%"));
    const rate = screen.getByRole("textbox", { name: /Rate/ }) as HTMLInputElement;
    expect(rate.value).toBe("18");
    await user.clear(rate);
    await user.type(rate, "28");
    await user.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(shell.callsOf("tax_rates_update")[0]?.args).toEqual({ id: 4, input: { name: "GST 18%", rate: 2800 } }));
  });

  it("creates a customer with a negative opening balance sent in paise and a tidied GSTIN that chose its state", async () => {
    const user = userEvent.setup();
    const shell = fakeMaster<Party>("customers", []);
    renderWithProviders(<CustomersPage />);
    await user.click(await screen.findByRole("button", { name: "New Customer" }));
    expect(screen.getByText("Positive = amount this customer owes you")).toBeTruthy();
    expect(screen.queryByText("GST registration")).toBeNull();
    await user.type(screen.getByPlaceholderText("Party / ledger name"), "Sharma Traders");
    await user.type(screen.getByPlaceholderText(/15-character GSTIN/), "27aapfu0939f1zv");
    expect((screen.getByRole("combobox", { name: /State/ }) as HTMLSelectElement).value).toBe("27");
    expect((screen.getByRole("textbox", { name: "State code" }) as HTMLInputElement).value).toBe("27");
    await user.type(screen.getByRole("textbox", { name: "Opening balance (₹)" }), "-500");
    await user.type(screen.getByRole("textbox", { name: "Credit limit (₹)" }), "25000");
    await user.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(shell.callsOf("customers_create")).toHaveLength(1));
    expect(shell.callsOf("customers_create")[0]?.args.input).toMatchObject({
      name: "Sharma Traders",
      gstin: "27AAPFU0939F1ZV",
      state_code: "27",
      state: "Maharashtra",
      opening_balance: -50000,
      credit_limit: 2500000,
      gst_registration: "regular",
      is_active: true,
    });
  });

  it("refuses a supplier whose GSTIN belongs to another state than the one chosen", async () => {
    const user = userEvent.setup();
    const shell = fakeMaster<Party>("suppliers", []);
    renderWithProviders(<SuppliersPage />);
    await user.click(await screen.findByRole("button", { name: "New Supplier" }));
    expect(screen.getByText("Positive = amount you owe this supplier")).toBeTruthy();
    await user.type(screen.getByPlaceholderText("Party / ledger name"), "Patel Pipes");
    await user.type(screen.getByPlaceholderText(/15-character GSTIN/), "27AAPFU0939F1ZV");
    await user.selectOptions(screen.getByRole("combobox", { name: /^State/ }), "24");
    await user.selectOptions(screen.getByRole("combobox", { name: "GST registration" }), "composition");
    await user.click(screen.getByRole("button", { name: "Save" }));
    expect(await screen.findByText("The GSTIN is registered in Maharashtra (27)")).toBeTruthy();
    expect(shell.callsOf("suppliers_create")).toHaveLength(0);
  });

  it("opens a customer saved as Orissa on Odisha, and one saved as Pondy with the saved-as hint", async () => {
    const user = userEvent.setup();
    fakeMaster<Party>("customers", [PARTY, { ...PARTY, id: 8, name: "Bay Stores", state: "Pondy", city: null }]);
    renderWithProviders(<CustomersPage />);
    await user.dblClick(await screen.findByText("Mahanadi Traders"));
    const state = screen.getByRole("combobox", { name: /^State/ }) as HTMLSelectElement;
    expect(state.value).toBe("21");
    expect(state.selectedOptions[0]?.textContent).toBe("Odisha");
    await user.click(screen.getByRole("button", { name: "Cancel" }));
    await user.dblClick(await screen.findByText("Bay Stores"));
    expect((screen.getByRole("combobox", { name: /^State/ }) as HTMLSelectElement).value).toBe("");
    expect(screen.getByText("Saved as “Pondy” — pick the matching state")).toBeTruthy();
  });

  it("lists parties with a dash for what is missing and a status badge", async () => {
    fakeMaster<Party>("suppliers", [{ ...PARTY, opening_balance: -125050, is_active: false }]);
    renderWithProviders(<SuppliersPage />);
    const row = (await screen.findByText("Mahanadi Traders")).closest('[role="row"]') as HTMLElement;
    expect(within(row).getByText("−₹1,250.50")).toBeTruthy();
    expect(within(row).getByText("—")).toBeTruthy();
    expect(within(row).getByText("Inactive")).toBeTruthy();
    expect(screen.getByRole("columnheader", { name: /Opening/ })).toBeTruthy();
  });

  it("saves a supplier stored with a negative credit limit, which its form does not show, keeping it", async () => {
    const user = userEvent.setup();
    const shell = fakeMaster<Party>("suppliers", [{ ...PARTY, credit_limit: -50000 }]);
    renderWithProviders(<SuppliersPage />);
    await user.dblClick(await screen.findByText("Mahanadi Traders"));
    expect(screen.queryByLabelText(/Credit limit/)).toBeNull();
    await user.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(shell.callsOf("suppliers_update")).toHaveLength(1));
    expect(shell.callsOf("suppliers_update")[0]?.args).toMatchObject({ id: PARTY.id, input: { credit_limit: -50000 } });
  });

  it.each([
    ["Esc", async (user: ReturnType<typeof userEvent.setup>) => user.keyboard("{Escape}")],
    ["Back", async (user: ReturnType<typeof userEvent.setup>) => user.click(screen.getByRole("button", { name: "Back" }))],
  ])("asks before %s drops what was typed in a party form, and goes back at once when nothing was", async (_key, leave) => {
    const user = userEvent.setup();
    fakeMaster<Party>("customers", []);
    renderWithProviders(<CustomersPage />);
    await user.click((await screen.findAllByRole("button", { name: "New Customer" }))[0]!);
    await user.type(screen.getByPlaceholderText("Party / ledger name"), "Ravi");
    await leave(user);
    const dialog = await screen.findByRole("alertdialog", { name: "Leave without saving?" });
    await user.click(within(dialog).getByRole("button", { name: "Keep editing" }));
    expect((screen.getByPlaceholderText("Party / ledger name") as HTMLInputElement).value).toBe("Ravi");

    await leave(user);
    await user.click(within(await screen.findByRole("alertdialog")).getByRole("button", { name: "Leave" }));
    expect((await screen.findAllByRole("button", { name: "New Customer" })).length).toBeGreaterThan(0);

    await user.click(screen.getAllByRole("button", { name: "New Customer" })[0]!);
    await leave(user);
    expect((await screen.findAllByRole("button", { name: "New Customer" })).length).toBeGreaterThan(0);
    expect(screen.queryByRole("alertdialog")).toBeNull();
  });
});

describe("Ctrl+S on the master forms", () => {
  const ctrlS = (user: ReturnType<typeof userEvent.setup>) => user.keyboard("{Control>}s{/Control}");

  it.each([
    [
      "a new unit",
      () => {
        const shell = fakeMaster("units", []);
        renderWithProviders(<UnitsPage />);
        return shell;
      },
      async (user: ReturnType<typeof userEvent.setup>) => {
        await user.click((await screen.findAllByRole("button", { name: "New Unit" }))[0]!);
        await user.type(screen.getByPlaceholderText("e.g. Kilogram"), "Kilogram");
        await user.type(screen.getByPlaceholderText("e.g. Kg"), "Kg");
      },
      "units_create",
      { input: { name: "Kilogram", symbol: "Kg" } },
    ],
    [
      "an edited tax rate",
      () => {
        const shell = fakeMaster("tax_rates", [{ id: 4, uuid: "t", name: "GST 18%", rate: 1800, cess_rate: 0, is_active: true, created_at: 0, updated_at: 0 }]);
        renderWithProviders(<TaxRatesPage />);
        return shell;
      },
      async (user: ReturnType<typeof userEvent.setup>) => {
        await user.dblClick(await screen.findByText("GST 18%"));
        const rate = screen.getByRole("textbox", { name: /Rate/ });
        await user.clear(rate);
        await user.type(rate, "28");
      },
      "tax_rates_update",
      { id: 4, input: { name: "GST 18%", rate: 2800 } },
    ],
    [
      "a new brand",
      () => {
        const shell = fakeMaster("brands", []);
        renderWithProviders(<BrandsPage />);
        return shell;
      },
      async (user: ReturnType<typeof userEvent.setup>) => {
        await user.click((await screen.findAllByRole("button", { name: "New Brand" }))[0]!);
        await user.type(screen.getByRole("textbox", { name: /Name/ }), "Jindal");
      },
      "brands_create",
      { input: { name: "Jindal", description: null } },
    ],
  ])("saves %s", async (_what, setUp, fill, command, args) => {
    const user = userEvent.setup();
    const shell = setUp();
    await fill(user);
    expect(shell.callsOf(command)).toHaveLength(0);
    await ctrlS(user);
    await waitFor(() => expect(shell.callsOf(command)).toHaveLength(1));
    expect(shell.callsOf(command)[0]?.args).toEqual(args);
  });

  it("checks a customer first, and saves nothing while the leave question is open", async () => {
    const user = userEvent.setup();
    const shell = fakeMaster<Party>("customers", []);
    renderWithProviders(<CustomersPage />);
    await user.click((await screen.findAllByRole("button", { name: "New Customer" }))[0]!);
    await user.type(screen.getByRole("textbox", { name: "Opening balance (₹)" }), "12..5");
    await ctrlS(user);
    expect(await screen.findByText("Name is required")).toBeTruthy();
    expect(screen.getByText("Opening balance must be a number")).toBeTruthy();
    expect(shell.callsOf("customers_create")).toHaveLength(0);

    await user.type(screen.getByPlaceholderText("Party / ledger name"), "Ravi");
    await user.clear(screen.getByRole("textbox", { name: "Opening balance (₹)" }));
    await user.keyboard("{Escape}");
    const question = await screen.findByRole("alertdialog", { name: "Leave without saving?" });
    await ctrlS(user);
    expect(shell.callsOf("customers_create")).toHaveLength(0);
    await user.click(within(question).getByRole("button", { name: "Keep editing" }));
    await ctrlS(user);
    await waitFor(() => expect(shell.callsOf("customers_create")).toHaveLength(1));
    expect(shell.callsOf("customers_create")[0]?.args.input).toMatchObject({ name: "Ravi", opening_balance: 0 });
  });
});
