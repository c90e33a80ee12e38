// The report and dashboard commands: read their arguments, run one query function under the
// connection lock, and write the answer after the lock is released.
#pragma once

#include "commands/dispatch.hpp"

namespace ferovanta::commands {

Result<nlohmann::ordered_json> dashboard_summary(const Call& call);
Result<Written> report_sales_register(const Call& call);
Result<Written> report_purchase_register(const Call& call);
Result<nlohmann::ordered_json> report_gst_summary(const Call& call);
Result<Written> report_receivables(const Call& call);
Result<Written> report_payables(const Call& call);
Result<nlohmann::ordered_json> report_profit(const Call& call);
Result<Written> report_daybook(const Call& call);

}  // namespace ferovanta::commands
