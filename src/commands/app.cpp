#include "commands/app.hpp"

#include <charconv>

#include "backup/local.hpp"
#include "backup/secrets.hpp"
#include "database/db.hpp"
#include "database/settings.hpp"
#include "drive/token.hpp"
#include "logging/log.hpp"
#include "net/origin.hpp"
#include "platform/opener.hpp"
#include "services/exports/exports.hpp"
#include "services/limits.hpp"
#include "services/validation.hpp"
#include "shellconfig/identity.hpp"
#include "util/text.hpp"

namespace ferovanta::commands {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

Result<std::int64_t> schema_version(database::Db& db) {
    return db.read([](database::Conn& c) { return c.query_value<std::int64_t>("PRAGMA user_version"); });
}

// One settings row under the lock; a failed read counts as absent.
std::optional<std::string> setting(database::Db& db, std::string_view key) {
    auto r = db.read([&](database::Conn& c) {
        return c.query_optional_value<std::optional<std::string>>("SELECT value FROM settings WHERE key = ?1", {key});
    });
    if (!r.ok() || !r.value()) return std::nullopt;
    return *r.value();
}

// A signed decimal integer after trimming, as the backup marks are written.
std::optional<std::int64_t> parse_i64(const std::string& text) { return util::parse_decimal_i64(text); }

}  // namespace

Result<json> greet(const Call& call) {
    const std::string& name = call.args.text("name");
    // The log keeps a bounded line whatever the caller sends; the answer still greets the whole name.
    const std::string_view logged = services::validation::first_characters(name, services::limits::text::kLoggedName);
    logging::info("commands", "greet invoked (name = {}{})", logged, logged.size() < name.size() ? "…" : "");
    return json("Hello, " + name + "! The Ferovanta backend is alive.");
}

Result<json> db_health(const Call& call) {
    FV_ASSIGN(json health, database::db_health(call.args.db()));
    return health;
}

Result<json> app_diagnostics(const Call& call) {
    FV_ASSIGN(fs::path data_dir, data_folder(call));
    database::Db& db = call.args.db();
    FV_ASSIGN(std::int64_t version, schema_version(db));
    const bool backup_configured = fs::exists(secrets::passphrase_file(data_dir));
    const auto last_backup = setting(db, "last_local_backup_at");
    const auto last_verify = setting(db, "last_verify_ok");
    const auto copy_dir = setting(db, "backup_copy_dir");
    // Without its id the shop can still see the rest; the id file is left for a person to mend.
    auto computer_id = secrets::computer_id(data_dir);
    if (!computer_id.ok()) logging::error("app", "no Computer ID: {}", computer_id.error().display());

    json out;
    out["app_name"] = std::string(shellconfig::kProductName);
    out["vendor"] = std::string(shellconfig::kVendor);
    out["version"] = std::string(shellconfig::kVersion);
    out["drive_configured"] = drive::configured();
    // A build without an address for a service says so here, so its pages can say so before
    // anything is pressed. The online backups and the trade relay share the maker's address.
    const bool maker = net::base(net::Service::Maker).has_value();
    out["cloud_configured"] = maker;
    out["trade_configured"] = maker;
    out["update_configured"] = net::base(net::Service::Update).has_value();
    out["app_data_dir"] = data_dir.string();
    out["database_path"] = db.path().string();
    out["backups_dir"] = backup::backups_dir(db.path()).string();
    out["exports_dir"] = services::exports::exports_dir(db).string();
    out["logs_dir"] = (data_dir / "logs").string();
    out["schema_version"] = version;
    out["backup_configured"] = backup_configured;
    const auto parsed = last_backup ? parse_i64(*last_backup) : std::nullopt;
    out["last_backup_at"] = parsed ? json(*parsed) : json(nullptr);
    out["last_verify_ok"] = last_verify ? json(*last_verify == "1") : json(nullptr);
    out["backup_copy_dir"] = copy_dir && !util::trim_ws(*copy_dir).empty() ? json(*copy_dir) : json(nullptr);
    // A staged restore replaces everything at the next start, including what is entered until then.
    std::error_code ec;
    out["restore_pending"] = fs::exists(backup::staged_restore_path(db.path()), ec);
    out["computer_id"] = computer_id.ok() ? json(computer_id.value()) : json(nullptr);
    return out;
}

Status open_in_explorer(const fs::path& folder) {
    auto r = platform::open_with_desktop(folder.string());
    if (!r.ok()) return AppError::message("Could not open the folder: " + r.error().payload());
    return {};
}

Result<json> open_app_folder(const Call& call) {
    FV_ASSIGN(fs::path data_dir, data_folder(call));
    const std::string& folder = call.args.text("folder");
    fs::path target;
    if (folder == "data") {
        target = data_dir;
    } else if (folder == "logs") {
        target = data_dir / "logs";
    } else if (folder == "backups") {
        target = backup::backups_dir(call.args.db().path());
    } else {
        return AppError::message("Unknown folder");
    }
    FV_CHECK(open_in_explorer(target));
    return json(nullptr);
}

Result<json> open_external(const Call& call) {
    const std::string url = util::trim_ws(call.args.text("url"));
    const bool web = url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0;
    // A control character could smuggle a second line or argument to the opener.
    bool control = false;
    for (unsigned char c : url) control = control || c < 0x20 || c == 0x7F;
    if (!web || control) return AppError::message("Only web links can be opened");
    auto r = platform::open_with_desktop(url);
    if (!r.ok()) return AppError::message("Could not open the link: " + r.error().payload());
    return json(nullptr);
}

Result<json> window_material(const Call& call) {
    const WindowMaterialStatus s = call.host.apply_window_material(call.window, call.args.flag("enabled"));
    json out;
    out["supported"] = s.supported;
    out["active"] = s.active;
    return out;
}

Result<json> app_restart(const Call& call) {
    call.host.request_restart();
    return json(nullptr);
}

}  // namespace ferovanta::commands
