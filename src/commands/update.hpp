// The update check's command.
#pragma once

#include "commands/dispatch.hpp"

namespace ferovanta::commands {

// `update_status`: always a status, never an error; a failed check is the status's `error`.
Result<nlohmann::ordered_json> update_status(const Call& call);

}  // namespace ferovanta::commands
