// The backup file: "FVB1", a 16-byte salt, a 12-byte nonce, the database image sealed with
// AES-256-GCM (no associated data) and its 16-byte tag. The key comes from the passphrase and the
// salt through Argon2id, so every file has its own key.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"
#include "util/files.hpp"

namespace ferovanta::backup {

using Bytes = std::vector<std::uint8_t>;
using Key = std::array<std::uint8_t, 32>;

inline constexpr std::string_view kMagic = "FVB1";
inline constexpr std::size_t kSaltLen = 16;
inline constexpr std::size_t kNonceLen = 12;
inline constexpr std::size_t kTagLen = 16;
inline constexpr std::size_t kHeaderLen = 4 + kSaltLen + kNonceLen;
// What a file adds to the image it carries.
inline constexpr std::size_t kOverhead = kHeaderLen + kTagLen;

inline constexpr std::string_view kNotABackup = "Not a valid Ferovanta backup file";
inline constexpr std::string_view kWrongPassphrase = "Wrong passphrase or corrupted backup";

// Argon2id, version 0x13, 19456 KiB, 2 passes, 1 lane; the passphrase's bytes as given.
Result<Key> derive_key(std::string_view passphrase, const std::uint8_t* salt);

// Everything `image` gives, sealed into `out` piece by piece: "FVB1", a fresh salt and nonce, the
// ciphertext and the tag. Memory stays the same whatever the image's size.
Status seal_stream(const util::ByteSource& image, std::string_view passphrase, const util::ByteSink& out);

// A sealed stream opened into `out` piece by piece. What `out` receives is not authenticated until
// this answers ok (the tag is the stream's last 16 bytes): the caller keeps it where nothing uses
// it, and drops it on any failure.
Status open_stream(const util::ByteSource& sealed, std::string_view passphrase, const util::ByteSink& out);

// The sealed file `sealed` opened into `out` (emptied before each attempt) with each passphrase in
// turn, as decrypt_backup_any does.
Status open_file_any(const util::FileHandle& sealed, const std::vector<std::string>& passphrases, util::TempFile& out);

// Whether an opening failed on the tag (a wrong passphrase or a damaged file), the one failure
// worth another passphrase.
bool is_tag_failure(const AppError& e);

// The whole file for `image`: a fresh salt and nonce, then the sealed image and its tag.
Result<Bytes> seal_backup(const Bytes& image, std::string_view passphrase);

// The image inside `data`, or "Not a valid Ferovanta backup file" / "Wrong passphrase or
// corrupted backup" (the two cannot be told apart: both fail the tag).
Result<Bytes> decrypt_backup(const Bytes& data, std::string_view passphrase);

// Opening a file with each passphrase in turn (the text as received, then its trimmed form): a
// passphrase saved with spaces around it sealed the automatic backups, while a typed one is
// trimmed. Only the last refusal is answered.
Result<Bytes> decrypt_backup_any(const Bytes& data, const std::vector<std::string>& passphrases);

}  // namespace ferovanta::backup
