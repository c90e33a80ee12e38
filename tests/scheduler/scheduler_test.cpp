// Maintenance passes run directly with a fake clock and uploader, the backup on exit, and the
// task's timer.
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <thread>

#include "backup/format.hpp"
#include "backup/local.hpp"
#include "backup/secrets.hpp"
#include "cloud/client.hpp"
#include "commands/dispatch.hpp"
#include "commands/runtime.hpp"
#include "database/db.hpp"
#include "database/support.hpp"
#include "fake_server.hpp"
#include "net/origin.hpp"
#include "lib/app.hpp"
#include "scheduler/scheduler.hpp"
#include "test_support/books.hpp"
#include "test_support/memory_key_store.hpp"

namespace ferovanta {
namespace {

namespace fs = std::filesystem;
using test_support::Books;

constexpr std::int64_t kNow = 1'800'000'000;
constexpr const char* kPass = "counter pass";

struct Shop {
    test_support::ScopedMemoryKeyring keyring;
    Books b;
    std::int64_t now = kNow;
    int uploads = 0;
    bool upload_fails = false;

    explicit Shop(const char* stored = kPass) {
        if (stored) {
            EXPECT_TRUE(secrets::store_backup_passphrase(b.dir.path(), stored).ok());
        }
        // The drill has its own tests; elsewhere it is not due.
        set("last_verify_at", std::to_string(kNow));
    }
    void set(const std::string& key, const std::string& value) { ASSERT_TRUE(b.db->set_setting(key, value).ok()); }
    void unset(const std::string& key) {
        const Status removed = b.db->write([&](database::Tx& tx) -> Status {
            FV_CHECK(tx.execute("DELETE FROM settings WHERE key = ?1", {key}));
            return {};
        });
        ASSERT_TRUE(removed.ok());
    }
    std::optional<std::string> get(const std::string& key) {
        auto v = scheduler::get_setting(*b.db, key);
        EXPECT_TRUE(v.ok());
        return v.ok() ? v.value() : std::nullopt;
    }
    void pass() {
        scheduler::run_pass(scheduler::PassEnv{*b.db, b.dir.path(), [this] { return now; },
                                               [this](const fs::path&, const std::string&, const fs::path& file) -> Status {
                                                   EXPECT_GT(fs::file_size(file), 48u);
                                                   ++uploads;
                                                   if (upload_fails) return AppError::message("the service is down");
                                                   return {};
                                               }});
    }
    std::size_t backups() {
        auto l = backup::list_backups(b.db->path());
        EXPECT_TRUE(l.ok());
        return l.ok() ? l.value().size() : 0;
    }
    // A change the change test must see.
    void change() { set("shop_note", std::to_string(++changes)); }
    int changes = 0;
    // As if the last automatic backup had been made just now.
    void unchanged() {
        auto mark = scheduler::change_mark(*b.db);
        ASSERT_TRUE(mark.ok());
        set("last_backup_change_mark", mark.value());
    }
};

TEST(MaintenancePass, WhenABackupIsDue) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> settings;
        std::int64_t last_local_ago;  // now - last_local_backup_at
        bool backup;
        int uploads;
        bool unchanged = false;  // no change since the last automatic backup
    } cases[] = {
        {"no interval: a day", {}, 86400, true, 0},
        {"no interval: less than a day", {}, 86399, false, 0},
        {"interval not a number", {{"local_backup_interval_hours", "often"}}, 86399, false, 0},
        {"interval zero", {{"local_backup_interval_hours", "0"}}, 86400, true, 0},
        {"interval negative", {{"local_backup_interval_hours", "-6"}}, 86399, false, 0},
        {"12 with spaces", {{"local_backup_interval_hours", " 12 "}}, 43200, true, 0},
        {"12 with spaces, early", {{"local_backup_interval_hours", " 12 "}}, 43199, false, 0},
        {"local off", {{"local_auto_backup", "0"}}, 86400, false, 0},
        {"local zero with a space", {{"local_auto_backup", " 0"}}, 86400, true, 0},
        {"local any word", {{"local_auto_backup", "no"}}, 86400, true, 0},
        {"last backup in the future", {}, -100, false, 0},
        {"cloud on with local off", {{"local_auto_backup", "0"}, {"cloud_auto_backup", "1"}}, 0, true, 1},
        {"cloud not exactly 1", {{"cloud_auto_backup", "1 "}}, 0, false, 0},
        {"cloud uploaded recently", {{"cloud_auto_backup", "1"}, {"last_cloud_backup_at", std::to_string(kNow - 10)}},
         86400, true, 0},
        {"change mark not one", {{"last_backup_change_mark", "soon"}}, 86400, true, 0},
        {"no change since the last backup", {}, 86400, false, 0, true},
        {"no change, cloud due", {{"cloud_auto_backup", "1"}}, 86400, false, 0, true},
    };
    for (const auto& c : cases) {
        Shop s;
        s.set("last_local_backup_at", std::to_string(kNow - c.last_local_ago));
        for (const auto& [k, v] : c.settings) s.set(k, v);
        if (c.unchanged) s.unchanged();
        s.pass();
        EXPECT_EQ(s.backups(), c.backup ? 1u : 0u) << c.what;
        EXPECT_EQ(s.uploads, c.uploads) << c.what;
        EXPECT_EQ(s.get("last_local_backup_at"),
                  std::to_string(c.backup ? kNow : kNow - c.last_local_ago)) << c.what;
        if (c.uploads) {
            EXPECT_EQ(s.get("last_cloud_backup_at"), std::to_string(kNow)) << c.what;
        }
    }
}

