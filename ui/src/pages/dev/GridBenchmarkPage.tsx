import { useMemo } from "react";
import { DataGrid, type GridColumn } from "../../components/DataGrid";
import { PageHeader } from "../../components/display";
import { formatMoney, formatQuantity } from "../../lib/format";

type BenchRow = { id: number; name: string; sku: string; quantity: number | null; rate: number; amount: number | null };

export const BENCH_ROW_COUNT = 100_000;

const WORDS = ["Hinge", "Bolt", "Nut", "Screw", "Washer", "Pipe", "Elbow", "Valve", "Clamp", "Bracket", "Anchor", "Rivet"];
const FINISH = ["Steel", "Brass", "Zinc", "PVC", "CPVC", "GI", "SS 304", "Nickel"];

/** Rows shaped like a big catalogue, made the same on every run so timings compare. */
export function benchRows(count: number = BENCH_ROW_COUNT): BenchRow[] {
  const rows: BenchRow[] = new Array<BenchRow>(count);
  for (let index = 0; index < count; index += 1) {
    const quantity = index % 17 === 0 ? null : ((index * 7919) % 250_000) + 125;
    const rate = ((index * 104_729) % 500_000) + 50;
    rows[index] = {
      id: index + 1,
      name: `${WORDS[index % WORDS.length] ?? ""} ${FINISH[(index >> 3) % FINISH.length] ?? ""} ${(index % 97) + 3} mm`,
      sku: `FV-${String(index + 1).padStart(6, "0")}`,
      quantity,
      rate,
      amount: quantity === null ? null : Math.round((quantity * rate) / 1000),
    };
  }
  return rows;
}

const COLUMNS: ReadonlyArray<GridColumn<BenchRow>> = [
  { key: "sku", header: "SKU", sortable: true, width: "120px" },
  { key: "name", header: "Item", sortable: true, width: "minmax(220px,1fr)" },
  { key: "quantity", header: "Qty", sortable: true, width: "110px", align: "right", render: (row) => (row.quantity === null ? "—" : formatQuantity(row.quantity)) },
  { key: "rate", header: "Rate", sortable: true, width: "140px", align: "right", render: (row) => formatMoney(row.rate) },
  { key: "amount", header: "Amount", sortable: true, width: "160px", align: "right", render: (row) => (row.amount === null ? "—" : formatMoney(row.amount)) },
];

/**
 * A measuring page for the grid with a hundred thousand rows. It has no ribbon button or
 * shortcut; the window tests open it by its address.
 */
export function GridBenchmarkPage() {
  // How long making the rows took, so the window test can tell it apart from the grid's own time.
  const { rows, generateMs } = useMemo(() => {
    const start = performance.now();
    const made = benchRows();
    return { rows: made, generateMs: performance.now() - start };
  }, []);
  return (
    <div className="flex h-full min-h-0 flex-col" data-generate-ms={generateMs.toFixed(1)}>
      <PageHeader title="Grid measurement" subtitle={`${rows.length.toLocaleString("en-IN")} generated rows`} />
      <DataGrid label="Grid measurement" className="flex-1" columns={COLUMNS} rows={rows} />
    </div>
  );
}
