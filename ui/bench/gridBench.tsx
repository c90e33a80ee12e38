// The data grid on its own, for bench/grid-first-render.mjs. Built by vite.bench.config.ts into
// dist-bench/grid-bench.js, never into the program: the bench pours it into the running window,
// where the program's own style sheet is already loaded, and drives it through `window.__gridBench`.
import { flushSync } from "react-dom";
import { createRoot, type Root } from "react-dom/client";
import { DataGrid, type GridColumn } from "../src/components/DataGrid";
import { formatMoney, formatQuantity } from "../src/lib/format";

type BenchRow = { id: number; name: string; sku: string; quantity: number | null; rate: number; amount: number | null };

const WORDS = ["Hinge", "Bolt", "Nut", "Screw", "Washer", "Pipe", "Elbow", "Valve", "Clamp", "Bracket", "Anchor", "Rivet"];
const FINISH = ["Steel", "Brass", "Zinc", "PVC", "CPVC", "GI", "SS 304", "Nickel"];

/** Rows shaped like a big catalogue, made the same on every run so timings compare. */
function benchRows(count: number): BenchRow[] {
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

/** Resolves once the frame after now has been produced: a zero timeout set from the next frame. */
function afterNextFrame(): Promise<void> {
  return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
}

async function until(probe: () => boolean, what: string, timeoutMs = 30_000): Promise<void> {
  const deadline = performance.now() + timeoutMs;
  while (!probe()) {
    if (performance.now() > deadline) {
      throw new Error(`timed out waiting for ${what}`);
    }
    await new Promise((resolve) => requestAnimationFrame(resolve));
  }
}

let rows: BenchRow[] = [];
let host: HTMLDivElement | null = null;
let root: Root | null = null;

function unmount(): void {
  root?.unmount();
  host?.remove();
  root = null;
  host = null;
}

/**
 * Makes the rows, kept for the renders that follow; answers how long that took, which is the
 * page's cost, not the grid's.
 */
function makeRows(count: number): { generateMs: number } {
  const start = performance.now();
  rows = benchRows(count);
  return { generateMs: performance.now() - start };
}

/**
 * One first render of the grid with the rows already in hand, over the whole window:
 *   rendered  React's render and commit, the grid's layout effects included (flushSync returns);
 *   laidOut   the same plus the style and layout of the document forced right after;
 *   painted   from the start to just after the next frame was produced.
 */
async function firstRender(): Promise<{ renderedMs: number; laidOutMs: number; paintedMs: number; rowsInDocument: number; rowCount: string | null }> {
  unmount();
  host = document.createElement("div");
  host.style.cssText = "position:fixed;inset:0;z-index:2147483647;display:flex;flex-direction:column;padding:16px;background:var(--fv-bg)";
  document.body.append(host);
  await afterNextFrame();

  const start = performance.now();
  root = createRoot(host);
  const mounted = root;
  flushSync(() => mounted.render(<DataGrid label="Grid measurement" className="flex-1" columns={COLUMNS} rows={rows} />));
  const renderedMs = performance.now() - start;
  host.querySelector('[data-row-index="0"]')?.getBoundingClientRect();
  const laidOutMs = performance.now() - start;
  await afterNextFrame();
  const paintedMs = performance.now() - start;
  // The virtualiser learns the viewport in a layout effect; should it ever wait for a frame, the
  // figures above would be of an empty grid, so they are refused rather than reported.
  if (host.querySelector('[data-row-index="0"]') === null) {
    throw new Error("no row was drawn in the first frame");
  }
  return {
    renderedMs,
    laidOutMs,
    paintedMs,
    rowsInDocument: host.querySelectorAll("[data-row-index]").length,
    rowCount: host.querySelector("[role=grid]")?.getAttribute("aria-rowcount") ?? null,
  };
}

/** Scrolls the rows area to its end: from setting the scroll to the last row drawn. */
async function scrollToEnd(): Promise<{ ms: number }> {
  const area = host?.querySelector<HTMLElement>("[data-grid-rows]");
  if (area === null || area === undefined) {
    throw new Error("no grid is shown");
  }
  const last = `[data-row-index="${rows.length - 1}"]`;
  const start = performance.now();
  area.scrollTop = area.scrollHeight;
  await until(() => host?.querySelector(last) !== null, "the last row");
  await afterNextFrame();
  return { ms: performance.now() - start };
}

/** A click on a sortable header: from the click to the re-sorted rows drawn. */
async function sortBy(header: string): Promise<{ ms: number; lastRowText: string }> {
  const button = Array.from(host?.querySelectorAll<HTMLButtonElement>("[role=columnheader] button") ?? []).find(
    (candidate) => candidate.textContent === header,
  );
  if (button === undefined) {
    throw new Error(`no sortable header ${header}`);
  }
  const sortState = () => button.closest("[role=columnheader]")?.getAttribute("aria-sort");
  const before = sortState();
  const start = performance.now();
  flushSync(() => button.click());
  await until(() => sortState() !== before, "the sorted header");
  await afterNextFrame();
  const lastRow = host?.querySelector(`[data-row-index="${rows.length - 1}"]`);
  return { ms: performance.now() - start, lastRowText: lastRow?.textContent ?? "" };
}

declare global {
  interface Window {
    __gridBench?: {
      makeRows: typeof makeRows;
      firstRender: typeof firstRender;
      scrollToEnd: typeof scrollToEnd;
      sortBy: typeof sortBy;
      unmount: typeof unmount;
    };
  }
}

window.__gridBench = { makeRows, firstRender, scrollToEnd, sortBy, unmount };
