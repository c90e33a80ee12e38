#include "scheduler/scheduler.hpp"

#include <asio/steady_timer.hpp>
#include <asio/thread_pool.hpp>
#include <sys/stat.h>

#include <limits>
#include <mutex>
#include <type_traits>

#include "backup/local.hpp"
#include "backup/secrets.hpp"
#include "cloud/client.hpp"
#include "database/db.hpp"
#include "database/settings.hpp"
#include "logging/log.hpp"
#include "util/files.hpp"
#include "util/text.hpp"

namespace ferovanta::scheduler {

namespace fs = std::filesystem;

namespace {

constexpr const char* kTarget = "scheduler";
// `change_mark` as it was before the snapshot of the last automatic or exit backup.
constexpr std::string_view kChangeMarkKey = "last_backup_change_mark";

// A signed or unsigned decimal with an optional sign, the whole text, within range.
// Kept out of line: inlined into its callers, GCC 12 at -O3 mistakes a short string's inline
// buffer for uninitialised memory.
template <class T>
[[gnu::noinline]] std::optional<T> parse_decimal(std::string_view s, bool allow_minus) {
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || (allow_minus && s.front() == '-'))) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;
    using Wide = unsigned __int128;
    constexpr Wide kCeiling = Wide(1) << 64;
    Wide v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<unsigned>(c - '0');
        if (v > kCeiling) return std::nullopt;
    }
    if constexpr (std::is_signed_v<T>) {
        const Wide limit = static_cast<Wide>(std::numeric_limits<T>::max()) + (negative ? 1 : 0);
        if (v > limit) return std::nullopt;
        return negative ? static_cast<T>(-static_cast<__int128>(v)) : static_cast<T>(v);
    } else {
        if (v > std::numeric_limits<T>::max()) return std::nullopt;
        return static_cast<T>(v);
    }
}

Status set_int(database::Db& db, std::string_view key, std::int64_t value) { return db.set_setting_int(key, value); }


bool exactly(const std::optional<std::string>& v, std::string_view text) { return v && *v == text; }

// The stored passphrase exists but cannot be read: tell the page once, so it does not go on
// saying that backups run. The drill then stays due, and clears this at the first pass that can
// read a passphrase saved again.
void report_unreadable_passphrase(const PassEnv& env) {
    auto detail = get_setting(env.db, "last_verify_detail");
    auto ok = get_setting(env.db, "last_verify_ok");
    if (detail.ok() && ok.ok() && exactly(detail.value(), kNoStoredPassphrase) && exactly(ok.value(), "0")) return;
    // Once per pause, not at every pass: the report above is what marks the pause as told.
    logging::warn(kTarget, "automatic backups paused: {}", "the stored backup passphrase cannot be read");
    Status st = set_int(env.db, "last_verify_at", env.now());
    if (st.ok()) st = env.db.record_verify_result(false, kNoStoredPassphrase);
    if (!st.ok()) logging::warn(kTarget, "backup verify drill failed: {}", st.error().display());
}

// Steps up to the upload; an error here skips the rest of the pass, drill included.
Status backup_steps(const PassEnv& env) {
    auto stored = secrets::read_backup_passphrase(env.data_dir);
    if (!stored) {
        std::error_code ec;
        if (fs::exists(secrets::passphrase_file(env.data_dir), ec)) report_unreadable_passphrase(env);
        return {};
    }
    if (stored->empty()) return {};
    FV_ASSIGN(const bool changed, db_changed_since_backup(env.db));
    if (!changed) return {};
    FV_ASSIGN(auto local_flag, get_setting(env.db, "local_auto_backup"));
    const bool local_on = !exactly(local_flag, "0");
    FV_ASSIGN(auto cloud_flag, get_setting(env.db, "cloud_auto_backup"));
    bool cloud_due = false;
    if (exactly(cloud_flag, "1")) {
        FV_ASSIGN(cloud_due, backup_due(env.db, "last_cloud_backup_at", env.now()));
    }
    if (!cloud_due) {
        if (!local_on) return {};
        FV_ASSIGN(const bool due, backup_due(env.db, "last_local_backup_at", env.now()));
        if (!due) return {};
    }

    FV_ASSIGN(const std::string mark, change_mark(env.db));
    FV_ASSIGN(backup::CreatedBackup made, backup::create_backup_at(env.db, *stored));
    FV_CHECK(record_backup_source_mtime(env.db, made.source_mtime_ns, mark));
    FV_CHECK(set_int(env.db, "last_local_backup_at", env.now()));
    FV_ASSIGN(auto copy_dir, get_setting(env.db, "backup_copy_dir"));
    if (auto folder = non_blank(copy_dir)) {
        if (auto st = copy_backup_to_folder(*folder, env.db.path(), made.file); st.ok()) {
            logging::info(kTarget, "backup copied to {}", *folder);
        } else {
            logging::warn(kTarget, "could not copy backup to {}: {}", *folder, st.error().display());
        }
    }
    // The new file must still be there to be uploaded; it is read from disk as it is sent.
    const fs::path file = backup::backups_dir(env.db.path()) / made.file;
    FV_CHECK(util::open_for_reading(file));
    logging::info(kTarget, "automatic local backup created");

    if (cloud_due) {
        Status sent = env.upload ? env.upload(env.data_dir, made.file, file) : AppError::unsupported("no uploader");
        if (!sent.ok()) {
            logging::warn(kTarget, "cloud upload failed: {}", sent.error().display());
        } else {
            FV_CHECK(set_int(env.db, "last_cloud_backup_at", env.now()));
            logging::info(kTarget, "auto-backup uploaded to Ferovanta Cloud");
        }
    }
    return {};
}

