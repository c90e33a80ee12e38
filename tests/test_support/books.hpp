// A fresh, migrated and seeded set of books in a temporary data folder, reached through the
// dispatcher exactly as the pages reach it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/dispatch.hpp"
#include "database/db.hpp"
#include "database/migrations.hpp"
#include "database/seed.hpp"
#include "test_support/fake_host.hpp"
#include "test_support/temp_dir.hpp"

namespace ferovanta::test_support {

struct Books {
    TempDir dir;
    std::shared_ptr<database::Db> db;
    std::unique_ptr<FakeHost> host;

    Books() {
        auto opened = database::Db::open(dir.db_path());
        EXPECT_TRUE(opened.ok()) << (opened.ok() ? "" : opened.error().display());
        if (!opened.ok()) return;
        db = opened.value();
        auto migrated = database::run_migrations(*db);
        EXPECT_TRUE(migrated.ok()) << (migrated.ok() ? "" : migrated.error().display());
        auto seeded = database::seed::run(*db);
        EXPECT_TRUE(seeded.ok()) << (seeded.ok() ? "" : seeded.error().display());
        host = std::make_unique<FakeHost>(db, dir.path());
    }

    // Sends one request through the dispatcher and gives its answer (synchronous commands answer
    // before the call returns).
    commands::Reply call(const std::string& name, nlohmann::ordered_json args = nlohmann::ordered_json::object()) {
        commands::Reply got{false, "no answer"};
        EXPECT_TRUE(commands::invoke_handler(
            *host, commands::Request{name, std::move(args), "main", [&](commands::Reply r) { got = std::move(r); }}))
            << name;
        // A list written as text reads back as the value the page gets.
        if (got.text) {
            got.value = nlohmann::ordered_json::parse(got.written_value());
            got.text.reset();
        }
        return got;
    }

    // The answer of a call that must succeed.
    nlohmann::ordered_json ok(const std::string& name, nlohmann::ordered_json args = nlohmann::ordered_json::object()) {
        commands::Reply r = call(name, std::move(args));
        EXPECT_TRUE(r.ok) << name << ": " << r.value.dump();
        return r.value;
    }

    // The user-facing text of a call that must fail: an AppError's message, or the bare string of
    // an argument error.
    std::string refusal(const std::string& name, nlohmann::ordered_json args = nlohmann::ordered_json::object()) {
        commands::Reply r = call(name, std::move(args));
        EXPECT_FALSE(r.ok) << name << " succeeded: " << r.value.dump();
        if (r.value.is_string()) return r.value.get<std::string>();
        if (r.value.is_object() && r.value.contains("message") && r.value["message"].is_string())
            return r.value["message"].get<std::string>();
        return r.value.dump();
    }

    // One integer from the database, for checks the commands do not answer.
    std::int64_t count(const std::string& sql) {
        auto r = db->read([&](database::Conn& c) { return c.query_value<std::int64_t>(sql); });
        EXPECT_TRUE(r.ok()) << sql << ": " << (r.ok() ? "" : r.error().display());
        return r.ok() ? r.value() : -1;
    }

    // Runs SQL that the tests need to set up a state no command reaches (a voucher row, a damaged
    // profile).
    void exec(const std::string& sql) {
        auto r = db->read([&](database::Conn& c) { return c.execute_batch(sql); });
        EXPECT_TRUE(r.ok()) << sql << ": " << (r.ok() ? "" : r.error().display());
    }
};

// The keys of a JSON object in their order.
inline std::vector<std::string> keys_of(const nlohmann::ordered_json& j) {
    std::vector<std::string> out;
    for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
    return out;
}

}  // namespace ferovanta::test_support