TEST(MaintenancePass, NoPassphraseNoBackup) {
    for (const char* stored : {static_cast<const char*>(nullptr), "   "}) {
        Shop s(stored);
        s.pass();
        EXPECT_EQ(s.backups(), 0u);
        EXPECT_FALSE(s.get("last_local_backup_at").has_value());
        EXPECT_EQ(s.get("last_verify_ok"), std::nullopt) << "no stored file is not a failed check";
    }
}

TEST(MaintenancePass, AfterABackupOnlyAChangeMakesAnother) {
    Shop s;
    s.pass();
    EXPECT_EQ(s.backups(), 1u);
    // Passes with nothing changed; the second also runs the drill, whose marks are no change.
    s.now += 86400;
    s.pass();
    s.now += 7 * 86400;
    s.pass();
    EXPECT_EQ(s.get("last_verify_at"), std::to_string(s.now)) << "the drill ran";
    s.now += 86400;
    s.pass();
    EXPECT_EQ(s.backups(), 1u) << "nothing changed since";
    s.change();
    s.pass();
    EXPECT_EQ(s.backups(), 2u);
    s.now += 86400;
    s.pass();
    EXPECT_EQ(s.backups(), 2u);
}

// The mark is read before the snapshot and recorded after it: a save on either side of the
// snapshot is still seen, never lost (one before it costs one more backup, no more).
TEST(MaintenancePass, ASaveAroundTheSnapshotIsStillSeen) {
    enum When { kNoSave, kBeforeSnapshot, kAfterSnapshot };
    for (When when : {kNoSave, kBeforeSnapshot, kAfterSnapshot}) {
        Shop s;
        auto mark = scheduler::change_mark(*s.b.db);
        ASSERT_TRUE(mark.ok());
        if (when == kBeforeSnapshot) s.change();
        auto made = backup::create_backup_at(*s.b.db, kPass);
        ASSERT_TRUE(made.ok());
        if (when == kAfterSnapshot) s.change();
        ASSERT_TRUE(scheduler::record_backup_source_mtime(*s.b.db, made.value().source_mtime_ns, mark.value()).ok());
        EXPECT_TRUE(s.get("last_backup_src_mtime").has_value()) << "still written for older releases";
        auto changed = scheduler::db_changed_since_backup(*s.b.db);
        ASSERT_TRUE(changed.ok());
        EXPECT_EQ(changed.value(), when != kNoSave) << when;
    }
}

