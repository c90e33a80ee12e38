// The start-up hook and the exit callback, called by the window shell (and the test server).
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>

#include "error.hpp"

namespace ferovanta::database {
class Db;
}

namespace ferovanta::lib {

// The shell's managed state: one Db, registered once by the start-up hook.
class AppState {
public:
    std::shared_ptr<database::Db> db() const {
        std::lock_guard lock(mutex_);
        return db_;
    }
    void manage(std::shared_ptr<database::Db> db) {
        std::lock_guard lock(mutex_);
        db_ = std::move(db);
    }

    // Kept for as long as this run uses its data folder (the run lock of lib/leftovers.hpp).
    void keep(std::shared_ptr<const void> hold) {
        std::lock_guard lock(mutex_);
        hold_ = std::move(hold);
    }

    // How long the maintenance task waits between passes (the test server may shorten it).
    std::chrono::seconds maintenance_period{600};

private:
    mutable std::mutex mutex_;
    std::shared_ptr<database::Db> db_;
    std::shared_ptr<const void> hold_;
};

// Prepares the data folder, logging and the database, then registers Db. `data_dir` is the
// resolved data folder (or its resolution error). An error ends the process with
// "Failed to setup app: error encountered during setup hook: {}".
Status setup(AppState& state, const Result<std::filesystem::path>& data_dir);

// The shell reports an exit request (last window closed, or an exit asked for): the backup on
// exit runs here, before the process ends.
void on_exit_requested(AppState& state);

// A restart: the exit request's backup, then the books folded and closed for the new instance.
// Call after the runtime has stopped.
void hand_over_for_restart(AppState& state);

}  // namespace ferovanta::lib
