// Swapping in a restore that was staged for the next start.
#pragma once

#include <filesystem>

#include "error.hpp"

namespace ferovanta::lib {

// The newest schema a staged file may carry; a newer one comes from a later release.
inline constexpr std::int64_t kNewestSchema = 7;

// When "restore.pending.db" exists in `data_dir`: checks it, keeps the current books (with what
// is still in their write-ahead log) as "ferovanta.pre-restore.db" (an earlier one moves to
// "ferovanta.pre-restore-{unix ms}.db"), and moves the staged file
// into place. A staged file that is not a sound database is set aside as "restore.rejected.db"
// and the current books stay where they are.
Status apply_staged_restore(const std::filesystem::path& data_dir);

// Why a file cannot be restored, or empty when it is a sound database of a known schema.
std::string check_restorable(const std::filesystem::path& file);

}  // namespace ferovanta::lib
