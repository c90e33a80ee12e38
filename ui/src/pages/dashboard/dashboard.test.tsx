import { afterEach, describe, expect, it, vi } from "vitest";
import { screen, waitFor } from "@testing-library/react";
import { createMemoryHistory, RouterProvider } from "@tanstack/react-router";
import { createAppRouter } from "../../app/router";
import { createQueryClient } from "../../lib/queryClient";
import { renderWithProviders } from "../../test/render";
import { Landed, renderRoutes } from "../../test/routes";
import { installFakeShell, removeFakeShell, type FakeReply } from "../../test/shell";
import { DashboardPage } from "./DashboardPage";
import { compactRupees, dashboardDates, groupedRupees, topProductBars, trendPoints, type DashboardSummary } from "./dashboardData";

const at = (year: number, month: number, day: number, hour = 10, minute = 0) => new Date(year, month - 1, day, hour, minute);

afterEach(() => {
  removeFakeShell();
  vi.useRealTimers();
});

describe("the dashboard's dates", () => {
  it.each([
    ["5 March 2027", at(2027, 3, 5), { today: "2027-03-05", month_start: "2027-03-01", trend_from: "2027-02-20" }],
    ["5 January 2027, across the year", at(2027, 1, 5), { today: "2027-01-05", month_start: "2027-01-01", trend_from: "2026-12-23" }],
    // Before 05:30 in India the UTC date is still yesterday's; the shop's own day counts.
    ["00:10 on 1 April 2027", at(2027, 4, 1, 0, 10), { today: "2027-04-01", month_start: "2027-04-01", trend_from: "2027-03-19" }],
    ["1 March 2028, after a leap day", at(2028, 3, 1), { today: "2028-03-01", month_start: "2028-03-01", trend_from: "2028-02-17" }],
  ])("on %s", (_case, now, dates) => {
    expect(dashboardDates(now)).toEqual(dates);
  });
});

describe("the trend's points", () => {
  it("has one point a day over 14 days, in rupees, zero where the core sent nothing", () => {
    const trend = [
      { date: "2027-02-21", sales: 150000 },
      { date: "2027-03-05", sales: 99 },
      { date: "2027-03-06", sales: 500 }, // past the end: not drawn
    ];
    const points = trendPoints(trend, "2027-02-20", "2027-03-05");
    expect(points).toHaveLength(14);
    expect(points.map((point) => point.label)).toEqual([
      "20 Feb", "21 Feb", "22 Feb", "23 Feb", "24 Feb", "25 Feb", "26 Feb", "27 Feb", "28 Feb",
      "01 Mar", "02 Mar", "03 Mar", "04 Mar", "05 Mar",
    ]);
    expect(points.map((point) => point.value)).toEqual([0, 1500, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.99]);
    expect(points[9]?.date).toBe("2027-03-01");
  });

  it("crosses the year from 23 Dec to 05 Jan", () => {
    const points = trendPoints([], "2026-12-23", "2027-01-05");
    expect(points).toHaveLength(14);
    expect([points[0]?.label, points[8]?.label, points[9]?.label, points[13]?.label]).toEqual(["23 Dec", "31 Dec", "01 Jan", "05 Jan"]);
    expect(points.every((point) => point.value === 0)).toBe(true);
  });

  it("keeps the core's order of top products and shows them in rupees", () => {
    expect(topProductBars([{ name: "Hammer", value: 18474600 }, { name: "Seed packet", value: 50000 }])).toEqual([
      { name: "Hammer", value: 184746 },
      { name: "Seed packet", value: 500 },
    ]);
  });
});

describe("chart texts", () => {
  it.each([
    [0, "₹0", "₹0"],
    [950, "₹950", "₹950"],
    [1500, "₹1.5K", "₹1,500"],
    [150000, "₹1.5L", "₹1,50,000"],
    [1234567.89, "₹12.3L", "₹12,34,567.89"],
    [20000000, "₹2Cr", "₹2,00,00,000"],
    [123456.5, "₹1.2L", "₹1,23,456.5"],
    [99990, "₹1L", "₹99,990"],
    [999.97, "₹1K", "₹999.97"],
    [12.345, "₹12.3", "₹12.35"],
    [1234567890, "₹123.5Cr", "₹1,23,45,67,890"],
  ])("%d rupees: tick %s, tip %s", (rupees, tick, tip) => {
    expect(compactRupees(rupees)).toBe(tick);
    expect(groupedRupees(rupees)).toBe(tip);
  });
});

const SUMMARY: DashboardSummary = {
  today_sales: 168000,
  today_purchases: 236000,
  month_sales: 22322000,
  month_purchases: 336000,
  receivables: 15850000,
  payables: -20000,
  stock_value: 3059000,
  low_stock_count: 2,
  trend: [{ date: "2027-03-02", sales: 118000 }],
  top_products: [{ name: "Hammer", value: 18474600 }],
};

