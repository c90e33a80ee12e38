#include "lib/restore.hpp"

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "logging/log.hpp"
#include "util/time.hpp"

namespace ferovanta::lib {

namespace fs = std::filesystem;

namespace {

fs::path side(const fs::path& db, const char* suffix) { return fs::path(db.string() + suffix); }

Status rename_file(const fs::path& from, const fs::path& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0) return AppError::io(errno);
    return {};
}

// Folds what the write-ahead log still holds into the database file itself. Best effort: when
// it cannot, the log is moved along with the file instead.
void checkpoint(const fs::path& db) {
    sqlite3* conn = nullptr;
    if (sqlite3_open_v2(db.c_str(), &conn, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(conn, 5000);
        sqlite3_exec(conn, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    }
    sqlite3_close(conn);
}

// A file: URI for `file`, every byte outside the unreserved set percent-encoded so that "?", "#"
// and "%" in a folder name stay part of the path.
std::string file_uri(const fs::path& file) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const char ch : file.string()) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
            c == '.' || c == '_' || c == '~') {
            uri += ch;
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 0xF];
        }
    }
    return uri;
}

bool non_empty(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec) && fs::file_size(p, ec) > 0 && !ec;
}

}  // namespace

std::string check_restorable(const fs::path& file) {
    sqlite3* conn = nullptr;
    // Immutable: a plain read-only open of a file in WAL mode makes its "-wal" and "-shm" files,
    // which would then be left lying next to the staged file.
    const std::string uri = file_uri(file) + "?immutable=1";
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

Status apply_staged_restore(const fs::path& data_dir) {
    const fs::path pending = data_dir / "restore.pending.db";
    std::error_code ec;
    if (!fs::exists(pending, ec)) return {};
    logging::info("database", "applying staged restore");

    const std::string problem = check_restorable(pending);
    // Side files an earlier check may have left belong to no database once the file moves on.
    fs::remove(side(pending, "-wal"), ec);
    fs::remove(side(pending, "-shm"), ec);
    if (!problem.empty()) {
        logging::warn("database", "the staged restore was not applied ({}); the current books stay in place",
                      problem);
        // Kept, not deleted: it may be the only copy of something the user still wants.
        (void)rename_file(pending, data_dir / "restore.rejected.db");
        return {};
    }

    const fs::path db = data_dir / "ferovanta.db";
    const fs::path pre = data_dir / "ferovanta.pre-restore.db";
    if (fs::exists(db, ec)) {
        checkpoint(db);
        // An earlier restore's copy may be the books the user still wants (a wrong backup
        // restored, then another): it moves aside under its own time, and nothing removes it.
        if (fs::exists(pre, ec)) {
            const fs::path older = data_dir / ("ferovanta.pre-restore-" + std::to_string(unix_now_millis()) + ".db");
            FV_CHECK(rename_file(pre, older));
            if (fs::exists(side(pre, "-wal"), ec)) FV_CHECK(rename_file(side(pre, "-wal"), side(older, "-wal")));
        }
        fs::remove(side(pre, "-wal"), ec);
        fs::remove(side(pre, "-shm"), ec);
        FV_CHECK(rename_file(db, pre));
        // Anything the checkpoint could not fold in travels with the file it belongs to.
        if (non_empty(side(db, "-wal"))) {
            (void)rename_file(side(db, "-wal"), side(pre, "-wal"));
        }
    }
    fs::remove(side(db, "-wal"), ec);
    fs::remove(side(db, "-shm"), ec);
    FV_CHECK(rename_file(pending, db));
    return {};
}

}  // namespace ferovanta::lib
