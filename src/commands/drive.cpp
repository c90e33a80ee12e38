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
    FV_CHECK(drive::api::upload_backup_file(token_dir, name, backup::backups_dir(db->path()) / name));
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
    // Into a temporary file of the data folder, used only once the download completed.
    FV_ASSIGN(util::TempFile download, util::TempFile::create(data_dir, backup::kDownloadPrefix));
    FV_CHECK(drive::api::download_file_into(data_dir, call.args.text("file_id"), download.sink()));
    FV_CHECK(download.file().rewind());
    FV_ASSIGN(auto db, managed_db(call, "drive_restore"));
    FV_CHECK(backup::stage_restore_file(db->path(), download.file(), passphrases));
    return json(nullptr);
}

}  // namespace ferovanta::commands
