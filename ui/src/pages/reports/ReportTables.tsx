// The table reports: both registers, the day book and the outstanding lists. On screen they sit in
// the virtualised grid, which keeps a year's rows quick; for paper every row is written out in a
// plain table that only exists while the page prints.
import { useLayoutEffect, useMemo, useRef } from "react";
import { DataGrid, type GridColumn, type GridFooter } from "../../components/DataGrid";
import { formatDate, formatMoney } from "../../lib/format";
import { columnSum, type DaybookRow, type OutstandingRow, type RegisterRow } from "./reportCatalog";

/** A column as both the grid and the printed table draw it: plain text in every cell. */
type TextColumn<R> = { key: string; header: string; width: string; money?: boolean; text: (row: R) => string };

export type TableSpec<R> = {
  columns: ReadonlyArray<TextColumn<R>>;
  /** The footer's figures, by column key. */
  totals: (rows: readonly R[]) => Record<string, string>;
  empty: string;
  rowId: (row: R, index: number) => string | number;
};

const orDash = (text: string | null) => (text === null || text === "" ? "—" : text);
const moneyOrDash = (paise: number) => (paise === 0 ? "—" : formatMoney(paise));
const DATE: TextColumn<{ date: string }> = { key: "date", header: "Date", width: "110px", text: (row) => formatDate(row.date) };

export const REGISTER_TABLE: TableSpec<RegisterRow> = {
  columns: [
    DATE,
    { key: "voucher_no", header: "Voucher", width: "minmax(130px,1fr)", text: (row) => orDash(row.voucher_no) },
    { key: "party", header: "Party", width: "minmax(160px,2fr)", text: (row) => orDash(row.party) },
    { key: "taxable", header: "Taxable", width: "minmax(120px,1fr)", money: true, text: (row) => formatMoney(row.taxable) },
    { key: "tax", header: "Tax", width: "minmax(110px,1fr)", money: true, text: (row) => formatMoney(row.tax) },
    { key: "total", header: "Total", width: "minmax(120px,1fr)", money: true, text: (row) => formatMoney(row.total) },
  ],
  totals: (rows) => ({
    taxable: formatMoney(columnSum(rows, (row) => row.taxable)),
    tax: formatMoney(columnSum(rows, (row) => row.tax)),
    total: formatMoney(columnSum(rows, (row) => row.total)),
  }),
  empty: "No records in this period",
  rowId: (_row, index) => index,
};

export const DAYBOOK_TABLE: TableSpec<DaybookRow> = {
  columns: [
    DATE,
    { key: "doc_type", header: "Type", width: "minmax(110px,1fr)", text: (row) => row.doc_type },
    { key: "reference", header: "Reference", width: "minmax(130px,1fr)", text: (row) => orDash(row.reference) },
    { key: "party", header: "Party", width: "minmax(150px,2fr)", text: (row) => orDash(row.party) },
    { key: "value", header: "Value", width: "minmax(120px,1fr)", money: true, text: (row) => formatMoney(row.value) },
    { key: "inflow", header: "Money in", width: "minmax(110px,1fr)", money: true, text: (row) => moneyOrDash(row.inflow) },
    { key: "outflow", header: "Money out", width: "minmax(110px,1fr)", money: true, text: (row) => moneyOrDash(row.outflow) },
  ],
  totals: (rows) => ({
    value: formatMoney(columnSum(rows, (row) => row.value)),
    inflow: formatMoney(columnSum(rows, (row) => row.inflow)),
    outflow: formatMoney(columnSum(rows, (row) => row.outflow)),
  }),
  empty: "No records in this period",
  rowId: (_row, index) => index,
};

export const OUTSTANDING_TABLE: TableSpec<OutstandingRow> = {
  columns: [
    { key: "name", header: "Name", width: "minmax(180px,2fr)", text: (row) => row.name },
    { key: "phone", header: "Phone", width: "minmax(130px,1fr)", text: (row) => orDash(row.phone) },
    { key: "outstanding", header: "Outstanding", width: "minmax(140px,1fr)", money: true, text: (row) => formatMoney(row.outstanding) },
  ],
  totals: (rows) => ({ outstanding: formatMoney(columnSum(rows, (row) => row.outstanding)) }),
  empty: "Nothing outstanding",
  rowId: (row) => row.party_id,
};

