import type { ReactNode } from "react";
import { Link } from "@tanstack/react-router";
import { ArrowDownLeft, ArrowUpRight, Boxes, Package, ShoppingBag, ShoppingCart, TrendingUp, TriangleAlert, Wallet } from "lucide-react";
import { Card, KeyCap, PageHeader } from "../../components/display";
import type { IconType } from "../../components/icon";
import { Spinner } from "../../components/Spinner";
import { useCheckedCommandQuery } from "../../lib/commandQuery";
import { cx } from "../../lib/cx";
import { errorText } from "../../lib/errorText";
import { formatDate, formatMoney } from "../../lib/format";
import { SalesTrendChart, TopProductsChart } from "./DashboardCharts";
import { dashboardDates, dashboardSummarySchema, topProductBars, trendPoints, type DashboardSummary } from "./dashboardData";

type Tint = "primary" | "success" | "warning" | "danger" | "neutral";

const TINTS: Readonly<Record<Tint, string>> = {
  primary: "bg-accent-soft text-accent-text",
  success: "bg-success-soft text-success",
  warning: "bg-caution-soft text-caution",
  danger: "bg-critical-soft text-critical",
  neutral: "bg-pressed text-muted",
};

const ACTIONS: ReadonlyArray<{ label: string; keys: string; to: string; icon: IconType; primary?: boolean }> = [
  { label: "New Sale", keys: "F8", to: "/sales/new", icon: ShoppingCart, primary: true },
  { label: "New Purchase", keys: "F9", to: "/purchases/new", icon: ShoppingBag },
  { label: "Payments", keys: "F5", to: "/payments", icon: Wallet },
  { label: "Items", keys: "F2", to: "/products", icon: Package },
];

type Figure = { key: keyof DashboardSummary; caption: string; to: string; icon: IconType; value: string; tint: Tint };

function figures(summary: DashboardSummary): Figure[] {
  return [
    { key: "today_sales", caption: "Today's sales", to: "/sales", icon: ShoppingCart, value: formatMoney(summary.today_sales), tint: "primary" },
    { key: "month_sales", caption: "This month's sales", to: "/reports", icon: TrendingUp, value: formatMoney(summary.month_sales), tint: "primary" },
    { key: "stock_value", caption: "Stock value", to: "/stock-ledger", icon: Boxes, value: formatMoney(summary.stock_value), tint: "primary" },
    { key: "receivables", caption: "Receivables", to: "/payments", icon: ArrowDownLeft, value: formatMoney(summary.receivables), tint: "success" },
    { key: "payables", caption: "Payables", to: "/payments", icon: ArrowUpRight, value: formatMoney(summary.payables), tint: "warning" },
    {
      key: "low_stock_count",
      caption: "Low-stock items",
      to: "/stock-ledger",
      icon: TriangleAlert,
      value: String(summary.low_stock_count),
      tint: summary.low_stock_count > 0 ? "danger" : "neutral",
    },
  ];
}

function ChartCard({ title, className, children }: { title: string; className?: string; children: ReactNode }) {
  return (
    <Card className={cx("flex min-w-0 flex-col p-4", className)}>
      <h2 className="mb-3 text-[0.9375rem] font-bold">{title}</h2>
      {children}
    </Card>
  );
}

/** The start page: today's and this month's figures, what to do next, and two charts. */
export function DashboardPage() {
  const dates = dashboardDates();
  const summary = useCheckedCommandQuery("dashboard_summary", dashboardSummarySchema, dates);

  if (summary.isPending) {
    return (
      <div className="flex h-full min-h-60 items-center justify-center">
        <Spinner size={32} />
      </div>
    );
  }
  if (summary.isError) {
    return (
      <div className="mx-auto w-full max-w-6xl" role="alert">
        <h1 className="text-[1.25rem] font-bold">Couldn't load the dashboard</h1>
        <p className="mt-1 text-[0.875rem] text-muted">{errorText(summary.error)}</p>
      </div>
    );
  }

  const data = summary.data;
  const points = trendPoints(data.trend, dates.trend_from, dates.today);
  const bars = topProductBars(data.top_products);

  return (
    <div className="mx-auto flex w-full max-w-6xl flex-col gap-4">
      <PageHeader title="Dashboard" subtitle={`Today, ${formatDate(dates.today, "dddd, DD MMM YYYY")}`} flush />

      <nav aria-label="Quick actions" className="grid grid-cols-2 gap-3 xl:grid-cols-4">
        {ACTIONS.map((action) => (
          <Link
            key={action.to}
            to={action.to}
            data-action={action.label}
            className={cx(
              "fv-control flex items-center gap-3 rounded-lg border px-4 py-3 font-semibold transition-colors duration-(--fv-motion-1)",
              action.primary === true
                ? "border-transparent bg-accent text-accent-fg hover:bg-accent-hover"
                : "fv-backdrop border-stroke bg-surface text-fg hover:bg-surface-2",
            )}
          >
            <action.icon size={20} aria-hidden={true} />
            <span className="flex-1">{action.label}</span>
            <KeyCap className={action.primary === true ? "border-white/40! bg-white/15! text-accent-fg!" : ""}>{action.keys}</KeyCap>
          </Link>
        ))}
      </nav>

      <div className="grid grid-cols-2 gap-3 xl:grid-cols-3">
        {figures(data).map((figure) => (
          <Link
            key={figure.key}
            to={figure.to}
            data-figure={figure.key}
            className="fv-control fv-backdrop flex items-center gap-3 rounded-lg border border-stroke bg-surface p-4 transition-colors duration-(--fv-motion-1) hover:bg-surface-2"
          >
            <span data-tint={figure.tint} className={cx("inline-flex size-11 shrink-0 items-center justify-center rounded-lg", TINTS[figure.tint])}>
              <figure.icon size={22} aria-hidden={true} />
            </span>
            <span className="flex min-w-0 flex-col">
              <span className="text-[0.8125rem] text-muted">{figure.caption}</span>
              <span data-value="" className="truncate text-[1.25rem] font-bold tabular-nums">
                {figure.value}
              </span>
            </span>
          </Link>
        ))}
      </div>

      <div className="grid grid-cols-1 gap-3 xl:grid-cols-5">
        <ChartCard title="Sales — last 14 days" className="xl:col-span-3">
          <SalesTrendChart points={points} />
        </ChartCard>
        <ChartCard title="Top products (this month)" className="xl:col-span-2">
          {bars.length === 0 ? (
            <p className="flex h-[220px] items-center justify-center text-[0.875rem] text-muted">No sales this month yet.</p>
          ) : (
            <TopProductsChart bars={bars} />
          )}
        </ChartCard>
      </div>
    </div>
  );
}
