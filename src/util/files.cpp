#include "util/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>

namespace ferovanta::util {

namespace fs = std::filesystem;

namespace {

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

Status write_all(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return AppError::io(errno);
        }
        done += static_cast<std::size_t>(n);
    }
    return {};
}

std::mutex chmod_mutex;
ChmodFn chmod_fn;  // empty: fchmod(2)

int change_mode(int fd, mode_t mode) {
    ChmodFn fn;
    {
        std::lock_guard lock(chmod_mutex);
        fn = chmod_fn;
    }
    return fn ? fn(fd, mode) : ::fchmod(fd, mode);
}

// A file system that has no permissions of its own refuses the change rather than failing it.
bool refused(int err) { return err == EPERM || err == EACCES || err == ENOTSUP || err == EOPNOTSUPP; }

}  // namespace

void set_fchmod_for_tests(ChmodFn fn) {
    std::lock_guard lock(chmod_mutex);
    chmod_fn = std::move(fn);
}

void sync_folder(const fs::path& folder) {
    Fd dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd >= 0) ::fsync(dir.fd);
}

Result<fs::path> write_synced_temp(const fs::path& folder, std::string_view prefix, std::span<const std::uint8_t> bytes,
                                   mode_t mode, ModeChange change) {
    std::string temp = (folder / (std::string(prefix) + "XXXXXX")).string();
    Fd file{::mkstemp(temp.data())};
    if (file.fd < 0) return AppError::io(errno);
    auto discard = [&](int err) {
        ::unlink(temp.c_str());
        return AppError::io(err);
    };
    if (auto w = write_all(file.fd, bytes); !w.ok()) {
        ::unlink(temp.c_str());
        return w.take_error();
    }
    if (change_mode(file.fd, mode) != 0) {
        const int err = errno;
        if (change != ModeChange::WhereSupported || !refused(err)) return discard(err);
    }
    if (::fsync(file.fd) != 0) return discard(errno);
    const int closed = ::close(file.fd);
    file.fd = -1;
    if (closed != 0) return discard(errno);
    return fs::path(temp);
}

Status publish_temp(const fs::path& temp, const fs::path& target) {
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return AppError::io(err);
    }
    sync_folder(target.parent_path());
    return {};
}

Status replace_file(const fs::path& folder, std::string_view temp_prefix, const std::string& name,
                    std::span<const std::uint8_t> bytes, mode_t mode, ModeChange change) {
    FV_ASSIGN(fs::path temp, write_synced_temp(folder, temp_prefix, bytes, mode, change));
    return publish_temp(temp, folder / name);
}

Result<std::vector<std::uint8_t>> read_whole_file(const fs::path& path) {
    Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY)};
    if (file.fd < 0) return AppError::io(errno);
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) return AppError::io(errno);
    if (S_ISDIR(st.st_mode)) return AppError::io(EISDIR);
    std::vector<std::uint8_t> out;
    // One byte more than the size, so reaching the end needs no second, larger buffer (for a
    // whole database that would be a copy of hundreds of megabytes).
    out.resize(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 1);
    std::size_t got = 0;
    for (;;) {
        if (got == out.size()) out.resize(out.size() + 65536);
        const ssize_t n = ::read(file.fd, out.data() + got, out.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return AppError::io(errno);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    out.resize(got);
    return out;
}

}  // namespace ferovanta::util
