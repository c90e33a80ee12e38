#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <set>

#include "backup/local.hpp"
#include "backup/secrets.hpp"
#include "database/db.hpp"
#include "database/migrations.hpp"
#include "database/settings.hpp"
#include "database/restorable.hpp"
#include "lib/app.hpp"
#include "lib/leftovers.hpp"
#include "lib/restore.hpp"
#include "test_support/memory_key_store.hpp"
#include "test_support/temp_dir.hpp"

using namespace ferovanta;
using test_support::TempDir;
namespace fs = std::filesystem;

namespace {

std::shared_ptr<database::Db> start(const fs::path& dir) {
    lib::AppState state;
    const Status st = lib::setup(state, Result<fs::path>(dir));
    EXPECT_TRUE(st.ok()) << (st.ok() ? "" : st.error().display());
    return state.db();
}

std::int64_t count(database::Db& db, const char* sql) {
    auto r = db.read([&](database::Conn& c) { return c.query_value<std::int64_t>(sql); });
    EXPECT_TRUE(r.ok());
    return r.ok() ? r.value() : -1;
}

// Raw SQLite, for files the program is not holding.
struct RawDb {
    sqlite3* db = nullptr;
    explicit RawDb(const fs::path& p) { EXPECT_EQ(sqlite3_open(p.c_str(), &db), SQLITE_OK); }
    ~RawDb() { sqlite3_close(db); }
    void exec(const std::string& sql) {
        char* err = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
        sqlite3_free(err);
    }
    std::int64_t value(const std::string& sql) {
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        std::int64_t v = -1;
        if (sqlite3_step(st) == SQLITE_ROW) v = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        return v;
    }
};

// A small database at schema 6, made by the program itself.
void make_books(const fs::path& file, const char* marker) {
    auto db = database::Db::open(file);
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(database::run_migrations(*db.value()).ok());
    ASSERT_TRUE(db.value()->set_setting("marker", marker).ok());
}

// Books left by the release of schema `version`: its scripts only, and whatever `sql` adds to them.
void make_books_at(const fs::path& file, std::int64_t version, const std::string& sql = {}) {
    auto db = database::Db::open(file);
    ASSERT_TRUE(db.ok());
    auto guard = db.value()->lock();
    for (const auto& m : database::migrations::all()) {
        if (m.version > version) break;
        ASSERT_TRUE(guard->execute_batch(m.sql).ok());
        ASSERT_TRUE(guard->execute("INSERT INTO schema_migrations (version, name, applied_at) VALUES (?1, ?2, 0)",
                                   {m.version, m.name})
                        .ok());
        ASSERT_TRUE(guard->execute_batch("PRAGMA user_version = " + std::to_string(m.version)).ok());
    }
    if (!sql.empty()) {
        ASSERT_TRUE(guard->execute_batch(sql).ok());
    }
}

// Books left by a version from before costing kinds existed.
void make_v4_books(const fs::path& file, const std::string& sql = {}) { make_books_at(file, 4, sql); }

// One product whose two purchases were costed in the order they were entered, not by date, and
// whose cache the old version left wrong.
constexpr const char* kOldStock =
    "INSERT INTO units (id, uuid, name, symbol, created_at, updated_at) VALUES (1, 'u-1', 'Old piece', 'op', 0, 0);"
    "INSERT INTO products (id, uuid, name, base_unit_id, created_at, updated_at) VALUES (1, 'p-1', 'Bolt', 1, 0, 0);"
    "INSERT INTO stock_movements (id, uuid, product_id, movement_type, reference_table, reference_id, doc_date, "
    "quantity_in, balance_quantity, rate, value_in, average_cost_after, created_at) VALUES "
    "(1, 'm-1', 1, 'purchase', 'purchases', 1, '2024-04-10', 10000, 10000, 5000, 50000, 5000, 0),"
    "(2, 'm-2', 1, 'purchase', 'purchases', 2, '2024-04-01', 5000, 15000, 6000, 30000, 5333, 0);"
    "INSERT INTO product_stock (product_id, quantity_on_hand, average_cost, stock_value, updated_at) "
    "VALUES (1, 999, 1, 0, 0);";

std::string marker_of(const fs::path& file) {
    RawDb raw(file);
    sqlite3_stmt* st = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(raw.db, "SELECT value FROM settings WHERE key = 'marker'", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    return out;
}

}  // namespace

TEST(Startup, FreshFolderThenSecondStartChangesNothing) {
    TempDir dir;
    const fs::path data = dir.path() / "nested" / "in.ferovanta.desktop";
    auto db = start(data);
    ASSERT_TRUE(db);
    EXPECT_TRUE(fs::exists(data / "ferovanta.db"));
    EXPECT_EQ(count(*db, "PRAGMA user_version"), database::migrations::kLatestVersion);
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM schema_migrations"), database::migrations::kLatestVersion);
    const auto units = count(*db, "SELECT COUNT(*) FROM units");
    const auto rates = count(*db, "SELECT COUNT(*) FROM tax_rates");
    const auto settings = count(*db, "SELECT COUNT(*) FROM settings");
    EXPECT_GT(units, 0);
    EXPECT_GT(rates, 0);
    db.reset();

    auto again = start(data);
    ASSERT_TRUE(again);
    EXPECT_EQ(count(*again, "SELECT COUNT(*) FROM units"), units);
    EXPECT_EQ(count(*again, "SELECT COUNT(*) FROM tax_rates"), rates);
    EXPECT_EQ(count(*again, "SELECT COUNT(*) FROM settings"), settings);
    EXPECT_EQ(count(*again, "SELECT COUNT(*) FROM schema_migrations"), database::migrations::kLatestVersion);
}

TEST(Startup, AbsentDataFolderStopsWithInit) {
    lib::AppState state;
    const Status st = lib::setup(state, Result<fs::path>(AppError::message("Cannot resolve app data dir: unknown path")));
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().kind(), AppError::Kind::Init);
    EXPECT_EQ(state.db(), nullptr);
}

