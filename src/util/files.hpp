// Files written so that a crash or a full disk never leaves a torn one under its final name: the
// bytes go to a temporary name in the same folder, are synced, and the rename is made durable.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "error.hpp"

namespace ferovanta::util {

// Whether a file must end with the mode asked for. A folder the user chose may lie on a file system
// that refuses every permission change (FAT and exFAT on a pen drive answer EPERM); a file there
// keeps the folder's own permissions, and that is no reason to lose it.
enum class ModeChange { Required, WhereSupported };

// Bytes moved in pieces, so that a file of any size passes through buffers of a fixed size. A
// source fills the front of `into` and answers how many bytes it gave (0 only at the end); a sink
// takes all of `bytes` or fails.
using ByteSource = std::function<Result<std::size_t>(std::span<std::uint8_t> into)>;
using ByteSink = std::function<Status(std::span<const std::uint8_t> bytes)>;

// The piece in which files are moved.
inline constexpr std::size_t kStreamChunk = std::size_t{1} << 20;

// An open descriptor of a file of ours, closed when this ends.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(int fd) : fd_(fd) {}
    FileHandle(FileHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle();

    int fd() const { return fd_; }
    // The descriptor, now the caller's to close.
    int release() { return std::exchange(fd_, -1); }
    // From and to the current offset.
    ByteSource source() const;
    ByteSink sink() const;
    // Back to the start, for another pass over the same file.
    Status rewind() const;

private:
    int fd_ = -1;
};

// A regular file opened for reading; a folder is EISDIR, anything else the system's error.
Result<FileHandle> open_for_reading(const std::filesystem::path& path);

// A file written under a fresh temporary name "{prefix}XXXXXX" (mode 0600) in its final folder.
// It is removed when this ends unless it was published or released, so a failure anywhere leaves
// nothing behind; a kill leaves it to its folder's start-up sweep.
class TempFile {
public:
    static Result<TempFile> create(const std::filesystem::path& folder, std::string_view prefix);
    TempFile(TempFile&& other) noexcept;
    TempFile& operator=(TempFile&&) = delete;
    ~TempFile();

    const std::filesystem::path& path() const { return path_; }
    const FileHandle& file() const { return file_; }
    // From the current offset. After write_back_early, the disk writing of what it takes starts
    // every few megabytes, so that the sync of finish() has little left to wait for.
    ByteSink sink() const;
    // For a large file that finish() will sync.
    void write_back_early() { write_back_ = true; }
    // Empties the file for another attempt.
    Status truncate();
    // Sets the mode, syncs and closes; the file stays under its temporary name.
    Status finish(mode_t mode, ModeChange change = ModeChange::Required);
    // Closes without a sync, for a file read once and thrown away (a crash loses nothing of
    // value, and a sync would write the whole of it to the disk for nothing).
    Status finish_unsynced();
    // After finish: renames onto `target` (same folder) and syncs the folder.
    Status publish(const std::filesystem::path& target);
    // After finish: the caller takes the file over under its temporary name.
    std::filesystem::path release();

private:
    TempFile(std::filesystem::path path, FileHandle file) : path_(std::move(path)), file_(std::move(file)) {}
    std::filesystem::path path_;
    FileHandle file_;
    bool owned_ = true;
    bool write_back_ = false;
};

// Copies `source` to `folder`/`name` through a temporary name, synced and renamed: the target is
// whole or as it was.
Status copy_file_synced(const std::filesystem::path& source, const std::filesystem::path& folder,
                        std::string_view temp_prefix, const std::string& name, mode_t mode,
                        ModeChange change = ModeChange::Required);

// A fresh file "{prefix}XXXXXX" in `folder` holding `bytes`, synced, with `mode`; its path.
// Nothing is left behind on failure.
Result<std::filesystem::path> write_synced_temp(const std::filesystem::path& folder, std::string_view prefix,
                                                std::span<const std::uint8_t> bytes, mode_t mode,
                                                ModeChange change = ModeChange::Required);
// Renames `temp` to `target` (same folder) and syncs the folder; on failure `temp` is removed.
Status publish_temp(const std::filesystem::path& temp, const std::filesystem::path& target);
// Both of the above: `folder`/`name` holds `bytes` whole, or is as it was.
Status replace_file(const std::filesystem::path& folder, std::string_view temp_prefix, const std::string& name,
                    std::span<const std::uint8_t> bytes, mode_t mode, ModeChange change = ModeChange::Required);
// Makes renames inside `folder` durable (best effort).
void sync_folder(const std::filesystem::path& folder);

// The permission change of the writes above (fchmod unless a test puts another in its place, to
// stand for a file system this machine cannot mount); an empty function restores fchmod.
using ChmodFn = std::function<int(int fd, mode_t mode)>;
void set_fchmod_for_tests(ChmodFn fn);

// A SQLite "file:" URI for `path`, every byte outside the unreserved set percent-encoded so that
// "?", "#" and "%" in a folder's name stay part of the path.
std::string file_uri(const std::filesystem::path& path);

// A whole regular file, or the system's error.
Result<std::vector<std::uint8_t>> read_whole_file(const std::filesystem::path& path);

}  // namespace ferovanta::util
