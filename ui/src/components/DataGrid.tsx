import { useEffect, useId, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { useVirtualizer } from "@tanstack/react-virtual";
import { ArrowDown, ArrowUp } from "lucide-react";
import { cx } from "../lib/cx";
import { moveIndex, nextSort, rowsPerPage, sortRows, type SortState } from "../lib/gridSort";
import { EmptyState } from "./display";
import { Spinner } from "./Spinner";

export type GridColumn<R> = {
  key: string;
  header: string;
  sortable?: boolean;
  /** A grid track size such as "200px" or "minmax(220px,1fr)"; one share of the free width by default. */
  width?: string;
  align?: "left" | "right";
  render?: (row: R) => ReactNode;
  sortValue?: (row: R) => unknown;
  /** Clicks inside this column (its own buttons) leave the current row alone. */
  interactive?: boolean;
};

/** A row under the scrolling rows that stays in view, such as the totals of the amount columns. */
export type GridFooter = {
  /** Spans the leading columns that have no figure of their own ("Total"). */
  label: ReactNode;
  /** The figures, by column key. */
  values: Readonly<Partial<Record<string, ReactNode>>>;
};

export type DataGridProps<R> = {
  columns: ReadonlyArray<GridColumn<R>>;
  rows: readonly R[];
  getRowId?: (row: R) => string | number;
  onRowActivate?: (row: R) => void;
  isLoading?: boolean;
  /** Pixels; the density's row height by default. */
  rowHeight?: number;
  empty?: ReactNode;
  label?: string;
  className?: string;
  /** Shown under a list that has rows. */
  footer?: GridFooter;
  /** More rows are still coming (or the rows shown are being read again): told to assistive technology. */
  busy?: boolean;
};

const OVERSCAN = 12;
const FALLBACK_ROW_PX = 44;
const REM_PX = 16;

/** The density's row height from the style sheet, counted at 16 px a rem. */
function densityRowHeight(): number {
  if (typeof window === "undefined") {
    return FALLBACK_ROW_PX;
  }
  const text = window.getComputedStyle(document.documentElement).getPropertyValue("--fv-row-h").trim();
  const value = Number.parseFloat(text);
  if (!Number.isFinite(value) || value <= 0) {
    return FALLBACK_ROW_PX;
  }
  if (text.endsWith("rem")) {
    return value * REM_PX;
  }
  return text.endsWith("px") ? value : FALLBACK_ROW_PX;
}

function memberOf(row: unknown, key: string): unknown {
  return typeof row === "object" && row !== null ? (row as Record<string, unknown>)[key] : undefined;
}

function defaultRowId(row: unknown): string | number {
  const id = memberOf(row, "id");
  return typeof id === "number" || typeof id === "string" ? id : String(id);
}

function cellText(value: unknown): ReactNode {
  if (value === null || value === undefined) {
    return "";
  }
  return typeof value === "object" ? JSON.stringify(value) : String(value);
}

/**
 * The one grid every list is shown in: only the rows in view are in the document, headers sort on
 * a click, and the keyboard moves through the rows.
 */
export function DataGrid<R>({
  columns,
  rows,
  getRowId = defaultRowId,
  onRowActivate,
  isLoading = false,
  rowHeight,
  empty,
  label,
  className,
  footer,
  busy = false,
}: DataGridProps<R>) {
  const gridId = useId();
  const scroller = useRef<HTMLDivElement>(null);
  const header = useRef<HTMLDivElement>(null);
  const foot = useRef<HTMLDivElement>(null);
  const [sort, setSort] = useState<SortState>(null);
  const [current, setCurrent] = useState(0);
  const height = rowHeight ?? densityRowHeight();

  const shown = useMemo(() => {
    if (sort === null) {
      return rows;
    }
    const column = columns.find((c) => c.key === sort.key);
    const valueOf = column?.sortValue ?? ((row: R) => memberOf(row, sort.key));
    return sortRows(rows, sort.direction, valueOf);
  }, [rows, columns, sort]);

  const virtualizer = useVirtualizer({
    count: shown.length,
    getScrollElement: () => scroller.current,
    estimateSize: () => height,
    overscan: OVERSCAN,
  });

  useEffect(() => {
    virtualizer.measure();
  }, [height, virtualizer]);

  const currentIndex = Math.min(current, Math.max(shown.length - 1, 0));

  const showFooter = footer !== undefined && !isLoading && shown.length > 0;

  // The header and the footer sit outside the scrolling rows, so they make room for their scroll
  // bar and follow their horizontal scroll.
  useLayoutEffect(() => {
    const rowsArea = scroller.current;
    const head = header.current;
    if (rowsArea === null || head === null) {
      return undefined;
    }
    const align = () => {
      for (const band of [head, foot.current]) {
        if (band !== null) {
          band.style.paddingRight = `${rowsArea.offsetWidth - rowsArea.clientWidth}px`;
          band.scrollLeft = rowsArea.scrollLeft;
        }
      }
    };
    align();
    rowsArea.addEventListener("scroll", align, { passive: true });
    const observer = typeof ResizeObserver === "function" ? new ResizeObserver(align) : undefined;
    observer?.observe(rowsArea);
    return () => {
      rowsArea.removeEventListener("scroll", align);
      observer?.disconnect();
    };
  }, [isLoading, shown.length, showFooter]);

  const template = columns.map((column) => column.width ?? "minmax(0,1fr)").join(" ");
  const activate = (index: number) => {
    const row = shown[index];
    if (row !== undefined) {
      onRowActivate?.(row);
    }
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key === "Enter") {
      if (shown.length > 0) {
        event.preventDefault();
        activate(currentIndex);
      }
      return;
    }
    const visible = scroller.current?.clientHeight ?? 0;
    const next = moveIndex(event.key, currentIndex, shown.length, rowsPerPage(visible, height));
    if (next !== undefined) {
      event.preventDefault();
      setCurrent(next);
      virtualizer.scrollToIndex(next, { align: "auto" });
    }
  };

  const rowDomId = (index: number) => `${gridId}-row-${index}`;

  const footerRow = () => {
    if (!showFooter) {
      return null;
    }
    const firstFigure = columns.findIndex((column) => footer.values[column.key] !== undefined);
    const span = Math.max(firstFigure < 0 ? columns.length : firstFigure, 1);
    return (
      <div ref={foot} role="rowgroup" data-grid-footer="" className="shrink-0 overflow-hidden border-t border-stroke bg-surface-2">
        <div role="row" aria-rowindex={shown.length + 2} className="grid min-w-full text-[0.875rem] font-bold" style={{ gridTemplateColumns: template, height }}>
          <div role="gridcell" className="flex min-w-0 items-center truncate px-3" style={{ gridColumn: `span ${span}` }}>
            {footer.label}
          </div>
          {columns.slice(span).map((column) => (
            <div
              key={column.key}
              role="gridcell"
              className={cx("flex min-w-0 items-center truncate px-3", column.align === "right" && "justify-end tabular-nums")}
            >
              {footer.values[column.key]}
            </div>
          ))}
        </div>
      </div>
    );
  };
  const body = () => {
    if (isLoading) {
      return (
        <div className="flex h-full min-h-40 items-center justify-center">
          <Spinner size={40} />
        </div>
      );
    }
    if (shown.length === 0) {
      return empty ?? <EmptyState title="Nothing here yet" />;
    }
    return (
      <div role="rowgroup" style={{ height: virtualizer.getTotalSize(), position: "relative", minWidth: "100%" }}>
        {virtualizer.getVirtualItems().map((item) => {
          const row = shown[item.index];
          if (row === undefined) {
            return null;
          }
          const isCurrent = item.index === currentIndex;
          return (
            <div
              key={getRowId(row)}
              id={rowDomId(item.index)}
              role="row"
              aria-rowindex={item.index + 2}
              aria-selected={isCurrent}
              data-row-index={item.index}
              data-current={isCurrent || undefined}
              onClick={() => setCurrent(item.index)}
              onDoubleClick={() => activate(item.index)}
              className={cx(
                "group/row absolute left-0 grid w-full cursor-default items-center border-b border-stroke/70 text-[0.875rem]",
                isCurrent ? "bg-accent-soft" : "hover:bg-hover",
              )}
              style={{ gridTemplateColumns: template, height, transform: `translateY(${item.start}px)` }}
            >
              {columns.map((column, columnIndex) => (
                <div
                  key={column.key}
                  role="gridcell"
                  onClick={column.interactive === true ? (event) => event.stopPropagation() : undefined}
                  onDoubleClick={column.interactive === true ? (event) => event.stopPropagation() : undefined}
                  className={cx(
                    "min-w-0 truncate px-3",
                    column.align === "right" && "text-right tabular-nums",
                    columnIndex === 0 && isCurrent && "shadow-[inset_3px_0_0_var(--fv-accent)]",
                  )}
                >
                  {column.render !== undefined ? column.render(row) : cellText(memberOf(row, column.key))}
                </div>
              ))}
            </div>
          );
        })}
      </div>
    );
  };

  return (
    <div
      role="grid"
      aria-label={label}
      aria-rowcount={shown.length + (showFooter ? 2 : 1)}
      aria-busy={busy || isLoading}
      aria-colcount={columns.length}
      className={cx("fv-backdrop flex min-h-0 flex-col overflow-hidden rounded-lg border border-stroke bg-surface", className)}
    >
      <div ref={header} role="rowgroup" className="shrink-0 overflow-hidden border-b border-stroke bg-surface-2">
        <div role="row" aria-rowindex={1} className="grid min-w-full" style={{ gridTemplateColumns: template }}>
          {columns.map((column) => {
            const sorted = sort?.key === column.key ? sort.direction : undefined;
            const ariaSort = sorted === "asc" ? "ascending" : sorted === "desc" ? "descending" : column.sortable === true ? "none" : undefined;
            const inner = (
              <>
                <span className="truncate">{column.header}</span>
                {sorted === "asc" && <ArrowUp size={13} aria-hidden={true} className="shrink-0 text-accent-text" />}
                {sorted === "desc" && <ArrowDown size={13} aria-hidden={true} className="shrink-0 text-accent-text" />}
              </>
            );
            return (
              <div key={column.key} role="columnheader" aria-sort={ariaSort} className="min-w-0">
                {column.sortable === true ? (
                  <button
                    type="button"
                    tabIndex={-1}
                    onClick={() => setSort((state) => nextSort(state, column.key))}
                    className={cx(
                      "flex h-9 w-full min-w-0 cursor-default items-center gap-1 px-3 text-[0.75rem] font-bold uppercase tracking-[0.04em] text-muted hover:bg-hover hover:text-fg",
                      column.align === "right" && "justify-end",
                    )}
                  >
                    {inner}
                  </button>
                ) : (
                  <div
                    className={cx(
                      "flex h-9 min-w-0 items-center gap-1 px-3 text-[0.75rem] font-bold uppercase tracking-[0.04em] text-muted",
                      column.align === "right" && "justify-end",
                    )}
                  >
                    {inner}
                  </div>
                )}
              </div>
            );
          })}
        </div>
      </div>
      <div
        ref={scroller}
        tabIndex={0}
        data-grid-rows=""
        aria-activedescendant={!isLoading && shown.length > 0 ? rowDomId(currentIndex) : undefined}
        onKeyDown={onKeyDown}
        className="min-h-0 flex-1 overflow-auto outline-none focus-visible:shadow-[inset_0_0_0_2px_var(--fv-focus)]"
      >
        {body()}
      </div>
      {footerRow()}
    </div>
  );
}