TEST(Startup, OwedRecostRunsUntilItSucceeds) {
    TempDir dir;
    // A database from before stock was costed in date order.
    make_v4_books(dir.db_path());
    auto db = start(dir.path());
    ASSERT_TRUE(db);
    EXPECT_EQ(count(*db, "PRAGMA user_version"), database::migrations::kLatestVersion);
    // Done, so nothing is owed any more.
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM settings WHERE key = 'stock_recost_pending'"), 0);
    db.reset();

    // A marker left by a start whose re-cost failed is honoured at the next start.
    {
        RawDb raw(dir.db_path());
        raw.exec("INSERT INTO settings (key, value, updated_at) VALUES ('stock_recost_pending', '1', 0)");
    }
    db = start(dir.path());
    ASSERT_TRUE(db);
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM settings WHERE key = 'stock_recost_pending'"), 0);
}

TEST(Startup, BooksFromVersionFourAreReCostedInDateOrder) {
    TempDir dir;
    make_v4_books(dir.db_path(), kOldStock);
    auto db = start(dir.path());
    ASSERT_TRUE(db);
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM settings WHERE key = 'stock_recost_pending'"), 0);
    // The purchase of the 1st comes first now: 5.000 at 60.00, then 10.000 at 50.00.
    EXPECT_EQ(count(*db, "SELECT balance_quantity FROM stock_movements WHERE id = 2"), 5000);
    EXPECT_EQ(count(*db, "SELECT average_cost_after FROM stock_movements WHERE id = 2"), 6000);
    EXPECT_EQ(count(*db, "SELECT balance_quantity FROM stock_movements WHERE id = 1"), 15000);
    EXPECT_EQ(count(*db, "SELECT average_cost_after FROM stock_movements WHERE id = 1"), 5333);
    EXPECT_EQ(count(*db, "SELECT quantity_on_hand FROM product_stock WHERE product_id = 1"), 15000);
    EXPECT_EQ(count(*db, "SELECT average_cost FROM product_stock WHERE product_id = 1"), 5333);
    EXPECT_EQ(count(*db, "SELECT stock_value FROM product_stock WHERE product_id = 1"), 79995);
}

