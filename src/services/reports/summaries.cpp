// The GST summary and the profit of a period: aggregate statements, no rows carried out.
#include <fmt/format.h>

#include "database/db.hpp"
#include "services/reports/queries.hpp"

namespace ferovanta::services::reports {

namespace {

std::int64_t column(const database::Row& r, int i) { return r.get<std::int64_t>(i); }

}  // namespace

const std::string& gst_output_sql() {
    static const std::string q = fmt::format(
        "SELECT COALESCE(SUM({0} * i.taxable_value), 0), "
        "COALESCE(SUM(CASE WHEN i.tax_rate = 0 THEN {0} * i.taxable_value ELSE 0 END), 0), "
        "COALESCE(SUM({0} * i.cgst_amount), 0), "
        "COALESCE(SUM({0} * i.sgst_amount), 0), "
        "COALESCE(SUM({0} * i.igst_amount), 0) "
        "FROM sale_items i JOIN sales s ON s.id = i.sale_id "
        "WHERE {1}",
        SALES_SIGN_SQL, SALES_PERIOD_SQL);
    return q;
}

const std::string& gst_input_sql() {
    // Only a supplier with a GSTIN makes the tax claimable; a bill without supplier drops out
    // through the inner join.
    static const std::string q = fmt::format(
        "SELECT COALESCE(SUM({0} * p.subtotal), 0), "
        "COALESCE(SUM({0} * p.cgst_amount), 0), "
        "COALESCE(SUM({0} * p.sgst_amount), 0), "
        "COALESCE(SUM({0} * p.igst_amount), 0) "
        "FROM purchases p JOIN suppliers sp ON sp.id = p.supplier_id "
        "WHERE p.deleted_at IS NULL AND p.status <> 'cancelled' "
        "AND sp.gstin IS NOT NULL AND TRIM(sp.gstin) <> '' "
        "AND p.doc_date BETWEEN COALESCE(?1, '') AND COALESCE(?2, x'')",
        PURCHASES_SIGN_SQL);
    return q;
}

const std::string& profit_sql() {
    // Each line's cost is truncated on its own before the sum. A product that leaves 64 bits
    // becomes a real number in SQLite, which the strict reader refuses as a database error rather
    // than answering a rounded figure.
    static const std::string q = fmt::format(
        "SELECT COALESCE(SUM({0} * i.taxable_value), 0), "
        "COALESCE(SUM({0} * (i.cost_price * i.base_quantity / 1000)), 0) "
        "FROM sale_items i JOIN sales s ON s.id = i.sale_id "
        "WHERE {1}",
        SALES_SIGN_SQL, SALES_PERIOD_SQL);
    return q;
}

Result<GstSummary> gst_summary(database::Conn& conn, const Bound& from, const Bound& to) {
    GstSummary g;
    FV_CHECK(conn.query_row(gst_output_sql(), {from, to}, [&](const database::Row& r) {
        g.output_taxable = column(r, 0);
        g.output_nil_taxable = column(r, 1);
        g.output_cgst = column(r, 2);
        g.output_sgst = column(r, 3);
        g.output_igst = column(r, 4);
        return Status();
    }));
    FV_CHECK(conn.query_row(gst_input_sql(), {from, to}, [&](const database::Row& r) {
        g.input_taxable = column(r, 0);
        g.input_cgst = column(r, 1);
        g.input_sgst = column(r, 2);
        g.input_igst = column(r, 3);
        return Status();
    }));
    return g;
}

Result<ProfitSummary> profit(database::Conn& conn, const Bound& from, const Bound& to) {
    ProfitSummary p;
    FV_CHECK(conn.query_row(profit_sql(), {from, to}, [&](const database::Row& r) {
        p.revenue = column(r, 0);
        p.cogs = column(r, 1);
        return Status();
    }));
    // Each sum fits in 64 bits (SQLite fails a SUM that does not), but their difference need not.
    if (__builtin_sub_overflow(p.revenue, p.cogs, &p.gross_profit))
        return AppError::message(std::string(kFiguresTooLarge));
    return p;
}

}  // namespace ferovanta::services::reports
