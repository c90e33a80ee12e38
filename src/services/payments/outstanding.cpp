/*
 * Answers one party's balance by wrapping the shared balance expression in a select by id and
 * running it through balance_of.
 */
#include "services/payments/outstanding.hpp"

#include <optional>
#include <string>

#include "database/db.hpp"

namespace ferovanta::services::payments {

namespace {

Result<std::int64_t> balance_of(database::Conn& conn, const std::string& sql, std::int64_t id) {
    FV_ASSIGN(const std::optional<std::int64_t> balance, conn.query_optional_value<std::int64_t>(sql, {id}));
    // An unknown id reads the same as a settled account, so callers can't tell them apart here.
    return balance.value_or(0);
}

}  // namespace

Result<std::int64_t> customer_outstanding(database::Conn& conn, std::int64_t customer_id) {
    // The alias must be c, because the embedded expression names c.id.
    static const std::string q =
        "SELECT " + std::string(CUSTOMER_OUTSTANDING_SQL) + " FROM customers c WHERE c.id = ?1";
    return balance_of(conn, q, customer_id);
}

Result<std::int64_t> supplier_outstanding(database::Conn& conn, std::int64_t supplier_id) {
    static const std::string q =
        "SELECT " + std::string(SUPPLIER_OUTSTANDING_SQL) + " FROM suppliers s WHERE s.id = ?1";
    return balance_of(conn, q, supplier_id);
}

}  // namespace ferovanta::services::payments
