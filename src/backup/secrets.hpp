// The stored backup passphrase, sealed for the current user, and the installation's Computer ID.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"

namespace ferovanta::secrets {

std::filesystem::path secrets_dir(const std::filesystem::path& data_dir);
// Creates the secrets folder, readable by the owner only.
Status make_secrets_dir(const std::filesystem::path& data_dir);
// "secrets/backup_passphrase.dpapi": the sealed passphrase (the name is kept from earlier releases).
std::filesystem::path passphrase_file(const std::filesystem::path& data_dir);

// The stored passphrase exactly as stored, or none for any problem.
std::optional<std::string> read_backup_passphrase(const std::filesystem::path& data_dir);
// Seals and stores the passphrase; an empty value removes it.
Status store_backup_passphrase(const std::filesystem::path& data_dir, std::string_view value);

// 64 lower-case hexadecimal characters, made once from a secure random source and kept in
// "secrets/computer_id" readable by the owner only.
Result<std::string> computer_id(const std::filesystem::path& data_dir);
// The installation's secret towards the maker's online services, made the same way and kept in
// "secrets/installation_key". It is never logged nor shown; only the account credentials read it.
Result<std::string> installation_key(const std::filesystem::path& data_dir);

}  // namespace ferovanta::secrets

namespace ferovanta::backup {

// The passphrase a backup operation uses: the typed one trimmed, else the stored one as stored.
Result<std::string> resolve_passphrase(const std::filesystem::path& data_dir, const std::optional<std::string>& typed);

// The passphrases to try when opening a file, in order: the text as received (typed or stored),
// then its trimmed form when that differs. A stored passphrase keeps its spaces when sealing, a
// typed one loses them, so either may be the one a file was sealed with.
Result<std::vector<std::string>> opening_passphrases(const std::filesystem::path& data_dir,
                                                     const std::optional<std::string>& typed);

}  // namespace ferovanta::backup
