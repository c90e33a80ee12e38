// The two reports that are a handful of figures: the GST summary and the profit.
import { Card } from "../../components/display";
import { cx } from "../../lib/cx";
import { formatMoney } from "../../lib/format";
import { inputTax, netGst, outputTax, type GstSummary, type ProfitSummary } from "./reportCatalog";

function FigureLine({ label, paise, strong = false }: { label: string; paise: number; strong?: boolean }) {
  return (
    <div className={cx("flex items-baseline justify-between gap-4 py-1.5", strong && "font-bold")}>
      <dt>{label}</dt>
      <dd className="tabular-nums">{formatMoney(paise)}</dd>
    </div>
  );
}

function TaxCard({ title, lines, total, side }: { title: string; lines: ReadonlyArray<readonly [string, number]>; total: number; side: string }) {
  return (
    <Card className="p-4" data-gst-side={side}>
      <h3 className="mb-2 text-[0.9375rem] font-bold">{title}</h3>
      <dl className="text-[0.875rem]">
        {lines.map(([label, paise]) => (
          <FigureLine key={label} label={label} paise={paise} />
        ))}
        <div className="mt-1 border-t border-stroke pt-1">
          <FigureLine label="Total tax" paise={total} strong />
        </div>
      </dl>
    </Card>
  );
}

export function GstCards({ summary }: { summary: GstSummary }) {
  const output: Array<readonly [string, number]> = [["Taxable value", summary.output_taxable]];
  if (summary.output_nil_taxable > 0) {
    output.push(["of which nil-rated / exempt", summary.output_nil_taxable]);
  }
  output.push(["CGST", summary.output_cgst], ["SGST", summary.output_sgst], ["IGST", summary.output_igst]);
  const net = netGst(summary);
  return (
    <div className="flex flex-col gap-3">
      <div className="grid grid-cols-2 gap-3">
        <TaxCard title="Output Tax (sales less credit notes)" side="output" lines={output} total={outputTax(summary)} />
        <TaxCard
          title="Input Tax (registered purchases less debit notes)"
          side="input"
          lines={[
            ["Taxable value", summary.input_taxable],
            ["CGST", summary.input_cgst],
            ["SGST", summary.input_sgst],
            ["IGST", summary.input_igst],
          ]}
          total={inputTax(summary)}
        />
      </div>
      <div data-net-gst="" className="flex items-center justify-between rounded-lg bg-accent-soft px-4 py-3 text-[1rem] font-bold">
        <span>{net.label}</span>
        <span className="tabular-nums">{formatMoney(net.amount)}</span>
      </div>
    </div>
  );
}

export function ProfitTiles({ profit }: { profit: ProfitSummary }) {
  const tiles: ReadonlyArray<readonly [string, string, number, boolean]> = [
    ["revenue", "Revenue (taxable, less returns)", profit.revenue, false],
    ["cogs", "Cost of goods sold", profit.cogs, false],
    ["gross_profit", "Gross profit", profit.gross_profit, true],
  ];
  return (
    <div className="grid grid-cols-3 gap-3">
      {tiles.map(([key, label, paise, primary]) => (
        <div
          key={key}
          data-profit={key}
          className={cx("rounded-lg border p-4", primary ? "border-transparent bg-accent text-accent-fg" : "border-stroke bg-surface-2")}
        >
          <p className={cx("text-[0.8125rem]", primary ? "text-accent-fg/85" : "text-muted")}>{label}</p>
          <p className="mt-1 text-[1.375rem] font-bold tabular-nums">{formatMoney(paise)}</p>
        </div>
      ))}
    </div>
  );
}