function showDashboard(reply: FakeReply | (() => Promise<FakeReply>)) {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(at(2027, 3, 5));
  const shell = installFakeShell({ dashboard_summary: typeof reply === "function" ? reply : () => reply });
  const view = renderRoutes("/", [
    ["/", DashboardPage],
    ["/reports", Landed],
    ["/sales/new", Landed],
    ["/stock-ledger", Landed],
  ]);
  return { shell, view };
}

const card = (key: string) => document.querySelector(`[data-figure="${key}"]`);

describe("the dashboard page", () => {
  it("asks for today, the month and the trend, and shows the six figures with both charts", async () => {
    const { shell, view } = showDashboard({ ok: SUMMARY });
    expect(await screen.findByText("Today, Friday, 05 Mar 2027")).toBeTruthy();
    expect(shell.callsOf("dashboard_summary").map((call) => call.args)).toEqual([
      { today: "2027-03-05", month_start: "2027-03-01", trend_from: "2027-02-20" },
    ]);
    const figures = [...document.querySelectorAll("[data-figure]")].map((element) => [
      element.getAttribute("data-figure"),
      element.textContent,
      element.querySelector("[data-tint]")?.getAttribute("data-tint"),
    ]);
    expect(figures).toEqual([
      ["today_sales", "Today's sales₹1,680.00", "primary"],
      ["month_sales", "This month's sales₹2,23,220.00", "primary"],
      ["stock_value", "Stock value₹30,590.00", "primary"],
      ["receivables", "Receivables₹1,58,500.00", "success"],
      ["payables", "Payables−₹200.00", "warning"],
      ["low_stock_count", "Low-stock items2", "danger"],
    ]);
    // Purchases are the core's to count but not the dashboard's to show.
    expect(screen.queryByText("₹2,360.00")).toBeNull();
    expect(document.querySelector('[data-chart="sales-trend"]')?.getAttribute("data-points")).toBe("14");
    expect(document.querySelector('[data-chart="top-products"]')?.getAttribute("data-bars")).toBe("1");
    expect([...document.querySelectorAll("[data-action] kbd")].map((key) => key.textContent)).toEqual(["F8", "F9", "F5", "F2"]);

    await view.user.click(card("month_sales") as HTMLElement);
    await waitFor(() => expect(view.location()).toBe("/reports"));
  });

  it("says when the month has no sales yet, with the figures still shown and no stock running low", async () => {
    showDashboard({ ok: { ...SUMMARY, low_stock_count: 0, top_products: [] } });
    expect(await screen.findByText("No sales this month yet.")).toBeTruthy();
    expect(document.querySelector('[data-chart="top-products"]')).toBeNull();
    expect(card("low_stock_count")?.querySelector("[data-tint]")?.getAttribute("data-tint")).toBe("neutral");
    expect(card("today_sales")?.textContent).toBe("Today's sales₹1,680.00");
  });

  it("shows a spinner while the figures load", async () => {
    let answer: (reply: FakeReply) => void = () => undefined;
    showDashboard(() => new Promise<FakeReply>((resolve) => (answer = resolve)));
    const spinner = await screen.findByRole("progressbar");
    expect(spinner.querySelector("svg")?.getAttribute("width")).toBe("32");
    answer({ ok: SUMMARY });
    expect(await screen.findByText("Today's sales")).toBeTruthy();
  });

  it("says why the dashboard could not be loaded", async () => {
    showDashboard({ err: { code: "DATABASE", message: "Database error: disk I/O error" } });
    const failure = await screen.findByRole("alert");
    expect(failure.textContent).toBe("Couldn't load the dashboardDatabase error: disk I/O error");
    expect(card("today_sales")).toBeNull();
  });

  it("is asked for its figures as soon as the window's address matches, once", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(at(2027, 3, 5));
    const shell = installFakeShell({ dashboard_summary: () => ({ ok: SUMMARY }) });
    const client = createQueryClient();
    const router = createAppRouter(createMemoryHistory({ initialEntries: ["/"] }), client);
    // Matching the address is enough: nothing of the page is drawn yet.
    await router.load();
    expect(shell.callsOf("dashboard_summary").map((call) => call.args)).toEqual([
      { today: "2027-03-05", month_start: "2027-03-01", trend_from: "2027-02-20" },
    ]);
    renderWithProviders(<RouterProvider router={router} />, client);
    expect((await screen.findByText("This month's sales")).closest("[data-figure]")?.textContent).toBe("This month's sales₹2,23,220.00");
    // The page reads the answer already asked for.
    expect(shell.callsOf("dashboard_summary")).toHaveLength(1);
  });
});