TEST(Startup, FailedReCostStopsStartUpAndKeepsItOwed) {
    TempDir dir;
    // A movement whose re-costed value no 64-bit figure can hold makes the re-cost fail.
    make_v4_books(dir.db_path(),
                  std::string(kOldStock) +
                      "INSERT INTO stock_movements (id, uuid, product_id, movement_type, doc_date, quantity_in, rate, "
                      "created_at) VALUES (3, 'm-3', 1, 'purchase', '2024-04-20', 9000000000000000000, "
                      "9000000000000000000, 0);");
    {
        lib::AppState state;
        const Status st = lib::setup(state, Result<fs::path>(dir.path()));
        ASSERT_FALSE(st.ok());
        EXPECT_EQ(st.error().display(), "This movement's quantity or value is too large for the books to hold.");
        EXPECT_EQ(state.db(), nullptr);
    }
    {
        RawDb raw(dir.db_path());
        EXPECT_EQ(raw.value("PRAGMA user_version"), database::migrations::kLatestVersion);
        EXPECT_EQ(raw.value("SELECT COUNT(*) FROM settings WHERE key = 'stock_recost_pending' AND value = '1'"), 1);
        // Rolled back whole: the cache is as the old version left it.
        EXPECT_EQ(raw.value("SELECT quantity_on_hand FROM product_stock WHERE product_id = 1"), 999);
        // The schema reads as current now, yet the marker still owes the re-cost.
        raw.exec("UPDATE stock_movements SET quantity_in = 1000, rate = 100 WHERE id = 3");
    }
    auto db = start(dir.path());
    ASSERT_TRUE(db);
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM settings WHERE key = 'stock_recost_pending'"), 0);
    EXPECT_EQ(count(*db, "SELECT quantity_on_hand FROM product_stock WHERE product_id = 1"), 16000);
}

TEST(StagedRestore, SwapKeepsWhatWasOnlyInTheWriteAheadLog) {
    TempDir dir;
    TempDir scratch;
    make_books(dir.path() / "restore.pending.db", "restored");
    {
        // Books whose last transactions are committed but still only in the WAL: copy the files
        // while the writer still holds them, as a crash would leave them.
        RawDb live(scratch.path() / "live.db");
        live.exec("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;");
        live.exec("CREATE TABLE sales (id INTEGER PRIMARY KEY, note TEXT);");
        live.exec("INSERT INTO sales (note) VALUES ('a'), ('b'), ('c');");
        ASSERT_GT(fs::file_size(scratch.path() / "live.db-wal"), 0u);
        fs::copy_file(scratch.path() / "live.db", dir.path() / "ferovanta.db");
        fs::copy_file(scratch.path() / "live.db-wal", dir.path() / "ferovanta.db-wal");
    }
    std::ofstream(dir.path() / "ferovanta.pre-restore.db") << "an older pre-restore copy";

    ASSERT_TRUE(lib::apply_staged_restore(dir.path()).ok());
    EXPECT_FALSE(fs::exists(dir.path() / "restore.pending.db"));
    EXPECT_FALSE(fs::exists(dir.path() / "ferovanta.db-wal"));
    EXPECT_FALSE(fs::exists(dir.path() / "ferovanta.db-shm"));
    EXPECT_EQ(marker_of(dir.path() / "ferovanta.db"), "restored");
    RawDb pre(dir.path() / "ferovanta.pre-restore.db");
    EXPECT_EQ(pre.value("SELECT COUNT(*) FROM sales"), 3);
}

TEST(StagedRestore, WithoutBooksTheStagedFileMovesIn) {
    TempDir dir;
    make_books(dir.path() / "restore.pending.db", "restored");
    ASSERT_TRUE(lib::apply_staged_restore(dir.path()).ok());
    EXPECT_EQ(marker_of(dir.path() / "ferovanta.db"), "restored");
    EXPECT_FALSE(fs::exists(dir.path() / "ferovanta.pre-restore.db"));
    EXPECT_FALSE(fs::exists(dir.path() / "restore.pending.db"));
}