Status drill(const PassEnv& env) {
    FV_ASSIGN(const std::int64_t last, setting_i64(env.db, "last_verify_at"));
    FV_ASSIGN(auto detail, get_setting(env.db, "last_verify_detail"));
    const bool passphrase_reported = exactly(detail, kNoStoredPassphrase);
    if (static_cast<__int128>(env.now()) - last < kDrillEverySecs && !passphrase_reported) return {};
    FV_ASSIGN(auto entries, backup::list_backups(env.db.path()));
    if (entries.empty()) return {};
    auto passphrases = backup::opening_passphrases(env.data_dir, std::nullopt);
    if (!passphrases.ok()) return {};
    FV_ASSIGN(backup::VerifyReport report, backup::verify_backup(env.db.path(), entries.front().file, passphrases.value()));
    FV_CHECK(set_int(env.db, "last_verify_at", env.now()));
    FV_CHECK(env.db.record_verify_result(report.ok, report.detail));
    if (report.ok) {
        logging::info(kTarget, "backup verify drill passed: {}", report.detail);
    } else {
        logging::warn(kTarget, "backup verify drill FAILED: {}", report.detail);
    }
    return {};
}

// ---------------------------------------------------------------- the task

struct Task {
    std::mutex mutex;
    std::unique_ptr<asio::steady_timer> timer;
    // Not owned: the books belong to the program's state, and a pass after they are gone has
    // nothing to do.
    std::weak_ptr<database::Db> db;
    std::chrono::seconds period{kDefaultPeriod};
    std::uint64_t generation = 0;
    bool stopped = true;
};

// Never destroyed: a timer must not outlive the runtime it waits on, and the runtime lives until
// the process ends.
Task& task() {
    static Task* t = new Task;
    return *t;
}

void arm_locked(Task& t, std::uint64_t generation);

void on_timer(std::uint64_t generation, const asio::error_code& ec) {
    if (ec) return;  // cancelled
    Task& t = task();
    std::shared_ptr<database::Db> db;
    {
        std::lock_guard lock(t.mutex);
        if (t.stopped || generation != t.generation) return;
        db = t.db.lock();
    }
    if (db) run_pass(PassEnv{*db, db->path().parent_path(), unix_now_secs, cloud_uploader()});
    std::lock_guard lock(t.mutex);
    if (!t.stopped && generation == t.generation) arm_locked(t, generation);
}

void arm_locked(Task& t, std::uint64_t generation) {
    t.timer->expires_after(t.period);
    t.timer->async_wait([generation](const asio::error_code& ec) { on_timer(generation, ec); });
}

}  // namespace

Uploader cloud_uploader() {
    return [](const fs::path& data_dir, const std::string& name, const fs::path& file) -> Status {
        auto uploaded = cloud::upload_backup_file(data_dir, name, file);
        if (!uploaded.ok()) return uploaded.take_error();
        return {};
    };
}

Result<std::optional<std::string>> get_setting(database::Db& db, std::string_view key) {
    return db.read([&](database::Conn& c) { return database::get_setting(c, key); });
}

Result<std::int64_t> setting_i64(database::Db& db, std::string_view key) {
    FV_ASSIGN(auto value, get_setting(db, key));
    if (!value) return std::int64_t{0};
    return parse_decimal<std::int64_t>(util::trim_ws(*value), true).value_or(0);
}

