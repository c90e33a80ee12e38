// Schema migrations: the ordered list of ten scripts and the runner that brings a database from
// the version in its `user_version` header up to the newest one, one transaction per migration.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "database/db.hpp"
#include "error.hpp"

namespace ferovanta::database::migrations {

struct Migration {
    std::string_view name;
    std::string_view sql;
    std::int64_t version;
};

inline constexpr std::int64_t kLatestVersion = 10;

// The list, in order of application.
const std::array<Migration, kLatestVersion>& all();

// Runs inside a migration's transaction after its script, its schema_migrations row and its
// user_version; an error fails that migration exactly as a failing statement would. Tests use it
// to prove that a failed migration leaves nothing behind.
using FaultHook = std::function<Status(Conn&, const Migration&)>;

// PRAGMA user_version.
Result<std::int64_t> schema_version(Conn& conn);

// Applies every pending migration on the locked connection and gives the version the database
// had before (0 for a new file). A database above the newest version is left as it is.
Result<std::int64_t> run(Guard& locked, const FaultHook& fault = {});

}  // namespace ferovanta::database::migrations

namespace ferovanta::database {

// Locks `db` and runs the migrations; gives the version the database started from, so that the
// caller can tell a database made before stock was costed in date order (versions 1 to 4).
Result<std::int64_t> run_migrations(Db& db, const migrations::FaultHook& fault = {});

}  // namespace ferovanta::database