TEST(StagedRestore, UnsoundStagedFileLeavesTheBooksInPlace) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
    };
    const Case cases[] = {
        {"not a database", [](const fs::path& p) { std::ofstream(p) << "this is not SQLite at all, just text"; }},
        {"damaged pages",
         [](const fs::path& p) {
             make_books(p, "x");
             std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
             // Overwrite the headers of the first b-tree pages after the schema page.
             f.seekp(4096);
             const std::string junk(4096 * 3, '\xAB');
             f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
         }},
        {"newer schema",
         [](const fs::path& p) {
             make_books(p, "x");
             RawDb raw(p);
             raw.exec("PRAGMA user_version = " + std::to_string(database::migrations::kLatestVersion + 1));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        make_books(dir.path() / "ferovanta.db", "current");
        c.make(dir.path() / "restore.pending.db");
        EXPECT_FALSE(database::check_restorable(dir.path() / "restore.pending.db").empty());
        ASSERT_TRUE(lib::apply_staged_restore(dir.path()).ok());
        EXPECT_EQ(marker_of(dir.path() / "ferovanta.db"), "current");
        EXPECT_FALSE(fs::exists(dir.path() / "ferovanta.pre-restore.db"));
        EXPECT_FALSE(fs::exists(dir.path() / "restore.pending.db"));
        EXPECT_TRUE(fs::exists(dir.path() / "restore.rejected.db"));
    }
}

// The staged file is a WAL database; checking it must not leave its "-wal" and "-shm" beside it,
// nor keep ones an earlier check left, whichever way the restore goes.
TEST(StagedRestore, LeavesNoSideFilesOfTheStagedFile) {
    struct Case {
        const char* name;
        bool books;       // current books in place
        bool newer;       // staged file from a later schema, so refused
        bool stale_side;  // side files from an earlier check already there
        const char* folder = "data";
    };
    const Case cases[] = {
        {"restored over books", true, false, false},
        {"restored without books", false, false, false},
        {"refused", true, true, false},
        {"stale side files", true, false, true},
        {"stale side files, refused", true, true, true},
        {"folder name that is not plain", true, false, false, "a ?#%20&b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        const fs::path dir = root.path() / c.folder;
        fs::create_directories(dir);
        const fs::path pending = dir / "restore.pending.db";
        if (c.books) make_books(dir / "ferovanta.db", "current");
        make_books(pending, "restored");
        if (c.newer)
            RawDb(pending).exec("PRAGMA user_version = " + std::to_string(database::migrations::kLatestVersion + 1));
        {
            std::ifstream in(pending, std::ios::binary);
            std::string header(20, '\0');
            in.read(header.data(), 20);
            ASSERT_EQ(header[18], 2) << "the staged file should be in WAL mode";
        }
        ASSERT_FALSE(fs::exists(dir / "restore.pending.db-wal"));
        if (c.stale_side) {
            std::ofstream(dir / "restore.pending.db-wal") << "";
            std::ofstream(dir / "restore.pending.db-shm") << "left by an earlier check";
        }
        EXPECT_EQ(database::check_restorable(pending).empty(), !c.newer);
        if (!c.stale_side) {
            EXPECT_FALSE(fs::exists(dir / "restore.pending.db-wal"));
            EXPECT_FALSE(fs::exists(dir / "restore.pending.db-shm"));
        }
        ASSERT_TRUE(lib::apply_staged_restore(dir).ok());
        EXPECT_FALSE(fs::exists(pending));
        EXPECT_FALSE(fs::exists(dir / "restore.pending.db-wal"));
        EXPECT_FALSE(fs::exists(dir / "restore.pending.db-shm"));
        EXPECT_EQ(marker_of(dir / "ferovanta.db"), c.newer ? "current" : "restored");
    }
}

TEST(Startup, PlainPassphraseMovesToTheProtectedStore) {
    test_support::ScopedMemoryKeyring keyring;
    struct Case {
        const char* name;
        const char* row;            // value of the old plain row
        const char* already_stored;  // protected passphrase before the start, or null
        const char* expected;        // protected passphrase after the start, or null
    };
    const Case cases[] = {
        {"moved", "old plain pass", nullptr, "old plain pass"},
        {"file wins", "old plain pass", "protected one", "protected one"},
        {"empty row", "", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        make_books(dir.db_path(), "x");
        {
            RawDb raw(dir.db_path());
            raw.exec(std::string("INSERT INTO settings (key, value, updated_at) VALUES ('backup_passphrase', '") +
                     c.row + "', 0)");
        }
        if (c.already_stored) {
            ASSERT_TRUE(secrets::store_backup_passphrase(dir.path(), c.already_stored).ok());
        }
        auto db = start(dir.path());
        ASSERT_TRUE(db);
        EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM settings WHERE key = 'backup_passphrase'"), 0);
        const auto stored = secrets::read_backup_passphrase(dir.path());
        if (c.expected) {
            EXPECT_EQ(stored, c.expected);
        } else {
            EXPECT_FALSE(fs::exists(secrets::passphrase_file(dir.path())));
        }
    }
}

TEST(Startup, PassphraseStaysInTheTableWhenTheKeyringIsAway) {
    test_support::ScopedMemoryKeyring keyring;
    keyring.store->unreachable = true;
    TempDir dir;
    make_books(dir.db_path(), "x");
    {
        RawDb raw(dir.db_path());
        raw.exec("INSERT INTO settings (key, value, updated_at) VALUES ('backup_passphrase', 'keep me', 0)");
    }
    auto db = start(dir.path());
    ASSERT_TRUE(db);  // never stops start-up
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM settings WHERE key = 'backup_passphrase'"), 1);
    EXPECT_FALSE(fs::exists(secrets::passphrase_file(dir.path())));
}

namespace {

void write_file(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        out.insert(fs::relative(e.path(), folder).string());
    return out;
}

// What runs killed at each step leave behind, in each folder, and what lies beside them that
// belongs to the user or to the books.
struct Leftovers {
    fs::path data, copies;
    std::set<std::string> kept_data, kept_copies;

    Leftovers(const fs::path& data_dir, const fs::path& copy_dir) : data(data_dir), copies(copy_dir) {
        // Killed while staging a restore: the decrypted image under its temporary name.
        write_file(data / ".restore.pending-Ab12Cd", "SQLite format 3");
        // Killed during a verify: its private folder with the decrypted copy and SQLite's side file.
        write_file(data / "ferovanta-verify-Xy34Zw" / "ferovanta-verify-1700000000000.db", "SQLite format 3");
        write_file(data / "ferovanta-verify-Xy34Zw" / "ferovanta-verify-1700000000000.db-journal", "");
        // Killed during a backup: the torn sealed file, and the snapshot SQLite was writing.
        write_file(data / "backups" / ".partial-backup-Qw56Er", "FVB1 torn");
        write_file(data / "backups" / ".partial-snapshot-Ty78Ui", "SQLite format 3");
        write_file(data / "backups" / ".partial-snapshot-Ty78Ui-journal", "");
        // Killed while a backup came down from an online service.
        write_file(data / ".partial-download-Zx12Cv", "FVB1 part of it");
        // Killed during an export.
        write_file(data / "exports" / ".sales-1700000000000.csv.4242-0.tmp", "Date,");
        // Killed during the copy to the copy folder.
        write_file(copies / own_copy(), "FVB1 torn");

        write_file(data / "backups" / "backup-1700000000000.enc", "FVB1 a real backup");
        write_file(data / "backups" / "notes.txt", "mine");
        write_file(data / "exports" / "sales-1700000000000.csv", "Date,");
        write_file(data / "exports" / ".hidden", "mine");
        write_file(data / "restore-notes.txt", "mine");
        write_file(copies / "backup-1700000000000.enc", "FVB1 a real backup");
        write_file(copies / ".partial-mine", "mine");
        write_file(copies / "keep.txt", "mine");
        kept_copies = {"backup-1700000000000.enc", ".partial-mine", "keep.txt"};
    }
    bool all_there() const {
        for (const char* p : {".restore.pending-Ab12Cd", "ferovanta-verify-Xy34Zw", ".partial-download-Zx12Cv",
                              "backups/.partial-backup-Qw56Er",
                              "backups/.partial-snapshot-Ty78Ui", "backups/.partial-snapshot-Ty78Ui-journal",
                              "exports/.sales-1700000000000.csv.4242-0.tmp"})
            if (!fs::exists(data / p)) return false;
        return fs::exists(copies / own_copy());
    }
    std::string own_copy() const { return backup::copy_partial_prefix(data) + "Op90As"; }
};

}  // namespace

TEST(Leftovers, AStartRemovesWhatKilledRunsLeftAndNothingElse) {
    TempDir dir;
    TempDir copies;
    {
        auto db = start(dir.path());
        ASSERT_TRUE(db);
        ASSERT_TRUE(db->set_setting("backup_copy_dir", copies.path().string()).ok());
    }
    // The copy folder the sweep reads is the one of the books that start, here the restored ones.
    make_books(dir.path() / "restore.pending.db", "restored");
    RawDb(dir.path() / "restore.pending.db")
        .exec("INSERT INTO settings (key, value, updated_at) VALUES ('backup_copy_dir', '" + copies.path().string() +
              "', 0)");
    Leftovers left(dir.path(), copies.path());
    ASSERT_TRUE(left.all_there());

    auto db = start(dir.path());
    ASSERT_TRUE(db);
    // The staged restore was applied, not swept.
    EXPECT_EQ(marker_of(dir.db_path()), "restored");
    const std::set<std::string> data = names_in(dir.path());
    for (const auto& name : data) {
        EXPECT_EQ(name.find(".restore.pending-"), std::string::npos) << name;
        EXPECT_EQ(name.find("ferovanta-verify-"), std::string::npos) << name;
        EXPECT_EQ(name.find(".partial-"), std::string::npos) << name;
        EXPECT_FALSE(name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) << name;
    }
    for (const char* kept : {"backups/backup-1700000000000.enc", "backups/notes.txt", "exports/sales-1700000000000.csv",
                             "exports/.hidden", "restore-notes.txt", "ferovanta.db", "ferovanta.pre-restore.db"})
        EXPECT_EQ(data.count(kept), 1u) << kept;
    std::ifstream backup(dir.path() / "backups" / "backup-1700000000000.enc");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(backup), {}), "FVB1 a real backup");
    EXPECT_EQ(names_in(copies.path()), left.kept_copies);
}

// A second copy of the program started while the first runs (a double click) must not take the
// files the first one is writing.
TEST(Leftovers, AStartBesideARunningCopyLeavesItsFilesAlone) {
    TempDir dir;
    TempDir copies;
    auto first = std::make_unique<lib::AppState>();
    ASSERT_TRUE(lib::setup(*first, Result<fs::path>(dir.path())).ok());
    ASSERT_TRUE(first->db()->set_setting("backup_copy_dir", copies.path().string()).ok());
    Leftovers left(dir.path(), copies.path());
    {
        lib::AppState second;
        ASSERT_TRUE(lib::setup(second, Result<fs::path>(dir.path())).ok());
        EXPECT_TRUE(left.all_there());
    }
    EXPECT_TRUE(left.all_there()) << "the first copy still runs";
    first.reset();
    // Once no copy runs, what lies there is an earlier run's.
    auto db = start(dir.path());
    ASSERT_TRUE(db);
    EXPECT_FALSE(fs::exists(dir.path() / ".restore.pending-Ab12Cd"));
    EXPECT_FALSE(fs::exists(dir.path() / "ferovanta-verify-Xy34Zw"));
    EXPECT_FALSE(fs::exists(copies.path() / left.own_copy()));
}

// Copy A stages a restore and goes on billing; a second start on the same folder (a double click,
// the test server) must neither swap the books under A nor move the staged file. The first start
// after A has closed applies it.
TEST(StagedRestore, OnlyAStartThatHoldsTheFolderAloneAppliesIt) {
    struct Case {
        const char* name;
        bool program;  // held by a running program, else by a bare hold of the run lock
    };
    for (const Case c : {Case{"a running program", true}, Case{"another process's hold", false}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        {
            auto db = start(dir.path());
            ASSERT_TRUE(db);
            ASSERT_TRUE(db->set_setting("marker", "current").ok());
        }
        auto running = std::make_unique<lib::AppState>();
        std::shared_ptr<lib::DataFolderHold> hold;
        if (c.program) {
            ASSERT_TRUE(lib::setup(*running, Result<fs::path>(dir.path())).ok());
        } else {
            hold = lib::DataFolderHold::take(dir.path());
            ASSERT_TRUE(hold->alone());
            hold->share();
        }
        make_books(dir.path() / "restore.pending.db", "restored");
        {
            lib::AppState second;
            ASSERT_TRUE(lib::setup(second, Result<fs::path>(dir.path())).ok());
            EXPECT_TRUE(fs::exists(dir.path() / "restore.pending.db"));
            EXPECT_FALSE(fs::exists(dir.path() / "ferovanta.pre-restore.db"));
            EXPECT_FALSE(fs::exists(dir.path() / "restore.rejected.db"));
            ASSERT_TRUE(second.db()->set_setting("entered_beside", "second").ok());
            if (c.program) {
                // Both copies write into the same books, the ones the first one opened.
                auto seen = running->db()->read(
                    [](database::Conn& conn) { return database::get_setting(conn, "entered_beside"); });
                ASSERT_TRUE(seen.ok());
                EXPECT_EQ(seen.value(), std::optional<std::string>("second"));
            }
        }
        EXPECT_EQ(marker_of(dir.db_path()), "current");
        running.reset();
        hold.reset();

        auto db = start(dir.path());
        ASSERT_TRUE(db);
        EXPECT_FALSE(fs::exists(dir.path() / "restore.pending.db"));
        EXPECT_EQ(marker_of(dir.db_path()), "restored");
        EXPECT_EQ(marker_of(dir.path() / "ferovanta.pre-restore.db"), "current");
    }
}

// Files that open as sound SQLite databases at version 0, or that lack the program's tables, are
// not books: staged at the next start they would bring up a fresh empty book in place of the real
// one. The start sets them aside and keeps the books.
TEST(StagedRestore, AFileThatIsNotABookIsSetAside) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* problem;
    };
    const Case cases[] = {
        {"empty file", [](const fs::path& p) { std::ofstream(p, std::ios::binary); },
         "it is not a Ferovanta book (schema version 0)"},
        {"one byte", [](const fs::path& p) { std::ofstream(p, std::ios::binary) << 'S'; }, nullptr},
        {"another program's database", [](const fs::path& p) { RawDb(p).exec("CREATE TABLE notes (body TEXT)"); },
         "it is not a Ferovanta book (schema version 0)"},
        {"a schema version without the tables",
         [](const fs::path& p) { RawDb(p).exec("CREATE TABLE sales (id INTEGER); PRAGMA user_version = 6"); },
         "it is not a Ferovanta book (it has no table schema_migrations)"},
        // Staged by a release that checked only the first schema's tables.
        {"books without a table a later schema made",
         [](const fs::path& p) {
             make_books(p, "restored");
             RawDb(p).exec("DROP TABLE partner_product_map");
         },
         "it is not a Ferovanta book (it has no table partner_product_map)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        make_books(dir.db_path(), "current");
        c.make(dir.path() / "restore.pending.db");
        const std::string problem = database::check_restorable(dir.path() / "restore.pending.db");
        EXPECT_FALSE(problem.empty());
        if (c.problem) {
            EXPECT_EQ(problem, c.problem);
        }
        auto db = start(dir.path());
        ASSERT_TRUE(db);
        EXPECT_EQ(marker_of(dir.db_path()), "current");
        EXPECT_FALSE(fs::exists(dir.path() / "restore.pending.db"));
        EXPECT_FALSE(fs::exists(dir.path() / "ferovanta.pre-restore.db"));
        EXPECT_TRUE(fs::exists(dir.path() / "restore.rejected.db"));
    }
}

// A backup of an older release's books is restored and then brought up to date by the same start.
TEST(StagedRestore, BooksOfOlderSchemasAreAppliedAndBroughtForward) {
    for (const std::int64_t version : {1, 6, 8}) {
        SCOPED_TRACE(version);
        TempDir dir;
        make_books(dir.db_path(), "current");
        make_books_at(dir.path() / "restore.pending.db", version,
                      "INSERT INTO settings (key, value, updated_at) VALUES ('marker', 'restored', 0)");
        EXPECT_EQ(database::check_restorable(dir.path() / "restore.pending.db"), "");
        auto db = start(dir.path());
        ASSERT_TRUE(db);
        EXPECT_EQ(count(*db, "PRAGMA user_version"), database::migrations::kLatestVersion);
        EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM trade_partners"), 0);
        db.reset();
        EXPECT_EQ(marker_of(dir.db_path()), "restored");
        EXPECT_EQ(marker_of(dir.path() / "ferovanta.pre-restore.db"), "current");
        EXPECT_FALSE(fs::exists(dir.path() / "restore.rejected.db"));
    }
}

// Each refused staged file may be the only copy of something the user still wants: none replaces
// another, however quickly they follow, and no start-up sweep takes them.
TEST(StagedRestore, EveryRefusedStagedFileIsKeptUnderItsOwnName) {
    TempDir dir;
    make_books(dir.db_path(), "current");
    const auto bytes = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const auto rejected = [&] {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(dir.path())) {
            const std::string name = e.path().filename().string();
            if (name.rfind("restore.rejected", 0) == 0) out.insert(name);
        }
        return out;
    };
    std::set<std::string> staged;
    for (int i = 0; i < 4; ++i) {
        const fs::path pending = dir.path() / "restore.pending.db";
        RawDb(pending).exec("CREATE TABLE notes (body TEXT); INSERT INTO notes VALUES ('only copy " +
                            std::to_string(i) + "')");
        staged.insert(bytes(pending));
        // The first three as fast as they come, the last through a whole start with its sweep.
        if (i < 3) {
            ASSERT_TRUE(lib::apply_staged_restore(dir.path()).ok());
        } else {
            ASSERT_TRUE(start(dir.path()));
        }
        EXPECT_FALSE(fs::exists(pending));
        EXPECT_EQ(rejected().size(), static_cast<std::size_t>(i + 1));
    }
    const auto names = rejected();
    EXPECT_EQ(names.count("restore.rejected.db"), 1u);
    std::set<std::string> kept;
    for (const auto& name : names) {
        // "restore.rejected.db", else "restore.rejected-{unix ms}.db" with "-{n}" when that is taken.
        EXPECT_TRUE(name == "restore.rejected.db" ||
                    (name.rfind("restore.rejected-", 0) == 0 && name.size() > 20 &&
                     name.substr(name.size() - 3) == ".db" &&
                     name.find_first_not_of("0123456789-", 17) == name.size() - 3))
            << name;
        kept.insert(bytes(dir.path() / name));
    }
    EXPECT_EQ(kept, staged);
    EXPECT_EQ(marker_of(dir.db_path()), "current");
    lib::sweep_data_folder(dir.path());
    EXPECT_EQ(rejected(), names);
}

