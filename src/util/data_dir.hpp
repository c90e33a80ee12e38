#pragma once

#include <filesystem>

#include "error.hpp"

namespace ferovanta::util {

// The data folder: $XDG_DATA_HOME (default ~/.local/share) joined with the application
// identifier. Not created here.
Result<std::filesystem::path> app_data_dir();

}  // namespace ferovanta::util
