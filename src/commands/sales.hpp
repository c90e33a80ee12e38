// The sale voucher commands: issuing invoices and credit notes, reading them back, and
// cancelling, deleting or correcting them.
#pragma once

#include "commands/dispatch.hpp"
#include "database/db.hpp"
#include "services/sales/detail.hpp"
#include "services/sales/input.hpp"

namespace ferovanta::commands {

// Record reader of the `input` argument.
using services::sales::read_sale_input;

// The shared body of `sales_create` and `sale_returns_create`: validated before the lock, written
// in one transaction.
Result<services::sales::SaleDetail> create_sale_voucher(database::Db& db, const services::sales::SaleInput& input,
                                                        bool is_return);

Result<Written> sales_list(const Call& call);
Result<Written> sale_returns_list(const Call& call);
Result<nlohmann::ordered_json> sales_get(const Call& call);
Result<nlohmann::ordered_json> sales_create(const Call& call);
Result<nlohmann::ordered_json> sale_returns_create(const Call& call);
Result<nlohmann::ordered_json> sales_cancel(const Call& call);
Result<nlohmann::ordered_json> sales_delete(const Call& call);
Result<nlohmann::ordered_json> sales_revise(const Call& call);

}  // namespace ferovanta::commands
