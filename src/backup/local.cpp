#include "backup/local.hpp"

#include <openssl/evp.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <memory>

#include "database/db.hpp"
#include "database/restorable.hpp"
#include "util/files.hpp"
#include "util/text.hpp"
#include "util/time.hpp"

namespace ferovanta::backup {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSqliteHeader{"SQLite format 3\0", 16};
constexpr std::string_view kNotRestorable = "This backup cannot be restored: ";

bool is_sqlite_image(const Bytes& image) {
    return image.size() >= kSqliteHeader.size() && std::memcmp(image.data(), kSqliteHeader.data(), 16) == 0;
}

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool ends_with(std::string_view s, std::string_view p) { return s.size() >= p.size() && s.substr(s.size() - p.size()) == p; }

std::int64_t mtime_ns(const fs::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return -1;
    if (st.st_mtim.tv_sec < 0) return 0;
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

// The folder's backup files, or the system's error for the listing itself; entries that cannot
// be read are skipped or fail the listing, as the caller asks. Only regular files count: a folder
// that happens to bear a backup's name is neither listed nor pruned.
Result<std::vector<fs::directory_entry>> backup_entries(const fs::path& folder, bool strict) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return AppError::io(ec.value());
    std::vector<fs::directory_entry> out;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) {
            if (strict) return AppError::io(ec.value());
            break;
        }
        if (!is_backup_file_name(it->path().filename().string())) continue;
        const bool regular = it->is_regular_file(ec);
        if (ec) {
            if (strict) return AppError::io(ec.value());
            ec.clear();
            continue;
        }
        if (regular) out.push_back(*it);
    }
    if (ec && strict) return AppError::io(ec.value());
    return out;
}

