// The registers, receivables, payables and the day book: one statement each.
#include <algorithm>

#include "database/db.hpp"
#include "services/payments/outstanding.hpp"
#include "services/reports/queries.hpp"

namespace ferovanta::services::reports {

namespace {

using payments::CUSTOMER_OUTSTANDING_SQL;
using payments::SUPPLIER_OUTSTANDING_SQL;

// The period on one dated column; see queries.hpp.
std::string in_period(std::string_view column) {
    return std::string(column) + " BETWEEN COALESCE(?1, '') AND COALESCE(?2, x'')";
}

Result<std::vector<OutstandingRow>> nonzero_balances(database::Conn& conn, const std::string& sql) {
    FV_ASSIGN(std::vector<OutstandingRow> rows, conn.query_all(sql, {}, OutstandingRow::from_row));
    // Settled parties are dropped here rather than in SQL, so the balance expression is summed once
    // per party and the name order of the rest stays as the statement gave it.
    std::erase_if(rows, [](const OutstandingRow& r) { return r.outstanding == 0; });
    return rows;
}

}  // namespace

const std::string& sales_register_sql() {
    // `+s.doc_type` keeps the planner on the date index: an equality on the type index looks more
    // selective to it than a range, yet nearly every sale is an invoice.
    static const std::string q =
        "SELECT s.doc_date AS date, s.invoice_no AS voucher_no, COALESCE(c.name, 'Walk-in') AS party, "
        "s.subtotal AS taxable, (s.cgst_amount + s.sgst_amount + s.igst_amount) AS tax, s.total AS total "
        "FROM sales s LEFT JOIN customers c ON c.id = s.customer_id "
        "WHERE s.deleted_at IS NULL AND +s.doc_type = 'sale' AND s.status <> 'cancelled' AND " +
        in_period("s.doc_date") + " ORDER BY s.doc_date, s.id";
    return q;
}

const std::string& purchase_register_sql() {
    static const std::string q =
        "SELECT p.doc_date AS date, p.voucher_no AS voucher_no, s.name AS party, "
        "p.subtotal AS taxable, (p.cgst_amount + p.sgst_amount + p.igst_amount) AS tax, p.total AS total "
        "FROM purchases p LEFT JOIN suppliers s ON s.id = p.supplier_id "
        "WHERE p.deleted_at IS NULL AND +p.doc_type = 'purchase' AND p.status <> 'cancelled' AND " +
        in_period("p.doc_date") + " ORDER BY p.doc_date, p.id";
    return q;
}

const std::string& receivables_sql() {
    static const std::string q = "SELECT c.id AS party_id, c.name, c.phone, " + std::string(CUSTOMER_OUTSTANDING_SQL) +
                                 " AS outstanding FROM customers c WHERE c.deleted_at IS NULL "
                                 "ORDER BY c.name COLLATE NOCASE";
    return q;
}

const std::string& payables_sql() {
    static const std::string q = "SELECT s.id AS party_id, s.name, s.phone, " + std::string(SUPPLIER_OUTSTANDING_SQL) +
                                 " AS outstanding FROM suppliers s WHERE s.deleted_at IS NULL "
                                 "ORDER BY s.name COLLATE NOCASE";
    return q;
}

const std::string& daybook_sql() {
    // The period sits in each branch of the union, not around it, so that every source walks its
    // own date index. The order is the compound's own rather than an outer query's: each branch
    // then comes in date order from its index, only the entries of one date are sorted by label,
    // and the four are merged, instead of one sort of the whole period.
    static const std::string q =
        "SELECT s.doc_date AS date, "
        "CASE s.doc_type WHEN 'sale' THEN 'Sale' ELSE 'Sale Return' END AS doc_type, "
        "s.invoice_no AS reference, COALESCE(c.name, 'Walk-in') AS party, s.total AS value, "
        "CASE WHEN s.customer_id IS NULL AND s.doc_type = 'sale' THEN s.total ELSE 0 END AS inflow, "
        "CASE WHEN s.customer_id IS NULL AND s.doc_type = 'sale_return' THEN s.total ELSE 0 END AS outflow "
        "FROM sales s LEFT JOIN customers c ON c.id = s.customer_id "
        "WHERE s.deleted_at IS NULL AND s.status <> 'cancelled' AND " +
        in_period("s.doc_date") +
        " UNION ALL "
        "SELECT p.doc_date, CASE p.doc_type WHEN 'purchase' THEN 'Purchase' ELSE 'Purchase Return' END, "
        "p.voucher_no, sp.name, p.total, 0, 0 "
        "FROM purchases p LEFT JOIN suppliers sp ON sp.id = p.supplier_id "
        "WHERE p.deleted_at IS NULL AND p.status <> 'cancelled' AND " +
        in_period("p.doc_date") +
        " UNION ALL "
        "SELECT pay.doc_date, "
        "CASE WHEN pay.direction = 'in' AND pay.customer_id IS NOT NULL THEN 'Receipt' "
        "WHEN pay.direction = 'out' AND pay.supplier_id IS NOT NULL THEN 'Payment' "
        "WHEN pay.direction = 'out' THEN 'Refund paid' "
        "ELSE 'Refund received' END, "
        "pay.voucher_no, COALESCE(c2.name, s2.name), pay.amount, "
        "CASE WHEN pay.direction = 'in' THEN pay.amount ELSE 0 END, "
        "CASE WHEN pay.direction = 'out' THEN pay.amount ELSE 0 END "
        "FROM payments pay "
        "LEFT JOIN customers c2 ON c2.id = pay.customer_id "
        "LEFT JOIN suppliers s2 ON s2.id = pay.supplier_id "
        "WHERE pay.deleted_at IS NULL AND " +
        in_period("pay.doc_date") +
        " UNION ALL "
        "SELECT e.doc_date, 'Expense', e.voucher_no, e.payee, e.amount + e.tax_amount, 0, e.amount + e.tax_amount "
        "FROM expenses e WHERE e.deleted_at IS NULL AND " +
        in_period("e.doc_date") + " ORDER BY date, doc_type";
    return q;
}

Result<std::vector<RegisterRow>> sales_register(database::Conn& conn, const Bound& from, const Bound& to) {
    return conn.query_all(sales_register_sql(), {from, to}, RegisterRow::from_row);
}

Result<std::vector<RegisterRow>> purchase_register(database::Conn& conn, const Bound& from, const Bound& to) {
    return conn.query_all(purchase_register_sql(), {from, to}, RegisterRow::from_row);
}

Result<std::vector<OutstandingRow>> receivables(database::Conn& conn) { return nonzero_balances(conn, receivables_sql()); }

Result<std::vector<OutstandingRow>> payables(database::Conn& conn) { return nonzero_balances(conn, payables_sql()); }

Result<std::vector<DaybookRow>> daybook(database::Conn& conn, const Bound& from, const Bound& to) {
    return conn.query_all(daybook_sql(), {from, to}, DaybookRow::from_row);
}

Status each_daybook_entry(database::Conn& conn, const Bound& from, const Bound& to,
                          const std::function<void(const DaybookRow&)>& fn) {
    return conn.each_row(daybook_sql(), {from, to}, [&](const database::Row& r) { fn(DaybookRow::from_row(r)); });
}

}  // namespace ferovanta::services::reports
