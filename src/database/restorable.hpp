// Whether a file may stand in for the books: the check a backup passes before it is staged for
// the next start, and that start runs again before it swaps the file in.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "database/migrations.hpp"

struct sqlite3;

namespace ferovanta::database {

// The newest schema a staged file may carry; a newer one comes from a later release.
inline constexpr std::int64_t kNewestSchema = migrations::kLatestVersion;

// Why a file cannot be restored, or empty when it is a sound book of this program at a known
// schema. Reads the file through SQLite only, opened read-only and immutable.
std::string check_restorable(const std::filesystem::path& file);

// Why the database open on `conn` is not a book of this program, or empty when it is one: it
// carries a schema version, and every table the first schema made is there (migrations only ever
// add). An empty file or another program's database opens as a sound database at version 0, and
// swapping one in would only bring up a fresh empty book.
std::string not_a_book(sqlite3* conn);

}  // namespace ferovanta::database
