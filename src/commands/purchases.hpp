// The purchase voucher commands: recording bills and debit notes, reading them back, and
// cancelling, deleting or correcting them.
#pragma once

#include "commands/dispatch.hpp"
#include "database/db.hpp"
#include "services/purchases/detail.hpp"
#include "services/purchases/input.hpp"

namespace ferovanta::commands {

// Record reader of the `input` argument.
using services::purchases::read_purchase_input;

// The shared body of `purchases_create` and `purchase_returns_create`: validated before the lock,
// written in one transaction.
Result<services::purchases::PurchaseDetail> create_purchase_voucher(database::Db& db,
                                                                    const services::purchases::PurchaseInput& input,
                                                                    bool is_return);

Result<Written> purchases_list(const Call& call);
Result<Written> purchase_returns_list(const Call& call);
Result<nlohmann::ordered_json> purchases_get(const Call& call);
Result<nlohmann::ordered_json> purchases_create(const Call& call);
Result<nlohmann::ordered_json> purchase_returns_create(const Call& call);
Result<nlohmann::ordered_json> purchases_cancel(const Call& call);
Result<nlohmann::ordered_json> purchases_delete(const Call& call);
Result<nlohmann::ordered_json> purchases_revise(const Call& call);

}  // namespace ferovanta::commands
