import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useShortcutLists } from "../../components/ShortcutProvider";
import { createQueryClient } from "../../lib/queryClient";
import { toast } from "../../lib/toast";
import { stubLayout } from "../../test/layout";
import { Landed, renderRoutes, type PageRoute } from "../../test/routes";
import { installFakeShell, removeFakeShell, type FakeHandler, type FakeReply } from "../../test/shell";
import { SaleReturnsListPage, SalesListPage } from "./SalesListPages";
import type { SaleHeader } from "./types";

beforeEach(() => {
  stubLayout();
  // The router restores the scroll position on every navigation, which jsdom does not do.
  vi.spyOn(window, "scrollTo").mockImplementation(() => undefined);
});

afterEach(() => {
  removeFakeShell();
  toast.dismiss();
  vi.restoreAllMocks();
});

function header(overrides: Partial<SaleHeader>): SaleHeader {
  return {
    id: 1,
    uuid: "u-1",
    doc_type: "sale",
    customer_id: 3,
    customer_name: "Asha Traders",
    invoice_no: "INV/26-27/0001",
    doc_date: "2026-04-05",
    is_interstate: false,
    price_tier: "retail",
    subtotal: 100000,
    discount_amount: 0,
    bill_discount_kind: "amount",
    bill_discount_percent: 0,
    bill_discount_amount: 0,
    bill_discount_steps: [],
    cgst_amount: 9000,
    sgst_amount: 9000,
    igst_amount: 0,
    round_off: 0,
    total: 118000,
    paid_amount: 118000,
    payment_mode: "cash",
    status: "confirmed",
    cancel_reason: null,
    revised_from_id: null,
    original_sale_id: null,
    original_invoice_no: null,
    original_doc_date: null,
    notes: null,
    created_at: 1,
    updated_at: 1,
    ...overrides,
  };
}

// Newest first, as the core answers; totals chosen so that sorting by the figure and by its text differ.
const SALES: SaleHeader[] = [
  header({ id: 12, invoice_no: "INV/26-27/0012", doc_date: "2026-05-02", total: 950000, paid_amount: 400000 }),
  header({
    id: 11,
    invoice_no: "INV/26-27/0011",
    doc_date: "2026-05-01",
    customer_id: null,
    customer_name: null,
    total: 8000,
    paid_amount: 8000,
    status: "cancelled",
    cancel_reason: "Duplicate entry",
  }),
  header({ id: 10, invoice_no: null, doc_date: "2026-04-30", total: 120000, paid_amount: 0, payment_mode: "credit" }),
];

const RETURNS: SaleHeader[] = [
  header({ id: 21, doc_type: "sale_return", invoice_no: "CN/26-27/0002", doc_date: "2026-05-03", total: 30000 }),
  header({
    id: 20,
    doc_type: "sale_return",
    invoice_no: "CN/26-27/0001",
    customer_id: null,
    customer_name: null,
    total: 5000,
    status: "cancelled",
    cancel_reason: "Wrong customer",
  }),
];

/** The page's shortcuts as the status bar would list them. */
function ShortcutProbe() {
  const { page } = useShortcutLists();
  return <output data-testid="shortcuts">{page.map((shortcut) => `${shortcut.keys} ${shortcut.label}`).join(" | ")}</output>;
}

function renderAt(path: string, handlers: Record<string, FakeHandler>, client = createQueryClient()) {
  const shell = installFakeShell(handlers);
  const pages: PageRoute[] = [
    ["/sales", SalesListPage],
    ["/sales/returns", SaleReturnsListPage],
    ["/sales/new", Landed],
    ["/sales/returns/new", Landed],
    ["/sales/$id", Landed],
  ];
  return { shell, ...renderRoutes(path, pages, { client, beside: <ShortcutProbe /> }) };
}

