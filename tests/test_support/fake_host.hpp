// A host for command-level tests: a freshly migrated and seeded database in its own temporary
// data folder (or a given one), and no window.
#pragma once

#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "commands/dispatch.hpp"
#include "database/db.hpp"
#include "database/migrations.hpp"
#include "database/seed.hpp"
#include "test_support/temp_dir.hpp"

namespace ferovanta::test_support {

class FakeHost : public commands::Host {
public:
    FakeHost() : own_dir_(std::make_unique<TempDir>()), dir_(own_dir_->path()) {
        auto opened = database::Db::open(own_dir_->db_path());
        EXPECT_TRUE(opened.ok());
        if (!opened.ok()) return;
        db_ = opened.value();
        EXPECT_TRUE(database::run_migrations(*db_).ok());
        EXPECT_TRUE(database::seed::run(*db_).ok());
    }
    explicit FakeHost(std::shared_ptr<database::Db> db, std::filesystem::path dir = {})
        : db_(std::move(db)), dir_(std::move(dir)) {}

    std::shared_ptr<database::Db> db() override { return db_; }
    Result<std::string> app_data_dir() override { return dir_.string(); }
    void request_restart() override { ++restarts; }
    commands::WindowMaterialStatus apply_window_material(std::string_view, bool) override { return {}; }

    int restarts = 0;

private:
    std::unique_ptr<TempDir> own_dir_;
    std::shared_ptr<database::Db> db_;
    std::filesystem::path dir_;
};

}  // namespace ferovanta::test_support
