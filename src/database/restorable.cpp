/*
 * Judges whether a SQLite database can take the place of the books, answering with a reason as
 * text or an empty string for a pass. A file goes through the integrity check first, then the
 * upper limit on its schema version, then a comparison of its table names with those the
 * migrations make; the first failure ends the chain. The expected names are built on first use and
 * shared by later checks. The checks that take a connection only read from it and leave closing to
 * the caller.
 */
#include "database/restorable.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "util/files.hpp"

namespace ferovanta::database {

namespace fs = std::filesystem;

namespace {

// The tables a book holds at each schema version: tables[v - 1] for version v, each list in the
// order the migrations first made its tables. Found by running the migrations themselves on an
// empty database in memory, once per process, so the list cannot drift from the scripts.
struct SchemaTables {
    // Indexed by position, not by the migration's own number, so the scripts must run in order
    // from version 1 without a gap. A failed script leaves the list short.
    std::vector<std::vector<std::string>> tables;
    std::string error;  // why they could not be found (the scripts are ours: never expected)
};

// Appends to `names`. The underscore is escaped because a bare one in LIKE matches any character.
std::string read_table_names(sqlite3* conn, std::vector<std::string>& names) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(conn, "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
                                 "ESCAPE '\\'",
                           -1, &st, nullptr) != SQLITE_OK)
        return sqlite3_errmsg(conn);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        if (name != nullptr) names.emplace_back(name);
    }
    sqlite3_finalize(st);
    // The loop also ends on an error, and a partial list must not pass for a full one.
    if (rc != SQLITE_DONE) return sqlite3_errmsg(conn);
    return {};
}

SchemaTables build_schema_tables() {
    SchemaTables out;
    sqlite3* conn = nullptr;
    if (sqlite3_open_v2(":memory:", &conn, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        // The message belongs to the connection, so it is copied before the close; a failed open
        // can still leave a handle to close.
        out.error = conn ? sqlite3_errmsg(conn) : "cannot open a database in memory";
        sqlite3_close(conn);
        return out;
    }
    std::vector<std::string> known;
    for (const migrations::Migration& m : migrations::all()) {
        char* failed = nullptr;
        if (sqlite3_exec(conn, std::string(m.sql).c_str(), nullptr, nullptr, &failed) != SQLITE_OK) {
            out.error = "migration " + std::to_string(m.version) + ": " + (failed ? failed : sqlite3_errmsg(conn));
            sqlite3_free(failed);
            break;
        }
        std::vector<std::string> now;
        if (out.error = read_table_names(conn, now); !out.error.empty()) break;
        const std::set<std::string, std::less<>> present(now.begin(), now.end());
        std::vector<std::string> next;
        // Surviving names keep their place and new ones follow: [a, b, c] then {d, c, a} gives [a,
        // c, d]. So `payments`, dropped and rebuilt by version 5, does not move.
        for (const std::string& t : known) {
            if (present.count(t) != 0) next.push_back(t);
        }
        for (const std::string& t : now) {
            if (std::find(next.begin(), next.end(), t) == next.end()) next.push_back(t);
        }
        known = std::move(next);
        out.tables.push_back(known);
    }
    sqlite3_close(conn);
    return out;
}

const SchemaTables& schema_tables() {
    // A failed build is kept too, until the process ends.
    static const SchemaTables built = build_schema_tables();
    return built;
}

std::string read_version(sqlite3* conn, std::int64_t& version) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(conn, "PRAGMA user_version", -1, &st, nullptr) != SQLITE_OK) return sqlite3_errmsg(conn);
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) version = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    if (rc != SQLITE_ROW) return sqlite3_errmsg(conn);
    return {};
}

}  // namespace

std::string not_a_book(sqlite3* conn) {
    std::int64_t version = 0;
    if (std::string failed = read_version(conn, version); !failed.empty()) return failed;
    // Also keeps the index below from wrapping: version 0 minus 1 would be a huge size_t.
    if (version < 1) return "it is not a Ferovanta book (schema version " + std::to_string(version) + ")";

    const SchemaTables& schema = schema_tables();
    if (!schema.error.empty()) return "its tables could not be checked (" + schema.error + ")";
    // A later release's book holds at least what the newest schema known here does.
    const auto at = static_cast<std::size_t>(std::min<std::int64_t>(version, kNewestSchema)) - 1;
    // Version 5 reads tables[4], so five lists must exist.
    if (at >= schema.tables.size()) return "its tables could not be checked";

    std::vector<std::string> names;
    if (std::string failed = read_table_names(conn, names); !failed.empty()) return failed;
    const std::set<std::string, std::less<>> tables(names.begin(), names.end());
    // Extra tables are accepted, and columns are not compared.
    for (const std::string& table : schema.tables[at]) {
        if (tables.find(table) == tables.end()) return "it is not a Ferovanta book (it has no table " + table + ")";
    }
    return {};
}

std::string not_restorable(sqlite3* conn) {
    std::int64_t version = 0;
    if (std::string failed = read_version(conn, version); !failed.empty()) return failed;
    // Must come before not_a_book, which treats a newer version as the newest known and could
    // accept it.
    if (version > kNewestSchema)
        return "its schema version " + std::to_string(version) + " is newer than this program knows";
    return not_a_book(conn);
}

std::string check_restorable(const fs::path& file) {
    sqlite3* conn = nullptr;
    // Immutable: a plain read-only open of a file in WAL mode makes its "-wal" and "-shm" files,
    // which would then be left lying next to the staged file.
    const std::string uri = util::file_uri(file) + "?immutable=1";
    if (sqlite3_open_v2(uri.c_str(), &conn, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
        std::string why = conn ? sqlite3_errmsg(conn) : "cannot open";
        sqlite3_close(conn);
        return why;
    }
    std::string result;
    sqlite3_stmt* st = nullptr;
    int rows = 0;
    if (sqlite3_prepare_v2(conn, "PRAGMA integrity_check", -1, &st, nullptr) != SQLITE_OK) {
        result = sqlite3_errmsg(conn);
    } else {
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            // A sound file gives the single row "ok"; otherwise the first row is the reason and
            // later ones are only counted.
            if (rows++ == 0 && (text == nullptr || std::string(text) != "ok")) result = text ? text : "integrity check failed";
        }
        if (rc != SQLITE_DONE && result.empty()) result = sqlite3_errmsg(conn);
        // Without this, no rows at all would read as a pass.
        if (rows == 0 && result.empty()) result = "integrity check gave no answer";
    }
    // Finalized before the close, which SQLite refuses while a statement is open; a null statement
    // is harmless.
    sqlite3_finalize(st);
    if (result.empty()) result = not_restorable(conn);
    sqlite3_close(conn);
    return result;
}

}  // namespace ferovanta::database