// Two books copying into one folder: a start sweeps only the torn copies its own books left there.
TEST(Leftovers, BooksSharingACopyFolderKeepEachOthersCopies) {
    TempDir a;
    TempDir b;
    TempDir copies;
    const std::string prefix_a = backup::copy_partial_prefix(a.path());
    const std::string prefix_b = backup::copy_partial_prefix(b.path());
    ASSERT_NE(prefix_a, prefix_b);
    EXPECT_EQ(prefix_a.rfind(backup::kPartialBackupPrefix, 0), 0u);
    EXPECT_EQ(prefix_a, backup::copy_partial_prefix(a.path() / "." / ""));
    for (const fs::path& dir : {a.path(), b.path()}) {
        auto db = start(dir);
        ASSERT_TRUE(db);
        ASSERT_TRUE(db->set_setting("backup_copy_dir", copies.path().string()).ok());
    }
    // A runs, and is copying into the shared folder when B starts.
    auto a_running = std::make_unique<lib::AppState>();
    ASSERT_TRUE(lib::setup(*a_running, Result<fs::path>(a.path())).ok());
    const std::string a_copying = prefix_a + "Aa11Aa";
    const std::string b_torn = prefix_b + "Bb22Bb";
    // Left by a release before the marks: the fresh one may still be being written.
    const std::string unmarked_fresh = ".partial-backup-Cc33Cc";
    const std::string unmarked_stale = ".partial-backup-Dd44Dd";
    for (const std::string& name : {a_copying, b_torn, unmarked_fresh, unmarked_stale})
        write_file(copies.path() / name, "FVB1 torn");
    write_file(copies.path() / "backup-1700000000000.enc", "FVB1 a real backup");
    fs::last_write_time(copies.path() / unmarked_stale, fs::file_time_type::clock::now() - std::chrono::hours(49));

    ASSERT_TRUE(start(b.path()));
    EXPECT_EQ(names_in(copies.path()),
              (std::set<std::string>{a_copying, unmarked_fresh, "backup-1700000000000.enc"}));

    // Once A has closed, its next start takes its own torn copy.
    a_running.reset();
    ASSERT_TRUE(start(a.path()));
    EXPECT_EQ(names_in(copies.path()), (std::set<std::string>{unmarked_fresh, "backup-1700000000000.enc"}));
}
