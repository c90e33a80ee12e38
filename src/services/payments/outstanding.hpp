// Outstanding balances are never stored: they are summed when asked from the party's opening
// balance, its live uncancelled vouchers and its live payments. Each expression exists once, here,
// and the balance commands, the receivables and payables reports and the dashboard embed it, so
// they can never disagree.
#pragma once

#include <cstdint>
#include <string_view>

#include "error.hpp"

namespace ferovanta::database {
class Conn;
}

namespace ferovanta::services::payments {

// A customer's signed balance in paise (positive: the customer owes the shop), for one row of
// `customers` that the enclosing query names `c`.
inline constexpr std::string_view CUSTOMER_OUTSTANDING_SQL =
    "(c.opening_balance\n"
    "    + COALESCE((SELECT SUM(CASE WHEN doc_type = 'sale' THEN total WHEN doc_type = 'sale_return' THEN -total "
    "ELSE 0 END)\n"
    "                FROM sales WHERE customer_id = c.id AND deleted_at IS NULL AND status <> 'cancelled'), 0)\n"
    "    - COALESCE((SELECT SUM(CASE WHEN direction = 'in' THEN amount ELSE -amount END)\n"
    "                FROM payments WHERE customer_id = c.id AND deleted_at IS NULL), 0))";

// A supplier's signed balance in paise (positive: the shop owes the supplier), for one row of
// `suppliers` that the enclosing query names `s`.
inline constexpr std::string_view SUPPLIER_OUTSTANDING_SQL =
    "(s.opening_balance\n"
    "    + COALESCE((SELECT SUM(CASE WHEN doc_type = 'purchase' THEN total WHEN doc_type = 'purchase_return' THEN "
    "-total ELSE 0 END)\n"
    "                FROM purchases WHERE supplier_id = s.id AND deleted_at IS NULL AND status <> 'cancelled'), 0)\n"
    "    - COALESCE((SELECT SUM(CASE WHEN direction = 'out' THEN amount ELSE -amount END)\n"
    "                FROM payments WHERE supplier_id = s.id AND deleted_at IS NULL), 0))";

// The balance of one party, deleted or inactive alike; 0 when no party has that id.
Result<std::int64_t> customer_outstanding(database::Conn& conn, std::int64_t customer_id);
Result<std::int64_t> supplier_outstanding(database::Conn& conn, std::int64_t supplier_id);

}  // namespace ferovanta::services::payments
