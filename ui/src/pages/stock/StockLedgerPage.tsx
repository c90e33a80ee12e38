import { useMemo, useState } from "react";
import { keepPreviousData } from "@tanstack/react-query";
import { PackageSearch } from "lucide-react";
import { DataGrid, type GridColumn } from "../../components/DataGrid";
import { Badge, EmptyState } from "../../components/display";
import { ListLayout } from "../../components/ListLayout";
import { cx } from "../../lib/cx";
import { useCheckedCommandQuery } from "../../lib/commandQuery";
import { formatMoney } from "../../lib/format";
import { LedgerDialog, type LedgerProduct } from "./LedgerDialog";
import { quantityWithUnit, summaryArgs, totalStockValue } from "./stockRules";
import { stockSummarySchema, type StockSummaryRow } from "./types";
import { SearchField } from "../../components/SearchField";

function OnHandCell({ row }: { row: StockSummaryRow }) {
  if (row.is_service) {
    return <span className="text-muted">—</span>;
  }
  const text = quantityWithUnit(row.quantity_on_hand, row.unit_symbol);
  return row.is_low ? <span className="font-semibold text-caution">{text}</span> : <>{text}</>;
}

const SUMMARY_COLUMNS: ReadonlyArray<GridColumn<StockSummaryRow>> = [
  { key: "name", header: "Product", sortable: true, width: "minmax(200px,1.5fr)" },
  { key: "sku", header: "SKU", width: "120px", render: (row) => row.sku ?? "—" },
  {
    key: "quantity_on_hand",
    header: "On hand",
    width: "140px",
    align: "right",
    sortable: true,
    render: (row) => <OnHandCell row={row} />,
  },
  { key: "average_cost", header: "Avg cost", width: "120px", align: "right", render: (row) => formatMoney(row.average_cost) },
  { key: "stock_value", header: "Value", width: "130px", align: "right", sortable: true, render: (row) => formatMoney(row.stock_value) },
  {
    key: "low",
    header: "",
    width: "80px",
    render: (row) => (row.is_low && !row.is_service ? <Badge tone="warning">Low</Badge> : null),
  },
];

/** Every product's stock and its worth; a row opens that product's movements. */
export function StockLedgerPage() {
  const [search, setSearch] = useState("");
  const [product, setProduct] = useState<LedgerProduct | null>(null);
  const summary = useCheckedCommandQuery("stock_summary", stockSummarySchema, summaryArgs(search), {
    // A new search keeps the rows on screen until its answer arrives, instead of flashing empty.
    placeholderData: keepPreviousData,
  });
  const rows = useMemo(() => summary.data ?? [], [summary.data]);
  const total = useMemo(() => totalStockValue(rows), [rows]);

  return (
    <ListLayout
      title="Stock Ledger"
      subtitle="Current stock, valuation and movement history"
      actions={<SearchField label="Search products" pageSearch placeholder="Search products…" value={search} onChange={setSearch} />}
      summary={(compact) => (
        <div
          data-testid="stock-total"
          className={cx(
            "mb-3 flex w-fit items-center rounded-lg border border-stroke bg-surface px-4 text-[0.9375rem] shadow-[0_1px_2px_rgb(0_0_0/0.04)]",
            compact ? "py-1" : "py-2.5",
          )}
        >
          <span className="text-muted">Total stock value:</span>
          <strong className="font-bold tabular-nums">{`\u00a0${formatMoney(total)}`}</strong>
        </div>
      )}
    >
      <DataGrid
        label="Stock"
        className="flex-1"
        columns={SUMMARY_COLUMNS}
        rows={rows}
        getRowId={(row) => row.product_id}
        onRowActivate={(row) => setProduct({ id: row.product_id, name: row.name })}
        isLoading={summary.isPending && summary.fetchStatus !== "idle"}
        empty={<EmptyState icon={PackageSearch} title="No products" description="Add products to see stock." />}
      />
      <LedgerDialog product={product} onClose={() => setProduct(null)} />
    </ListLayout>
  );
}
