import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { configure, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { stubLayout } from "../../test/layout";
import { renderWithProviders } from "../../test/render";
import { installFakeShell, removeFakeShell, type FakeReply } from "../../test/shell";
import type { NamedRecord } from "../masters/types";
import { ProductForm } from "./ProductForm";
import { voucherTotals } from "../../lib/billing/voucherTotals";
import { formatMoney, todayIso } from "../../lib/format";
import type { EditorRow, KnownProduct } from "../../lib/voucher/editorRows";
import { mrpProblem } from "../sales/saleEditorRules";
import { emptyProductValues, firstFailingStep, priceWithGst, productIssues, productValues, toProductInput, type ProductValues } from "./productRules";
import { isLowStock, ProductsPage } from "./ProductsPage";
import type { Product } from "./types";

// These tests type whole forms; on a machine busy with the other suites that takes longer than the defaults.
configure({ asyncUtilTimeout: 5_000 });
vi.setConfig({ testTimeout: 20_000 });

const UNITS = [
  { id: 1, uuid: "u1", name: "Pieces", symbol: "Pcs", created_at: 0, updated_at: 0 },
  { id: 2, uuid: "u2", name: "Box", symbol: "Box", created_at: 0, updated_at: 0 },
];
const RATES = [
  { id: 4, uuid: "t4", name: "GST 0%", rate: 0, cess_rate: 0, is_active: true, created_at: 0, updated_at: 0 },
  { id: 5, uuid: "t5", name: "GST 18%", rate: 1800, cess_rate: 0, is_active: true, created_at: 0, updated_at: 0 },
];

const PRODUCT: Product = {
  id: 9,
  uuid: "p9",
  name: "PVC Elbow 1 inch",
  sku: "ELB-1",
  barcode: null,
  hsn_code: "3917",
  category_id: 3,
  category_name: "Plumbing",
  brand_id: null,
  brand_name: null,
  base_unit_id: 1,
  base_unit_name: "Pieces",
  base_unit_symbol: "Pcs",
  secondary_unit_id: 2,
  conversion_factor: 12000,
  tax_rate_id: 5,
  tax_rate: 1800,
  tax_rate_name: "GST 18%",
  mrp: 4500,
  purchase_price: 2500,
  sale_price: null,
  wholesale_price: 0,
  reorder_level: 20000,
  rack: "A-3",
  is_service: false,
  is_active: true,
  image_path: null,
  notes: null,
  quantity_on_hand: 12500,
  average_cost: 2500,
  stock_value: 31250,
  created_at: 0,
  updated_at: 0,
};

function values(changes: Partial<ProductValues>): ProductValues {
  return { ...emptyProductValues(), name: "Elbow", base_unit_id: "1", ...changes };
}

/** The catalogue's reads, and categories that grow when one is created. */
function fakeCatalogue(products: Product[] = []) {
  let categories: NamedRecord[] = [{ id: 3, uuid: "c3", name: "Plumbing", description: null, created_at: 0, updated_at: 0 }];
  return installFakeShell({
    units_list: () => ({ ok: UNITS }),
    brands_list: () => ({ ok: [] }),
    tax_rates_list: () => ({ ok: RATES }),
    categories_list: () => ({ ok: categories }),
    categories_create: ({ input }): FakeReply => {
      const created = { id: 40, uuid: "c40", description: null, created_at: 0, updated_at: 0, ...(input as { name: string }) };
      categories = [...categories, created];
      return { ok: created };
    },
    products_list: () => ({ ok: products }),
    products_create: ({ input }): FakeReply => ({ ok: { ...PRODUCT, ...(input as object), id: 50 } }),
  });
}

beforeEach(() => {
  stubLayout();
});

afterEach(() => {
  removeFakeShell();
});

describe("the product's rules", () => {
  it.each([
    [{ mrp: "100", sale_price: "100.01" }, "sale_price", "Sale price can't be more than the MRP (₹100.00)"],
    [{ mrp: "100", wholesale_price: "120" }, "wholesale_price", "Wholesale price can't be more than the MRP (₹100.00)"],
    [{ mrp: "100", sale_price: "100" }, "sale_price", undefined],
    [{ mrp: "0", sale_price: "100.01" }, "sale_price", undefined],
    [{ mrp: "", sale_price: "100.01" }, "sale_price", undefined],
    [{ name: "  " }, "name", "Name is required"],
    [{ name: "n".repeat(151) }, "name", "Too long"],
    [{ hsn_code: "73181" }, "hsn_code", "HSN / SAC is 4, 6 or 8 digits"],
    [{ base_unit_id: "" }, "base_unit_id", "Base unit is required"],
    [{ secondary_unit_id: "1" }, "secondary_unit_id", "Must be different from the base unit"],
    [{ secondary_unit_id: "2" }, "conversion_factor", "How many base units make one secondary unit?"],
    [{ secondary_unit_id: "2", conversion_factor: "0" }, "conversion_factor", "Conversion factor must be more than 0"],
    [{ secondary_unit_id: "2", conversion_factor: "12.0005" }, "conversion_factor", "Conversion factor: at most 3 decimal places"],
    [{ opening_stock: "5", opening_stock_date: "" }, "opening_stock_date", "As on date is required"],
    [{ opening_stock: "5", opening_stock_date: "2999-01-01" }, "opening_stock_date", "As on date can't be in the future"],
    [{ opening_stock: "0", opening_stock_date: "" }, "opening_stock_date", undefined],
    [{ opening_stock: "5", opening_stock_date: "", is_service: true }, "opening_stock_date", undefined],
    [{ purchase_price: "-1" }, "purchase_price", "Purchase price can't be negative"],
    [{ reorder_level: "1.0001" }, "reorder_level", "Reorder level: at most 3 decimal places"],
    [{ rack: "r".repeat(31) }, "rack", "Keep it under 30 characters"],
  ])("checks %j: %s gets %j", (changes, field, message) => {
    const issues: Record<string, string | undefined> = productIssues(values(changes));
    expect(issues[field]).toBe(message);
  });

  // The rates of the form's tax-rate ids, as the form reads them from the list.
  const rateOf = (id: string) => ({ "4": 0, "5": 1800, "6": 2800, "7": 500 })[id] ?? null;

  it.each([
    [{ mrp: "520", sale_price: "450", tax_rate_id: "5" }, "sale_price", "Price with GST ₹531.00 is above the MRP ₹520.00"],
    [{ mrp: "520", wholesale_price: "450", tax_rate_id: "5" }, "wholesale_price", "Price with GST ₹531.00 is above the MRP ₹520.00"],
    [{ mrp: "520", sale_price: "440.68", tax_rate_id: "5" }, "sale_price", undefined],
    [{ mrp: "520", sale_price: "440.69", tax_rate_id: "5" }, "sale_price", "Price with GST ₹520.01 is above the MRP ₹520.00"],
    [{ mrp: "128", sale_price: "100", tax_rate_id: "6" }, "sale_price", undefined],
    [{ mrp: "127.99", sale_price: "100", tax_rate_id: "6" }, "sale_price", "Price with GST ₹128.00 is above the MRP ₹127.99"],
    [{ mrp: "520", sale_price: "520", tax_rate_id: "" }, "sale_price", undefined],
    [{ mrp: "520", sale_price: "520", tax_rate_id: "4" }, "sale_price", undefined],
    [{ mrp: "", sale_price: "450", tax_rate_id: "5" }, "sale_price", undefined],
    [{ mrp: "0", sale_price: "450", tax_rate_id: "5" }, "sale_price", undefined],
    // Above the MRP before GST: the message about the price itself comes first.
    [{ mrp: "100", sale_price: "100.01", tax_rate_id: "5" }, "sale_price", "Sale price can't be more than the MRP (₹100.00)"],
    // A rate the list does not hold (yet) is not guessed at.
    [{ mrp: "520", sale_price: "450", tax_rate_id: "99" }, "sale_price", undefined],
  ])("holds %j to the MRP with GST: %s gets %j", (changes, field, message) => {
    const issues: Record<string, string | undefined> = productIssues(values(changes), rateOf);
    expect(issues[field]).toBe(message);
  });

  it("refuses, in the counter's words, every price the counter would refuse to sell, and no price it sells at", () => {
    const counterSays = (price: number, taxRate: number, mrp: number, quantity: number) => {
      const product = { id: 1, mrp, secondary_unit_id: null, conversion_factor: null } as unknown as KnownProduct;
      const row: EditorRow = { key: "1", productId: 1, unitId: 1, qty: String(quantity), rate: (price / 100).toFixed(2), discKind: "percent", disc: "" };
      const own = voucherTotals([row], () => taxRate, [], false).own["1"]?.total;
      return mrpProblem(row, product, own, "sale");
    };
    let refused = 0;
    for (const [mrp, taxRate] of [[52000, 1800], [52000, 2800], [12799, 2800], [9999, 500], [10000, 0], [99, 1200]] as const) {
      // The prices around the one whose price with GST is the MRP.
      const edge = Math.floor((mrp * 10000) / (10000 + taxRate));
      for (let price = edge - 3; price <= edge + 3; price += 1) {
        const message = productIssues(values({ mrp: String(mrp / 100), sale_price: String(price / 100), tax_rate_id: "x" }), () => taxRate).sale_price;
        const one = counterSays(price, taxRate, mrp, 1);
        if (message === undefined) {
          for (let quantity = 1; quantity <= 24; quantity += 1) {
            expect(counterSays(price, taxRate, mrp, quantity), `${price} at ${taxRate} x${quantity}, MRP ${mrp}`).toBeNull();
          }
        } else if (price > mrp) {
          expect(message).toBe(`Sale price can't be more than the MRP (${formatMoney(mrp)})`);
        } else {
          refused += 1;
          // The counter lets a unit's rounding pass the MRP by a paisa; past that it says the same.
          expect(message).toBe(`Price with GST ${formatMoney(priceWithGst(price, taxRate) ?? 0)} is above the MRP ${formatMoney(mrp)}`);
          if (one !== null) {
            expect(message).toBe(one.replace(/^price/, "Price"));
          }
        }
      }
    }
    expect(refused).toBeGreaterThan(0);
    expect(counterSays(45000, 1800, 52000, 1)).toBe("price with GST ₹531.00 is above the MRP ₹520.00");
  });

  it("sends a new good's opening stock in thousandths and paise, and never an edited product's", () => {
    const typed = values({
      name: " Elbow ",
      hsn_code: "3917 40",
      category_id: "3",
      secondary_unit_id: "2",
      conversion_factor: "12",
      mrp: "45",
      sale_price: "",
      reorder_level: "",
      opening_stock: "10.5",
      opening_stock_rate: "25",
      opening_stock_date: " 2024-04-01 ",
    });
    expect(toProductInput(typed, "create")).toEqual({
      name: "Elbow",
      sku: null,
      barcode: null,
      hsn_code: "391740",
      category_id: 3,
      brand_id: null,
      base_unit_id: 1,
      secondary_unit_id: 2,
      conversion_factor: 12000,
      tax_rate_id: null,
      mrp: 4500,
      purchase_price: null,
      sale_price: null,
      wholesale_price: null,
      reorder_level: 0,
      rack: null,
      is_service: false,
      is_active: true,
      notes: null,
      opening_stock: 10500,
      opening_stock_rate: 2500,
      opening_stock_date: "2024-04-01",
    });
    expect(toProductInput(typed, "edit")).toMatchObject({ opening_stock: null, opening_stock_rate: null, opening_stock_date: null });
    expect(toProductInput({ ...typed, is_service: true, reorder_level: "4" }, "create")).toMatchObject({
      reorder_level: 0,
      opening_stock: null,
      opening_stock_date: null,
    });
    expect(toProductInput({ ...typed, secondary_unit_id: "" }, "create").conversion_factor).toBeNull();
  });

  it("opens a product as the figures typed, with its stock for show", () => {
    expect(productValues(PRODUCT)).toMatchObject({
      category_id: "3",
      brand_id: "",
      conversion_factor: "12",
      mrp: "45",
      sale_price: "",
      wholesale_price: "0",
      reorder_level: "20",
      opening_stock: "",
      opening_stock_date: "",
      current_stock: { quantity_on_hand: 12500, average_cost: 2500, stock_value: 31250 },
    });
    expect(emptyProductValues()).toMatchObject({ is_active: true, is_service: false, opening_stock_date: todayIso() });
  });

  it.each([
    [["conversion_factor", "name"], 0],
    [["opening_stock_date", "base_unit_id"], 2],
    [["sale_price"], 1],
    [[], null],
  ])("opens the first step holding %j: %j", (failing, step) => {
    expect(firstFailingStep(failing)).toBe(step);
  });

  it("marks goods under their reorder level, never a service", () => {
    expect(isLowStock(PRODUCT)).toBe(true);
    expect(isLowStock({ ...PRODUCT, quantity_on_hand: 20000 })).toBe(false);
    expect(isLowStock({ ...PRODUCT, is_service: true })).toBe(false);
  });
});

function renderForm(mode: "create" | "edit" = "create", defaultValues?: Partial<ProductValues>) {
  const onSubmit = vi.fn();
  renderWithProviders(<ProductForm mode={mode} defaultValues={defaultValues} submitting={false} onCancel={() => undefined} onSubmit={onSubmit} />);
  return onSubmit;
}

const stepText = () => screen.getByTestId("product-step").textContent;

describe("the product form", () => {
  it("moves on with Enter only when the step passes, and keeps the Units & Tax step without a conversion factor", async () => {
    const user = userEvent.setup();
    fakeCatalogue();
    const onSubmit = renderForm();
    // Keys typed before the form's lists have come wait for them.
    await user.keyboard("{Enter}");
    expect(await screen.findByText("Name is required")).toBeTruthy();
    expect(stepText()).toBe("Step 1 of 4 · General");

    await user.type(screen.getByPlaceholderText("Product name"), "Elbow{Enter}");
    expect(stepText()).toBe("Step 2 of 4 · Pricing");
    // Each step opens with the focus on its first field, so the next keys type there.
    await waitFor(() => expect(document.activeElement).toBe(screen.getByRole("textbox", { name: "MRP (₹)" })));
    await user.keyboard("100{Enter}");
    expect(stepText()).toBe("Step 3 of 4 · Units & Tax");
    await waitFor(() => expect(document.activeElement).toBe(screen.getByRole("combobox", { name: /Base unit/ })));

    await screen.findAllByRole("option", { name: "Pieces (Pcs)" });
    await user.selectOptions(screen.getByRole("combobox", { name: /Base unit/ }), "1");
    await user.selectOptions(screen.getByRole("combobox", { name: /Secondary unit/ }), "2");
    expect(screen.getByText("How many Pcs make 1 Box")).toBeTruthy();
    await user.click(screen.getByRole("combobox", { name: /Base unit/ }));
    await user.keyboard("{Enter}");
    expect(stepText()).toBe("Step 3 of 4 · Units & Tax");
    expect(screen.getByText("How many base units make one secondary unit?")).toBeTruthy();

    await user.type(screen.getByRole("textbox", { name: /Conversion factor/ }), "12{Enter}");
    expect(stepText()).toBe("Step 4 of 4 · Stock");
    await waitFor(() => expect(document.activeElement).toBe(screen.getByRole("textbox", { name: "Reorder level" })));
    expect(onSubmit).not.toHaveBeenCalled();
  });

  it("opens the step of the first failing field on Save", async () => {
    const user = userEvent.setup();
    fakeCatalogue();
    const onSubmit = renderForm();
    await user.type(screen.getByPlaceholderText("Product name"), "Elbow");
    await user.click(screen.getByRole("tab", { name: "Stock" }));
    expect(screen.queryByRole("button", { name: "Next" })).toBeNull();
    await user.click(screen.getByRole("button", { name: "Save" }));
    expect(stepText()).toBe("Step 3 of 4 · Units & Tax");
    expect(screen.getByText("Base unit is required")).toBeTruthy();
    expect(onSubmit).not.toHaveBeenCalled();
  });

  it("empties the opening stock when the item becomes a service, and sends none", async () => {
    const user = userEvent.setup();
    fakeCatalogue();
    const onSubmit = renderForm("create", { name: "Fitting labour", base_unit_id: "1" });
    await user.click(screen.getByRole("tab", { name: "Stock" }));
    await user.type(screen.getByRole("textbox", { name: "Opening stock" }), "5");
    await user.type(screen.getByRole("textbox", { name: "Reorder level" }), "2");
    await user.click(screen.getByRole("tab", { name: "General" }));
    await user.click(screen.getByRole("checkbox", { name: "Service (no stock)" }));
    await user.click(screen.getByRole("tab", { name: "Stock" }));
    expect(screen.getByText(/Services do not carry stock/).textContent).toBe(
      "Services do not carry stock, so there is no reorder level or opening stock to set. Untick Service on the General step if this is a physical item.",
    );
    await user.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(onSubmit).toHaveBeenCalledTimes(1));
    expect(onSubmit.mock.calls[0]?.[0]).toMatchObject({ is_service: true, reorder_level: 0, opening_stock: null, opening_stock_date: null });
  });

  it("shows an edited product's stock instead of the opening fields", async () => {
    const user = userEvent.setup();
    fakeCatalogue();
    const onSubmit = renderForm("edit", productValues(PRODUCT));
    await user.click(screen.getByRole("tab", { name: "Stock" }));
    expect(screen.getByText("On hand: 12.5 · Avg cost: ₹25.00 · Value: ₹312.50")).toBeTruthy();
    expect(screen.queryByRole("textbox", { name: "Opening stock" })).toBeNull();
    await user.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(onSubmit).toHaveBeenCalledTimes(1));
    expect(onSubmit.mock.calls[0]?.[0]).toMatchObject({ conversion_factor: 12000, opening_stock: null, reorder_level: 20000 });
  });

  it("selects a category created from its add button once the dialog closes", async () => {
    const user = userEvent.setup();
    const shell = fakeCatalogue();
    renderForm();
    await screen.findByRole("option", { name: "Plumbing" });
    await user.click(screen.getByRole("button", { name: "New category" }));
    const dialog = screen.getByRole("dialog", { name: "New category" });
    await user.type(within(dialog).getByPlaceholderText("e.g. Plumbing"), "Fasteners");
    await user.click(within(dialog).getByRole("button", { name: "Save" }));
    await waitFor(() => expect(screen.queryByRole("dialog", { name: "New category" })).toBeNull());
    expect(shell.callsOf("categories_create")[0]?.args).toEqual({ input: { name: "Fasteners", description: null } });
    expect(await screen.findByText("Category added")).toBeTruthy();
    const category = screen.getByRole("combobox", { name: "Category" }) as HTMLSelectElement;
    await waitFor(() => expect(category.value).toBe("40"));
    expect(category.selectedOptions[0]?.textContent).toBe("Fasteners");
    expect(stepText()).toBe("Step 1 of 4 · General");
  });
});

