#include "lib/restore.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <stdio.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "database/restorable.hpp"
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

bool taken(const fs::path& p) {
    std::error_code ec;
    return fs::symlink_status(p, ec).type() != fs::file_type::not_found;
}

// Moves a refused staged file to a name no earlier refused one holds: "restore.rejected.db", else
// "restore.rejected-{unix ms}.db", else the same with "-2", "-3", ... after the time. Each may be
// the only copy of something the user still wants, so none replaces another. Only the start that
// holds the data folder alone moves files here; the move itself refuses to replace, so even a
// file put there by hand in between is not lost.
Result<fs::path> set_rejected_aside(const fs::path& pending, const fs::path& data_dir) {
    const std::string stamp = std::to_string(unix_now_millis());
    for (int n = 0; n < 1000; ++n) {
        const fs::path to = data_dir / (n == 0   ? std::string("restore.rejected.db")
                                        : n == 1 ? "restore.rejected-" + stamp + ".db"
                                                 : "restore.rejected-" + stamp + "-" + std::to_string(n) + ".db");
        if (taken(to)) continue;
        if (::renameat2(AT_FDCWD, pending.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return to;
        const int err = errno;
        if (err == EEXIST) continue;
        // A file system that cannot refuse to replace: the name was free a moment ago.
        if (err == EINVAL || err == ENOSYS || err == ENOTSUP) {
            FV_CHECK(rename_file(pending, to));
            return to;
        }
        return AppError::io(err);
    }
    return AppError::io(EEXIST);
}

bool non_empty(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec) && fs::file_size(p, ec) > 0 && !ec;
}

}  // namespace

fs::path staged_restore_file(const fs::path& data_dir) { return data_dir / "restore.pending.db"; }

Status apply_staged_restore(const fs::path& data_dir) {
    const fs::path pending = staged_restore_file(data_dir);
    std::error_code ec;
    if (!fs::exists(pending, ec)) return {};
    logging::info("database", "applying staged restore");

    const std::string problem = database::check_restorable(pending);
    // Side files an earlier check may have left belong to no database once the file moves on.
    fs::remove(side(pending, "-wal"), ec);
    fs::remove(side(pending, "-shm"), ec);
    if (!problem.empty()) {
        logging::warn("database", "the staged restore was not applied ({}); the current books stay in place",
                      problem);
        // Kept, not deleted: it may be the only copy of something the user still wants. When it
        // cannot be moved, it stays staged and the next start looks at it again.
        auto kept = set_rejected_aside(pending, data_dir);
        if (kept.ok()) {
            logging::warn("database", "the refused file is kept as {}", kept.value().string());
        } else {
            logging::warn("database", "the refused file could not be set aside: {}", kept.error().display());
        }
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
