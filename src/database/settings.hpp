// The key/value settings store shared by several subsystems, and the bodies of the two commands
// through which the pages read and write it (`get_settings`, `set_setting`).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "database/db.hpp"
#include "error.hpp"

namespace ferovanta::database {

// Reads one setting on the locked connection (the caller holds the lock). No row and a NULL
// value both read as none.
Result<std::optional<std::string>> get_setting(Conn& conn, std::string_view key);

// Upserts one setting inside the caller's transaction, stamping `updated_at`.
Status put_setting(Tx& tx, std::string_view key, std::string_view value);

// The protected store that keeps the backup passphrase outside the settings table. The platform
// layer implements it for the data folder; the command bodies only need these three operations.
class PassphraseStore {
public:
    virtual ~PassphraseStore() = default;
    // Whether a protected passphrase is stored (existence only; nothing is decrypted).
    virtual Result<bool> exists() = 0;
    // Replaces the stored passphrase with `value`, exactly as given (never empty here).
    virtual Status store(std::string_view value) = 0;
    // Removes the stored passphrase; a missing one is not an error.
    virtual Status clear() = 0;
};

// The keys that Ferovanta writes itself (the seed and its marker, backup and verify marks, the
// update check's cache) and that the pages may only read. `backup_passphrase_set` is computed by
// get_settings and never stored.
std::span<const std::string_view> core_owned_keys();
bool is_core_owned_key(std::string_view key);

// `get_settings`: every stored setting with a value, without `backup_passphrase`, plus
// `backup_passphrase_set` ("1" or "0" from the protected store).
//
// The handler resolves the data folder first (a failure is the command's error and the database
// is not touched) and hands in the store for that folder.
Result<nlohmann::ordered_json> get_settings(Db& db, PassphraseStore& passphrase);

// `set_setting`: `backup_passphrase` goes to the protected store (an empty value removes it) and
// never into the table; a core-owned key is refused; any other key is stored. Answers null.
Result<nlohmann::ordered_json> set_setting(Db& db, std::string_view key, std::string_view value,
                                   PassphraseStore& passphrase);

}  // namespace ferovanta::database
