/*
 * Runs the local backup commands and shapes their results as JSON. Where a handler needs the data
 * folder and a passphrase, it gets them before it touches a backup, and the first step that fails
 * ends the command with its error. Creating takes one passphrase, while verifying and restoring
 * hand on a set to try. Restoring only stages the file here; the books change at the next start.
 */
#include "commands/backup.hpp"

#include "backup/local.hpp"
#include "backup/secrets.hpp"
#include "database/db.hpp"
#include "logging/log.hpp"
#include "scheduler/scheduler.hpp"

namespace ferovanta::commands {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

// An absent value becomes null, so the key is in the answer either way.
json optional_int(const std::optional<std::int64_t>& v) { return v ? json(*v) : json(nullptr); }

json report_json(const backup::VerifyReport& r) {
    json out = json::object();
    out["file"] = r.file;
    out["ok"] = r.ok;
    out["detail"] = r.detail;
    out["schema_version"] = optional_int(r.schema_version);
    out["sales"] = optional_int(r.sales);
    out["products"] = optional_int(r.products);
    return out;
}

}  // namespace

Result<json> backup_create(const Call& call) {
    FV_ASSIGN(fs::path data_dir, data_folder(call));
    FV_ASSIGN(std::string passphrase, backup::resolve_passphrase(data_dir, call.args.opt_text("passphrase")));
    database::Db& db = call.args.db();
    // A manual backup records no time: the automatic schedule and its change test go on as if it
    // had not been made.
    FV_ASSIGN(std::string name, backup::create_backup(db, passphrase));
    // The backup exists by now, so nothing from here on fails the command: an unreadable setting
    // or a blank folder skips the copy, and a failed copy is only logged.
    auto copy_dir = scheduler::get_setting(db, "backup_copy_dir");
    if (copy_dir.ok()) {
        if (auto folder = scheduler::non_blank(copy_dir.value())) {
            if (auto st = scheduler::copy_backup_to_folder(*folder, db.path(), name); !st.ok())
                logging::warn("backup", "could not copy backup to {}: {}", *folder, st.error().display());
        }
    }
    return json(name);
}

Result<json> backup_list(const Call& call) {
    FV_ASSIGN(auto entries, backup::list_backups(call.args.db().path()));
    // Starts as an array, so that no backups answer [] and not null.
    json out = json::array();
    for (const auto& e : entries) {
        json row = json::object();
        row["file"] = e.file;
        row["size"] = e.size;
        row["created_at"] = e.created_at;
        out.push_back(std::move(row));
    }
    return out;
}

Result<json> backup_location(const Call& call) { return json(backup::backups_dir(call.args.db().path()).string()); }

Result<json> backup_verify(const Call& call) {
    FV_ASSIGN(fs::path data_dir, data_folder(call));
    FV_ASSIGN(auto passphrases, backup::opening_passphrases(data_dir, call.args.opt_text("passphrase")));
    FV_ASSIGN(backup::VerifyReport report, backup::verify_backup(call.args.db().path(), call.args.text("file"), passphrases));
    // A report whose ok is false is still a successful answer; an error means that no report could
    // be made.
    return report_json(report);
}

Result<json> backup_restore(const Call& call) {
    FV_ASSIGN(fs::path data_dir, data_folder(call));
    FV_ASSIGN(auto passphrases, backup::opening_passphrases(data_dir, call.args.opt_text("passphrase")));
    const fs::path& db_path = call.args.db().path();
    // Opened once, and staging reads from this handle.
    FV_ASSIGN(const util::FileHandle sealed, backup::open_backup_file(db_path, call.args.text("file")));
    FV_CHECK(backup::stage_restore_file(db_path, sealed, passphrases));
    return json(nullptr);
}

}  // namespace ferovanta::commands
