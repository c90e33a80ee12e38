// The export commands: the report and GST-return files, the payment-history file and the folder.
#pragma once

#include "commands/dispatch.hpp"

namespace ferovanta::commands {

Result<nlohmann::ordered_json> export_report(const Call& call);
Result<nlohmann::ordered_json> export_payment_history(const Call& call);
Result<nlohmann::ordered_json> export_open_folder(const Call& call);

}  // namespace ferovanta::commands
