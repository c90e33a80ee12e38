// The local backup commands of the backup and restore pages.
#pragma once

#include "commands/dispatch.hpp"

namespace ferovanta::commands {

Result<nlohmann::ordered_json> backup_create(const Call& call);
Result<nlohmann::ordered_json> backup_list(const Call& call);
Result<nlohmann::ordered_json> backup_location(const Call& call);
Result<nlohmann::ordered_json> backup_verify(const Call& call);
Result<nlohmann::ordered_json> backup_restore(const Call& call);

}  // namespace ferovanta::commands