// A private folder for a decrypted copy, inside the data folder (never the shared temporary
// folder), removed with whatever SQLite left beside the copy. A run killed before the removal
// leaves it to the next start's sweep.
class PrivateTempDir {
public:
    Status make(const fs::path& parent) {
        std::string tmpl = (parent / (std::string(kVerifyFolderPrefix) + "XXXXXX")).string();
        if (::mkdtemp(tmpl.data()) == nullptr) return AppError::io(errno);
        path_ = tmpl;
        return {};
    }
    ~PrivateTempDir() {
        if (!path_.empty()) fs::remove_all(path_, ec_);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
    std::error_code ec_;
};

fs::path data_folder(const fs::path& db_path) {
    const fs::path parent = db_path.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

// A fresh, empty file of ours in `folder` ("{prefix}XXXXXX"), removed when this ends.
class OwnTempFile {
public:
    Status make(const fs::path& folder, std::string_view prefix) {
        std::string tmpl = (folder / (std::string(prefix) + "XXXXXX")).string();
        const int fd = ::mkstemp(tmpl.data());
        if (fd < 0) return AppError::io(errno);
        ::close(fd);
        path_ = tmpl;
        return {};
    }
    ~OwnTempFile() {
        if (path_.empty()) return;
        ::unlink(path_.c_str());
        // SQLite's own side files, should it have made any.
        ::unlink((path_.string() + "-journal").c_str());
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

struct SqliteCloser {
    void operator()(sqlite3* c) const { sqlite3_close(c); }
};
using SqlitePtr = std::unique_ptr<sqlite3, SqliteCloser>;

// Opens `file` (ours, empty) to receive a copy of the books. No journal and no syncs: the file is
// read back at once, and a torn one is only ever a leftover for the sweep.
Result<SqlitePtr> open_snapshot_target(const fs::path& file) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    SqlitePtr conn(raw);
    if (rc != SQLITE_OK) return AppError::database(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
    if (sqlite3_exec(raw, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;", nullptr, nullptr, nullptr) !=
        SQLITE_OK)
        return AppError::database(sqlite3_errmsg(raw));
    return conn;
}

// Every page of the books as the program's connection sees them, copied by SQLite into `target`
// in one step (one read transaction, so no other process's writes can tear the copy).
Status copy_books(sqlite3* source, sqlite3* target) {
    sqlite3_backup* copy = sqlite3_backup_init(target, "main", source, "main");
    if (copy == nullptr) return AppError::database(sqlite3_errmsg(target));
    const int stepped = sqlite3_backup_step(copy, -1);
    const int finished = sqlite3_backup_finish(copy);
    if (stepped != SQLITE_DONE) return AppError::database(sqlite3_errstr(stepped));
    if (finished != SQLITE_OK) return AppError::database(sqlite3_errmsg(target));
    return {};
}

}  // namespace

VerifyReport VerifyReport::failure(std::string file, std::string detail) {
    VerifyReport r;
    r.file = std::move(file);
    r.detail = std::move(detail);
    return r;
}

std::string owner_mark(const fs::path& data_dir) {
    // Two machines may keep their books under the same path and copy to one network folder.
    std::string machine;
    for (const char* file : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        auto id = util::read_whole_file(file);
        if (id.ok() && !id.value().empty()) {
            machine.assign(id.value().begin(), id.value().end());
            break;
        }
    }
    if (machine.empty()) {
        char host[256] = {};
        if (::gethostname(host, sizeof host - 1) == 0) machine = host;
    }
    std::error_code ec;
    fs::path folder = fs::weakly_canonical(data_dir.empty() ? fs::path(".") : data_dir, ec);
    if (ec) folder = fs::absolute(data_dir, ec);
    const std::string identity = util::trim_ws(machine) + '\0' + folder.string();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(identity.data(), identity.size(), digest, &length, EVP_sha256(), nullptr) != 1) length = 0;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string mark;
    for (unsigned int i = 0; i < length && mark.size() < 16; ++i) {
        mark += kHex[digest[i] >> 4];
        mark += kHex[digest[i] & 15];
    }
    // Without a digest the mark is one no sweep recognises: such copies stay rather than risk others'.
    if (mark.size() != 16) mark = "unmarked";
    return mark;
}

std::string copy_partial_prefix(const fs::path& data_dir) {
    return std::string(kPartialBackupPrefix) + owner_mark(data_dir) + "-";
}

fs::path backups_dir(const fs::path& db_path) {
    const fs::path parent = db_path.parent_path();
    return parent.empty() ? fs::path("backups") : parent / "backups";
}

bool is_backup_file_name(const std::string& name) {
    return name.size() >= 7 && starts_with(name, "backup-") && ends_with(name, ".enc");
}

std::int64_t created_at_from_name(const std::string& name) {
    std::string_view s = name;
    while (starts_with(s, "backup-")) s.remove_prefix(7);
    while (ends_with(s, ".enc")) s.remove_suffix(4);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return 0;
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return 0;
    return v;
}

std::int64_t db_files_mtime_ns(const fs::path& db_path) {
    const std::int64_t a = mtime_ns(db_path);
    const std::int64_t b = mtime_ns(fs::path(db_path.string() + "-wal"));
    return std::max<std::int64_t>({a, b, 0});
}

Result<CreatedBackup> create_backup_at(database::Db& db, const std::string& passphrase) {
    if (util::trim_ws(passphrase).empty()) return AppError::message("A backup passphrase is required");
    const fs::path folder = backups_dir(db.path());
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return AppError::io(ec.value());

    OwnTempFile snapshot;
    FV_CHECK(snapshot.make(folder, kSnapshotPrefix));
    FV_ASSIGN(SqlitePtr target, open_snapshot_target(snapshot.path()));
    std::int64_t source_mtime = 0;
    std::chrono::steady_clock::time_point locked, released;
    {
        // Nothing may write between the checkpoint and the copy: the copy is then the books.
        auto guard = db.lock();
        locked = std::chrono::steady_clock::now();
        sqlite3* raw = guard.conn().handle();
        if (sqlite3_wal_checkpoint_v2(raw, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) != SQLITE_OK)
            return AppError::database(sqlite3_errmsg(raw));
        FV_CHECK(copy_books(raw, target.get()));
        source_mtime = db_files_mtime_ns(db.path());
        released = std::chrono::steady_clock::now();
    }
    target.reset();

    // Sealed piece by piece from the snapshot into the new file: memory stays the same whatever
    // the size of the books.
    FV_ASSIGN(const util::FileHandle image, util::open_for_reading(snapshot.path()));
    FV_ASSIGN(util::TempFile sealed, util::TempFile::create(folder, kPartialBackupPrefix));
    sealed.write_back_early();
    FV_CHECK(seal_stream(image.source(), passphrase, sealed.sink()));
    FV_CHECK(sealed.finish(0600));
    const std::string name = "backup-" + std::to_string(unix_now_millis()) + ".enc";
    FV_CHECK(sealed.publish(folder / name));
    FV_CHECK(prune_backups(folder));
    return CreatedBackup{name, source_mtime,
                         std::chrono::duration_cast<std::chrono::nanoseconds>(released - locked).count()};
}

Result<std::string> create_backup(database::Db& db, const std::string& passphrase) {
    FV_ASSIGN(CreatedBackup made, create_backup_at(db, passphrase));
    return made.file;
}

Status prune_backups(const fs::path& folder) {
    FV_ASSIGN(auto entries, backup_entries(folder, false));
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (const auto& e : entries) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    std::error_code ec;
    for (std::size_t i = 0; i + kKeepBackups < names.size(); ++i) fs::remove(folder / names[i], ec);
    return {};
}

Result<std::vector<BackupEntry>> list_backups(const fs::path& db_path) {
    const fs::path folder = backups_dir(db_path);
    std::error_code ec;
    if (!fs::exists(folder, ec)) return std::vector<BackupEntry>{};
    FV_ASSIGN(auto entries, backup_entries(folder, true));
    std::vector<BackupEntry> out;
    out.reserve(entries.size());
    for (const auto& e : entries) {
        BackupEntry b;
        b.file = e.path().filename().string();
        b.size = e.file_size(ec);
        if (ec) return AppError::io(ec.value());
        b.created_at = created_at_from_name(b.file);
        out.push_back(std::move(b));
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const BackupEntry& a, const BackupEntry& b) { return a.created_at > b.created_at; });
    return out;
}

namespace {

Status check_backup_name(const std::string& name) {
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
        name.find("..") != std::string::npos)
        return AppError::message("Invalid backup file name");
    return {};
}

// Whether the file behind `file` starts as a SQLite database does.
bool starts_as_database(const util::FileHandle& file) {
    char head[16];
    return ::pread(file.fd(), head, sizeof head, 0) == static_cast<ssize_t>(sizeof head) &&
           std::memcmp(head, kSqliteHeader.data(), sizeof head) == 0;
}

}  // namespace

Result<Bytes> read_backup_file(const fs::path& db_path, const std::string& name) {
    FV_CHECK(check_backup_name(name));
    auto bytes = util::read_whole_file(backups_dir(db_path) / name);
    if (!bytes.ok()) return AppError::message("Backup file not found");
    return bytes;
}

Result<util::FileHandle> open_backup_file(const fs::path& db_path, const std::string& name) {
    FV_CHECK(check_backup_name(name));
    auto file = util::open_for_reading(backups_dir(db_path) / name);
    if (!file.ok()) return AppError::message("Backup file not found");
    return file;
}

Result<VerifyReport> verify_backup(const fs::path& db_path, const std::string& name,
                                   const std::vector<std::string>& passphrases) {
    FV_ASSIGN(const util::FileHandle sealed, open_backup_file(db_path, name));
    // The books in clear: in a folder only this user can enter, inside the data folder, removed
    // with SQLite's side files whatever happens below. They are opened piece by piece into a
    // temporary name there and take the copy's name only once the tag has verified.
    PrivateTempDir temp;
    FV_CHECK(temp.make(data_folder(db_path)));
    FV_ASSIGN(util::TempFile opened, util::TempFile::create(temp.path(), ".opening-"));
    if (auto st = open_file_any(sealed, passphrases, opened); !st.ok()) {
        if (st.error().kind() == AppError::Kind::Io) return st.take_error();
        return VerifyReport::failure(name, st.error().display());
    }
    if (!starts_as_database(opened.file())) return VerifyReport::failure(name, "Decrypted data is not a database file");
    // The copy is read here once and removed: nothing in it needs to reach the disk.
    FV_CHECK(opened.finish_unsynced());
    const fs::path copy = temp.path() / ("ferovanta-verify-" + std::to_string(unix_now_millis()) + ".db");
    FV_CHECK(opened.publish(copy));
    auto check = inspect_database(copy);
    if (!check.ok()) return VerifyReport::failure(name, "Could not open the backup: " + check.error().payload());
    const DatabaseCheck& c = check.value();
    if (c.integrity != "ok") return VerifyReport::failure(name, "Database is damaged: " + c.integrity);
    // Sound as a database, yet staging would refuse it: the check says so first.
    if (!c.not_restorable.empty()) return VerifyReport::failure(name, std::string(kNotRestorable) + c.not_restorable);
    VerifyReport r;
    r.file = name;
    r.ok = true;
    r.detail = "Restorable — " + std::to_string(c.products) + " products, " + std::to_string(c.sales) + " sale entries.";
    r.schema_version = c.user_version;
    r.sales = c.sales;
    r.products = c.products;
    return r;
}

Result<DatabaseCheck> inspect_database(const fs::path& path) {
    sqlite3* conn = nullptr;
    // Immutable: the file is a private copy nothing else writes, so SQLite takes no locks and
    // never consults a write-ahead log for it (a copy of books in WAL mode would otherwise look up
    // every page it reads there, which makes the integrity check a third slower).
    const std::string uri = util::file_uri(path) + "?immutable=1";
    const int opened = sqlite3_open_v2(uri.c_str(), &conn, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    struct Closer {
        sqlite3* c;
        ~Closer() { sqlite3_close(c); }
    } closer{conn};
    if (opened != SQLITE_OK) return AppError::database(conn ? sqlite3_errmsg(conn) : sqlite3_errstr(opened));

    auto first_text = [&](const char* sql) -> Result<std::string> {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(conn, sql, -1, &st, nullptr) != SQLITE_OK) return AppError::database(sqlite3_errmsg(conn));
        const int rc = sqlite3_step(st);
        std::string out;
        if (rc == SQLITE_ROW) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            out = t ? t : "";
        }
        sqlite3_finalize(st);
        if (rc != SQLITE_ROW) return AppError::database(sqlite3_errmsg(conn));
        return out;
    };
    auto count = [&](const char* sql) -> std::int64_t {
        auto v = first_text(sql);
        return v.ok() ? std::strtoll(v.value().c_str(), nullptr, 10) : 0;
    };

