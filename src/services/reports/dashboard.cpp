// The dashboard's figures: ten statements under one hold of the connection lock.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "database/db.hpp"
#include "services/payments/outstanding.hpp"
#include "services/reports/queries.hpp"

namespace ferovanta::services::reports {

namespace {

// Every dated statement reaches its rows through the date index. Without statistics the planner
// takes an equality on the type index for more selective than a date range, yet nearly every sale
// is an invoice; `+doc_type` takes that index out of its choice. The best sellers start from the
// month's sales (CROSS JOIN fixes the order) rather than walking every sale line by product.
constexpr std::string_view kTodaySales =
    "SELECT COALESCE(SUM(total),0) FROM sales "
    "WHERE deleted_at IS NULL AND +doc_type='sale' AND status <> 'cancelled' "
    "AND doc_date = ?1";
constexpr std::string_view kTodayPurchases =
    "SELECT COALESCE(SUM(total),0) FROM purchases "
    "WHERE deleted_at IS NULL AND +doc_type='purchase' AND status <> 'cancelled' "
    "AND doc_date = ?1";
constexpr std::string_view kMonthSales =
    "SELECT COALESCE(SUM(total),0) FROM sales "
    "WHERE deleted_at IS NULL AND +doc_type='sale' AND status <> 'cancelled' "
    "AND doc_date >= ?1 AND doc_date <= ?2";
constexpr std::string_view kMonthPurchases =
    "SELECT COALESCE(SUM(total),0) FROM purchases "
    "WHERE deleted_at IS NULL AND +doc_type='purchase' AND status <> 'cancelled' "
    "AND doc_date >= ?1 AND doc_date <= ?2";
constexpr std::string_view kTrend =
    "SELECT doc_date, COALESCE(SUM(total),0) FROM sales "
    "WHERE deleted_at IS NULL AND +doc_type='sale' AND status <> 'cancelled' "
    "AND doc_date >= ?1 AND doc_date <= ?2 "
    "GROUP BY doc_date ORDER BY doc_date";
constexpr std::string_view kTopProducts =
    "SELECT p.name, COALESCE(SUM(i.taxable_value),0) AS value "
    "FROM sales s CROSS JOIN sale_items i ON i.sale_id = s.id "
    "JOIN products p ON p.id = i.product_id "
    "WHERE s.deleted_at IS NULL AND +s.doc_type='sale' AND s.status <> 'cancelled' "
    "AND s.doc_date >= ?1 AND s.doc_date < COALESCE(?2, x'') "
    "GROUP BY i.product_id ORDER BY value DESC LIMIT 5";

// The first day of the month after the one `month_start` falls in, "YYYY-MM-01"; none when it is
// not a date of that form (the best sellers then keep no upper date, as before).
std::optional<std::string> next_month_start(std::string_view month_start) {
    const auto digits = [&](std::size_t from, std::size_t n) {
        int v = 0;
        for (std::size_t k = from; k < from + n; ++k) {
            if (month_start[k] < '0' || month_start[k] > '9') return -1;
            v = v * 10 + (month_start[k] - '0');
        }
        return v;
    };
    if (month_start.size() != 10 || month_start[4] != '-' || month_start[7] != '-') return std::nullopt;
    int year = digits(0, 4);
    int month = digits(5, 2);
    if (year < 0 || month < 1 || month > 12 || digits(8, 2) < 0) return std::nullopt;
    if (++month == 13) {
        if (year == 9999) return std::nullopt;
        month = 1;
        ++year;
    }
    return fmt::format("{:04}-{:02}-01", year, month);
}

Result<std::vector<DashboardPair>> collect_dashboard_pairs(database::Conn& conn, std::string_view sql,
                                                           database::Params params) {
    return conn.query_all(sql, std::move(params), DashboardPair::from_row);
}

}  // namespace

std::array<std::string, 2> dashboard_balance_sql() {
    // The balance expressions are the payments' own text, placed inside these sums. Each party's
    // sums read only the balance indexes of its vouchers and payments.
    return {"SELECT COALESCE(SUM(" + std::string(payments::CUSTOMER_OUTSTANDING_SQL) +
                "), 0) FROM customers c WHERE c.deleted_at IS NULL",
            "SELECT COALESCE(SUM(" + std::string(payments::SUPPLIER_OUTSTANDING_SQL) +
                "), 0) FROM suppliers s WHERE s.deleted_at IS NULL"};
}

std::vector<std::string_view> dashboard_dated_sql() {
    return {kTodaySales, kTodayPurchases, kMonthSales, kMonthPurchases, kTrend, kTopProducts};
}

Result<DashboardSummary> dashboard_summary(database::Db& db, const std::string& today, const std::string& month_start,
                                           const std::string& trend_from) {
    return db.read([&](database::Conn& conn) -> Result<DashboardSummary> {
        DashboardSummary d;
        FV_ASSIGN(d.today_sales, conn.query_value<std::int64_t>(kTodaySales, {today}));
        FV_ASSIGN(d.today_purchases, conn.query_value<std::int64_t>(kTodayPurchases, {today}));
        FV_ASSIGN(d.month_sales, conn.query_value<std::int64_t>(kMonthSales, {month_start, today}));
        FV_ASSIGN(d.month_purchases, conn.query_value<std::int64_t>(kMonthPurchases, {month_start, today}));
        const auto balances = dashboard_balance_sql();
        FV_ASSIGN(d.receivables, conn.query_value<std::int64_t>(balances[0]));
        FV_ASSIGN(d.payables, conn.query_value<std::int64_t>(balances[1]));
        FV_ASSIGN(d.stock_value, conn.query_value<std::int64_t>(
                                     "SELECT COALESCE(SUM(ps.stock_value), 0) FROM product_stock ps "
                                     "JOIN products p ON p.id = ps.product_id "
                                     "WHERE p.deleted_at IS NULL AND ps.quantity_on_hand > 0"));
        FV_ASSIGN(d.low_stock_count, conn.query_value<std::int64_t>(
                                         "SELECT COUNT(*) FROM products p LEFT JOIN product_stock s "
                                         "ON s.product_id = p.id "
                                         "WHERE p.deleted_at IS NULL AND p.is_service = 0 AND p.reorder_level > 0 "
                                         "AND COALESCE(s.quantity_on_hand,0) < p.reorder_level"));
        FV_ASSIGN(const auto trend, collect_dashboard_pairs(conn, kTrend, {trend_from, today}));
        for (const auto& p : trend) d.trend.push_back({p.text, p.value});
        // A sale dated after today still counts among the month's best sellers, but not one of a
        // later month: without that bound, the middle of a year would read all its later months.
        FV_ASSIGN(const auto top,
                  collect_dashboard_pairs(conn, kTopProducts, {month_start, next_month_start(month_start)}));
        for (const auto& p : top) d.top_products.push_back({p.text, p.value});
        return d;
    });
}

}  // namespace ferovanta::services::reports
