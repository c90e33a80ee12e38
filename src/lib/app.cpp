#include "lib/app.hpp"

#include <system_error>

#include "backup/secrets.hpp"
#include "commands/runtime.hpp"
#include "database/db.hpp"
#include "database/migrations.hpp"
#include "database/seed.hpp"
#include "database/settings.hpp"
#include "lib/leftovers.hpp"
#include "lib/restore.hpp"
#include "logging/log.hpp"
#include "scheduler/scheduler.hpp"
#include "services/stock/rebuild.hpp"
#include "shellconfig/identity.hpp"

namespace ferovanta::lib {

namespace fs = std::filesystem;

namespace {

// Set while a re-cost owed by an old schema has not finished, so a failed one runs again at the
// next start instead of being forgotten once the schema reads as current.
constexpr std::string_view kRecostPending = "stock_recost_pending";

Status recost_if_owed(database::Db& db, std::int64_t starting_version) {
    const bool from_old_schema = starting_version >= 1 && starting_version <= 4;
    if (from_old_schema) FV_CHECK(db.set_setting(kRecostPending, "1"));
    auto owed = db.read([](database::Conn& c) -> Result<bool> {
        FV_ASSIGN(std::optional<std::string> value, database::get_setting(c, kRecostPending));
        return value.has_value() && value->compare("1") == 0;
    });
    if (!owed.ok()) return owed.take_error();
    if (!owed.value()) return {};
    FV_ASSIGN(std::int64_t changed, services::stock::rebuild_all(db));
    logging::info("database", "re-costed stock in date order ({} products changed)", changed);
    return db.write([](database::Tx& tx) -> Status {
        FV_CHECK(tx.execute("DELETE FROM settings WHERE key = ?1", {kRecostPending}));
        return {};
    });
}

void move_plain_passphrase(database::Db& db, const fs::path& data_dir) {
    auto legacy = db.legacy_backup_passphrase();
    if (!legacy.ok()) {
        logging::warn("app", "could not migrate stored secrets: {}", legacy.error().display());
        return;
    }
    if (!legacy.value()) return;
    const std::string& value = *legacy.value();
    if (!value.empty() && !fs::exists(secrets::passphrase_file(data_dir))) {
        if (auto st = secrets::store_backup_passphrase(data_dir, value); !st.ok()) {
            logging::warn("app", "could not migrate stored secrets: {}", st.error().display());
            return;
        }
    }
    if (auto st = db.forget_legacy_backup_passphrase(); !st.ok())
        logging::warn("app", "could not migrate stored secrets: {}", st.error().display());
}

// The copy folder the user chose, when it is set and there (a drive may be unplugged).
void sweep_copy_folder_of(database::Db& db, const fs::path& data_dir) {
    auto folder = db.read([](database::Conn& c) { return database::get_setting(c, "backup_copy_dir"); });
    if (!folder.ok()) return;
    const auto text = scheduler::non_blank(folder.value());
    std::error_code ec;
    if (text && fs::is_directory(fs::path(*text), ec)) sweep_copy_folder(fs::path(*text), data_dir);
}

}  // namespace

Status setup(AppState& state, const Result<fs::path>& data_dir) {
    // Logging first: a data folder that cannot be resolved only means no log file.
    logging::init(data_dir.ok() ? std::optional<fs::path>(data_dir.value()) : std::nullopt);
    logging::info("app", "{} {} starting", shellconfig::kProductName, shellconfig::kVersion);
    if (!data_dir.ok()) return AppError::init("cannot resolve app data dir: " + data_dir.error().payload());
    const fs::path& dir = data_dir.value();
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return AppError::io(ec.value());

    // Before anything else uses the folders: what a run killed half-way left there goes first.
    // The hold is taken before the books are opened or replaced: only a start that finds no other
    // run on the folder sweeps it or swaps a staged restore in. Beside a running copy, the books
    // it is writing stay its own, and its staged restore waits for a start after it has closed.
    const std::shared_ptr<DataFolderHold> hold = DataFolderHold::take(dir);
    if (hold->alone()) {
        sweep_data_folder(dir);
        FV_CHECK(apply_staged_restore(dir));
    } else if (std::error_code ignored; fs::exists(staged_restore_file(dir), ignored)) {
        logging::info("database", "a staged restore waits until the running copy of the program has closed");
    }

    FV_ASSIGN(std::shared_ptr<database::Db> db, database::Db::open(dir / "ferovanta.db"));
    FV_ASSIGN(std::int64_t starting_version, database::run_migrations(*db));
    FV_CHECK(recost_if_owed(*db, starting_version));
    FV_CHECK(database::seed::run(*db));
    logging::info("database", "database ready");

    if (hold->alone()) sweep_copy_folder_of(*db, dir);
    hold->share();
    state.keep(hold);

    state.manage(db);
    move_plain_passphrase(*db, dir);
    // The window material has no Linux counterpart: the window is opaque.
    scheduler::start(commands::runtime_pool(), db, state.maintenance_period);
    logging::info("app", "startup complete");
    return {};
}

void on_exit_requested(AppState& state) {
    if (auto db = state.db()) scheduler::backup_on_exit(*db);
}

void hand_over_for_restart(AppState& state) {
    on_exit_requested(state);
    // The new instance must find the books whole and unlocked: fold the write-ahead log in and
    // close the file before this process image is replaced.
    if (auto db = state.db()) {
        if (auto st = db->close_for_handover(); !st.ok())
            logging::warn("app", "could not close the database before restarting: {}", st.error().display());
    }
}

}  // namespace ferovanta::lib