TEST(MaintenancePass, ExtremeStoredTimesAreNotOverflow) {
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    struct Case {
        std::string last, hours;
        std::int64_t now;
        bool due;
    } cases[] = {
        {std::to_string(kMin), "9223372036854775807", kNow, false},
        {std::to_string(kMin), "", kNow, true},
        {std::to_string(kMin), "9223372036854775807", kMax, false},
        {std::to_string(kMax), "1", kNow, false},
        {std::to_string(kMax), "", 0, false},
        {"0", "2562047788015215", kMax, true},
        {"-9223372036854775809", "", kNow, true},  // out of range reads 0
    };
    for (const auto& c : cases) {
        Shop s;
        s.set("last_local_backup_at", c.last);
        if (!c.hours.empty()) s.set("local_backup_interval_hours", c.hours);
        auto due = scheduler::backup_due(*s.b.db, "last_local_backup_at", c.now);
        ASSERT_TRUE(due.ok());
        EXPECT_EQ(due.value(), c.due) << c.last << " / " << c.hours << " at " << c.now;
    }
    // The drill's own test with the smallest stored time.
    Shop s;
    s.set("last_verify_at", std::to_string(kMin));
    s.set("last_local_backup_at", std::to_string(kMin));
    s.set("local_backup_interval_hours", std::to_string(kMax));
    s.pass();
    EXPECT_EQ(s.backups(), 0u);
    ASSERT_TRUE(backup::create_backup(*s.b.db, kPass).ok());
    s.pass();
    EXPECT_EQ(s.get("last_verify_ok"), "1");
    EXPECT_EQ(s.get("last_verify_at"), std::to_string(kNow));
}

TEST(MaintenancePass, WeeklyDrill) {
    Shop s;
    s.unset("last_verify_at");
    s.unchanged();  // no automatic backups in this test
    s.pass();
    EXPECT_FALSE(s.get("last_verify_at").has_value()) << "no backup yet: nothing recorded";
    ASSERT_TRUE(backup::create_backup(*s.b.db, kPass).ok());
    s.pass();
    EXPECT_EQ(s.get("last_verify_at"), std::to_string(kNow));
    EXPECT_EQ(s.get("last_verify_ok"), "1");
    EXPECT_EQ(s.get("last_verify_detail")->rfind("Restorable — ", 0), 0u);

    // The newest backup is damaged: the next drill, a week later, says so.
    auto listed = backup::list_backups(s.b.db->path());
    ASSERT_TRUE(listed.ok());
    const fs::path newest = backup::backups_dir(s.b.db->path()) / listed.value().front().file;
    fs::resize_file(newest, fs::file_size(newest) - 1);
    s.now += 604799;
    s.pass();
    EXPECT_EQ(s.get("last_verify_ok"), "1") << "not a week yet";
    s.now += 1;
    s.pass();
    EXPECT_EQ(s.get("last_verify_ok"), "0");
    EXPECT_EQ(s.get("last_verify_detail"), "Wrong passphrase or corrupted backup");
    EXPECT_EQ(s.get("last_verify_at"), std::to_string(s.now));
}

TEST(MaintenancePass, UnreadableStoredPassphraseIsReportedOnceAndClearedWhenSavedAgain) {
    database::testing::LogCapture log;
    Shop s;
    ASSERT_TRUE(backup::create_backup(*s.b.db, kPass).ok());
    // Another user's keyring, or a locked one: the file is there, its key is not.
    const auto keys = s.keyring.store->keys;
    s.keyring.store->keys.clear();
    s.pass();
    EXPECT_EQ(s.get("last_verify_ok"), "0");
    EXPECT_EQ(s.get("last_verify_detail"), "No stored backup passphrase — enter it again in Backup settings.");
    EXPECT_EQ(s.get("last_verify_at"), std::to_string(kNow));
    EXPECT_EQ(s.backups(), 1u);

    for (int i = 0; i < 2; ++i) {
        s.now += 600;
        s.pass();
    }
    EXPECT_EQ(s.get("last_verify_at"), std::to_string(kNow)) << "recorded once, not at every pass";

    // Saved again on this computer: the next pass backs up and the drill clears the warning.
    ASSERT_TRUE(secrets::store_backup_passphrase(s.b.dir.path(), kPass).ok());
    s.now += 600;
    s.pass();
    EXPECT_EQ(s.get("last_verify_ok"), "1");
    EXPECT_EQ(s.get("last_verify_at"), std::to_string(s.now));
    EXPECT_EQ(s.backups(), 2u);

    // A second pause is a new one, told once again.
    s.keyring.store->keys.clear();
    for (int i = 0; i < 2; ++i) {
        s.now += 600;
        s.pass();
    }
    EXPECT_EQ(s.get("last_verify_ok"), "0");
    EXPECT_EQ(database::testing::count_of(log.text(), "automatic backups paused: the stored backup passphrase cannot be read"), 2u)
        << log.text();
}

