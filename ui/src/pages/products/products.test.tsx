import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { configure, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { todayIso } from "../../lib/format";
import { stubLayout } from "../../test/layout";
import { renderWithProviders } from "../../test/render";
import { installFakeShell, removeFakeShell, type FakeReply } from "../../test/shell";
import type { NamedRecord } from "../masters/types";
import { ProductForm } from "./ProductForm";
import { emptyProductValues, firstFailingStep, productIssues, productValues, toProductInput, type ProductValues } from "./productRules";
import { isLowStock, ProductsPage } from "./ProductsPage";
import type { Product } from "./types";

// These tests type whole forms; on a machine busy with the other suites that takes longer than the defaults.
configure({ asyncUtilTimeout: 5_000 });
vi.setConfig({ testTimeout: 20_000 });

const UNITS = [
  { id: 1, uuid: "u1", name: "Pieces", symbol: "Pcs", created_at: 0, updated_at: 0 },
  { id: 2, uuid: "u2", name: "Box", symbol: "Box", created_at: 0, updated_at: 0 },
];
const RATES = [{ id: 5, uuid: "t5", name: "GST 18%", rate: 1800, cess_rate: 0, is_active: true, created_at: 0, updated_at: 0 }];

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
    await user.keyboard("{Enter}");
    expect(stepText()).toBe("Step 1 of 4 · General");
    expect(screen.getByText("Name is required")).toBeTruthy();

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
