#include "database/restorable.hpp"

#include <sqlite3.h>

#include <string>

#include "util/files.hpp"

namespace ferovanta::database {

namespace fs = std::filesystem;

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
            if (rows++ == 0 && (text == nullptr || std::string(text) != "ok")) result = text ? text : "integrity check failed";
        }
        if (rc != SQLITE_DONE && result.empty()) result = sqlite3_errmsg(conn);
        if (rows == 0 && result.empty()) result = "integrity check gave no answer";
    }
    sqlite3_finalize(st);
    if (result.empty()) {
        if (sqlite3_prepare_v2(conn, "PRAGMA user_version", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW) {
            const auto version = sqlite3_column_int64(st, 0);
            if (version > kNewestSchema)
                result = "its schema version " + std::to_string(version) + " is newer than this program knows";
        } else {
            result = sqlite3_errmsg(conn);
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(conn);
    return result;
}

}  // namespace ferovanta::database