function rowOf(text: string): HTMLElement {
  const row = screen.getByText(text).closest("[role=row]");
  if (!(row instanceof HTMLElement)) {
    throw new Error(`No row holds ${text}`);
  }
  return row;
}

function cellsOf(row: HTMLElement): HTMLElement[] {
  return within(row).getAllByRole("gridcell");
}

function headers(): string[] {
  return screen.getAllByRole("columnheader").map((cell) => cell.textContent ?? "");
}

function shownInvoices(): string[] {
  return screen.getAllByRole("row").slice(1).map((row) => cellsOf(row)[0]?.textContent ?? "");
}

const sendsRows = (rows: SaleHeader[]): FakeHandler => () => ({ ok: rows });

type PageCase = {
  name: string;
  path: string;
  command: string;
  rows: SaleHeader[];
  title: string;
  subtitle: string;
  placeholder: string;
  pageSearch: boolean;
  newLabel: string;
  newRoute: string;
  emptyTitle: string;
  emptyText: string;
};

const PAGES: PageCase[] = [
  {
    name: "sales list",
    path: "/sales",
    command: "sales_list",
    rows: SALES,
    title: "Sales",
    subtitle: "Sales invoices",
    placeholder: "Search invoice or customer…",
    pageSearch: true,
    newLabel: "New Sale",
    newRoute: "/sales/new",
    emptyTitle: "No sales yet",
    emptyText: "Create your first sales invoice.",
  },
  {
    name: "credit-note list",
    path: "/sales/returns",
    command: "sale_returns_list",
    rows: RETURNS,
    title: "Sale Returns",
    subtitle: "Credit notes to customers",
    placeholder: "Search…",
    pageSearch: false,
    newLabel: "New Return",
    newRoute: "/sales/returns/new",
    emptyTitle: "No sale returns yet",
    emptyText: "Record a credit note when a customer returns goods.",
  },
];

describe("the sales list", () => {
  it("shows each invoice in its columns, striking through and badging only the cancelled one", async () => {
    renderAt("/sales", { sales_list: sendsRows(SALES) });
    await screen.findByText("INV/26-27/0012");
    expect(headers()).toEqual(["Invoice", "Date", "Customer", "Status", "Total", "Paid", ""]);

    const live = cellsOf(rowOf("INV/26-27/0012"));
    expect(live.slice(0, 6).map((cell) => cell.textContent)).toEqual(["INV/26-27/0012", "02 May 2026", "Asha Traders", "", "₹9,500.00", "₹4,000.00"]);
    expect(rowOf("INV/26-27/0012").querySelector("s")).toBeNull();

    const cancelled = cellsOf(rowOf("INV/26-27/0011"));
    expect(cancelled.slice(0, 6).map((cell) => cell.textContent)).toEqual(["INV/26-27/0011", "01 May 2026", "Walk-in", "Cancelled", "₹80.00", "₹80.00"]);
    // Invoice, Customer and Total are struck through and muted; Date and Paid are left as they are.
    const struck = cancelled.map((cell) => cell.querySelector("s"));
    expect(struck.map((mark) => mark !== null)).toEqual([true, false, true, false, true, false, false]);
    for (const mark of struck.filter((item) => item !== null)) {
      expect(mark.className).toContain("text-muted");
    }
    const badge = within(cancelled[3] as HTMLElement).getByText("Cancelled");
    expect(badge.getAttribute("data-tone")).toBe("danger");

    expect(cellsOf(rowOf("02 May 2026"))[0]?.textContent).toBe("INV/26-27/0012");
    expect(cellsOf(rowOf("30 Apr 2026"))[0]?.textContent).toBe("—");
  });

  it("sorts Invoice, Date and Total but not the other columns", async () => {
    renderAt("/sales", { sales_list: sendsRows(SALES) });
    await screen.findByText("INV/26-27/0012");
    const sortState = () => screen.getAllByRole("columnheader").map((cell) => cell.getAttribute("aria-sort"));
    expect(sortState()).toEqual(["none", "none", null, null, "none", null, null]);
  });

  it("sorts by the total's figure, then back, then in the core's order again", async () => {
    const { user } = renderAt("/sales", { sales_list: sendsRows(SALES) });
    await screen.findByText("INV/26-27/0012");
    const total = within(screen.getAllByRole("columnheader")[4] as HTMLElement).getByRole("button");

    await user.click(total);
    expect(shownInvoices()).toEqual(["INV/26-27/0011", "—", "INV/26-27/0012"]);
    await user.click(total);
    expect(shownInvoices()).toEqual(["INV/26-27/0012", "—", "INV/26-27/0011"]);
    await user.click(total);
    expect(shownInvoices()).toEqual(["INV/26-27/0012", "INV/26-27/0011", "—"]);
  });
});

