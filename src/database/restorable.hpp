// Whether a file may stand in for the books: the check a backup passes before it is staged for
// the next start, and that start runs again before it swaps the file in.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "database/migrations.hpp"

namespace ferovanta::database {

// The newest schema a staged file may carry; a newer one comes from a later release.
inline constexpr std::int64_t kNewestSchema = migrations::kLatestVersion;

// Why a file cannot be restored, or empty when it is a sound database of a known schema. Reads
// the file through SQLite only, opened read-only and immutable.
std::string check_restorable(const std::filesystem::path& file);

}  // namespace ferovanta::database