TEST(MaintenancePass, FailingUploadAndMissingCopyFolderOnlyLog) {
    Shop s;
    s.unset("last_verify_at");
    s.set("cloud_auto_backup", "1");
    s.set("last_cloud_backup_at", "5");
    s.set("backup_copy_dir", (s.b.dir.path() / "unplugged").string());
    s.upload_fails = true;
    s.pass();
    EXPECT_EQ(s.backups(), 1u);
    EXPECT_EQ(s.uploads, 1);
    EXPECT_EQ(s.get("last_cloud_backup_at"), "5");
    EXPECT_EQ(s.get("last_local_backup_at"), std::to_string(kNow));
    EXPECT_EQ(s.get("last_verify_ok"), "1") << "the drill still ran";
}

TEST(MaintenancePass, TheTaskUploadsToTheOnlineService) {
    fakes::FakeServer fake;
    net::testing::set_test_origin(fake.origin());
    Shop s;
    s.set("cloud_auto_backup", "1");
    s.set("last_cloud_backup_at", "5");
    scheduler::run_pass(scheduler::PassEnv{*s.b.db, s.b.dir.path(), [&] { return s.now; }, scheduler::cloud_uploader()});
    EXPECT_EQ(s.get("last_cloud_backup_at"), std::to_string(kNow));
    ASSERT_EQ(fake.requests("/api/backup/uploads/complete").size(), 1u);
    auto listed = cloud::list_backups(s.b.dir.path());
    ASSERT_TRUE(listed.ok());
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ(listed->at(0).status, "completed");

    // Without an address the upload fails, and the time of the last one stays.
    net::testing::set_test_origin(std::nullopt);
    s.now += 2 * 86400;
    s.change();
    scheduler::run_pass(scheduler::PassEnv{*s.b.db, s.b.dir.path(), [&] { return s.now; }, scheduler::cloud_uploader()});
    EXPECT_EQ(s.backups(), 2u);
    EXPECT_EQ(s.get("last_cloud_backup_at"), std::to_string(kNow));
    EXPECT_EQ(fake.requests("/api/backup/uploads").size(), 1u);
}

TEST(ExitBackup, OnceAfterAChangeAndNotAgain) {
    Shop s;
    lib::AppState state;
    state.manage(s.b.db);
    lib::on_exit_requested(state);
    EXPECT_EQ(s.backups(), 1u);
    EXPECT_TRUE(s.get("last_local_backup_at").has_value());
    lib::on_exit_requested(state);
    EXPECT_EQ(s.backups(), 1u);
    s.change();
    lib::on_exit_requested(state);
    EXPECT_EQ(s.backups(), 2u);
}