function gridColumns<R>(spec: TableSpec<R>): Array<GridColumn<R>> {
  return spec.columns.map((column) => ({
    key: column.key,
    header: column.header,
    width: column.width,
    align: column.money === true ? "right" : "left",
    render: column.text,
  }));
}

function EmptyRow({ text }: { text: string }) {
  return <p className="px-3 py-6 text-center text-[0.875rem] text-muted">{text}</p>;
}

const ESCAPES: Readonly<Record<string, string>> = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" };
const escapeHtml = (text: string) => text.replace(/[&<>"']/g, (c) => ESCAPES[c] ?? c);

const PRINT_CELL = "px-2 py-1";
const PRINT_MONEY = "px-2 py-1 text-right tabular-nums";

/**
 * The printed rows as markup. A year's day book is tens of thousands of rows: written as one text
 * and parsed by the browser at once, they are ready in a fraction of the time it takes to build
 * them as components.
 */
export function printRowsHtml<R>(spec: TableSpec<R>, rows: readonly R[], totals: Record<string, string>): string {
  const cell = (money: boolean | undefined, text: string) => `<td class="${money === true ? PRINT_MONEY : PRINT_CELL}">${escapeHtml(text)}</td>`;
  if (rows.length === 0) {
    return `<tr><td colspan="${spec.columns.length}" class="px-2 py-3 text-center">${escapeHtml(spec.empty)}</td></tr>`;
  }
  const parts: string[] = [];
  for (const row of rows) {
    let line = '<tr data-print-row="" class="border-b border-stroke">';
    for (const column of spec.columns) {
      line += cell(column.money, column.text(row));
    }
    parts.push(`${line}</tr>`);
  }
  const firstFigure = spec.columns.findIndex((column) => totals[column.key] !== undefined);
  let total = `<tr data-print-total="" class="border-t-2 border-stroke-strong font-bold"><td colspan="${firstFigure}" class="${PRINT_CELL}">Total</td>`;
  for (const column of spec.columns.slice(firstFigure)) {
    total += cell(column.money, totals[column.key] ?? "");
  }
  parts.push(`${total}</tr>`);
  return parts.join("");
}

/** Every row on paper, with the totals as the last row (a table footer would repeat on each page). */
function PrintTable<R>({ spec, rows, totals }: { spec: TableSpec<R>; rows: readonly R[]; totals: Record<string, string> }) {
  const body = useRef<HTMLTableSectionElement>(null);
  // Filled before the page's own effect asks for the print dialog.
  useLayoutEffect(() => {
    if (body.current !== null) {
      body.current.innerHTML = printRowsHtml(spec, rows, totals);
    }
  }, [spec, rows, totals]);
  return (
    <table data-print-table="" className="hidden w-full border-collapse text-[9pt] print:table">
      <thead>
        <tr className="border-b border-stroke-strong text-left">
          {spec.columns.map((column) => (
            <th key={column.key} className={column.money === true ? "px-2 py-1 text-right" : "px-2 py-1"}>
              {column.header}
            </th>
          ))}
        </tr>
      </thead>
      <tbody ref={body} />
    </table>
  );
}

/** A table report: the grid on screen, and every row for the printer while `printing`. */
export function ReportTable<R>({ spec, rows, label, printing }: { spec: TableSpec<R>; rows: readonly R[]; label: string; printing: boolean }) {
  const totals = useMemo(() => spec.totals(rows), [spec, rows]);
  const footer: GridFooter = { label: "Total", values: totals };
  // Register rows carry no id of their own: each is known by its place in the answer.
  const places = useMemo(() => new Map(rows.map((row, index) => [row, index])), [rows]);
  const columns = useMemo(() => gridColumns(spec), [spec]);
  return (
    <>
      <DataGrid<R>
        label={label}
        className="min-h-48 flex-1 print:hidden"
        columns={columns}
        rows={rows}
        getRowId={(row) => spec.rowId(row, places.get(row) ?? 0)}
        footer={footer}
        empty={<EmptyRow text={spec.empty} />}
      />
      {printing && <PrintTable spec={spec} rows={rows} totals={totals} />}
    </>
  );
}
