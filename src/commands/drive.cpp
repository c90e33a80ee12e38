#include "commands/drive.hpp"

#include "backup/local.hpp"
#include "backup/secrets.hpp"
#include "database/db.hpp"
#include "drive/api.hpp"
#include "drive/oauth.hpp"
#include "drive/token.hpp"

namespace ferovanta::commands {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

Result<fs::path> data_folder(const Call& call) {
    FV_ASSIGN(std::string dir, call.host.app_data_dir());
    return fs::path(dir);
}

// The books are the shell's managed state; these commands take them only for their path and the
// backup's snapshot, never across a wait on Google.
Result<std::shared_ptr<database::Db>> managed_db(const Call& call, std::string_view command) {
    auto db = call.host.db();
    if (!db) return AppError::message("state not managed for field `db` on command `" + std::string(command) + "`");
    return db;
}

}  // namespace

Result<json> drive_status(const Call& call) {
    json out = json::object();
    out["configured"] = drive::configured();
    out["connected"] = false;
    if (!drive::configured()) return out;
    FV_ASSIGN(fs::path data_dir, data_folder(call));
    out["connected"] = drive::load_token(data_dir).has_value();
    return out;
}

Result<json> drive_connect(const Call& call) {
    FV_ASSIGN(fs::path data_dir, data_folder(call));
    FV_CHECK(drive::oauth::sign_in(data_dir));
    return json(nullptr);
}

Result<json> drive_disconnect(const Call& call) {
    FV_ASSIGN(fs::path data_dir, data_folder(call));
    drive::delete_token(data_dir);
    return json(nullptr);
}

Result<json> drive_backup_now(const Call& call) {
    FV_ASSIGN(fs::path data_dir, data_folder(call));
    FV_ASSIGN(std::string passphrase, backup::resolve_passphrase(data_dir, call.args.opt_text("passphrase")));
    FV_ASSIGN(auto db, managed_db(call, "drive_backup_now"));
    // A manual backup: no copy to the second folder, no time recorded.
    FV_ASSIGN(std::string name, backup::create_backup(*db, passphrase));
    const fs::path token_dir = db->path().parent_path();
    if (token_dir.empty()) return AppError::message("Invalid database path");
    FV_ASSIGN(backup::Bytes bytes, backup::read_backup_file(db->path(), name));
    FV_CHECK(drive::api::upload_backup(token_dir, name, bytes));
    return json(name);
}

Result<json> drive_list(const Call& call) {
    FV_ASSIGN(fs::path data_dir, data_folder(call));
    FV_ASSIGN(auto files, drive::api::list_backups(data_dir));
    json out = json::array();
    for (const auto& f : files) out.push_back(f.to_json());
    return out;
}

Result<json> drive_restore(const Call& call) {
    FV_ASSIGN(fs::path data_dir, data_folder(call));
    // The same passphrases a local restore tries: a stored one keeps its spaces, a typed one not.
    FV_ASSIGN(auto passphrases, backup::opening_passphrases(data_dir, call.args.opt_text("passphrase")));
    FV_ASSIGN(std::string content, drive::api::download_file(data_dir, call.args.text("file_id")));
    backup::Bytes data(content.begin(), content.end());
    content = std::string();
    FV_ASSIGN(backup::Bytes image, backup::decrypt_backup_any(data, passphrases));
    data = backup::Bytes();
    FV_ASSIGN(auto db, managed_db(call, "drive_restore"));
    FV_CHECK(backup::stage_restore(db->path(), image));
    return json(nullptr);
}

}  // namespace ferovanta::commands
