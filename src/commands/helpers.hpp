// Small routines that nearly every command uses.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "error.hpp"

namespace ferovanta::commands {

// Optional text inputs: trimmed of Unicode White_Space at both ends; blank becomes absent.
std::optional<std::string> trim_optional(const std::optional<std::string>& value);
// Trims Unicode White_Space at both ends of UTF-8 text.
std::string trim_ws(std::string_view text);
// Whether the code point is in Unicode's White_Space set.
bool is_white_space(char32_t cp);

// The data folder: $XDG_DATA_HOME (default ~/.local/share) joined with the application
// identifier. Not created here.
Result<std::filesystem::path> app_data_dir();

}  // namespace ferovanta::commands
