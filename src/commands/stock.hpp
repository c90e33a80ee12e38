// The five stock commands and the reader of the `StockAdjustInput` record.
#pragma once

#include "commands/dispatch.hpp"
#include "services/stock/adjust.hpp"

namespace ferovanta::commands {

using services::stock::read_stock_adjust_input;

Result<Written> stock_summary(const Call& call);
Result<Written> stock_ledger(const Call& call);
Result<nlohmann::ordered_json> stock_adjust(const Call& call);
Result<nlohmann::ordered_json> stock_adjust_reverse(const Call& call);
Result<nlohmann::ordered_json> stock_rebuild(const Call& call);

}  // namespace ferovanta::commands
