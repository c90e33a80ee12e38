// The maintenance task (automatic backups, the copy to a second folder, the upload, the weekly
// verify drill) and the backup made when the program is asked to exit.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "backup/format.hpp"
#include "error.hpp"
#include "util/time.hpp"

namespace asio {
class thread_pool;
}

namespace ferovanta::database {
class Db;
}

namespace ferovanta::scheduler {

using ferovanta::unix_now_secs;

inline constexpr std::chrono::seconds kDefaultPeriod{600};
inline constexpr std::int64_t kDrillEverySecs = 604800;
inline constexpr std::string_view kNoStoredPassphrase =
    "No stored backup passphrase — enter it again in Backup settings.";

using Clock = std::function<std::int64_t()>;
// Files the backup `file` (named `name`) with a service, reading it from disk as it goes.
using Uploader =
    std::function<Status(const std::filesystem::path& data_dir, const std::string& name, const std::filesystem::path& file)>;

// The upload of the real task: the backup filed with the online backup service; only its success
// counts here.
Uploader cloud_uploader();

// What one pass works with; the task gives the real ones, tests their own.
struct PassEnv {
    database::Db& db;
    std::filesystem::path data_dir;  // the folder of the database file
    Clock now = unix_now_secs;
    Uploader upload;
};

// One setting under the Db lock; none when absent or NULL.
Result<std::optional<std::string>> get_setting(database::Db& db, std::string_view key);
// A setting trimmed and read as a signed decimal; absent or not a number reads 0.
Result<std::int64_t> setting_i64(database::Db& db, std::string_view key);
// The newest last-write time, whole Unix seconds, of the database file and its "-wal" file.
std::uint64_t db_files_mtime(const std::filesystem::path& db_path);
// What the change test compares, as "{writes}:{file}": the count of committed data writes kept in
// the books, and the identity of the database file, so that another file swapped in (a restore,
// a copied folder) reads as changed even when its count matches. Opening and closing the books,
// a checkpoint or a read moves neither.
Result<std::string> change_mark(database::Db& db);
// Whether the books changed since the last automatic or exit backup.
Result<bool> db_changed_since_backup(database::Db& db);
// Whether the interval has passed since the time kept under `key`. The stored texts can hold
// any 64-bit value, so the sums are made in 128 bits: a time in the future still postpones.
Result<bool> backup_due(database::Db& db, std::string_view key, std::int64_t now);
// Records, in one transaction, what the change test compares after an automatic or exit backup:
// `mark` as `change_mark` read before the snapshot (a write landing between that read and the
// snapshot only costs one more backup, never a missed one), and the books' file time for
// `last_backup_src_mtime`. When the files have changed since the snapshot saw them at
// `snapshot_mtime_ns` (a save right after the snapshot), that time is the second before the
// snapshot's.
Status record_backup_source_mtime(database::Db& db, std::int64_t snapshot_mtime_ns, const std::string& mark);
// The text when it is not blank after trimming (passed on untrimmed), else none.
std::optional<std::string> non_blank(const std::optional<std::string>& text);
// Copies a backup to the same name in `folder` (temporary name, synced, renamed), then prunes
// that folder like the backups folder.
Status copy_backup_to_folder(const std::string& folder, const std::filesystem::path& db_path, const std::string& name);

// One maintenance pass with its log lines; failures are logged, never returned.
void run_pass(const PassEnv& env);

// The exit request: one last backup when automatic backups are on, a passphrase is stored and
// the books changed. Every failure is logged or dropped.
void backup_on_exit(database::Db& db, const Clock& now = unix_now_secs);

// Starts the task on the asynchronous runtime `runtime`: a pass every `period`, the first one
// `period` after now. Waiting is a timer, not a blocked thread. A second start replaces the first
// (its timer stays on the runtime of the first start). The task does not keep the books open:
// once `db` is released, passes find nothing to do.
void start(asio::thread_pool& runtime, const std::shared_ptr<database::Db>& db,
           std::chrono::seconds period = kDefaultPeriod);
// Cancels the wait (a running pass finishes); the runtime's shutdown calls this before it joins.
void stop();

}  // namespace ferovanta::scheduler
