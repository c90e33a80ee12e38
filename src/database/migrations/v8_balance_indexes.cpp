#include "database/migrations/scripts.hpp"

namespace ferovanta::database::migrations::scripts {

// Version 8: a party's balance is summed from its vouchers and payments every time it is asked
// for (every opening of the dashboard sums them for all parties). Indexes that hold every column
// those sums read let them run on the index alone, without a visit to each row. Each replaces the
// party index it extends, so a write still updates as many indexes as before.
const std::string_view kBalanceIndexes = R"sql(
CREATE INDEX ix_sales_customer_balance ON sales(customer_id, deleted_at, status, doc_type, total);
DROP INDEX ix_sales_customer;
CREATE INDEX ix_purchases_supplier_balance ON purchases(supplier_id, deleted_at, status, doc_type, total);
DROP INDEX ix_purchases_supplier;
CREATE INDEX ix_payments_customer_balance ON payments(customer_id, deleted_at, direction, amount);
DROP INDEX ix_payments_customer;
CREATE INDEX ix_payments_supplier_balance ON payments(supplier_id, deleted_at, direction, amount);
DROP INDEX ix_payments_supplier;
)sql";

}  // namespace ferovanta::database::migrations::scripts
