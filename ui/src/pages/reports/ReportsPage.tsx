import { useCallback, useEffect, useState, type ReactNode } from "react";
import { ChartColumn, Download, FileSpreadsheet, Printer, RotateCw } from "lucide-react";
import { Button } from "../../components/Button";
import { Card } from "../../components/display";
import { DateInput, Field } from "../../components/form";
import { useShortcuts } from "../../components/ShortcutProvider";
import { Spinner } from "../../components/Spinner";
import { useCheckedCommandQuery } from "../../lib/commandQuery";
import { cx } from "../../lib/cx";
import { errorText } from "../../lib/errorText";
import { useExport } from "../../lib/exportFile";
import { todayIso } from "../../lib/format";
import { z } from "../../lib/zod";
import { GstCards, ProfitTiles } from "./ReportCards";
import {
  DEFAULT_REPORT,
  defaultPeriod,
  exportArgs,
  FILING_EXPORTS,
  gstSummarySchema,
  daybookRowSchema,
  outstandingRowSchema,
  periodLine,
  profitSummarySchema,
  registerRowSchema,
  reportArgs,
  reportById,
  REPORTS,
  type Period,
  type ReportDef,
} from "./reportCatalog";
import { DAYBOOK_TABLE, OUTSTANDING_TABLE, REGISTER_TABLE, ReportTable } from "./ReportTables";

const registerSchema = z.array(registerRowSchema);
const daybookSchema = z.array(daybookRowSchema);
const outstandingSchema = z.array(outstandingRowSchema);

type ViewProps = { report: ReportDef; period: Period; printing: boolean };

/**
 * A report's read. Always fresh: the voucher, payment and expense pages do not mark reports
 * stale, so a cached answer could lack a sale saved a moment ago on the screen the shop files
 * from. Every showing and every new period reads the core again.
 */
function useReport<S extends z.ZodType>(report: ReportDef, period: Period, schema: S) {
  return useCheckedCommandQuery(report.command, schema, reportArgs(report, period), { staleTime: 0 });
}

type ReportQuery<T> = { isPending: boolean; isError: boolean; error: unknown; data: T | undefined; refetch: () => unknown };

/** The report's title and period over its body, or the spinner, or why it could not be read. */
function ReportFrame<T>({ report, period, query, children }: { report: ReportDef; period: Period; query: ReportQuery<T>; children: (data: T) => ReactNode }) {
  let body: ReactNode;
  if (query.isPending) {
    body = (
      <div className="flex flex-1 items-center justify-center py-16">
        <Spinner size={32} />
      </div>
    );
  } else if (query.isError || query.data === undefined) {
    body = (
      <div role="alert" data-report-failure="" className="py-8">
        <h3 className="text-[1.125rem] font-bold">Couldn't load this report</h3>
        <p className="mt-1 text-[0.875rem] text-critical">{errorText(query.error)}</p>
        <p className="mt-2 max-w-xl text-[0.875rem] text-muted">
          This is not an empty period — the figures could not be read. Do not file from this screen until it loads.
        </p>
        <Button className="mt-4" icon={RotateCw} onClick={() => void query.refetch()}>
          Try again
        </Button>
      </div>
    );
  } else {
    body = children(query.data);
  }
  return (
    <>
      <div className="mb-3 shrink-0">
        <h2 data-report-title="" className="text-[1.125rem] font-bold">
          {report.label}
        </h2>
        <p data-report-period="" className="text-[0.8125rem] text-muted">
          {periodLine(report, period)}
        </p>
      </div>
      {body}
    </>
  );
}

function RegisterReport({ report, period, printing }: ViewProps) {
  const query = useReport(report, period, registerSchema);
  return (
    <ReportFrame report={report} period={period} query={query}>
      {(rows) => <ReportTable spec={REGISTER_TABLE} rows={rows} label={report.label} printing={printing} />}
    </ReportFrame>
  );
}

function DaybookReport({ report, period, printing }: ViewProps) {
  const query = useReport(report, period, daybookSchema);
  return (
    <ReportFrame report={report} period={period} query={query}>
      {(rows) => <ReportTable spec={DAYBOOK_TABLE} rows={rows} label={report.label} printing={printing} />}
    </ReportFrame>
  );
}

function OutstandingReport({ report, period, printing }: ViewProps) {
  const query = useReport(report, period, outstandingSchema);
  return (
    <ReportFrame report={report} period={period} query={query}>
      {(rows) => <ReportTable spec={OUTSTANDING_TABLE} rows={rows} label={report.label} printing={printing} />}
    </ReportFrame>
  );
}

function GstReport({ report, period }: ViewProps) {
  const query = useReport(report, period, gstSummarySchema);
  return (
    <ReportFrame report={report} period={period} query={query}>
      {(summary) => <GstCards summary={summary} />}
    </ReportFrame>
  );
}