// The print and backup pages save a choice as soon as it is made, picked again or not.
TEST(ExitBackup, ASettingSavedWithTheValueItHasIsNoChange) {
    Shop s;
    s.set("print_colour", "mono");
    lib::AppState state;
    state.manage(s.b.db);
    lib::on_exit_requested(state);
    ASSERT_EQ(s.backups(), 1u);
    s.b.ok("set_setting", {{"key", "print_colour"}, {"value", "mono"}});
    s.b.ok("set_setting", {{"key", "local_auto_backup"}, {"value", "1"}});
    lib::on_exit_requested(state);
    EXPECT_EQ(s.backups(), 2u) << "local_auto_backup was new";
    s.b.ok("set_setting", {{"key", "print_colour"}, {"value", "mono"}});
    s.b.ok("set_setting", {{"key", "local_auto_backup"}, {"value", "1"}});
    lib::on_exit_requested(state);
    EXPECT_EQ(s.backups(), 2u) << "nothing changed";
    s.b.ok("set_setting", {{"key", "print_colour"}, {"value", "colour"}});
    lib::on_exit_requested(state);
    EXPECT_EQ(s.backups(), 3u) << "a real change";
}

// One run of the program over a data folder: the start-up hook opens the books, the exit request
// runs the backup on exit, and the books are closed when the run ends (SQLite folds its log into
// the file and removes it).
struct ProgramRun {
    lib::AppState state;
    fs::path dir;

    explicit ProgramRun(fs::path folder) : dir(std::move(folder)) {
        const Status st = lib::setup(state, Result<fs::path>(dir));
        EXPECT_TRUE(st.ok()) << (st.ok() ? "" : st.error().display());
    }
    ~ProgramRun() {
        scheduler::stop();
        lib::on_exit_requested(state);
    }
    database::Db& db() { return *state.db(); }
    // A product made as the page makes it.
    void add_product(const std::string& name) {
        test_support::FakeHost host(state.db(), dir);
        commands::Reply got{false, "no answer"};
        auto call = [&](const std::string& command, nlohmann::ordered_json args) {
            got = commands::Reply{false, "no answer"};
            EXPECT_TRUE(commands::invoke_handler(
                host, commands::Request{command, std::move(args), "main", [&](commands::Reply r) { got = std::move(r); }}));
            if (got.text) got.value = nlohmann::ordered_json::parse(*got.text);
            EXPECT_TRUE(got.ok) << command << ": " << got.value.dump();
            return got.value;
        };
        const auto units = call("units_list", nlohmann::ordered_json::object());
        ASSERT_FALSE(units.empty());
        call("products_create", {{"input", {{"name", name}, {"base_unit_id", units.at(0)["id"]}}}});
    }
};

std::size_t backups_in(const fs::path& dir) {
    auto listed = backup::list_backups(dir / "ferovanta.db");
    EXPECT_TRUE(listed.ok());
    return listed.ok() ? listed.value().size() : 0;
}

// Every run moves the files' times (a new "-wal" at the first read, a checkpoint at the close);
// here they are also pushed hours on, as a run on a later day would leave them.
void files_written_later(const fs::path& dir, int hours) {
    for (const char* name : {"ferovanta.db", "ferovanta.db-wal"}) {
        std::error_code ec;
        fs::last_write_time(dir / name, fs::file_time_type::clock::now() + std::chrono::hours(hours), ec);
    }
}

TEST(ExitBackup, RunsThatChangeNothingWriteNoneAcrossRestarts) {
    test_support::ScopedMemoryKeyring keyring;
    test_support::TempDir dir;
    {
        ProgramRun first(dir.path());
        ASSERT_TRUE(secrets::store_backup_passphrase(dir.path(), kPass).ok());
        first.add_product("Ball valve 1/2\"");
    }
    EXPECT_EQ(backups_in(dir.path()), 1u) << "the first run changed the books";
    for (int run = 1; run <= 4; ++run) {
        {
            ProgramRun idle(dir.path());
            files_written_later(dir.path(), 2 * run);
        }
        files_written_later(dir.path(), 2 * run + 1);
        EXPECT_EQ(backups_in(dir.path()), 1u) << "idle run " << run;
    }
    {
        ProgramRun one(dir.path());
        one.add_product("Gate valve 1\"");
    }
    EXPECT_EQ(backups_in(dir.path()), 2u) << "one change, one backup";
    {
        // An idle run whose maintenance pass comes long after the last backup, with the drill due.
        ProgramRun idle(dir.path());
        files_written_later(dir.path(), 20);
        scheduler::run_pass(scheduler::PassEnv{idle.db(), dir.path(), [] { return unix_now_secs() + 30 * 86400; }, {}});
        auto verified = scheduler::get_setting(idle.db(), "last_verify_ok");
        ASSERT_TRUE(verified.ok());
        EXPECT_EQ(verified.value(), "1") << "the drill ran";
    }
    EXPECT_EQ(backups_in(dir.path()), 2u) << "the pass and the exit found nothing changed";
}

