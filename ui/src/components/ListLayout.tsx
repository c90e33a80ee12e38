import { useCallback, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { SlidersHorizontal } from "lucide-react";
import { listFolds, nextFoldStep, type ListFold } from "../lib/listFold";
import { Button } from "./Button";
import { PageHeader } from "./display";

export type ListLayoutProps = {
  title: ReactNode;
  subtitle?: ReactNode;
  /** The header's buttons, on the right. */
  actions?: ReactNode;
  /** The filter bar; folds behind a "Filters" button when the page is short of room. */
  filters?: ReactNode;
  /** How many filters narrow the list, shown on the folded bar's button. */
  activeFilters?: number;
  /** The summary cards, drawn full or (`compact`) on one line. */
  summary?: (compact: boolean) => ReactNode;
  /** A message over the grid, such as a list that could not be read. */
  notice?: ReactNode;
  /** The grid. */
  children: ReactNode;
};

/**
 * The frame of every list page: header, filters and summary above, the grid below. The grid always
 * keeps the room for its header and at least five rows: when the window is too short for that, the
 * filters fold, the summary shrinks and the subtitle goes, in that order, and come back as soon as
 * there is room again.
 */
export function ListLayout({ title, subtitle, actions, filters, activeFilters = 0, summary, notice, children }: ListLayoutProps) {
  const folds = listFolds({ summary: summary !== undefined, subtitle: subtitle !== undefined, filters: filters !== undefined });
  const [step, setStep] = useState(0);
  const [filtersOpen, setFiltersOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const top = useRef<HTMLDivElement>(null);
  const grid = useRef<HTMLDivElement>(null);
  // What each fold saved when it was made, and the fold being made with the height before it.
  const gains = useRef<Array<number | undefined>>([]);
  const folding = useRef<{ from: number; top: number } | null>(null);
  const steps = folds.length;
  const shown = useRef(step);
  shown.current = step;

  const evaluate = useCallback(() => {
    if (root.current === null || top.current === null || grid.current === null) {
      return;
    }
    const current = Math.min(shown.current, steps);
    const topHeight = top.current.getBoundingClientRect().height;
    const next = nextFoldStep({
      step: current,
      steps,
      available: root.current.clientHeight,
      top: topHeight,
      need: Number.parseFloat(window.getComputedStyle(grid.current).minHeight),
      gains: gains.current,
    });
    if (next !== shown.current) {
      folding.current = next > current ? { from: current, top: topHeight } : null;
      shown.current = next;
      setStep(next);
    }
  }, [steps]);

  // After a fold is drawn, note what it saved; then look again, as one fold may not be enough.
  useLayoutEffect(() => {
    const made = folding.current;
    if (made !== null && top.current !== null) {
      gains.current[made.from] = made.top - top.current.getBoundingClientRect().height;
      folding.current = null;
    }
    evaluate();
  }, [step, evaluate]);

  useLayoutEffect(() => {
    if (typeof ResizeObserver === "undefined") {
      return undefined;
    }
    const observer = new ResizeObserver(() => evaluate());
    for (const element of [root.current, top.current]) {
      if (element !== null) {
        observer.observe(element);
      }
    }
    return () => observer.disconnect();
  }, [evaluate]);

  const folded = (fold: ListFold) => folds.indexOf(fold) >= 0 && folds.indexOf(fold) < step;
  const filtersFolded = folded("filters");
  const filterButton = filtersFolded ? (
    <Button
      variant={filtersOpen ? "accent" : "standard"}
      icon={SlidersHorizontal}
      aria-expanded={filtersOpen}
      data-testid="filters-toggle"
      onClick={() => setFiltersOpen((open) => !open)}
    >
      {activeFilters > 0 ? `Filters (${activeFilters})` : "Filters"}
    </Button>
  ) : null;

  return (
    <div ref={root} className="flex h-full min-h-0 flex-col" data-list-folds={step}>
      <div ref={top} className="shrink-0">
        <div className={step > 0 ? "mb-3" : "mb-5"}>
          <PageHeader title={title} subtitle={folded("subtitle") ? undefined : subtitle} flush>
            {filterButton}
            {actions}
          </PageHeader>
        </div>
        {filters !== undefined && (!filtersFolded || filtersOpen) && <div data-testid="list-filters">{filters}</div>}
        {summary?.(folded("summary"))}
        {notice}
      </div>
      {/* Room for the header row, five rows and a horizontal scroll bar, whatever the density. */}
      <div ref={grid} data-list-grid="" className="flex flex-1 flex-col" style={{ minHeight: "calc(var(--fv-row-h) * 6 + 1rem)" }}>
        {children}
      </div>
    </div>
  );
}
