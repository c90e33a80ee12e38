// Local backups: the encrypted files in the backups folder, how many are kept, the check that a
// file really restores, and the restore staged for the next start.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backup/format.hpp"
#include "error.hpp"

namespace ferovanta::database {
class Db;
}

namespace ferovanta::backup {

// Backups kept per folder after each prune.
inline constexpr std::size_t kKeepBackups = 30;

// The temporary names of this module. None is a backup name, so a torn file is never listed, kept
// or copied; each is one the start-up sweep of its folder recognises (lib/leftovers).
// A sealed file on its way to the backups folder or the copy folder. In the copy folder, which
// the books of other data folders may share, the prefix is followed by its owner's mark (see
// copy_partial_prefix).
inline constexpr std::string_view kPartialBackupPrefix = ".partial-backup-";
// The books copied by SQLite for a backup, in the backups folder (with any side file of it).
inline constexpr std::string_view kSnapshotPrefix = ".partial-snapshot-";
// A decrypted image on its way to "restore.pending.db", in the data folder.
inline constexpr std::string_view kStagingPrefix = ".restore.pending-";
// A backup file downloaded from an online service, in the data folder, until it is staged.
inline constexpr std::string_view kDownloadPrefix = ".partial-download-";
// The private folder of one verify, in the data folder.
inline constexpr std::string_view kVerifyFolderPrefix = "ferovanta-verify-";

struct BackupEntry {
    std::string file;
    std::uint64_t size = 0;
    std::int64_t created_at = 0;  // Unix milliseconds from the name; 0 when it holds none
};

struct VerifyReport {
    std::string file;
    bool ok = false;
    std::string detail;
    std::optional<std::int64_t> schema_version;
    std::optional<std::int64_t> sales;
    std::optional<std::int64_t> products;

    static VerifyReport failure(std::string file, std::string detail);
};

struct DatabaseCheck {
    std::string integrity;
    std::int64_t user_version = 0;
    std::int64_t sales = 0;
    std::int64_t products = 0;
    // Why the image cannot be restored though sound, or empty (database::not_restorable).
    std::string not_restorable;
};

// The mark of the books in `data_dir` on the files they write into a shared folder: 16 hex digits
// of a digest of this machine's identity and the data folder's path, the same at every start.
std::string owner_mark(const std::filesystem::path& data_dir);
// ".partial-backup-{owner_mark}-": the temporary name of a copy into the user's copy folder, by
// which a start-up sweep there knows the copies its own books left from the ones other books are
// still writing.
std::string copy_partial_prefix(const std::filesystem::path& data_dir);

// "backups" beside the database file ("backups" under the current folder when it has none).
std::filesystem::path backups_dir(const std::filesystem::path& db_path);

// "backup-{ms}.enc": the only names the folders' listing, pruning and copying look at.
bool is_backup_file_name(const std::string& name);

// Unix milliseconds from a backup file's name, or 0.
std::int64_t created_at_from_name(const std::string& name);

// The newest last-write time of the database file and its "-wal" file, in nanoseconds since
// 1970 (0 when neither can be read, or for a time before 1970).
std::int64_t db_files_mtime_ns(const std::filesystem::path& db_path);

struct CreatedBackup {
    std::string file;
    // The files' time read under the snapshot's lock, right after the snapshot.
    std::int64_t source_mtime_ns = 0;
    // How long the Db lock was held for the snapshot (for the benchmark).
    std::int64_t lock_held_ns = 0;
};

// A new backup of the live books: under the Db lock, a checkpoint and a copy made by SQLite on the
// program's own connection into a file of ours (never a descriptor of the live files: closing one
// would drop the locks that keep another client from deleting the log under the program); then
// sealed, written under a temporary name, synced and renamed, then the folder pruned (whose
// failure is answered though the file is kept).
Result<CreatedBackup> create_backup_at(database::Db& db, const std::string& passphrase);
Result<std::string> create_backup(database::Db& db, const std::string& passphrase);

// Keeps the newest 30 backup files of `folder` (by name); other files, and anything that is not a
// regular file, are never touched.
Status prune_backups(const std::filesystem::path& folder);

// Newest first, regular files only; an empty list when the folder does not exist yet.
Result<std::vector<BackupEntry>> list_backups(const std::filesystem::path& db_path);

// A file of the backups folder, whole; names that could leave the folder are refused.
Result<Bytes> read_backup_file(const std::filesystem::path& db_path, const std::string& name);
// The same file opened, to be read piece by piece; the same refusals.
Result<util::FileHandle> open_backup_file(const std::filesystem::path& db_path, const std::string& name);

// Whether the file opens and holds a sound database: a report, or an error when there is no
// report to give (a missing file, a private copy that cannot be written). The file is opened
// piece by piece into a private folder inside the data folder, removed when the check ends.
Result<VerifyReport> verify_backup(const std::filesystem::path& db_path, const std::string& name,
                                   const std::vector<std::string>& passphrases);

// What a copy of books holds; the file must be one nothing else writes while it is read (it is
// opened read-only and immutable).
Result<DatabaseCheck> inspect_database(const std::filesystem::path& path);

// Makes `image` the books of the next start. An image that start-up would refuse is answered
// here and leaves an earlier staged file alone.
Status stage_restore(const std::filesystem::path& db_path, const Bytes& image);
// The same for a sealed file, opened with each passphrase in turn piece by piece into a temporary
// file of the data folder, which takes the staged name only once the tag has verified and the
// image passed the same checks.
Status stage_restore_file(const std::filesystem::path& db_path, const util::FileHandle& sealed,
                          const std::vector<std::string>& passphrases);

// Where a staged restore waits for the next start: beside the database file.
std::filesystem::path staged_restore_path(const std::filesystem::path& db_path);

}  // namespace ferovanta::backup