function ProfitReport({ report, period }: ViewProps) {
  const query = useReport(report, period, profitSummarySchema);
  return (
    <ReportFrame report={report} period={period} query={query}>
      {(profit) => <ProfitTiles profit={profit} />}
    </ReportFrame>
  );
}

const VIEWS = {
  register: RegisterReport,
  daybook: DaybookReport,
  outstanding: OutstandingReport,
  gst: GstReport,
  profit: ProfitReport,
} as const;

/**
 * Prints the whole report: the page first writes out every row (the grid on screen holds only
 * those in view), then opens the print dialog. The rows go again once the dialog is done.
 */
function usePrintJob(): { printing: boolean; print: () => void; cancel: () => void } {
  const [job, setJob] = useState(0);
  useEffect(() => {
    if (job === 0) {
      return undefined;
    }
    const done = () => setJob(0);
    window.addEventListener("afterprint", done);
    window.print();
    return () => window.removeEventListener("afterprint", done);
  }, [job]);
  return { printing: job > 0, print: useCallback(() => setJob((count) => count + 1), []), cancel: useCallback(() => setJob(0), []) };
}

export function ReportsPage() {
  const [selected, setSelected] = useState(DEFAULT_REPORT);
  const [period, setPeriod] = useState<Period>(() => defaultPeriod());
  const exports = useExport();
  const { printing, print, cancel } = usePrintJob();
  const report = reportById(selected);
  const View = VIEWS[report.shape];

  useShortcuts([{ id: "reports:print", keys: "Ctrl+P", label: "Print", onRun: print }], [print]);

  const choose = (id: string) => {
    cancel();
    setSelected(id);
  };
  const setDate = (side: keyof Period, text: string) => {
    cancel();
    setPeriod((current) => ({ ...current, [side]: text }));
  };
  const exportKind = (kind: string, dated: boolean) => void exports.run(kind, "export_report", exportArgs(kind, dated, period));

  return (
    <div className="flex h-full min-h-0 gap-4 print:block print:h-auto [print-color-adjust:exact]">
      {printing && <style>{"@page { margin: 10mm; }"}</style>}
      <nav aria-label="Reports" className="no-print flex w-48 shrink-0 flex-col gap-0.5">
        {REPORTS.map((entry) => {
          const current = entry.id === report.id;
          return (
            <button
              key={entry.id}
              type="button"
              aria-current={current ? "page" : undefined}
              data-report={entry.id}
              onClick={() => choose(entry.id)}
              className={cx(
                "fv-control flex h-9 cursor-default items-center gap-2 rounded-[0.3125rem] px-3 text-left text-[0.875rem] transition-colors duration-(--fv-motion-1)",
                current ? "bg-accent-soft font-bold text-accent-text" : "hover:bg-hover",
              )}
            >
              <ChartColumn size={16} aria-hidden={true} className="shrink-0" />
              {entry.label}
            </button>
          );
        })}
      </nav>

      <div className="flex min-w-0 flex-1 flex-col gap-3 print:block">
        <div className="no-print flex flex-wrap items-end gap-3">
          <h1 className="mr-auto self-center truncate text-[1.5rem] font-bold leading-tight tracking-[-0.01em]">{report.label}</h1>
          {report.dated && (
            <>
              <Field label="From" className="w-40">
                <DateInput unreadable="blank" max={period.to === "" ? todayIso() : period.to} value={period.from} onChange={(event) => setDate("from", event.target.value)} />
              </Field>
              <Field label="To" className="w-40">
                <DateInput unreadable="blank" min={period.from === "" ? undefined : period.from} value={period.to} onChange={(event) => setDate("to", event.target.value)} />
              </Field>
            </>
          )}
          <Button icon={Download} disabled={exports.isRunning(report.id)} onClick={() => exportKind(report.id, report.dated)}>
            {exports.label(report.id, "Export CSV")}
          </Button>
          <Button icon={Printer} onClick={print}>
            Print
          </Button>
        </div>

        {report.shape === "gst" && (
          <div data-filing-bar="" className="no-print flex flex-wrap items-center gap-2">
            <span className="text-[0.8125rem] font-semibold">Export for filing:</span>
            {FILING_EXPORTS.map((filing) => (
              <Button key={filing.kind} size="sm" icon={FileSpreadsheet} disabled={exports.isRunning(filing.kind)} onClick={() => exportKind(filing.kind, true)}>
                {exports.label(filing.kind, filing.label)}
              </Button>
            ))}
          </div>
        )}

        <Card data-report-card={report.id} className="flex min-h-0 flex-1 flex-col overflow-auto p-4 print:overflow-visible print:border-0 print:p-0 print:shadow-none">
          <View key={report.id} report={report} period={period} printing={printing} />
        </Card>
      </div>
    </div>
  );
}
