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

function Figure({ label, value, note, tone, testId, compact }: { label: string; value: string; note: ReactNode; tone?: string; testId: string; compact: boolean }) {
  if (compact) {
    // One line: the label and the figure, the note left for the roomier layout.
    return (
      <Card className="flex min-w-0 items-baseline gap-2 px-3 py-1.5">
        <span className="shrink-0 text-[0.6875rem] font-semibold uppercase tracking-wide text-muted">{label}</span>
        <span data-testid={testId} className={cx("truncate text-[0.9375rem] font-bold tabular-nums", tone)}>
          {value}
        </span>
      </Card>
    );
  }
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

/** The net of each mode on one line, for the compact summary. */
function modesLine(totals: PaymentTotals): string {
  return totals.count === 0 ? "Nothing in this period" : totals.byMode.map((mode) => `${mode.label} ${formatMoney(mode.in - mode.out)}`).join(" · ");
}

/** The period's money in, out and net, and the net of each mode; `compact` keeps each card to one line. */
export function PaymentSummary({ totals, period, compact = false }: { totals: PaymentTotals; period: string; compact?: boolean }) {
  const net = `${totals.net > 0 ? "+" : ""}${formatMoney(totals.net)}`;
  return (
    <div className={cx("grid grid-cols-[repeat(3,minmax(0,1fr))_minmax(0,1.6fr)]", compact ? "mb-2 gap-2" : "mb-3 gap-3")} data-compact={compact || undefined}>
      <Figure compact={compact} label="Money in" testId="money-in" value={formatMoney(totals.moneyIn)} tone="text-success" note={`${entriesText(totals.countIn)} · ${period}`} />
      <Figure compact={compact} label="Money out" testId="money-out" value={formatMoney(totals.moneyOut)} tone="text-caution" note={entriesText(totals.countOut)} />
      <Figure compact={compact} label="Net" testId="money-net" value={net} tone={totals.net >= 0 ? "text-accent-text" : "text-critical"} note={netLine(totals.net)} />
      {compact ? (
        <Card className="flex min-w-0 items-baseline gap-2 px-3 py-1.5">
          <span className="shrink-0 text-[0.6875rem] font-semibold uppercase tracking-wide text-muted">By mode</span>
          <span className="truncate text-[0.8125rem] tabular-nums" title={modesLine(totals)} data-testid={totals.count === 0 ? undefined : "by-mode"}>
            {modesLine(totals)}
          </span>
        </Card>
      ) : (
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
      )}
    </div>
  );
}