describe("the credit-note list", () => {
  it("marks a cancelled credit note as the sales list marks an invoice", async () => {
    renderAt("/sales/returns", { sale_returns_list: sendsRows(RETURNS) });
    await screen.findByText("CN/26-27/0002");
    expect(headers()).toEqual(["Credit Note", "Date", "Customer", "Status", "Total", ""]);

    const live = rowOf("CN/26-27/0002");
    expect(cellsOf(live).slice(0, 5).map((cell) => cell.textContent)).toEqual(["CN/26-27/0002", "03 May 2026", "Asha Traders", "", "₹300.00"]);
    expect(live.querySelector("s")).toBeNull();

    const cancelled = cellsOf(rowOf("CN/26-27/0001"));
    expect(cancelled.slice(0, 5).map((cell) => cell.textContent)).toEqual(["CN/26-27/0001", "05 Apr 2026", "Walk-in", "Cancelled", "₹50.00"]);
    // Its number, customer and amount are struck through and muted: the amount no longer counts.
    expect(cancelled.map((cell) => cell.querySelector("s") !== null)).toEqual([true, false, true, false, true, false]);
    expect(within(cancelled[3] as HTMLElement).getByText("Cancelled").getAttribute("data-tone")).toBe("danger");
    const sortState = screen.getAllByRole("columnheader").map((cell) => cell.getAttribute("aria-sort"));
    expect(sortState).toEqual(["none", "none", null, null, "none", null]);
  });
});