std::uint64_t db_files_mtime(const fs::path& db_path) {
    return static_cast<std::uint64_t>(backup::db_files_mtime_ns(db_path) / 1'000'000'000);
}

Result<std::string> change_mark(database::Db& db) {
    FV_ASSIGN(std::optional<std::string> writes, get_setting(db, database::kDataWriteCountKey));
    // The inode: a checkpoint writes into the file in place, while a restore or a copy is a new file.
    struct stat st {};
    const unsigned long long file = ::stat(db.path().c_str(), &st) == 0 ? static_cast<unsigned long long>(st.st_ino) : 0;
    return writes.value_or("0") + ":" + std::to_string(file);
}

Result<bool> db_changed_since_backup(database::Db& db) {
    FV_ASSIGN(std::optional<std::string> recorded, get_setting(db, kChangeMarkKey));
    FV_ASSIGN(const std::string now, change_mark(db));
    return !recorded || *recorded != now;
}

Result<bool> backup_due(database::Db& db, std::string_view key, std::int64_t now) {
    FV_ASSIGN(const std::int64_t last, setting_i64(db, key));
    FV_ASSIGN(const std::int64_t hours, setting_i64(db, "local_backup_interval_hours"));
    const __int128 interval = hours > 0 ? static_cast<__int128>(hours) * 3600 : 86400;
    return static_cast<__int128>(now) - last >= interval;
}

Status record_backup_source_mtime(database::Db& db, std::int64_t snapshot_mtime_ns, const std::string& mark) {
    const std::int64_t now_ns = backup::db_files_mtime_ns(db.path());
    std::int64_t secs = snapshot_mtime_ns / 1'000'000'000;
    if (now_ns > snapshot_mtime_ns) secs -= 1;
    if (secs < 0) secs = 0;
    return db.write([&](database::Tx& tx) -> Status {
        FV_CHECK(database::put_setting(tx, kChangeMarkKey, mark));
        return database::put_setting(tx, "last_backup_src_mtime", std::to_string(secs));
    });
}

std::optional<std::string> non_blank(const std::optional<std::string>& text) {
    if (!text || util::trim_ws(*text).empty()) return std::nullopt;
    return text;
}

Status copy_backup_to_folder(const std::string& folder, const fs::path& db_path, const std::string& name) {
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(fs::path(folder), ec))
        return AppError::message("Backup copy folder is not available: " + folder);
    // A pen drive's FAT or exFAT refuses the permission change: the copy keeps the folder's own.
    // Marked as this book's: another book may share the folder and sweep it at its start.
    const std::string temp_prefix = backup::copy_partial_prefix(db_path.parent_path());
    FV_CHECK(util::copy_file_synced(backup::backups_dir(db_path) / name, fs::path(folder), temp_prefix, name, 0600,
                                    util::ModeChange::WhereSupported));
    return backup::prune_backups(fs::path(folder));
}

void run_pass(const PassEnv& env) {
    if (auto st = backup_steps(env); !st.ok()) {
        logging::warn(kTarget, "maintenance skipped: {}", st.error().display());
        return;
    }
    if (auto st = drill(env); !st.ok()) logging::warn(kTarget, "backup verify drill failed: {}", st.error().display());
}

void backup_on_exit(database::Db& db, const Clock& now) {
    auto local_flag = get_setting(db, "local_auto_backup");
    if (local_flag.ok() && exactly(local_flag.value(), "0")) return;
    const fs::path data_dir = db.path().parent_path();
    auto stored = secrets::read_backup_passphrase(data_dir);
    if (!stored || stored->empty()) return;
    auto changed = db_changed_since_backup(db);
    if (!changed.ok() || !changed.value()) return;
    auto mark = change_mark(db);
    if (!mark.ok()) return;
    auto made = backup::create_backup_at(db, *stored);
    if (!made.ok()) {
        logging::warn(kTarget, "backup on exit failed: {}", made.error().display());
        return;
    }
    (void)record_backup_source_mtime(db, made.value().source_mtime_ns, mark.value());
    (void)set_int(db, "last_local_backup_at", now());
    logging::info(kTarget, "backup written on exit");
    auto copy_dir = get_setting(db, "backup_copy_dir");
    if (!copy_dir.ok()) return;
    if (auto folder = non_blank(copy_dir.value())) (void)copy_backup_to_folder(*folder, db.path(), made.value().file);
}

void start(asio::thread_pool& runtime, const std::shared_ptr<database::Db>& db, std::chrono::seconds period) {
    Task& t = task();
    std::lock_guard lock(t.mutex);
    if (!t.timer) t.timer = std::make_unique<asio::steady_timer>(runtime.get_executor());
    t.timer->cancel();
    t.db = db;
    t.period = period;
    t.stopped = false;
    arm_locked(t, ++t.generation);
}

void stop() {
    Task& t = task();
    std::lock_guard lock(t.mutex);
    t.stopped = true;
    ++t.generation;
    if (t.timer) t.timer->cancel();
    t.db.reset();
}

}  // namespace ferovanta::scheduler