describe("the product form's keys and MRP", () => {
  it.each([
    ["GST 18", "{Tab}", 5],
    ["gst 0", "{Shift>}{Tab}{/Shift}", 4],
  ])("takes the rate %j matches when the keyboard leaves with %s, and saves with it", async (typed, leave, rateId) => {
    const user = userEvent.setup();
    fakeCatalogue();
    const onSubmit = renderForm("create", { name: "Hex Bolt", base_unit_id: "1" });
    await user.click(screen.getByRole("tab", { name: "Units & Tax" }));
    const rate = screen.getByRole("combobox", { name: "Tax rate" }) as HTMLInputElement;
    await waitFor(() => expect(rate.value).toBe("— None —"));
    await user.click(rate);
    await user.keyboard(`${typed}${leave}`);
    expect(document.activeElement).not.toBe(rate);
    expect(rate.value).toBe(rateId === 5 ? "GST 18%" : "GST 0%");
    await user.keyboard("{Control>}s{/Control}");
    await waitFor(() => expect(onSubmit).toHaveBeenCalledTimes(1));
    expect(onSubmit.mock.calls[0]?.[0]).toMatchObject({ tax_rate_id: rateId });
  });

  it("keeps a tax rate that matches nothing in the box, marked, and saves nothing until it is mended", async () => {
    const user = userEvent.setup();
    fakeCatalogue();
    const onSubmit = renderForm("create", { name: "Hex Bolt", base_unit_id: "1" });
    await user.click(screen.getByRole("tab", { name: "Units & Tax" }));
    const rate = screen.getByRole("combobox", { name: "Tax rate" }) as HTMLInputElement;
    await waitFor(() => expect(rate.value).toBe("— None —"));
    await user.click(rate);
    await user.keyboard("GST 99{Tab}");
    expect(rate.value).toBe("GST 99");
    expect(rate.getAttribute("aria-invalid")).toBe("true");
    expect(screen.getByText("No matches")).toBeTruthy();

    // Saved from another step, the form opens the rate's step and says why.
    await user.click(screen.getByRole("tab", { name: "General" }));
    await user.click(screen.getByPlaceholderText("Product name"));
    await user.keyboard("{Control>}s{/Control}");
    expect(await screen.findByText("Tax rate: nothing matches “GST 99” — pick from the list or clear it")).toBeTruthy();
    expect(stepText()).toBe("Step 3 of 4 · Units & Tax");
    expect(document.activeElement).toBe(rate);
    expect(onSubmit).not.toHaveBeenCalled();

    // Back in the box, the text is there to mend.
    await user.keyboard("{Backspace}{Backspace}18{Enter}");
    expect(rate.value).toBe("GST 18%");
    await user.keyboard("{Control>}s{/Control}");
    await waitFor(() => expect(onSubmit).toHaveBeenCalledTimes(1));
    expect(onSubmit.mock.calls[0]?.[0]).toMatchObject({ tax_rate_id: 5 });
  });

  it("finds GST 18% typed into the tax rate, and refuses to save a sale price whose price with GST is above the MRP", async () => {
    const user = userEvent.setup();
    fakeCatalogue();
    const onSubmit = renderForm("create", { name: "Hex Bolt", base_unit_id: "1" });
    await user.click(screen.getByRole("tab", { name: "Pricing" }));
    await user.type(screen.getByRole("textbox", { name: "MRP (₹)" }), "520");
    await user.type(screen.getByRole("textbox", { name: "Sale price (₹)" }), "450");
    await user.click(screen.getByRole("tab", { name: "Units & Tax" }));
    const rate = screen.getByRole("combobox", { name: "Tax rate" }) as HTMLInputElement;
    await waitFor(() => expect(rate.value).toBe("— None —"));
    await user.click(screen.getByRole("combobox", { name: /Base unit/ }));
    await user.tab();
    expect(document.activeElement).toBe(rate);
    await user.keyboard("GST 18");
    expect(within(screen.getByRole("listbox")).getAllByRole("option").map((option) => option.textContent)).toEqual(["GST 18%"]);
    // Enter takes the rate and stays on the step.
    await user.keyboard("{Enter}");
    expect(rate.value).toBe("GST 18%");
    expect(stepText()).toBe("Step 3 of 4 · Units & Tax");

    await user.click(screen.getByRole("tab", { name: "Stock" }));
    await user.click(screen.getByRole("button", { name: "Save" }));
    expect(stepText()).toBe("Step 2 of 4 · Pricing");
    expect(await screen.findByText("Price with GST ₹531.00 is above the MRP ₹520.00")).toBeTruthy();
    expect(onSubmit).not.toHaveBeenCalled();

    await user.clear(screen.getByRole("textbox", { name: "Sale price (₹)" }));
    await user.type(screen.getByRole("textbox", { name: "Sale price (₹)" }), "440");
    await waitFor(() => expect(screen.queryByText(/is above the MRP/)).toBeNull());
    await user.click(screen.getByRole("tab", { name: "Stock" }));
    await user.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(onSubmit).toHaveBeenCalledTimes(1));
    expect(onSubmit.mock.calls[0]?.[0]).toMatchObject({ mrp: 52000, sale_price: 44000, tax_rate_id: 5 });
  });

  it("lifts the GST message once the tax rate no longer takes the price past the MRP", async () => {
    const user = userEvent.setup();
    fakeCatalogue();
    const onSubmit = renderForm("create", { name: "Hex Bolt", base_unit_id: "1", mrp: "520", sale_price: "450", tax_rate_id: "5" });
    await user.click(screen.getByRole("tab", { name: "Stock" }));
    await user.click(screen.getByRole("button", { name: "Save" }));
    expect(await screen.findByText("Price with GST ₹531.00 is above the MRP ₹520.00")).toBeTruthy();
    await user.click(screen.getByRole("tab", { name: "Units & Tax" }));
    await user.type(screen.getByRole("combobox", { name: "Tax rate" }), "GST 0{Enter}");
    await user.click(screen.getByRole("tab", { name: "Pricing" }));
    await waitFor(() => expect(screen.queryByText(/is above the MRP/)).toBeNull());
    await user.click(screen.getByRole("tab", { name: "Stock" }));
    await user.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(onSubmit).toHaveBeenCalledTimes(1));
    expect(onSubmit.mock.calls[0]?.[0]).toMatchObject({ sale_price: 45000, tax_rate_id: 4 });
  });

  it.each([
    ["General", "Product name"],
    ["Pricing", "MRP (₹)"],
    ["Units & Tax", "Tax rate"],
    ["Stock", "Reorder level"],
  ])("saves with Ctrl+S from the %s step, where the focus is in %s", async (step, field) => {
    const user = userEvent.setup();
    fakeCatalogue();
    const onSubmit = renderForm("create", { name: "Hex Bolt", base_unit_id: "1", tax_rate_id: "5" });
    await screen.findByRole("option", { name: "Plumbing" });
    await user.click(screen.getByRole("tab", { name: step }));
    const box = step === "General" ? screen.getByPlaceholderText(field) : step === "Units & Tax" ? screen.getByRole("combobox", { name: field }) : screen.getByRole("textbox", { name: field });
    await user.click(box);
    await user.keyboard("{Escape}{Control>}s{/Control}");
    await waitFor(() => expect(onSubmit).toHaveBeenCalledTimes(1));
    expect(onSubmit.mock.calls[0]?.[0]).toMatchObject({ name: "Hex Bolt", base_unit_id: 1, tax_rate_id: 5 });
  });

  it("checks what Save checks on Ctrl+S: a failing field opens its step and nothing is sent", async () => {
    const user = userEvent.setup();
    fakeCatalogue();
    const onSubmit = renderForm("create", { name: "Hex Bolt" });
    await user.click(screen.getByPlaceholderText("Product name"));
    await user.keyboard("{Control>}s{/Control}");
    await waitFor(() => expect(stepText()).toBe("Step 3 of 4 · Units & Tax"));
    expect(screen.getByText("Base unit is required")).toBeTruthy();
    expect(onSubmit).not.toHaveBeenCalled();
  });

  it("sends nothing on Ctrl+S while a save is under way", async () => {
    const user = userEvent.setup();
    fakeCatalogue();
    const onSubmit = vi.fn();
    renderWithProviders(
      <ProductForm mode="create" defaultValues={{ name: "Hex Bolt", base_unit_id: "1" }} submitting onCancel={() => undefined} onSubmit={onSubmit} />,
    );
    await user.click(screen.getByPlaceholderText("Product name"));
    await user.keyboard("{Control>}s{/Control}");
    expect(onSubmit).not.toHaveBeenCalled();
  });

  it("saves a dialog's form with Ctrl+S before the product", async () => {
    const user = userEvent.setup();
    const shell = fakeCatalogue();
    const onSubmit = renderForm("create", { name: "Hex Bolt", base_unit_id: "1" });
    await screen.findByRole("option", { name: "Plumbing" });

    await user.click(screen.getByRole("button", { name: "New category" }));
    const dialog = screen.getByRole("dialog", { name: "New category" });
    await user.type(within(dialog).getByPlaceholderText("e.g. Plumbing"), "Fasteners");
    await user.keyboard("{Control>}s{/Control}");
    await waitFor(() => expect(screen.queryByRole("dialog", { name: "New category" })).toBeNull());
    expect(shell.callsOf("categories_create")[0]?.args).toEqual({ input: { name: "Fasteners", description: null } });
    expect(onSubmit).not.toHaveBeenCalled();

    await user.click(screen.getByPlaceholderText("Product name"));
    await user.keyboard("{Control>}s{/Control}");
    await waitFor(() => expect(onSubmit).toHaveBeenCalledTimes(1));
    expect(onSubmit.mock.calls[0]?.[0]).toMatchObject({ name: "Hex Bolt", category_id: 40 });
  });
});

describe("the products page", () => {
  it("lists stock with the unit, low stock marked, and the status of each item", async () => {
    fakeCatalogue([PRODUCT, { ...PRODUCT, id: 10, name: "Fitting labour", is_service: true, quantity_on_hand: 0, sku: null, category_name: null }]);
    renderWithProviders(<ProductsPage />);
    const row = (await screen.findByText("PVC Elbow 1 inch")).closest('[role="row"]') as HTMLElement;
    const stock = within(row).getByText("12.5 Pcs");
    expect(stock.className).toContain("text-caution");
    expect(within(row).getByText("—")).toBeTruthy();
    expect(within(row).getByText("Active")).toBeTruthy();
    const service = screen.getByText("Fitting labour").closest('[role="row"]') as HTMLElement;
    expect(within(service).getByText("Service")).toBeTruthy();
    expect(within(service).getByText("0 Pcs").className).not.toContain("text-caution");
  });
});
