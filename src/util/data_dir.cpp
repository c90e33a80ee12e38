#include "util/data_dir.hpp"

#include <cstdlib>

#include "shellconfig/identity.hpp"

namespace ferovanta::util {

Result<std::filesystem::path> app_data_dir() {
    std::filesystem::path base;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // An empty or relative XDG_DATA_HOME is invalid and must be ignored.
    if (xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/')
            return AppError::message("Cannot resolve app data dir: unknown path");
        base = std::filesystem::path(home) / ".local" / "share";
    }
    return base / std::string(shellconfig::kIdentifier);
}

}  // namespace ferovanta::util