// The count lives in the books, so a change by another copy of the program on the same file is
// seen; and a different file swapped in by a restore reads as changed although its own count
// matches the mark it carries.
TEST(ExitBackup, AnotherCopysChangeAndARestoredFileReadAsChanged) {
    test_support::ScopedMemoryKeyring keyring;
    test_support::TempDir dir;
    const fs::path db_path = dir.path() / "ferovanta.db";
    {
        ProgramRun first(dir.path());
        ASSERT_TRUE(secrets::store_backup_passphrase(dir.path(), kPass).ok());
        first.add_product("Ball valve 1/2\"");
    }
    ASSERT_EQ(backups_in(dir.path()), 1u);
    {
        ProgramRun run(dir.path());
        auto other = database::Db::open(db_path);
        ASSERT_TRUE(other.ok());
        ASSERT_TRUE(other.value()->set_setting("print_paper_size", "58mm").ok());
    }
    EXPECT_EQ(backups_in(dir.path()), 2u) << "the other copy's change";

    std::string manual;
    {
        ProgramRun run(dir.path());
        // A manual backup of books unchanged since the exit backup, staged for restore.
        auto made = backup::create_backup(run.db(), kPass);
        ASSERT_TRUE(made.ok());
        manual = made.value();
        auto sealed = backup::read_backup_file(db_path, manual);
        ASSERT_TRUE(sealed.ok());
        auto image = backup::decrypt_backup(sealed.value(), kPass);
        ASSERT_TRUE(image.ok());
        ASSERT_TRUE(backup::stage_restore(db_path, image.value()).ok());
    }
    EXPECT_EQ(backups_in(dir.path()), 3u) << "the manual backup only";
    { ProgramRun restored(dir.path()); }
    EXPECT_TRUE(fs::exists(dir.path() / "ferovanta.pre-restore.db")) << "the restore was applied";
    EXPECT_EQ(backups_in(dir.path()), 4u) << "the restored file is not the one last backed up";
    { ProgramRun idle(dir.path()); }
    EXPECT_EQ(backups_in(dir.path()), 4u);
}

TEST(ExitBackup, NoneWhenAutomaticBackupsAreOff) {
    Shop s;
    s.set("local_auto_backup", "0");
    lib::AppState state;
    state.manage(s.b.db);
    lib::on_exit_requested(state);
    EXPECT_EQ(s.backups(), 0u);
    s.set("local_auto_backup", "00");
    lib::on_exit_requested(state);
    EXPECT_EQ(s.backups(), 1u) << "off only at exactly 0";
}

TEST(ExitBackup, RestartPassesThroughItBeforeTheBooksAreHandedOver) {
    Shop s;
    const fs::path db_path = s.b.db->path();
    lib::AppState state;
    state.manage(s.b.db);
    lib::hand_over_for_restart(state);
    auto listed = backup::list_backups(db_path);
    ASSERT_TRUE(listed.ok());
    EXPECT_EQ(listed.value().size(), 1u);
    const fs::path wal(db_path.string() + "-wal");
    EXPECT_TRUE(!fs::exists(wal) || fs::file_size(wal) == 0) << "folded in and closed";
}

TEST(MaintenanceTask, RunsOnATimerThatShutdownCancels) {
    Shop s;
    s.unset("last_verify_at");
    scheduler::start(commands::runtime_pool(), s.b.db, std::chrono::seconds(1));
    for (int i = 0; i < 200 && s.backups() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(s.backups(), 1u);
    // The pool would wait for a pending timer for ever; shutdown returns because it is cancelled.
    commands::shutdown_runtime();
}

}  // namespace
}  // namespace ferovanta
