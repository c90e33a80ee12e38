import type { ReactNode } from "react";
import { Card } from "../../components/display";
import { cx } from "../../lib/cx";
import { formatMoney } from "../../lib/format";
import { entriesText, type PaymentTotals } from "./paymentTotals";

function netLine(net: number): string {
  if (net === 0) {
    return "In and out are equal";
  }
  return net > 0 ? "More came in than went out" : "More went out than came in";
}

function orDash(paise: number): string {
  return paise === 0 ? "—" : formatMoney(paise);
}

function Figure({ label, value, note, tone, testId }: { label: string; value: string; note: ReactNode; tone?: string; testId: string }) {
  return (
    <Card className="flex min-w-0 flex-col gap-1 px-4 py-3">
      <span className="text-[0.75rem] font-semibold uppercase tracking-wide text-muted">{label}</span>
      <span data-testid={testId} className={cx("text-[1.375rem] font-bold tabular-nums leading-tight", tone)}>
        {value}
      </span>
      <span className="truncate text-[0.75rem] text-muted">{note}</span>
    </Card>
  );
}

export function PaymentSummary({ totals, period }: { totals: PaymentTotals; period: string }) {
  const net = `${totals.net > 0 ? "+" : ""}${formatMoney(totals.net)}`;
  return (
    <div className="mb-3 grid grid-cols-[repeat(3,minmax(0,1fr))_minmax(0,1.6fr)] gap-3">
      <Figure label="Money in" testId="money-in" value={formatMoney(totals.moneyIn)} tone="text-success" note={`${entriesText(totals.countIn)} · ${period}`} />
      <Figure label="Money out" testId="money-out" value={formatMoney(totals.moneyOut)} tone="text-caution" note={entriesText(totals.countOut)} />
      <Figure label="Net" testId="money-net" value={net} tone={totals.net >= 0 ? "text-accent-text" : "text-critical"} note={netLine(totals.net)} />
      <Card className="min-w-0 px-4 py-3">
        <span className="text-[0.75rem] font-semibold uppercase tracking-wide text-muted">By mode</span>
        {totals.count === 0 ? (
          <p className="mt-2 text-[0.8125rem] text-muted">Nothing in this period</p>
        ) : (
          <table className="mt-1 w-full text-[0.8125rem] tabular-nums" data-testid="by-mode">
            <thead>
              <tr className="text-muted">
                <th className="text-left font-medium" />
                <th className="text-right font-medium">In</th>
                <th className="text-right font-medium">Out</th>
                <th className="text-right font-medium">Net</th>
              </tr>
            </thead>
            <tbody>
              {totals.byMode.map((mode) => (
                <tr key={mode.mode}>
                  <td className="pr-2">{mode.label}</td>
                  <td className="text-right">{orDash(mode.in)}</td>
                  <td className="text-right">{orDash(mode.out)}</td>
                  <td className="text-right font-semibold">{formatMoney(mode.in - mode.out)}</td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
      </Card>
    </div>
  );
}