    DatabaseCheck c;
    FV_ASSIGN(c.integrity, first_text("PRAGMA integrity_check"));
    FV_ASSIGN(std::string version, first_text("PRAGMA user_version"));
    c.user_version = std::strtoll(version.c_str(), nullptr, 10);
    c.sales = count("SELECT COUNT(*) FROM sales WHERE deleted_at IS NULL");
    c.products = count("SELECT COUNT(*) FROM products WHERE deleted_at IS NULL");
    c.not_restorable = database::not_restorable(conn);
    return c;
}

fs::path staged_restore_path(const fs::path& db_path) { return data_folder(db_path) / "restore.pending.db"; }

namespace {

// A decrypted image in `temp` (of the data folder) becomes "restore.pending.db" once it passes
// the check start-up makes before swapping a file in: a file it would set aside is refused here,
// while the user is still looking, and an earlier staged file stays.
Status publish_staged(const fs::path& db_path, util::TempFile& temp) {
    if (!starts_as_database(temp.file())) return AppError::message("Decrypted data is not a valid database");
    FV_CHECK(temp.finish(0600));
    const std::string problem = database::check_restorable(temp.path());
    if (!problem.empty()) return AppError::message(std::string(kNotRestorable) + problem);
    return temp.publish(staged_restore_path(db_path));
}

}  // namespace

Status stage_restore(const fs::path& db_path, const Bytes& image) {
    if (!is_sqlite_image(image)) return AppError::message("Decrypted data is not a valid database");
    FV_ASSIGN(util::TempFile temp, util::TempFile::create(data_folder(db_path), kStagingPrefix));
    FV_CHECK(temp.sink()(image));
    return publish_staged(db_path, temp);
}

Status stage_restore_file(const fs::path& db_path, const util::FileHandle& sealed,
                          const std::vector<std::string>& passphrases) {
    FV_ASSIGN(util::TempFile temp, util::TempFile::create(data_folder(db_path), kStagingPrefix));
    temp.write_back_early();
    FV_CHECK(open_file_any(sealed, passphrases, temp));
    return publish_staged(db_path, temp);
}

}  // namespace ferovanta::backup
