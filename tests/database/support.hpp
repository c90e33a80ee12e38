// Shared helpers of the database tests: temporary folders, log capture, databases built at an
// older schema version from the migration scripts themselves, and schema snapshots.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "database/db.hpp"
#include "test_support/temp_dir.hpp"
#include "database/migrations.hpp"
#include "logging/log.hpp"
#include "util/time.hpp"

namespace ferovanta::database::testing {

using TempDir = ferovanta::test_support::TempDir;

// Collects what the log writes to the console while it lives.
class LogCapture {
public:
    // Logging is set up before the capture starts, so the capture takes in what is logged from
    // then on. GoogleTest allows one stdout capture at a time, so two of these objects must not be
    // alive together unless text() has already ended the first.
    LogCapture() {
        logging::init(std::nullopt);
        ::testing::internal::CaptureStdout();
    }
    // Ends the capture (once) and gives what was written.
    const std::string& text() {
        // GetCapturedStdout may run only once per capture. The flag makes later calls, the
        // destructor's included, return the saved text. Lines logged after the first call are
        // therefore not in it.
        if (!done_) {
            text_ = ::testing::internal::GetCapturedStdout();
            done_ = true;
        }
        return text_;
    }
    // Gives stdout back even when a failed assertion leaves the test before text() was called.
    ~LogCapture() { (void)text(); }

private:
    bool done_ = false;
    std::string text_;
};

// Counts overlapping matches, because each search resumes one character after the last hit: "aa"
// is found twice in "aaa". An empty needle matches at every position and at the end, so "ab" gives
// 3.
inline std::size_t count_of(const std::string& haystack, std::string_view needle) {
    std::size_t n = 0;
    for (auto pos = haystack.find(needle); pos != std::string::npos; pos = haystack.find(needle, pos + 1)) ++n;
    return n;
}

// Answers null after recording the failure, so the caller has to test the pointer before using it.
// ADD_FAILURE is used because the ASSERT macros need a function that returns void.
inline std::shared_ptr<Db> open_db(const std::filesystem::path& path) {
    auto db = Db::open(path);
    if (!db.ok()) {
        ADD_FAILURE() << db.error().display();
        return nullptr;
    }
    return db.value();
}

// Applies one migration script the way the release that brought it did: the script with its
// schema_migrations row and user_version, in one transaction.
inline void apply_migration(Db& db, const migrations::Migration& m) {
    // Declared before the transaction so that it is destroyed after it: the lock must cover the
    // transaction's whole life.
    Guard locked = db.lock();
    auto begun = locked.begin();
    ASSERT_TRUE(begun.ok()) << begun.error().display();
    Tx& tx = begun.value().tx();
    const Status script = tx.execute_batch(m.sql);
    ASSERT_TRUE(script.ok()) << "migration " << m.version << ": " << script.error().display();
    ASSERT_TRUE(tx.execute("INSERT INTO schema_migrations (version, name, applied_at) VALUES (?1, ?2, ?3)",
                           {m.version, m.name, unix_now_millis()})
                    .ok());
    ASSERT_TRUE(tx.execute_batch(fmt::format("PRAGMA user_version={}", m.version)).ok());
    ASSERT_TRUE(begun.value().commit().ok());
}

// Applies the first `version` migration scripts the way a release of that version left the
// database.
inline void build_at_version(Db& db, std::int64_t version) {
    // Stopping at the first higher version relies on all() being in ascending order. With version
    // 3, the scripts up to 3 run and the first one above it ends the loop.
    for (const auto& m : migrations::all()) {
        if (m.version > version) break;
        apply_migration(db, m);
        // A failed ASSERT inside apply_migration returns from that function only. Without this
        // check the next script would run on a half-built schema.
        if (::testing::Test::HasFatalFailure()) return;
    }
}

inline std::int64_t user_version(Db& db) {
    auto v = db.read([](Conn& c) { return migrations::schema_version(c); });
    EXPECT_TRUE(v.ok());
    // -1 stands in for a version that could not be read; the failure is already recorded and the
    // test runs on.
    return v.ok() ? v.value() : -1;
}

// Serves any query whose single value is an integer, not just COUNT: the settings tests read
// updated_at with it. A failed query gives -1, which no row count can equal.
inline std::int64_t count(Db& db, const std::string& sql) {
    auto v = db.read([&](Conn& c) { return c.query_value<std::int64_t>(sql); });
    EXPECT_TRUE(v.ok()) << sql << ": " << (v.ok() ? "" : v.error().display());
    return v.ok() ? v.value() : -1;
}

// Runs raw SQL on the connection that read lends, so tests can plant rows that the settings
// functions would not write, such as a NULL value. A failure ends this helper, not the calling
// test.
inline void exec(Db& db, const std::string& sql) {
    auto s = db.read([&](Conn& c) { return c.execute_batch(sql); });
    ASSERT_TRUE(s.ok()) << sql << ": " << s.error().display();
}

// Every object of the schema with its SQL text, in a fixed order.
inline std::vector<std::string> schema_objects(Db& db) {
    // Automatic indexes have a NULL sql column, hence the IFNULL. As the SQL text is part of each
    // line, two schemas of equal shape but different spelling differ here; schema_shape is the
    // looser comparison.
    auto rows = db.read([](Conn& c) {
        return c.query_all("SELECT type, name, tbl_name, IFNULL(sql, '') FROM sqlite_master ORDER BY type, name", {},
                           [](const Row& r) {
                               return r.get<std::string>(0) + " " + r.get<std::string>(1) + " on " +
                                      r.get<std::string>(2) + ": " + r.get<std::string>(3);
                           });
    });
    EXPECT_TRUE(rows.ok());
    return rows.ok() ? rows.value() : std::vector<std::string>{};
}

// The shape of the schema as SQLite reports it (columns, defaults, keys, indexes), independent
// of how the CREATE and ALTER statements were spelt.
inline std::vector<std::string> schema_shape(Db& db) {
    // Filled from inside the lambda, whose own result is only a Status. If a query fails midway,
    // the lines gathered so far are returned and the failure is recorded.
    std::vector<std::string> out;
    auto s = db.read([&](Conn& c) -> Status {
        FV_ASSIGN(auto tables, c.query_all("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                                           "'sqlite_%' ORDER BY name",
                                           {}, [](const Row& r) { return r.get<std::string>(0); }));
        for (const auto& t : tables) {
            FV_ASSIGN(auto strict, c.query_value<std::int64_t>("SELECT strict FROM pragma_table_list WHERE name = ?1",
                                                               {t}));
            out.push_back(fmt::format("table {} strict={}", t, strict));
            FV_ASSIGN(auto cols,
                      c.query_all("SELECT cid, name, type, \"notnull\", IFNULL(dflt_value, '<none>'), pk "
                                  "FROM pragma_table_xinfo(?1)",
                                  {t}, [&](const Row& r) {
                                      return fmt::format("  col {} {} {} notnull={} default={} pk={}",
                                                         r.get<std::int64_t>(0), r.get<std::string>(1),
                                                         r.get<std::string>(2), r.get<std::int64_t>(3),
                                                         r.get<std::string>(4), r.get<std::int64_t>(5));
                                  }));
            out.insert(out.end(), cols.begin(), cols.end());
            // The names are quoted because they are SQL keywords. A reference that names no column
            // has a NULL "to" and is written with empty brackets, as in "items()". Sorting by
            // column removes the effect of declaration order.
            FV_ASSIGN(auto fks, c.query_all("SELECT \"from\", \"table\", IFNULL(\"to\", '') FROM "
                                            "pragma_foreign_key_list(?1) ORDER BY \"from\"",
                                            {t}, [](const Row& r) {
                                                return fmt::format("  fk {} -> {}({})", r.get<std::string>(0),
                                                                   r.get<std::string>(1), r.get<std::string>(2));
                                            }));
            out.insert(out.end(), fks.begin(), fks.end());
        }
        // Indexes that SQLite makes itself for keys are left out by their sqlite_ prefix. The
        // others carry their CREATE INDEX text, so for them the spelling does count.
        FV_ASSIGN(auto indexes,
                  c.query_all("SELECT name, tbl_name, IFNULL(sql, '') FROM sqlite_master WHERE type = 'index' "
                              "AND name NOT LIKE 'sqlite_%' ORDER BY name",
                              {}, [](const Row& r) {
                                  return fmt::format("index {} on {}: {}", r.get<std::string>(0),
                                                     r.get<std::string>(1), r.get<std::string>(2));
                              }));
        out.insert(out.end(), indexes.begin(), indexes.end());
        return {};
    });
    EXPECT_TRUE(s.ok()) << (s.ok() ? "" : s.error().display());
    return out;
}

}  // namespace ferovanta::database::testing
