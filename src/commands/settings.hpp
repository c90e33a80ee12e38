// The settings commands, with the backup passphrase routed to the protected store.
#pragma once

#include "commands/dispatch.hpp"

namespace ferovanta::commands {

Result<nlohmann::ordered_json> get_settings(const Call& call);
Result<nlohmann::ordered_json> set_setting(const Call& call);

}  // namespace ferovanta::commands
