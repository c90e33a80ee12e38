import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { stubLayout } from "../test/layout";
import { DataGrid, type GridColumn } from "./DataGrid";

type Row = { id: number; name: string; stock: number | null };

const ROWS: Row[] = [
  { id: 1, name: "Nails", stock: 40 },
  { id: 2, name: "Bolts", stock: null },
  { id: 3, name: "Anchors", stock: 7 },
  { id: 4, name: "Hinges", stock: 7 },
];

const COLUMNS: Array<GridColumn<Row>> = [
  { key: "name", header: "Name", sortable: true },
  { key: "stock", header: "Stock", sortable: true, align: "right", render: (row) => (row.stock === null ? "—" : String(row.stock)) },
];

// jsdom lays nothing out: give the rows area a height so the virtualiser has rows to show.
let viewport = 200;
beforeEach(() => {
  viewport = 200;
  stubLayout(() => viewport);
});
afterEach(() => {
  vi.restoreAllMocks();
});

const shownNames = () => screen.getAllByRole("row").slice(1).map((row) => within(row).getAllByRole("gridcell")[0]?.textContent);

describe("DataGrid", () => {
  it("cycles a header through ascending, descending and the given order, with missing values last", async () => {
    const user = userEvent.setup();
    render(<DataGrid label="Items" columns={COLUMNS} rows={ROWS} rowHeight={40} />);
    const header = screen.getByRole("columnheader", { name: "Stock" });
    expect(shownNames()).toEqual(["Nails", "Bolts", "Anchors", "Hinges"]);
    expect(header.getAttribute("aria-sort")).toBe("none");

    await user.click(within(header).getByRole("button"));
    expect(shownNames()).toEqual(["Anchors", "Hinges", "Nails", "Bolts"]);
    expect(header.getAttribute("aria-sort")).toBe("ascending");

    await user.click(within(header).getByRole("button"));
    expect(shownNames()).toEqual(["Nails", "Anchors", "Hinges", "Bolts"]);
    expect(header.getAttribute("aria-sort")).toBe("descending");

    await user.click(within(header).getByRole("button"));
    expect(shownNames()).toEqual(["Nails", "Bolts", "Anchors", "Hinges"]);
    expect(header.getAttribute("aria-sort")).toBe("none");
  });

  it("moves the current row with the keyboard and activates it with Enter and a double click", async () => {
    const user = userEvent.setup();
    const onRowActivate = vi.fn();
    render(<DataGrid label="Items" columns={COLUMNS} rows={ROWS} rowHeight={40} onRowActivate={onRowActivate} />);
    const rowsArea = document.querySelector<HTMLElement>("[data-grid-rows]");
    rowsArea?.focus();
    const current = () => document.querySelector("[data-current]")?.getAttribute("data-row-index");

    await user.keyboard("{End}");
    expect(current()).toBe("3");
    await user.keyboard("{ArrowDown}");
    expect(current()).toBe("3");
    await user.keyboard("{Home}{ArrowUp}");
    expect(current()).toBe("0");
    // 200 px hold five 40 px rows: a page is four.
    await user.keyboard("{PageDown}");
    expect(current()).toBe("3");
    await user.keyboard("{PageUp}{ArrowDown}{Enter}");
    expect(onRowActivate).toHaveBeenLastCalledWith(ROWS[1]);

    await user.click(screen.getByText("Hinges"));
    expect(current()).toBe("3");
    await user.dblClick(screen.getByText("Anchors"));
    expect(onRowActivate).toHaveBeenLastCalledWith(ROWS[2]);
  });

  it("pages by one row when the visible area holds exactly one", async () => {
    const user = userEvent.setup();
    viewport = 40;
    render(<DataGrid label="Items" columns={COLUMNS} rows={ROWS} rowHeight={40} />);
    document.querySelector<HTMLElement>("[data-grid-rows]")?.focus();
    await user.keyboard("{PageDown}");
    expect(document.querySelector("[data-current]")?.getAttribute("data-row-index")).toBe("1");
  });

  it.each([
    ["rows still coming", { busy: true }, "true"],
    ["the first answer awaited", { isLoading: true }, "true"],
    ["every row in", {}, "false"],
  ])("says whether it is busy with %s", (_case, props, busy) => {
    render(<DataGrid label="Items" columns={COLUMNS} rows={ROWS} rowHeight={40} {...props} />);
    expect(screen.getByRole("grid").getAttribute("aria-busy")).toBe(busy);
  });

  it("renders only the rows in view and twelve more, not the whole list", () => {
    const many = Array.from({ length: 5000 }, (_, index) => ({ id: index + 1, name: `Item ${index + 1}`, stock: index }));
    render(<DataGrid label="Items" columns={COLUMNS} rows={many} rowHeight={40} />);
    const rendered = screen.getAllByRole("row").length - 1;
    // 200 px show five rows; twelve more below (none can be above the first).
    expect(rendered).toBe(5 + 12);
  });

  it("leaves the current row alone for clicks in an interactive column", async () => {
    const user = userEvent.setup();
    const onEdit = vi.fn();
    const columns: Array<GridColumn<Row>> = [
      ...COLUMNS,
      { key: "actions", header: "", interactive: true, render: (row) => <button onClick={() => onEdit(row.id)}>Edit {row.name}</button> },
    ];
    render(<DataGrid label="Items" columns={columns} rows={ROWS} rowHeight={40} />);
    await user.click(screen.getByRole("button", { name: "Edit Hinges" }));
    expect(onEdit).toHaveBeenCalledWith(4);
    expect(document.querySelector("[data-current]")?.getAttribute("data-row-index")).toBe("0");
  });

  it.each([
    ["a spinner while loading", { isLoading: true, rows: ROWS }, () => screen.getByRole("progressbar")],
    ["the default empty state without rows", { rows: [] }, () => screen.getByText("Nothing here yet")],
    ["the page's own empty state", { rows: [], empty: <p>No units yet</p> }, () => screen.getByText("No units yet")],
  ])("shows %s", (_case, props, find) => {
    render(<DataGrid label="Items" columns={COLUMNS} {...props} />);
    expect(find()).toBeTruthy();
    expect(screen.getAllByRole("row")).toHaveLength(1);
  });

  it("keeps a footer row under a long list: the label over the leading columns, each figure under its column", () => {
    const many = Array.from({ length: 5000 }, (_, index) => ({ id: index + 1, name: `Item ${index + 1}`, stock: index }));
    const columns: Array<GridColumn<Row>> = [{ key: "id", header: "No" }, ...COLUMNS];
    render(<DataGrid label="Items" columns={columns} rows={many} rowHeight={40} footer={{ label: "Total", values: { stock: "12,497,500" } }} />);
    const rows = screen.getAllByRole("row");
    const footer = rows.at(-1);
    expect(footer?.getAttribute("aria-rowindex")).toBe("5002");
    expect(screen.getByRole("grid").getAttribute("aria-rowcount")).toBe("5002");
    const cells = within(footer as HTMLElement).getAllByRole("gridcell");
    expect(cells.map((cell) => cell.textContent)).toEqual(["Total", "12,497,500"]);
    expect(cells[0]?.style.gridColumn).toBe("span 2");
    // Outside the scrolling rows, so it is there without scrolling to the end.
    expect(document.querySelector("[data-grid-rows]")?.contains(footer as Node)).toBe(false);
  });

  it.each([
    ["an empty list", { rows: [] }],
    ["a list still loading", { rows: ROWS, isLoading: true }],
  ])("leaves the footer off %s", (_case, props) => {
    render(<DataGrid label="Items" columns={COLUMNS} {...props} footer={{ label: "Total", values: { stock: "54" } }} />);
    expect(screen.queryByText("Total")).toBeNull();
    expect(document.querySelector("[data-grid-footer]")).toBeNull();
  });

  it("sizes rows from the density in the style sheet, counted at 16 px a rem", () => {
    document.documentElement.style.setProperty("--fv-row-h", "2.25rem");
    render(<DataGrid label="Items" columns={COLUMNS} rows={ROWS} />);
    document.documentElement.style.removeProperty("--fv-row-h");
    const first = document.querySelector<HTMLElement>('[data-row-index="0"]');
    const second = document.querySelector<HTMLElement>('[data-row-index="1"]');
    expect(first?.style.height).toBe("36px");
    expect(second?.style.transform).toBe("translateY(36px)");
  });
});
