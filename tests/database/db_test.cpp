/*
 * Runs the SQLite layer against real files in temporary folders and checks both what a call
 * answers and what is left in the books afterwards. Most tests begin with a migrated and seeded
 * file, change it inside a write transaction, and then count rows through separate reads. Work
 * inside a transaction reports failure by returning an error, which FV_CHECK and FV_ASSIGN pass up
 * to the write, while a thrown exception takes another path and marks the lock as poisoned. Tests
 * that hold a Guard query through its connection and leave alone the helpers that take the lock
 * themselves. The uuid tests at the end need no database and check format, uniqueness and
 * behaviour across fork.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <stdexcept>
#include <thread>

#include <sqlite3.h>

#include "database/db.hpp"
#include "database/migrations.hpp"
#include "database/seed.hpp"
#include "database/settings.hpp"
#include "database/uuid.hpp"
#include "support.hpp"

namespace ferovanta::database {
namespace {

using testing::count;
using testing::count_of;
using testing::exec;
using testing::LogCapture;
using testing::open_db;
using testing::TempDir;

// Must match the logged text character for character, dash included, because the tests count its
// occurrences. A changed wording would break the tests that expect 3 and 1, but the one that
// expects 0 would go on passing without checking anything.
constexpr std::string_view kPoisonedLine =
    "recovering a poisoned connection lock — an earlier command panicked mid-query";

// Seeding needs the tables, so the migrations come first. Callers must check for null, which is
// what a failed open gives. A failed migration or seed is recorded as a test failure, yet the
// handle is still returned, since ASSERT_ macros cannot be used in a function that returns a
// value. Many tests lean on the seeded ids, such as units 1 to 3 and tax rates 4 and 6.
std::shared_ptr<Db> ready_db(const TempDir& dir) {
    auto db = open_db(dir.db_path());
    if (!db) return nullptr;
    EXPECT_TRUE(run_migrations(*db).ok());
    EXPECT_TRUE(seed::run(*db).ok());
    return db;
}

TEST(DatabaseOpen, NewFileIsCreatedInWriteAheadModeAndLogged) {
    TempDir dir;
    // The capture starts before the open, or the line logged while opening would be missed.
    LogCapture log;
    auto db = open_db(dir.db_path());
    ASSERT_TRUE(db);
    EXPECT_NE(log.text().find("opening database at " + dir.db_path().string()), std::string::npos) << log.text();
    EXPECT_EQ(db->path(), dir.db_path());
    EXPECT_TRUE(std::filesystem::exists(dir.db_path()));
    // The side files appear once the first statement has run.
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM sqlite_master"), 0);
    // SQLite names its side files by adding a suffix to the whole file name, so the suffix is
    // appended to the string and the extension is not replaced. They are looked for while the
    // connection is open, because a clean close of the last connection removes them.
    EXPECT_TRUE(std::filesystem::exists(dir.db_path().string() + "-wal"));
    EXPECT_TRUE(std::filesystem::exists(dir.db_path().string() + "-shm"));
}

TEST(DatabaseOpen, ConnectionOptions) {
    TempDir dir;
    auto db = open_db(dir.db_path());
    ASSERT_TRUE(db);
    struct Case {
        const char* sql;
        const char* want;
    };
    const Case cases[] = {
        {"PRAGMA journal_mode", "wal"},
        {"SELECT CAST(foreign_keys AS TEXT) FROM pragma_foreign_keys", "1"},
        {"SELECT CAST(synchronous AS TEXT) FROM pragma_synchronous", "1"},  // NORMAL
        {"SELECT CAST(temp_store AS TEXT) FROM pragma_temp_store", "2"},    // MEMORY
        {"SELECT CAST(timeout AS TEXT) FROM pragma_busy_timeout", "5000"},
    };
    for (const auto& c : cases) {
        auto v = db->read([&](Conn& conn) { return conn.query_value<std::string>(c.sql); });
        ASSERT_TRUE(v.ok()) << c.sql << ": " << v.error().display();
        EXPECT_EQ(v.value(), c.want) << c.sql;
    }
}

TEST(DatabaseOpen, FailuresAreDatabaseErrors) {
    TempDir dir;
    {
        const auto garbage = dir.path() / "notes.db";
        // The temporary stream is closed at the end of the statement, so all 4096 bytes are on
        // disk before the open. SQLite reads the header lazily, so getting this error from open
        // shows that opening also touches the file's contents.
        std::ofstream(garbage) << std::string(4096, 'x');
        auto db = Db::open(garbage);
        ASSERT_FALSE(db.ok());
        EXPECT_EQ(db.error().display(), "Database error: file is not a database");
    }
    {
        // SQLite creates a missing file but not a missing folder. The payload is the bare message;
        // the "Database error: " prefix is added by display().
        auto db = Db::open(dir.path() / "missing-folder" / "ferovanta.db");
        ASSERT_FALSE(db.ok());
        EXPECT_EQ(db.error().kind(), AppError::Kind::Database);
        EXPECT_EQ(db.error().payload(), "unable to open database file");
    }
}

TEST(DatabaseWrite, CommitsTheWorkAndGivesItsResult) {
    TempDir dir;
    auto db = ready_db(dir);
    ASSERT_TRUE(db);
    auto id = db->write([](Tx& tx) -> Result<std::int64_t> {
        FV_CHECK(tx.execute("INSERT INTO brands (uuid, name, created_at, updated_at) VALUES (?1, ?2, 1, 1)",
                            {"b-1", "Asian Paints"}));
        EXPECT_FALSE(tx.is_autocommit());
        EXPECT_EQ(tx.changes(), 1);
        // Read inside the work, while the brand insert is still the connection's latest one. The
        // value travels out through write's Result, and the lookup by id below proves it belongs
        // to the new row.
        return tx.last_insert_rowid();
    });
    ASSERT_TRUE(id.ok()) << id.error().display();
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM brands WHERE name = 'Asian Paints'"), 1);
    EXPECT_EQ(count(*db, fmt::format("SELECT COUNT(*) FROM brands WHERE id = {}", id.value())), 1);
    // The temporary Guard lives to the end of this expression, so the lock is free again for the
    // next line.
    EXPECT_TRUE(db->lock()->is_autocommit());
    EXPECT_FALSE(db->poisoned());
}

// A write whose third line is refused leaves none of its rows behind, whether the refusal comes
// from the database or from the work itself, or the work leaves early.
TEST(DatabaseWrite, WorkFailingHalfWayLeavesNoRow) {
    TempDir dir;
    auto db = ready_db(dir);
    ASSERT_TRUE(db);
    // The third parameter is the tax rate, the one reference the cases vary: 4 exists, an empty
    // optional gives NULL, and 999 breaks the key.
    const std::string insert =
        "INSERT INTO products (uuid, name, base_unit_id, tax_rate_id, created_at, updated_at) "
        "VALUES (?1, ?2, 1, ?3, 1, 1)";
    struct Case {
        const char* name;
        std::function<Status(Tx&)> third_line;
        const char* error;
    };
    const Case cases[] = {
        {"foreign key", [&](Tx& tx) -> Status {
             FV_CHECK(tx.execute(insert, {"p-3", "Third", 999}));
             return {};
         },
         "Database error: FOREIGN KEY constraint failed"},
        {"refusal", [](Tx&) -> Status { return AppError::message("Line 3: quantity must be more than zero"); },
         "Line 3: quantity must be more than zero"},
        {"strict type", [&](Tx& tx) -> Status {
             // Works on the p-1 row inserted earlier in the same transaction. A row has to match,
             // or the column's type would not be tested at all. In a strict table text that looks
             // like a number would be converted, so the value has to be one that cannot be.
             FV_CHECK(tx.execute("UPDATE products SET mrp = 'abc' WHERE uuid = 'p-1'"));
             return {};
         },
         "Database error: cannot store TEXT value in INTEGER column products.mrp"},
    };
    for (const auto& c : cases) {
        const Status s = db->write([&](Tx& tx) -> Status {
            FV_CHECK(tx.execute(insert, {"p-1", "First", 4}));
            // An empty optional binds NULL, and a NULL foreign key is not checked, so this line
            // succeeds and two rows are waiting when the third line fails.
            FV_CHECK(tx.execute(insert, {"p-2", "Second", std::optional<std::int64_t>()}));
            return c.third_line(tx);
        });
        ASSERT_FALSE(s.ok()) << c.name;
        EXPECT_EQ(s.error().display(), c.error) << c.name;
        // All cases share one database, so a row left by one would show up here and in the cases
        // after it.
        EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM products"), 0) << c.name;
        EXPECT_TRUE(db->lock()->is_autocommit()) << c.name;
    }
    EXPECT_FALSE(db->poisoned()) << "an error value never poisons the lock";
}

TEST(DatabaseWrite, FailedCommitRollsBack) {
    TempDir dir;
    auto db = ready_db(dir);
    ASSERT_TRUE(db);
    // With the check deferred, the broken foreign key is found by COMMIT itself.
    const Status s = db->write([](Tx& tx) -> Status {
        FV_CHECK(tx.execute_batch("PRAGMA defer_foreign_keys = ON"));
        FV_CHECK(tx.execute("INSERT INTO products (uuid, name, base_unit_id, created_at, updated_at) "
                            "VALUES ('p-1', 'Hinge', 77, 1, 1)"));
        // The work itself reports success, so the error the caller sees can come only from the
        // commit.
        return {};
    });
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().display(), "Database error: FOREIGN KEY constraint failed");
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM products"), 0);
    // SQLite keeps the transaction open when COMMIT is refused for a foreign key. Being back in
    // autocommit therefore shows that the write rolled back explicitly; otherwise the next write
    // would start inside the old transaction.
    EXPECT_TRUE(db->lock()->is_autocommit());
}

// The statements that open and end a write are kept prepared: after a refused COMMIT, a commit
// and a rollback they still open, commit and roll back the writes that follow, each with its own
// outcome.
TEST(DatabaseWrite, WritesAfterEveryOutcomeKeepTheirOwnOutcome) {
    TempDir dir;
    auto db = ready_db(dir);
    ASSERT_TRUE(db);
    // The returned lambda keeps the pointer and not a copy of the text, so the string behind it
    // must outlive the write. The loop below holds it in a local for that reason. The single
    // parameter fills both uuid and name.
    const auto brand = [](const char* name) {
        return [name](Tx& tx) -> Status {
            FV_CHECK(tx.execute("INSERT INTO brands (uuid, name, created_at, updated_at) VALUES (?1, ?1, 1, 1)", {name}));
            return {};
        };
    };
    const auto refused_at_commit = [](Tx& tx) -> Status {
        FV_CHECK(tx.execute_batch("PRAGMA defer_foreign_keys = ON"));
        FV_CHECK(tx.execute("INSERT INTO products (uuid, name, base_unit_id, created_at, updated_at) "
                            "VALUES ('p-1', 'Hinge', 77, 1, 1)"));
        return {};
    };
    // Adds a row before refusing, so the rollback has something to undo; the count of 'Never' at
    // the end would reveal one that did nothing.
    const auto refused_by_work = [&](Tx& tx) -> Status {
        FV_CHECK(brand("Never")(tx));
        return AppError::message("no");
    };
    // One round goes through a refused commit, a good commit and a rollback. Repeating it also
    // puts a refused commit straight after a rollback, so a prepared statement that kept its
    // earlier error or was not reset would show up by the second round.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const Status refused = db->write(refused_at_commit);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().display(), "Database error: FOREIGN KEY constraint failed");
        const std::string name = "Brand " + std::to_string(round);
        ASSERT_TRUE(db->write(brand(name.c_str())).ok());
        const Status failed = db->write(refused_by_work);
        ASSERT_FALSE(failed.ok());
        EXPECT_EQ(failed.error().display(), "no");
        EXPECT_TRUE(db->lock()->is_autocommit());
    }
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM products"), 0);
    // The underscore matches exactly one character, which covers Brand 0, Brand 1 and Brand 2.
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM brands WHERE name LIKE 'Brand _'"), 3);
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM brands WHERE name = 'Never'"), 0);
    EXPECT_FALSE(db->poisoned());
}

TEST(DatabaseLock, FaultInsideAHolderPoisonsTheLockAndLaterLocksRecover) {
    TempDir dir;
    auto db = ready_db(dir);
    ASSERT_TRUE(db);
    // An exception, unlike an error Status, passes through write to the caller. The insert before
    // it is undone, as the empty brands table below shows, and the lock is marked.
    EXPECT_THROW((void)db->write([](Tx& tx) -> Status {
        FV_CHECK(tx.execute("INSERT INTO brands (uuid, name, created_at, updated_at) VALUES ('b', 'Fevicol', 1, 1)"));
        throw std::runtime_error("internal fault");
    }),
                 std::runtime_error);
    EXPECT_TRUE(db->poisoned());

    LogCapture log;
    // The next command succeeds, and every later lock reports the mark again.
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM brands"), 0);
    const Status s = db->set_setting("print_colour", "mono");
    EXPECT_TRUE(s.ok());
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM settings WHERE key = 'print_colour' AND value = 'mono'"), 1);
    // Three locks have been taken since the capture began: the brand count, set_setting and the
    // settings count. Each logs the line once, so recovery does not clear the mark, and asking
    // poisoned() adds no line.
    EXPECT_EQ(count_of(log.text(), kPoisonedLine), 3u) << log.text();
    EXPECT_NE(log.text().find("ERROR"), std::string::npos);
    EXPECT_NE(log.text().find("database"), std::string::npos);
}

TEST(DatabaseLock, TransactionLeftOpenByAHolderIsRolledBackByTheNextLock) {
    TempDir dir;
    auto db = ready_db(dir);
    ASSERT_TRUE(db);
    {
        Guard g = db->lock();
        // A batch is needed because execute takes a single statement. BEGIN has no matching
        // COMMIT, so the Guard goes out of scope with the transaction still open.
        ASSERT_TRUE(g->execute_batch("BEGIN; INSERT INTO brands (uuid, name, created_at, updated_at) "
                                     "VALUES ('b', 'Stanley', 1, 1);")
                        .ok());
    }
    LogCapture log;
    {
        // Taking the lock does the rollback, so the holder is handed a connection already in
        // autocommit and without the unfinished row. No exception was thrown here: an abandoned
        // transaction is enough to mark the lock as poisoned.
        Guard g = db->lock();
        EXPECT_TRUE(g->is_autocommit());
        auto n = g->query_value<std::int64_t>("SELECT COUNT(*) FROM brands");
        ASSERT_TRUE(n.ok());
        EXPECT_EQ(n.value(), 0);
    }
    EXPECT_EQ(count_of(log.text(), kPoisonedLine), 1u) << log.text();
    EXPECT_TRUE(db->poisoned());
}

TEST(DatabaseLock, OrdinaryUseLogsNothing) {
    TempDir dir;
    auto db = ready_db(dir);
    ASSERT_TRUE(db);
    // Covers the two ordinary outcomes, a write refused by its own work and a plain read. Neither
    // may be mistaken for a fault, or every later lock would log an error.
    LogCapture log;
    (void)db->write([](Tx&) -> Status { return AppError::message("no"); });
    (void)count(*db, "SELECT COUNT(*) FROM units");
    EXPECT_EQ(count_of(log.text(), kPoisonedLine), 0u);
    EXPECT_FALSE(db->poisoned());
}

// Two threads each add one to a counter 200 times inside their own write transaction; the mutex
// serialises them, so no increment is lost and no transaction interleaves with another.
TEST(DatabaseLock, WritesFromTwoThreadsAreSerialised) {
    TempDir dir;
    auto db = ready_db(dir);
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->set_setting("counter", "0").ok());
    auto worker = [&] {
        for (int i = 0; i < 200; ++i) {
            // The read and the update share one write, and so one hold of the lock. If they were
            // two separate calls, both threads could read 7 and both store 8, losing an increment.
            // The counter is kept as text, hence the conversions.
            const Status s = db->write([](Tx& tx) -> Status {
                FV_ASSIGN(std::string v, tx.query_value<std::string>("SELECT value FROM settings WHERE key = 'counter'"));
                FV_CHECK(tx.execute("UPDATE settings SET value = ?1 WHERE key = 'counter'",
                                    {std::to_string(std::stoll(v) + 1)}));
                return {};
            });
            // A failed ASSERT_ returns from the lambda alone, so it ends this thread's loop and
            // not the test; the total below would then fall short of 400.
            ASSERT_TRUE(s.ok()) << s.error().display();
        }
    };
    std::thread a(worker), b(worker);
    // Both threads must be joined before the total is read, and before the std::thread objects are
    // destroyed, since destroying a joinable one terminates the process.
    a.join();
    b.join();
    EXPECT_EQ(count(*db, "SELECT CAST(value AS INTEGER) FROM settings WHERE key = 'counter'"), 400);
}

TEST(DatabaseQuery, RowsValuesAndTheirErrors) {
    TempDir dir;
    auto db = ready_db(dir);
    ASSERT_TRUE(db);
    Guard g = db->lock();
    Conn& c = g.conn();

    // A plain value query treats an empty result as an error that callers can compare with
    // AppError::no_rows(); the optional form below turns the same empty result into a success
    // without a value.
    auto none = c.query_value<std::int64_t>("SELECT id FROM units WHERE name = ?1", {"Furlong"});
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().display(), "Database error: Query returned no rows");
    EXPECT_EQ(none.error(), AppError::no_rows());

    auto maybe = c.query_optional_value<std::int64_t>("SELECT id FROM units WHERE name = ?1", {"Furlong"});
    ASSERT_TRUE(maybe.ok());
    EXPECT_FALSE(maybe.value().has_value());

    // Column indexes count from 0, so 3 is deleted_at. It is NULL for units in use and has to be
    // read as an optional, because a plain integer reader fails on NULL.
    auto units = c.query_all("SELECT id, name, symbol, deleted_at FROM units WHERE id <= ?1 ORDER BY id", {3},
                             [](const Row& r) {
                                 EXPECT_FALSE(r.get<std::optional<std::int64_t>>(3).has_value());
                                 return r.get<std::string>(1) + "/" + r.get<std::string>(2);
                             });
    ASSERT_TRUE(units.ok());
    EXPECT_EQ(units.value(), (std::vector<std::string>{"Pieces/Pcs", "Numbers/Nos", "Box/Box"}));

    // Parameters built at run time.
    std::vector<Value> params{std::string("GST 18%"), std::int64_t{1800}};
    // The rate is stored in hundredths of a percent, so 18% is 1800. Name and rate must both
    // match.
    auto rate = c.query_value<std::int64_t>("SELECT id FROM tax_rates WHERE name = ?1 AND rate = ?2", params);
    ASSERT_TRUE(rate.ok());
    EXPECT_EQ(rate.value(), 6);

    struct Bad {
        std::function<Result<std::int64_t>()> run;
        const char* error;
    };
    // Reader errors name the type found, the index counted from 0 and the column, where an alias
    // counts as the name. The other cases fail before any value is read: a wrong number of
    // parameters, an unknown table, and text holding a second statement, which is refused instead
    // of being cut off after the first.
    const Bad bad[] = {
        {[&] { return c.query_value<std::int64_t>("SELECT deleted_at FROM units WHERE id = 1"); },
         "Database error: Invalid column type Null at index: 0, name: deleted_at"},
        {[&] { return c.query_value<std::int64_t>("SELECT name FROM units WHERE id = 1"); },
         "Database error: Invalid column type Text at index: 0, name: name"},
        {[&] {
             // 3000000000 fits SQLite's 64-bit integer but not a 32-bit int, whose largest value
             // is 2147483647, so the reader must refuse it and not wrap it. The result is
             // rewrapped because all cases share one function type.
             auto v = c.query_value<int>("SELECT 3000000000 AS big");
             return v.ok() ? Result<std::int64_t>(v.value()) : Result<std::int64_t>(v.error());
         },
         "Database error: Integral value out of range at index 0: 3000000000"},
        {[&] { return c.query_value<std::int64_t>("SELECT id FROM units WHERE id = ?1", {1, 2}); },
         "Database error: Wrong number of parameters passed to query. Got 2, needed 1"},
        {[&] { return c.query_value<std::int64_t>("SELECT x FROM nowhere"); },
         "Database error: no such table: nowhere"},
        {[&] { return c.execute("SELECT 1; SELECT 2"); }, "Database error: Multiple statements provided"},
    };
    for (const auto& b : bad) {
        auto r = b.run();
        ASSERT_FALSE(r.ok()) << b.error;
        EXPECT_EQ(r.error().display(), b.error);
    }
}

TEST(DatabaseQuery, NestedAndManyCachedStatements) {
    TempDir dir;
    auto db = ready_db(dir);
    ASSERT_TRUE(db);
    Guard g = db->lock();
    Conn& c = g.conn();
    const std::string sql = "SELECT id FROM units WHERE id <= ?1 ORDER BY id";
    // The inner query uses the same text while the outer one is still stepping.
    auto pairs = c.query_all(sql, {3}, [&](const Row& r) -> Result<std::int64_t> {
        // The inner query needs a prepared statement of its own: rebinding or resetting the one
        // the outer query is stepping would disturb the outer walk. For outer id 2 the inner query
        // finds ids 1 and 2 and gives 2, so the sizes come out as 1, 2, 3. An inner error is
        // passed up and would fail the outer query.
        FV_ASSIGN(auto inner, c.query_all(sql, {r.get<std::int64_t>(0)}, [](const Row& x) { return x.get<std::int64_t>(0); }));
        return static_cast<std::int64_t>(inner.size());
    });
    ASSERT_TRUE(pairs.ok()) << pairs.error().display();
    EXPECT_EQ(pairs.value(), (std::vector<std::int64_t>{1, 2, 3}));

    // More distinct statements than the cache keeps, twice over: each still answers its own query.
    for (int round = 0; round < 2; ++round) {
        // The number is part of the SQL text, so each pass needs a different statement. With 7 the
        // text is "SELECT 7 + ?1" and the answer 107; a statement mixed up with another would give
        // a different sum. The second round asks again for texts that have since been pushed out.
        for (int i = 1; i <= 20; ++i) {
            auto v = c.query_value<std::int64_t>(fmt::format("SELECT {} + ?1", i), {100});
            ASSERT_TRUE(v.ok());
            EXPECT_EQ(v.value(), 100 + i);
        }
    }
}

TEST(DatabaseQuery, TextAndBlobParametersRoundTrip) {
    TempDir dir;
    auto db = open_db(dir.db_path());
    ASSERT_TRUE(db);
    Guard g = db->lock();
    Conn& c = g.conn();
    ASSERT_TRUE(c.execute_batch("CREATE TABLE t (s TEXT, b BLOB, n INTEGER) STRICT").ok());
    // The length is given because the constructor without it stops at the zero byte. The three
    // Devanagari characters take 3 bytes each, and with the zero byte and the x that makes 9 + 1 +
    // 1 = 11.
    const std::string text("कील\0x", 11);
    const std::vector<std::uint8_t> bytes{0, 1, 2, 255};
    ASSERT_TRUE(c.execute("INSERT INTO t VALUES (?1, ?2, ?3)", {text, bytes, true}).ok());
    // nullptr and std::nullopt both store NULL, so they are read back as optionals. The empty
    // vector is read through the plain reader and must come back as a value of no bytes.
    ASSERT_TRUE(c.execute("INSERT INTO t VALUES (?1, ?2, ?3)", {nullptr, std::vector<std::uint8_t>{}, std::nullopt}).ok());
    auto rows = c.query_all("SELECT s, b, n FROM t ORDER BY rowid", {}, [](const Row& r) {
        return std::tuple(r.get<std::optional<std::string>>(0), r.get<std::vector<std::uint8_t>>(1),
                          r.get<std::optional<bool>>(2));
    });
    ASSERT_TRUE(rows.ok()) << rows.error().display();
    ASSERT_EQ(rows.value().size(), 2u);
    EXPECT_EQ(std::get<0>(rows.value()[0]), text);
    EXPECT_EQ(std::get<1>(rows.value()[0]), bytes);
    EXPECT_EQ(std::get<2>(rows.value()[0]), std::optional<bool>(true));
    EXPECT_EQ(std::get<0>(rows.value()[1]), std::nullopt);
    EXPECT_TRUE(std::get<1>(rows.value()[1]).empty());
    EXPECT_EQ(std::get<2>(rows.value()[1]), std::nullopt);
}

// Every text reader, owning or borrowing, takes only text: a number, a real or a blob in the
// column fails the row with the column's type, index and name, as does a NULL unless the reader
// allows none. A column the row does not have fails it too.
TEST(DatabaseQuery, TextReadersTakeOnlyText) {
    TempDir dir;
    auto db = open_db(dir.db_path());
    ASSERT_TRUE(db);
    Guard g = db->lock();
    Conn& c = g.conn();

    // What a reader gave (none for none) or the row's error.
    using Read = std::function<std::optional<std::string>(const Row&)>;
    // Runs one reader over the select and gives its value, or the error the row failed with. It
    // keeps the value of the last row, which is enough as these selects give one row each.
    const auto run = [&](const std::string& select, const Read& read) -> Result<std::optional<std::string>> {
        std::optional<std::string> got;
        FV_CHECK(c.each_row(select, {}, [&](const Row& r) { got = read(r); }));
        return got;
    };
    const auto owned = [](int i) -> Read { return [i](const Row& r) { return r.get<std::string>(i); }; };
    const auto owned_opt = [](int i) -> Read { return [i](const Row& r) { return r.get<std::optional<std::string>>(i); }; };
    // A borrowed view points into memory that SQLite may reuse once the row is left, so it is
    // copied into a string while the row is still current.
    const auto view = [](int i) -> Read { return [i](const Row& r) { return std::string(r.get<std::string_view>(i)); }; };
    const auto view_opt = [](int i) -> Read {
        return [i](const Row& r) -> std::optional<std::string> {
            const auto v = r.get<std::optional<std::string_view>>(i);
            return v ? std::optional<std::string>(std::string(*v)) : std::nullopt;
        };
    };
    const std::pair<const char*, Read> readers[] = {
        {"string", owned(0)}, {"optional string", owned_opt(0)}, {"view", view(0)}, {"optional view", view_opt(0)}};

    struct Case {
        const char* select;
        std::optional<std::string> value;  // what an optional reader gives
        const char* error;                 // what every reader fails with, or what only a plain one does
        bool plain_only;
    };
    const Case cases[] = {
        {"SELECT 'कील' || char(0) || 'x' AS v", std::string("कील\0x", 11), nullptr, false},
        {"SELECT '' AS v", std::string(), nullptr, false},
        {"SELECT '12' AS v", std::string("12"), nullptr, false},
        {"SELECT 12 AS v", {}, "Database error: Invalid column type Integer at index: 0, name: v", false},
        {"SELECT 1.5 AS v", {}, "Database error: Invalid column type Real at index: 0, name: v", false},
        {"SELECT x'6869' AS v", {}, "Database error: Invalid column type Blob at index: 0, name: v", false},
        {"SELECT NULL AS v", std::nullopt, "Database error: Invalid column type Null at index: 0, name: v", true},
    };
    for (const auto& k : cases) {
        for (const auto& [name, read] : readers) {
            SCOPED_TRACE(std::string(k.select) + " / " + name);
            const bool optional = std::string_view(name).starts_with("optional");
            const auto got = run(k.select, read);
            // Every select goes through all four readers. An error is expected from each of them,
            // except that the optional ones accept NULL: there plain_only sends them to the other
            // branch, where the value compared is nullopt. The empty text must stay an empty
            // string and not turn into nullopt.
            if (k.error != nullptr && !(k.plain_only && optional)) {
                ASSERT_FALSE(got.ok());
                EXPECT_EQ(got.error().display(), k.error);
            } else {
                ASSERT_TRUE(got.ok()) << got.error().display();
                EXPECT_EQ(got.value(), k.value);
            }
        }
    }

    // The row has one column, so 1 is just past the end and -1 just before it. An optional reader
    // must fail here too, because a missing column is not the same as a NULL.
    for (const auto& read : {owned(1), owned_opt(1), view(-1), view_opt(1)}) {
        const auto got = run("SELECT 'a' AS v", read);
        ASSERT_FALSE(got.ok());
        EXPECT_NE(got.error().display().find("Invalid column index"), std::string::npos) << got.error().display();
    }
}

TEST(DatabaseSchema, ForeignKeysAreEnforced) {
    TempDir dir;
    auto db = ready_db(dir);
    ASSERT_TRUE(db);
    const Status s = db->write([](Tx& tx) -> Status {
        // Unit 1 exists and tax rate 4242 does not, so the tax rate alone breaks the key. SQLite
        // ignores foreign keys unless the connection turns them on, so this shows the setting at
        // work and not just its value.
        FV_CHECK(tx.execute("INSERT INTO products (uuid, name, base_unit_id, tax_rate_id, created_at, updated_at) "
                            "VALUES ('p', 'Hinge', 1, 4242, 1, 1)"));
        return {};
    });
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().display(), "Database error: FOREIGN KEY constraint failed");
}

TEST(DatabaseHealth, FreshDatabase) {
    TempDir dir;
    auto db = ready_db(dir);
    ASSERT_TRUE(db);
    auto h = db_health(*db);
    ASSERT_TRUE(h.ok()) << h.error().display();
    // Compared as text, which also fixes the order of the keys. Doubled braces are literal ones
    // for fmt, and the three single pairs take the version, the path and nothing else but the
    // limits of the raw string; the path goes through a JSON dump so that it is quoted and escaped
    // like the real answer.
    EXPECT_EQ(h.value().dump(), fmt::format(R"({{"connected":true,"schema_version":{},"db_path":{},"units":15,)"
                                            R"("tax_rates":7,"products":0}})",
                                            migrations::kLatestVersion, nlohmann::json(dir.db_path().string()).dump()));
    // Rows are retired by setting deleted_at, and any value that is not NULL takes a unit out of
    // the count: 15 becomes 14.
    exec(*db, "UPDATE units SET deleted_at = 5 WHERE id = 1");
    auto again = db_health(*db);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.value()["units"], 14);
}

TEST(DatabaseHealth, FailingReadIsTheError) {
    TempDir dir;
    auto db = open_db(dir.db_path());  // never migrated: no tables
    ASSERT_TRUE(db);
    auto h = db_health(*db);
    ASSERT_FALSE(h.ok());
    EXPECT_EQ(h.error().display(), "Database error: no such table: units");
}

TEST(DatabaseUuid, VersionFourLowerCaseHyphenated) {
    // The third group starts with the version digit 4, and the fourth with 8, 9, a or b, the
    // variant bits that the uuid standard fixes. The remaining digits are free.
    const std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        auto u = new_uuid_v4();
        ASSERT_TRUE(u.ok());
        EXPECT_TRUE(std::regex_match(u.value(), form)) << u.value();
        seen.insert(u.value());
    }
    // The set drops duplicates, so a size of 200 means that no uuid came up twice.
    EXPECT_EQ(seen.size(), 200u);
}

// ---------------------------------------------------------------- the count of data writes

std::int64_t data_writes(Db& db) {
    // The subselect gives NULL when no count has been stored, and IFNULL turns that into 0. The
    // settings table itself must exist, so this does not work on a scratch database.
    return count(db, "SELECT IFNULL((SELECT CAST(value AS INTEGER) FROM settings WHERE key = 'data_write_count'), 0)");
}

// Uses the name as the uuid as well, which keeps the rows of the count tests easy to tell apart.
Status add_brand(Tx& tx, const std::string& name) {
    FV_CHECK(tx.execute("INSERT INTO brands (uuid, name, created_at, updated_at) VALUES (?1, ?1, 1, 1)", {name}));
    return {};
}

TEST(DatabaseWriteCount, OnlyCommittedDataChangesCount) {
    TempDir dir;
    auto db = ready_db(dir);
    ASSERT_TRUE(db);
    struct Case {
        const char* what;
        std::function<Status(Tx&)> work;
        bool commits;
        std::int64_t adds;
    } cases[] = {
        {"a new row", [](Tx& tx) { return add_brand(tx, "Jaquar"); }, true, 1},
        {"a changed row",
         [](Tx& tx) -> Status {
             FV_CHECK(tx.execute("UPDATE brands SET name = 'Jaquar India' WHERE name = 'Jaquar'"));
             return {};
         },
         true, 1},
        {"several rows in one transaction are one write",
         [](Tx& tx) -> Status {
             FV_CHECK(add_brand(tx, "Havells"));
             FV_CHECK(add_brand(tx, "Anchor"));
             // Removes a row added in the same transaction. Three statements changed data, yet the
             // count rises by 1, because it goes by committed transactions and not by rows or
             // statements.
             FV_CHECK(tx.execute("DELETE FROM brands WHERE name = 'Anchor'"));
             return {};
         },
         true, 1},
        {"a write that finds nothing to change",
         [](Tx& tx) -> Status {
             FV_CHECK(tx.execute("UPDATE brands SET name = 'none' WHERE id = -1"));
             return {};
         },
         true, 0},
        {"a write refused half-way",
         [](Tx& tx) -> Status {
             FV_CHECK(add_brand(tx, "Cera"));
             return AppError::message("refused");
         },
         false, 0},
        {"the backup, verify and update marks alone",
         [](Tx& tx) -> Status {
             // These keys record what the backup, verify and update work has done. If they
             // counted, every backup would make the books look changed again; together with real
             // data, as in the next case, the write still counts once.
             for (const char* key : {"last_local_backup_at", "last_backup_src_mtime", "last_backup_change_mark",
                                     "last_cloud_backup_at", "last_verify_at", "last_verify_ok", "last_verify_detail",
                                     "update_checked_at", "update_manifest"})
                 FV_CHECK(put_setting(tx, key, "1"));
             return {};
         },
         true, 0},
        {"a mark together with data",
         [](Tx& tx) -> Status {
             FV_CHECK(put_setting(tx, "last_local_backup_at", "2"));
             return add_brand(tx, "Polycab");
         },
         true, 1},
        {"a setting the pages write", [](Tx& tx) { return put_setting(tx, "backup_copy_dir", "/media/pen"); }, true, 1},
        {"that setting saved again as it is",
         [](Tx& tx) { return put_setting(tx, "backup_copy_dir", "/media/pen"); }, true, 0},
    };
    // The cases build on each other: the rename needs the brand from the first, and the repeated
    // setting needs the one saved just before it. The count is therefore read afresh each time and
    // only the difference is checked, which also holds for the refused write.
    for (const auto& c : cases) {
        const std::int64_t before = data_writes(*db);
        const Status st = db->write([&](Tx& tx) { return c.work(tx); });
        EXPECT_EQ(st.ok(), c.commits) << c.what;
        EXPECT_EQ(data_writes(*db), before + c.adds) << c.what;
    }
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM brands WHERE name = 'Cera'"), 0);

    // Reads, a checkpoint and reopening the books leave it alone.
    const std::int64_t before = data_writes(*db);
    // Jaquar India, Havells and Polycab remain; Anchor was deleted and Cera rolled back.
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM brands"), 3);
    exec(*db, "PRAGMA wal_checkpoint(TRUNCATE)");
    // Lets go of the only handle, so the file is closed before it is opened again. Migrating and
    // seeding books that are already set up must not count as a data write, or each start of the
    // program would look like a change.
    db.reset();
    db = open_db(dir.db_path());
    ASSERT_TRUE(db);
    ASSERT_TRUE(run_migrations(*db).ok());
    ASSERT_TRUE(seed::run(*db).ok());
    EXPECT_EQ(data_writes(*db), before);
}

// Two copies of the program on one file share the count: the books carry it, not the process.
TEST(DatabaseWriteCount, WritesOfAnotherConnectionCountInTheSameBooks) {
    TempDir dir;
    auto first = ready_db(dir);
    ASSERT_TRUE(first);
    // Opened without migrating, since the first connection has already created the tables in the
    // same file.
    auto second = open_db(dir.db_path());
    ASSERT_TRUE(second);
    ASSERT_TRUE(first->write([](Tx& tx) { return add_brand(tx, "Jaquar"); }).ok());
    ASSERT_TRUE(second->write([](Tx& tx) { return add_brand(tx, "Havells"); }).ok());
    // The first connection wrote 1 and the second 2. A count remembered in memory would make this
    // write store 2 again; read from the file it becomes 3.
    ASSERT_TRUE(first->write([](Tx& tx) { return add_brand(tx, "Anchor"); }).ok());
    EXPECT_EQ(data_writes(*first), 3);
    EXPECT_EQ(data_writes(*second), 3);
}

// A write that cannot be counted is not committed: a change the backups do not see would never
// be backed up. A scratch database without the settings table keeps no count at all.
TEST(DatabaseWriteCount, AnUncountableWriteIsRefusedAndScratchFilesKeepNone) {
    TempDir dir;
    auto db = ready_db(dir);
    ASSERT_TRUE(db);
    // The trigger refuses just the row that holds the count, so the brand insert succeeds and the
    // failure comes from the counting step. RAISE(ABORT) supplies the message that the write then
    // returns.
    exec(*db,
         "CREATE TRIGGER no_count BEFORE INSERT ON settings WHEN NEW.key = 'data_write_count' "
         "BEGIN SELECT RAISE(ABORT, 'count refused'); END");
    const Status refused = db->write([](Tx& tx) { return add_brand(tx, "Jaquar"); });
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), AppError::database("count refused"));
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM brands"), 0);

    TempDir scratch_dir;
    auto scratch = open_db(scratch_dir.db_path());
    ASSERT_TRUE(scratch);
    // This file was not migrated, so it has no settings table. The write must still commit, and
    // must not create that table just to hold a count.
    exec(*scratch, "CREATE TABLE t (n INTEGER)");
    const Status written = scratch->write([](Tx& tx) -> Status {
        FV_CHECK(tx.execute("INSERT INTO t (n) VALUES (1)"));
        return {};
    });
    ASSERT_TRUE(written.ok()) << written.error().display();
    EXPECT_EQ(count(*scratch, "SELECT COUNT(*) FROM t"), 1);
    EXPECT_EQ(count(*scratch, "SELECT COUNT(*) FROM sqlite_schema WHERE name = 'settings'"), 0);
}

// The random bytes come from a pool: a child of fork must not hand out the ones its parent has
// still to give.
TEST(DatabaseUuid, AForkedChildDoesNotRepeatItsParentsNext) {
    ASSERT_TRUE(new_uuid_v4().ok());  // the pool is filled and partly used
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child reports through the pipe and its exit code, not through test macros. It leaves
    // with _exit so that it does not go on to run the remaining tests, call exit handlers or flush
    // output buffers copied from the parent.
    if (child == 0) {
        auto u = new_uuid_v4();
        const std::string text = u.ok() ? u.value() : std::string("failed");
        const ssize_t n = write(pipe_fds[1], text.data(), text.size());
        _exit(n == static_cast<ssize_t>(text.size()) ? 0 : 1);
    }
    // The parent has to close its own writing end, or the read below would wait forever if the
    // child ended without writing.
    close(pipe_fds[1]);
    std::string from_child(64, '\0');
    // The buffer is larger than a uuid, so text that is too long shows up as a length other than
    // 36. The word "failed" gives 6 and is caught the same way. One read is enough, because the
    // child writes these few bytes in a single call.
    const ssize_t n = read(pipe_fds[0], from_child.data(), from_child.size());
    close(pipe_fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(n, 36);
    from_child.resize(36);
    // Taken after the fork, so it is the next uuid from the parent's own pool. A child that had
    // simply gone on from its copy of the pool would have produced this same text.
    auto mine = new_uuid_v4();
    ASSERT_TRUE(mine.ok());
    EXPECT_NE(from_child, mine.value());
}

}  // namespace
}  // namespace ferovanta::database
