// The online backup commands of the backup and restore pages: upload a fresh backup, list the
// service's backups, and stage one of them as the books of the next start.
#pragma once

#include "commands/dispatch.hpp"

namespace ferovanta::commands {

Result<nlohmann::ordered_json> cloud_status(const Call& call);
Result<nlohmann::ordered_json> cloud_backup_now(const Call& call);
Result<nlohmann::ordered_json> cloud_list(const Call& call);
Result<nlohmann::ordered_json> cloud_restore(const Call& call);

}  // namespace ferovanta::commands
