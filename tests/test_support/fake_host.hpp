// A host for command-level tests: a Db in a temporary folder (when one is attached), no window.
#pragma once

#include <filesystem>
#include <memory>

#include "commands/dispatch.hpp"

namespace ferovanta::test_support {

class FakeHost : public commands::Host {
public:
    FakeHost() = default;
    explicit FakeHost(std::shared_ptr<database::Db> db, std::filesystem::path dir = {})
        : db_(std::move(db)), dir_(std::move(dir)) {}

    std::shared_ptr<database::Db> db() override {
        // Commands that declare Db need something registered; tests that never reach a body can
        // run without opening a database, so hand out a handle that must not be dereferenced.
        if (db_) return db_;
        return std::shared_ptr<database::Db>(std::shared_ptr<void>(), reinterpret_cast<database::Db*>(&sentinel_));
    }
    Result<std::string> app_data_dir() override { return dir_.string(); }
    void request_restart() override { ++restarts; }
    commands::WindowMaterialStatus apply_window_material(std::string_view, bool) override { return {}; }

    int restarts = 0;

private:
    std::shared_ptr<database::Db> db_;
    std::filesystem::path dir_;
    int sentinel_ = 0;
};

}  // namespace ferovanta::test_support
