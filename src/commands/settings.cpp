/*
 * Reads and changes settings through the database layer, lending it a passphrase store tied to the
 * host's data folder. Both commands look the folder up on each call and build a short-lived store
 * on the stack, so no store is shared between calls. The database layer decides when to use that
 * store; nothing here looks at which key is being set.
 */
#include "commands/settings.hpp"

#include <filesystem>

#include "backup/secrets.hpp"
#include "database/db.hpp"
#include "database/settings.hpp"
#include "services/limits.hpp"
#include "services/validation.hpp"

namespace ferovanta::commands {

namespace fs = std::filesystem;

namespace {

// The passphrase store of one data folder.
class FolderPassphraseStore final : public database::PassphraseStore {
public:
    explicit FolderPassphraseStore(fs::path dir) : dir_(std::move(dir)) {}
    Result<bool> exists() override {
        std::error_code ec;
        // The `error_code` overload does not throw: an error while checking comes back as false,
        // the same as a file that is not there.
        return fs::exists(secrets::passphrase_file(dir_), ec);
    }
    Status store(std::string_view value) override { return secrets::store_backup_passphrase(dir_, value); }
    Status clear() override { return secrets::store_backup_passphrase(dir_, ""); }

private:
    fs::path dir_;
};

}  // namespace

Result<nlohmann::ordered_json> get_settings(const Call& call) {
    FV_ASSIGN(std::string dir, call.host.app_data_dir());
    // The braces matter: with round brackets this line would declare a function named `store`
    // instead of an object.
    FolderPassphraseStore store{fs::path(dir)};
    return database::get_settings(call.args.db(), store);
}

Result<nlohmann::ordered_json> set_setting(const Call& call) {
    const std::string& key = call.args.text("key");
    const std::string& value = call.args.text("value");
    // Before anything is locked or stored, the passphrase's own store included.
    FV_CHECK(services::validation::ensure_fits("Setting key", key, services::limits::text::kSettingKey));
    // The key is not examined here, so this limit holds for a passphrase as much as for an
    // ordinary setting.
    FV_CHECK(services::validation::ensure_fits("Setting value", value, services::limits::text::kSettingValue));
    FV_ASSIGN(std::string dir, call.host.app_data_dir());
    FolderPassphraseStore store{fs::path(dir)};
    return database::set_setting(call.args.db(), key, value, store);
}

}  // namespace ferovanta::commands
