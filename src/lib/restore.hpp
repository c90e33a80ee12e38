// Swapping in a restore that was staged for the next start.
#pragma once

#include <filesystem>

#include "error.hpp"

namespace ferovanta::lib {

// When "restore.pending.db" exists in `data_dir`: checks it, keeps the current books (with what
// is still in their write-ahead log) as "ferovanta.pre-restore.db" (an earlier one moves to
// "ferovanta.pre-restore-{unix ms}.db"), and moves the staged file
// into place. A staged file that cannot stand in for the books is set aside as
// "restore.rejected.db" (when an earlier one holds that name: "restore.rejected-{unix ms}.db",
// then with "-2", "-3", ...; none replaces another) and the current books stay where they are.
// Call only while holding the data folder alone (lib/leftovers.hpp): another run may be using
// the books.
Status apply_staged_restore(const std::filesystem::path& data_dir);

// "restore.pending.db" in `data_dir`.
std::filesystem::path staged_restore_file(const std::filesystem::path& data_dir);

}  // namespace ferovanta::lib
