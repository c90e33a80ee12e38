// Commands that concern the application itself rather than the books.
#pragma once

#include <filesystem>

#include "commands/dispatch.hpp"

namespace ferovanta::commands {

Result<nlohmann::ordered_json> greet(const Call& call);
Result<nlohmann::ordered_json> db_health(const Call& call);
Result<nlohmann::ordered_json> app_diagnostics(const Call& call);
Result<nlohmann::ordered_json> open_app_folder(const Call& call);
Result<nlohmann::ordered_json> open_external(const Call& call);
Result<nlohmann::ordered_json> window_material(const Call& call);
Result<nlohmann::ordered_json> app_restart(const Call& call);

// Opens a folder in the desktop's file manager; the folder is neither tested nor created.
Status open_in_explorer(const std::filesystem::path& folder);

}  // namespace ferovanta::commands
