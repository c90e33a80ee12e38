#include "lib/leftovers.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <system_error>

#include "backup/local.hpp"
#include "logging/log.hpp"

namespace ferovanta::lib {

namespace fs = std::filesystem;

namespace {

// The owner's mark in a copy's temporary name, and the random part every temporary name ends in.
constexpr std::size_t kMarkLength = 16;
constexpr std::size_t kTempSuffixLength = 6;
// A copy is written without a pause: one nobody has touched for this long is a killed run's.
constexpr std::chrono::hours kUnmarkedCopyAge{24};

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool ends_with(std::string_view s, std::string_view p) {
    return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

int lock(int fd, int how) {
    int rc;
    do rc = ::flock(fd, how);
    while (rc != 0 && errno == EINTR);
    return rc;
}

enum class Kind { File, Folder };

// Removes every entry of `folder` that `matches` (links are removed, never followed); a folder
// is removed only when `kind` allows one.
template <class Match>
void sweep(const fs::path& folder, Kind kind, Match matches) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return;
        const std::string name = it->path().filename().string();
        if (!matches(name)) continue;
        const bool is_folder = it->symlink_status(ec).type() == fs::file_type::directory;
        if (ec) {
            ec.clear();
            continue;
        }
        if (is_folder && kind != Kind::Folder) continue;
        std::error_code removed;
        if (is_folder) {
            fs::remove_all(it->path(), removed);
        } else {
            fs::remove(it->path(), removed);
        }
        if (removed) {
            logging::warn("app", "could not remove {} left by an earlier run: {}", it->path().string(),
                          removed.message());
        } else {
            logging::info("app", "removed {} left by an earlier run", it->path().string());
        }
    }
}

}  // namespace

std::shared_ptr<DataFolderHold> DataFolderHold::take(const fs::path& data_dir) {
    std::shared_ptr<DataFolderHold> hold(new DataFolderHold);
    hold->fd_ = ::open((data_dir / kRunLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (hold->fd_ < 0) return hold;
    if (lock(hold->fd_, LOCK_EX | LOCK_NB) == 0) {
        hold->alone_ = true;
    } else {
        logging::info("app", "another run of the program uses this data folder; its temporary files stay");
        // Waits only while another start sweeps; running programs hold the lock shared.
        (void)lock(hold->fd_, LOCK_SH);
    }
    return hold;
}

bool DataFolderHold::held_by_another(const fs::path& data_dir) {
    // Not made here: a folder no run has used is held by nobody.
    const int fd = ::open((data_dir / kRunLockName).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    const bool held = lock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

DataFolderHold::~DataFolderHold() {
    if (fd_ >= 0) ::close(fd_);
}

void DataFolderHold::share() {
    if (fd_ >= 0 && alone_) (void)lock(fd_, LOCK_SH);
}

void sweep_data_folder(const fs::path& data_dir) {
    sweep(data_dir, Kind::Folder, [](std::string_view name) {
        return starts_with(name, backup::kStagingPrefix) || starts_with(name, backup::kVerifyFolderPrefix) ||
               starts_with(name, backup::kDownloadPrefix);
    });
    sweep(backup::backups_dir(data_dir / "ferovanta.db"), Kind::File, [](std::string_view name) {
        return starts_with(name, backup::kPartialBackupPrefix) || starts_with(name, backup::kSnapshotPrefix);
    });
    // An export is written to ".{file name}.{process}-{serial}.tmp" beside its final name.
    sweep(data_dir / "exports", Kind::File,
          [](std::string_view name) { return name.size() > 5 && name.front() == '.' && ends_with(name, ".tmp"); });
}

void sweep_copy_folder(const fs::path& folder, const fs::path& data_dir) {
    const std::string own = backup::copy_partial_prefix(data_dir);
    const bool marked = own.size() == backup::kPartialBackupPrefix.size() + kMarkLength + 1;
    const auto stale_since = fs::file_time_type::clock::now() - kUnmarkedCopyAge;
    sweep(folder, Kind::File, [&](std::string_view name) {
        if (!starts_with(name, backup::kPartialBackupPrefix)) return false;
        if (marked && starts_with(name, own)) return true;
        // The six characters of the temporary name alone: no owner's mark.
        if (name.size() != backup::kPartialBackupPrefix.size() + kTempSuffixLength) return false;
        std::error_code ec;
        const auto written = fs::last_write_time(folder / fs::path(std::string(name)), ec);
        return !ec && written < stale_since;
    });
}

}  // namespace ferovanta::lib
