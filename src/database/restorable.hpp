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
// carries a schema version, and holds every table the migrations up to that version made (a
// later release's book: every table of the newest schema known here). An empty file or another
// program's database opens as a sound database at version 0, and swapping one in would only bring
// up a fresh empty book; a book missing a later table would open and then fail on that table.
std::string not_a_book(sqlite3* conn);

// Why the database open on `conn` cannot stand in for the books, its integrity aside: a schema
// newer than this program knows, or not_a_book. What staging, the start-up swap and verify all say.
std::string not_restorable(sqlite3* conn);

}  // namespace ferovanta::database
