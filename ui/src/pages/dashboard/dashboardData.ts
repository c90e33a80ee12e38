// What the dashboard works out for itself: its three dates from the local calendar, the trend's
// points and the chart texts. Kept apart from the chart library, so the page's logic is tested
// without drawing anything.
import { addDays, differenceInCalendarDays, format, parseISO, startOfMonth, subDays } from "date-fns";
import { formatDate } from "../../lib/format";
import { z } from "../../lib/zod";

export const TREND_DAYS = 14;

export const dashboardSummarySchema = z.object({
  today_sales: z.number(),
  today_purchases: z.number(),
  month_sales: z.number(),
  month_purchases: z.number(),
  receivables: z.number(),
  payables: z.number(),
  stock_value: z.number(),
  low_stock_count: z.number(),
  trend: z.array(z.object({ date: z.string(), sales: z.number() })),
  top_products: z.array(z.object({ name: z.string(), value: z.number() })),
});
export type DashboardSummary = z.infer<typeof dashboardSummarySchema>;

export type DashboardDates = { today: string; month_start: string; trend_from: string };

const iso = (date: Date) => format(date, "yyyy-MM-dd");

/**
 * The dates of `dashboard_summary` on the computer's own calendar: today, the first of its month
 * and the start of a fourteen-day trend that ends today. A UTC date would be yesterday's in India
 * until 05:30.
 */
export function dashboardDates(now: Date = new Date()): DashboardDates {
  return { today: iso(now), month_start: iso(startOfMonth(now)), trend_from: iso(subDays(now, TREND_DAYS - 1)) };
}

export type TrendPoint = { date: string; label: string; value: number };

/** One point a day from `from` to `to`, in rupees; a day the core has no sales for is 0. */
export function trendPoints(trend: ReadonlyArray<{ date: string; sales: number }>, from: string, to: string): TrendPoint[] {
  const sales = new Map(trend.map((point) => [point.date, point.sales]));
  const first = parseISO(from);
  const days = differenceInCalendarDays(parseISO(to), first) + 1;
  return Array.from({ length: Math.max(days, 0) }, (_, index) => {
    const date = iso(addDays(first, index));
    return { date, label: formatDate(date, "DD MMM"), value: (sales.get(date) ?? 0) / 100 };
  });
}

export type BarPoint = { name: string; value: number };

/** The month's top products in rupees, in the order the core ranked them. */
export function topProductBars(products: ReadonlyArray<{ name: string; value: number }>): BarPoint[] {
  return products.map((product) => ({ name: product.name, value: product.value / 100 }));
}

const grouped = new Intl.NumberFormat("en-IN", { maximumFractionDigits: 2 });

// Thousands, lakhs and crores. Written out here rather than asked of Intl's compact notation: the
// window's ICU spells a thousand "T" where newer data (and so the tests) spell it "K".
const SHORT_UNITS: ReadonlyArray<{ step: number; suffix: string }> = [
  { step: 10_000_000, suffix: "Cr" },
  { step: 100_000, suffix: "L" },
  { step: 1_000, suffix: "K" },
  { step: 1, suffix: "" },
];

const oneDecimal = (value: number) => Math.round(value * 10) / 10;

/** An axis tick: rupees in the Indian short form, at most one decimal (₹1.5L, ₹2Cr). */
export function compactRupees(rupees: number): string {
  const sign = rupees < 0 ? "\u2212" : "";
  const size = Math.abs(rupees);
  // The largest unit the figure reaches once rounded in its own unit: 950 stays ₹950, while
  // 99,990 rounds to 100.0 thousand and so is written ₹1L.
  const unit =
    SHORT_UNITS.find(({ step }, index) => {
      const below = SHORT_UNITS[index + 1];
      return size >= step || (below !== undefined && size >= below.step && oneDecimal(size / below.step) * below.step >= step);
    }) ?? { step: 1, suffix: "" };
  return `${sign}₹${oneDecimal(size / unit.step)}${unit.suffix}`;
}

/** A hover tip: rupees with Indian digit grouping (₹1,23,456.5). */
export function groupedRupees(rupees: number): string {
  return `₹${grouped.format(rupees)}`;
}