describe.each(PAGES)("the $name page", (page) => {
  it("shows its title, subtitle and search field, marked for Ctrl+F only where it should be", async () => {
    renderAt(page.path, { [page.command]: sendsRows(page.rows) });
    expect(await screen.findByRole("heading", { level: 1, name: page.title })).toBeTruthy();
    expect(screen.getByText(page.subtitle)).toBeTruthy();
    const search = screen.getByRole("searchbox");
    expect(search.getAttribute("placeholder")).toBe(page.placeholder);
    expect(search.hasAttribute("data-page-search")).toBe(page.pageSearch);
  });

  it.each([
    ["its button", (user: ReturnType<typeof userEvent.setup>) => user.click(screen.getByRole("button", { name: page.newLabel }))],
    ["Ctrl+N", (user: ReturnType<typeof userEvent.setup>) => user.keyboard("{Control>}n{/Control}")],
  ])("opens a new voucher from %s", async (_how, press) => {
    const { user, location } = renderAt(page.path, { [page.command]: sendsRows(page.rows) });
    await screen.findByText(page.rows[0]?.invoice_no ?? "");
    expect(screen.getByTestId("shortcuts").textContent).toBe(`Ctrl+N ${page.newLabel}`);
    await press(user);
    await waitFor(() => expect(location()).toBe(page.newRoute));
  });

  it.each([
    [
      "a double-click",
      1,
      async (user: ReturnType<typeof userEvent.setup>, row: SaleHeader) => user.dblClick(screen.getByText(row.invoice_no ?? "")),
    ],
    [
      "Enter on the selected row",
      0,
      async (user: ReturnType<typeof userEvent.setup>) => {
        document.querySelector<HTMLElement>("[data-grid-rows]")?.focus();
        await user.keyboard("{Enter}");
      },
    ],
  ])("opens a voucher's view on %s", async (_how, index, open) => {
    const row = page.rows[index] as SaleHeader;
    const { user, location } = renderAt(page.path, { [page.command]: sendsRows(page.rows) });
    await screen.findByText(row.invoice_no ?? "");
    await open(user, row);
    await waitFor(() => expect(location()).toBe(`/sales/${row.id}`));
  });

  it("shows the empty panel, with its own new button, when there is nothing to list", async () => {
    const { user, location } = renderAt(page.path, { [page.command]: sendsRows([]) });
    expect(await screen.findByText(page.emptyTitle)).toBeTruthy();
    expect(screen.getByText(page.emptyText)).toBeTruthy();
    const grid = screen.getByRole("grid");
    await user.click(within(grid).getByRole("button", { name: page.newLabel }));
    await waitFor(() => expect(location()).toBe(page.newRoute));
  });

  it("shows the empty panel when the list cannot be read", async () => {
    renderAt(page.path, { [page.command]: () => ({ err: { code: "DATABASE", message: "The database is locked." } }) });
    expect(await screen.findByText(page.emptyTitle)).toBeTruthy();
    expect(screen.queryAllByRole("row")).toHaveLength(1);
  });

  it("shows a spinner in the grid until the first answer", async () => {
    let answer: (reply: FakeReply) => void = () => undefined;
    renderAt(page.path, { [page.command]: () => new Promise<FakeReply>((resolve) => (answer = resolve)) });
    const grid = await screen.findByRole("grid");
    expect(within(grid).getByRole("progressbar")).toBeTruthy();
    answer({ ok: page.rows });
    expect(await screen.findByText(page.rows[0]?.invoice_no ?? "")).toBeTruthy();
    expect(within(grid).queryByRole("progressbar")).toBeNull();
  });

  it("comes back whole when left while its rows crossed, busy until they are all in", async () => {
    // Three pieces of two rows; the ones after the first wait until the page has been left.
    let release: () => void = () => undefined;
    const rest = new Promise<void>((resolve) => (release = resolve));
    const rows = Array.from({ length: 6 }, (_, index) => header({ id: 100 + index, invoice_no: `N/${100 + index}` }));
    const shell = installFakeShell({});
    const answer = shell.postMessage.getMockImplementation();
    shell.postMessage.mockImplementation(async (text: string) => {
      const message = JSON.parse(text) as { kind: string; name: string; args: { index?: number } };
      if (message.kind === "command" && message.name === page.command) return JSON.stringify({ pieces: { id: 1, count: 3, rows: true } });
      if (message.kind !== "piece") return answer?.(text) ?? "";
      const index = message.args.index ?? 0;
      if (index > 0) await rest;
      return JSON.stringify(rows.slice(index * 2, index * 2 + 2));
    });
    const client = createQueryClient();
    const pages: PageRoute[] = [
      [page.path, page.path === "/sales" ? SalesListPage : SaleReturnsListPage],
      ["/elsewhere", Landed],
    ];
    const { router } = renderRoutes(page.path, pages, { client });
    await screen.findByText("N/101");
    expect(screen.getByRole("grid").getAttribute("aria-busy")).toBe("true");
    await router.navigate({ to: "/elsewhere" });
    await screen.findByTestId("landed");
    // Nothing but the whole list may be kept as the list.
    expect(client.getQueryData([page.command, { search: null }])).toBeUndefined();
    await router.navigate({ to: page.path });
    await screen.findByText("N/101");
    const grid = screen.getByRole("grid");
    expect(grid.getAttribute("aria-busy")).toBe("true");
    release();
    await waitFor(() => expect(grid.getAttribute("aria-rowcount")).toBe("7"));
    expect(grid.getAttribute("aria-busy")).toBe("false");
    expect(shownInvoices()).toEqual(rows.map((row) => row.invoice_no));
  });

  it("asks again on every keystroke with the text as typed, keeps the rows meanwhile, and sends null once cleared", async () => {
    // Fresh answers are not kept, so going back to an empty field shows what it sends.
    const client = createQueryClient();
    client.setDefaultOptions({ queries: { ...client.getDefaultOptions().queries, staleTime: 0 } });
    const pending: Array<(reply: FakeReply) => void> = [];
    const { shell, user } = renderAt(
      page.path,
      {
        [page.command]: (args) =>
          args.search === null ? { ok: page.rows } : new Promise<FakeReply>((resolve) => pending.push(resolve)),
      },
      client,
    );
    const shown = page.rows[0]?.invoice_no ?? "";
    await screen.findByText(shown);
    const search = screen.getByRole("searchbox");

    await user.type(search, " ab ");
    await waitFor(() => expect(shell.callsOf(page.command).map((call) => call.args)).toEqual([
      { search: null },
      { search: " " },
      { search: " a" },
      { search: " ab" },
      { search: " ab " },
    ]));
    // Nothing has answered the new searches yet: the last rows are still listed.
    expect(screen.getByText(shown)).toBeTruthy();
    expect(screen.queryByRole("progressbar")).toBeNull();

    for (const resolve of pending) {
      resolve({ ok: [] });
    }
    expect(await screen.findByText(page.emptyTitle)).toBeTruthy();

    const asked = shell.callsOf(page.command).length;
    await user.clear(search);
    expect(await screen.findByText(shown)).toBeTruthy();
    await waitFor(() => expect(shell.callsOf(page.command).length).toBe(asked + 1));
    expect(shell.callsOf(page.command).at(-1)?.args).toEqual({ search: null });
  });

  it("deletes a row from its delete button without opening it, and stays on the list", async () => {
    const target = page.rows[0] as SaleHeader;
    let deleted = false;
    const { shell, location, user } = renderAt(page.path, {
      [page.command]: () => ({ ok: deleted ? page.rows.slice(1) : page.rows }),
      sales_delete: () => {
        deleted = true;
        return { ok: null };
      },
    });
    await screen.findByText(target.invoice_no ?? "");
    const row = rowOf(target.invoice_no ?? "");
    await user.click(within(row).getByRole("button", { name: "Delete" }));

    const dialog = screen.getByRole("alertdialog");
    expect(within(dialog).getByRole("heading").textContent).toBe(`Delete ${target.invoice_no}?`);
    await user.click(within(dialog).getByRole("button", { name: "Delete" }));

    await waitFor(() => expect(screen.queryByText(target.invoice_no ?? "")).toBeNull());
    expect(shell.callsOf("sales_delete").map((call) => call.args)).toEqual([{ id: target.id }]);
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(location()).toBe(page.path);
  });
});

describe("a refused delete", () => {
  it("keeps the dialog open and the row listed", async () => {
    const error = vi.spyOn(toast, "error");
    const { user, location } = renderAt("/sales", {
      sales_list: sendsRows(SALES),
      sales_delete: () => ({ err: { code: "MESSAGE", message: "The books are locked up to 31 Mar 2026." } }),
    });
    await screen.findByText("INV/26-27/0012");
    const row = rowOf("INV/26-27/0012");
    fireEvent.click(within(row).getByRole("button", { name: "Delete" }));
    await user.click(within(screen.getByRole("alertdialog")).getByRole("button", { name: "Delete" }));

    await waitFor(() => expect(error).toHaveBeenCalledWith("The books are locked up to 31 Mar 2026."));
    expect(screen.getByRole("alertdialog")).toBeTruthy();
    expect(screen.getByText("INV/26-27/0012")).toBeTruthy();
    expect(location()).toBe("/sales");
  });
});
