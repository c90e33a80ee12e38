#include "database/settings.hpp"

#include <algorithm>
#include <array>
#include <string>

#include <fmt/format.h>

#include "util/time.hpp"

namespace ferovanta::database {

namespace {

constexpr std::string_view kBackupPassphrase = "backup_passphrase";
constexpr std::string_view kBackupPassphraseSet = "backup_passphrase_set";

// A page that wrote one of these would corrupt the core's own bookkeeping: a changed `seeded`
// re-runs the seed, a forged backup or verify time suppresses automatic backups and drills, a
// forged manifest shows a false update.
constexpr std::array<std::string_view, 13> kCoreOwnedKeys = {
    // the seed's marker, and the re-cost still owed after an upgrade from an old schema
    "seeded",
    "stock_recost_pending",
    // backups and the verify drill
    "last_local_backup_at",
    "last_cloud_backup_at",
    "last_backup_src_mtime",
    "last_backup_change_mark",
    "last_verify_at",
    "last_verify_ok",
    "last_verify_detail",
    // the update check's cache
    "update_manifest",
    "update_checked_at",
    // the count of data writes the backups compare
    kDataWriteCountKey,
    // made by get_settings from the protected store
    kBackupPassphraseSet,
};

constexpr std::string_view kGetSetting = "SELECT value FROM settings WHERE key = ?1";

// A value written again as it stands changes no row (nor its updated_at): picking the paper or
// printer already chosen, or saving the backup settings as they are, is no change of the books,
// and the backup on exit counts the writes that changed rows.
constexpr std::string_view kPutSetting =
    "INSERT INTO settings (key, value, updated_at) VALUES (?1, ?2, ?3)\n"
    "ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at\n"
    "WHERE settings.value IS NOT excluded.value";

}  // namespace

Result<std::optional<std::string>> get_setting(Conn& conn, std::string_view key) {
    FV_ASSIGN(auto row, conn.query_optional_value<std::optional<std::string>>(kGetSetting, {key}));
    if (!row) return std::optional<std::string>();
    return std::move(*row);
}

Status put_setting(Tx& tx, std::string_view key, std::string_view value) {
    FV_ASSIGN(const std::int64_t changed, tx.execute(kPutSetting, {key, value, unix_now_millis()}));
    // The program's own marks are not the shop's data: writing them alone is no change to back up.
    if (is_core_owned_key(key)) tx.mark_bookkeeping(changed);
    return {};
}

// ---------------------------------------------------------------- Db's settings operations

Result<SettingsMap> Db::all_settings() {
    Guard locked = lock();
    FV_ASSIGN(auto rows, locked->query_all("SELECT key, value FROM settings WHERE value IS NOT NULL", {},
                                           [](const Row& r) {
                                               return std::pair(r.get<std::string>(0), r.get<std::string>(1));
                                           }));
    SettingsMap map;
    for (auto& [k, v] : rows) map.insert_or_assign(std::move(k), std::move(v));
    return map;
}

Status Db::set_setting(std::string_view key, std::string_view value) {
    return write([&](Tx& tx) { return put_setting(tx, key, value); });
}

Status Db::set_setting_int(std::string_view key, std::int64_t value) {
    const std::string text = std::to_string(value);
    return write([&](Tx& tx) { return put_setting(tx, key, text); });
}

Status Db::record_verify_result(bool ok, std::string_view detail) {
    return write([&](Tx& tx) -> Status {
        FV_CHECK(put_setting(tx, "last_verify_ok", ok ? "1" : "0"));
        return put_setting(tx, "last_verify_detail", detail);
    });
}

Result<std::optional<std::string>> Db::legacy_backup_passphrase() {
    Guard locked = lock();
    return get_setting(locked.conn(), kBackupPassphrase);
}

Status Db::forget_legacy_backup_passphrase() {
    return write([&](Tx& tx) -> Status {
        FV_CHECK(tx.execute("DELETE FROM settings WHERE key = ?1", {kBackupPassphrase}));
        return {};
    });
}

// ---------------------------------------------------------------- the commands

std::span<const std::string_view> core_owned_keys() { return kCoreOwnedKeys; }

bool is_core_owned_key(std::string_view key) {
    return std::find(kCoreOwnedKeys.begin(), kCoreOwnedKeys.end(), key) != kCoreOwnedKeys.end();
}

Result<nlohmann::ordered_json> get_settings(Db& db, PassphraseStore& passphrase) {
    FV_ASSIGN(SettingsMap map, db.all_settings());
    FV_ASSIGN(const bool stored, passphrase.exists());
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (auto& [k, v] : map) {
        if (k != kBackupPassphrase) out[k] = std::move(v);
    }
    // Replaces any stored row of that name: the protected store is the only truth.
    out[std::string(kBackupPassphraseSet)] = stored ? "1" : "0";
    return out;
}

Result<nlohmann::ordered_json> set_setting(Db& db, std::string_view key, std::string_view value,
                                   PassphraseStore& passphrase) {
    // Exact, case-sensitive: "Backup_Passphrase" is an ordinary key.
    if (key == kBackupPassphrase) {
        FV_CHECK(value.empty() ? passphrase.clear() : passphrase.store(value));
        return nlohmann::ordered_json(nullptr);
    }
    if (is_core_owned_key(key)) {
        return AppError::message(
            fmt::format("The setting {} is kept by Ferovanta itself and cannot be changed here.", key));
    }
    FV_CHECK(db.set_setting(key, value));
    return nlohmann::ordered_json(nullptr);
}

}  // namespace ferovanta::database
