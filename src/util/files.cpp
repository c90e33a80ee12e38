/*
 * Wraps the POSIX file calls so that a new file is built under a temporary name and reaches its
 * final name only by a rename. The usual path is TempFile::create, writes through sink, then
 * finish and publish; replace_file takes the same steps through release and publish_temp. finish
 * has to come before the rename, or after a crash the final name could stand for bytes that never
 * reached the disk. Descriptors and unpublished files belong to objects, so an early return closes
 * and removes them. Failed system calls come back as their errno.
 */
#include "util/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <string>

namespace ferovanta::util {

namespace fs = std::filesystem;

namespace {

// Owns a descriptor within one function; the -1 of a failed open is left alone.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// write(2) may take fewer bytes than asked: of 10 it may take 6, and the next round offers the
// remaining 4. A call interrupted by a signal is repeated, and empty input succeeds without a
// call.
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

// Guards chmod_fn, which a test may replace while other threads write files.
std::mutex chmod_mutex;
ChmodFn chmod_fn;  // empty: fchmod(2)

int change_mode(int fd, mode_t mode) {
    ChmodFn fn;
    {
        // Copied under the lock but called outside it, so a replacement that itself calls
        // set_fchmod_for_tests does not deadlock.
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

// A rename is a change to the folder, which the file's own fsync need not cover. Failures are
// ignored because the rename has already taken effect.
void sync_folder(const fs::path& folder) {
    Fd dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd >= 0) ::fsync(dir.fd);
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    // Without this test a self-move would close the descriptor it is meant to keep.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FileHandle::~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
}

ByteSource FileHandle::source() const {
    // Captures the number and not the handle: the source survives a move of the handle, but must
    // not be used once the descriptor is closed, when the number may belong to another file.
    return [fd = fd_](std::span<std::uint8_t> into) -> Result<std::size_t> {
        for (;;) {
            const ssize_t n = ::read(fd, into.data(), into.size());
            if (n >= 0) return static_cast<std::size_t>(n);
            if (errno != EINTR) return AppError::io(errno);
        }
    };
}

ByteSink FileHandle::sink() const {
    return [fd = fd_](std::span<const std::uint8_t> bytes) -> Status { return write_all(fd, bytes); };
}

Status FileHandle::rewind() const {
    if (::lseek(fd_, 0, SEEK_SET) != 0) return AppError::io(errno);
    return {};
}

Result<FileHandle> open_for_reading(const fs::path& path) {
    FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (file.fd() < 0) return AppError::io(errno);
    struct stat st {};
    // Asked of the descriptor and not the path, so the answer concerns the very file that was
    // opened. A folder opens for reading without error and is caught only here.
    if (::fstat(file.fd(), &st) != 0) return AppError::io(errno);
    if (S_ISDIR(st.st_mode)) return AppError::io(EISDIR);
    if (!S_ISREG(st.st_mode)) return AppError::io(EINVAL);
    return file;
}

Result<TempFile> TempFile::create(const fs::path& folder, std::string_view prefix) {
    std::string temp = (folder / (std::string(prefix) + "XXXXXX")).string();
    // mkostemp replaces the X's in place, so temp must be writable and holds the real name
    // afterwards.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return AppError::io(errno);
    return TempFile(fs::path(temp), FileHandle(fd));
}

// Clearing owned_ in the source keeps its destructor from unlinking the file that this object now
// holds.
TempFile::TempFile(TempFile&& other) noexcept
    : path_(std::move(other.path_)), file_(std::move(other.file_)), owned_(std::exchange(other.owned_, false)) {}

TempFile::~TempFile() {
    // Closes the descriptor before the unlink; after finish there is none left to close.
    file_ = FileHandle();
    if (owned_ && !path_.empty()) ::unlink(path_.c_str());
}

ByteSink TempFile::sink() const {
    if (!write_back_) return file_.sink();
    // How far the file has been written, and from where the disk writing has yet to be started.
    struct Progress {
        // Both are offsets from the start of the file. They sit behind a shared pointer because a
        // ByteSink can be copied, and its copies must advance one count.
        off_t written = 0;
        off_t started = 0;
    };
    // 8 MiB. With pieces of 1 MiB from offset 0, the eighth starts the writing of bytes 0 to
    // 8,388,607, and the sixteenth that of the next 8 MiB.
    constexpr off_t kWriteBackStep = off_t{8} << 20;
    const off_t from = ::lseek(file_.fd(), 0, SEEK_CUR);
    return [fd = file_.fd(), at = std::make_shared<Progress>(Progress{from, from})](
               std::span<const std::uint8_t> bytes) -> Status {
        FV_CHECK(write_all(fd, bytes));
        at->written += static_cast<off_t>(bytes.size());
        if (at->written - at->started >= kWriteBackStep) {
            // Only a start: the sync of finish() waits for the bytes and answers for any failure.
            (void)::sync_file_range(fd, at->started, at->written - at->started, SYNC_FILE_RANGE_WRITE);
            at->started = at->written;
        }
        return {};
    };
}

Status TempFile::truncate() {
    if (::ftruncate(file_.fd(), 0) != 0) return AppError::io(errno);
    // ftruncate leaves the offset where it was; without the rewind the next write would leave a
    // gap of zeros before it. A write-back sink counts from the offset at which it was made, so
    // take a new one after this.
    return file_.rewind();
}

Status TempFile::finish(mode_t mode, ModeChange change) {
    // Comes before the fsync, so that the sync covers the new mode as well.
    if (change_mode(file_.fd(), mode) != 0) {
        const int err = errno;
        // WhereSupported forgives only the errors named in refused; an EIO, for instance, still
        // fails.
        if (change != ModeChange::WhereSupported || !refused(err)) return AppError::io(err);
    }
    if (::fsync(file_.fd()) != 0) return AppError::io(errno);
    // The close's own failure counts too (a full disk on some file systems shows only there).
    if (::close(file_.release()) != 0) return AppError::io(errno);
    return {};
}

Status TempFile::finish_unsynced() {
    // The descriptor is given up before the close, since Linux frees it even when close reports an
    // error and a second close could hit another file.
    if (::close(file_.release()) != 0) return AppError::io(errno);
    return {};
}

Status TempFile::publish(const fs::path& target) {
    if (::rename(path_.c_str(), target.c_str()) != 0) return AppError::io(errno);
    // Only after the rename has succeeded: a failed publish still leaves the temporary file to the
    // destructor.
    owned_ = false;
    sync_folder(target.parent_path());
    return {};
}

fs::path TempFile::release() {
    owned_ = false;
    return path_;
}

Status copy_file_synced(const fs::path& source, const fs::path& folder, std::string_view temp_prefix,
                        const std::string& name, mode_t mode, ModeChange change) {
    FV_ASSIGN(FileHandle in, open_for_reading(source));
    FV_ASSIGN(TempFile out, TempFile::create(folder, temp_prefix));
    // Has to precede out.sink(), which looks at the flag once, when the sink is made.
    out.write_back_early();
    std::vector<std::uint8_t> buffer(kStreamChunk);
    const ByteSource read = in.source();
    const ByteSink write = out.sink();
    for (;;) {
        FV_ASSIGN(const std::size_t n, read(buffer));
        // The source answers 0 only at the end. A file of 2.5 MiB typically passes as 1, 1 and 0.5
        // MiB, and a fourth read ends the loop.
        if (n == 0) break;
        FV_CHECK(write({buffer.data(), n}));
    }
    FV_CHECK(out.finish(mode, change));
    return out.publish(folder / name);
}

Result<fs::path> write_synced_temp(const fs::path& folder, std::string_view prefix, std::span<const std::uint8_t> bytes,
                                   mode_t mode, ModeChange change) {
    FV_ASSIGN(TempFile temp, TempFile::create(folder, prefix));
    FV_CHECK(temp.sink()(bytes));
    FV_CHECK(temp.finish(mode, change));
    // Until this line the destructor removes the file on any failure; from here on the caller must
    // publish or delete it.
    return temp.release();
}

Status publish_temp(const fs::path& temp, const fs::path& target) {
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        // Saved first, because the unlink may overwrite errno. No TempFile owns this path, so it
        // is removed by hand.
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

std::string file_uri(const fs::path& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const char ch : path.string()) {
        // char may be signed, and a byte such as 0xC3 would then give a negative index into kHex.
        // Unsigned, it becomes "%C3"; "/a b?" becomes "file:/a%20b%3F".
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
        // The size was only a hint, as the file may have grown. With a full buffer read would be
        // asked for 0 bytes and answer 0, which would pass for the end.
        if (got == out.size()) out.resize(out.size() + 65536);
        const ssize_t n = ::read(file.fd, out.data() + got, out.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return AppError::io(errno);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    // Drops the unused tail: a 10-byte file gets a buffer of 11, the second read finds the end,
    // and 10 bytes remain.
    out.resize(got);
    return out;
}

}  // namespace ferovanta::util
