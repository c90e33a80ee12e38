#include "commands/cloud.hpp"

#include "backup/local.hpp"
#include "backup/secrets.hpp"
#include "cloud/client.hpp"
#include "database/db.hpp"
#include "database/settings.hpp"
#include "util/files.hpp"
#include "util/time.hpp"

namespace ferovanta::commands {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

Result<json> cloud_status(const Call&) { return json{{"included", true}}; }

Result<json> cloud_backup_now(const Call& call) {
    FV_ASSIGN(fs::path data_dir, data_folder(call));
    FV_ASSIGN(std::string passphrase, backup::resolve_passphrase(data_dir, call.args.opt_text("passphrase")));
    database::Db& db = call.args.db();
    // A manual backup records no backup time: the automatic schedule goes on as if it had not
    // been made, apart from the upload time below.
    FV_ASSIGN(std::string name, backup::create_backup(db, passphrase));
    // A failed upload leaves the new local file where it is.
    FV_ASSIGN(cloud::CloudBackup uploaded,
              cloud::upload_backup_file(data_dir, name, backup::backups_dir(db.path()) / name));
    const std::string now = std::to_string(unix_now_secs());
    // The backup is at the service whatever happens here; a failed write only means the next
    // automatic upload comes sooner.
    (void)db.write([&](database::Tx& tx) { return database::put_setting(tx, "last_cloud_backup_at", now); });
    return uploaded.to_json();
}

Result<json> cloud_list(const Call& call) {
    FV_ASSIGN(fs::path data_dir, data_folder(call));
    FV_ASSIGN(std::vector<cloud::CloudBackup> items, cloud::list_backups(data_dir));
    json out = json::array();
    for (const auto& item : items) out.push_back(item.to_json());
    return out;
}

Result<json> cloud_restore(const Call& call) {
    FV_ASSIGN(fs::path data_dir, data_folder(call));
    // Before any traffic: a missing passphrase costs no download.
    FV_ASSIGN(auto passphrases, backup::opening_passphrases(data_dir, call.args.opt_text("passphrase")));
    const fs::path& db_path = call.args.db().path();
    // Into a temporary file of the data folder, used only once its length and digest matched.
    FV_ASSIGN(util::TempFile download, util::TempFile::create(data_dir, backup::kDownloadPrefix));
    FV_CHECK(cloud::download_backup_into(data_dir, call.args.text("backup_id"), download.sink()));
    FV_CHECK(download.file().rewind());
    FV_CHECK(backup::stage_restore_file(db_path, download.file(), passphrases));
    return json(nullptr);
}

}  // namespace ferovanta::commands
