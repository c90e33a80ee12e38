// Files written so that a crash or a full disk never leaves a torn one under its final name: the
// bytes go to a temporary name in the same folder, are synced, and the rename is made durable.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "error.hpp"

namespace ferovanta::util {

// Whether a file must end with the mode asked for. A folder the user chose may lie on a file system
// that refuses every permission change (FAT and exFAT on a pen drive answer EPERM); a file there
// keeps the folder's own permissions, and that is no reason to lose it.
enum class ModeChange { Required, WhereSupported };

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

// A whole regular file, or the system's error.
Result<std::vector<std::uint8_t>> read_whole_file(const std::filesystem::path& path);

}  // namespace ferovanta::util
