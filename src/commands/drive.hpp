// The Google Drive commands: the link to the shop's Google account, and backups kept in Drive.
#pragma once

#include "commands/dispatch.hpp"

namespace ferovanta::commands {

Result<nlohmann::ordered_json> drive_status(const Call& call);
Result<nlohmann::ordered_json> drive_connect(const Call& call);
Result<nlohmann::ordered_json> drive_disconnect(const Call& call);
Result<nlohmann::ordered_json> drive_backup_now(const Call& call);
Result<nlohmann::ordered_json> drive_list(const Call& call);
Result<nlohmann::ordered_json> drive_restore(const Call& call);

}  // namespace ferovanta::commands
