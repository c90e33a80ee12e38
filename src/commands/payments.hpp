// The payment commands: recording, reading, changing and deleting payments, the payment history,
// and the outstanding balance of one customer or supplier.
#pragma once

#include "commands/dispatch.hpp"
#include "services/payments/history.hpp"
#include "services/payments/payments.hpp"

namespace ferovanta::commands {

// Record readers of the `input` and `filter` arguments.
using services::payments::read_payment_history_filter;
using services::payments::read_payment_input;

Result<Written> payments_list(const Call& call);
Result<Written> payments_history(const Call& call);
Result<nlohmann::ordered_json> payments_record(const Call& call);
Result<nlohmann::ordered_json> payments_get(const Call& call);
Result<nlohmann::ordered_json> payments_update(const Call& call);
Result<nlohmann::ordered_json> payments_delete(const Call& call);
Result<nlohmann::ordered_json> customer_outstanding(const Call& call);
Result<nlohmann::ordered_json> supplier_outstanding(const Call& call);

}  // namespace ferovanta::commands
