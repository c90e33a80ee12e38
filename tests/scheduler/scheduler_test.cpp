// Maintenance passes run directly with a fake clock and uploader, the backup on exit, and the
// task's timer.
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <thread>

#include "backup/local.hpp"
#include "backup/secrets.hpp"
#include "cloud/client.hpp"
#include "commands/dispatch.hpp"
#include "database/db.hpp"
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
    // A change the change test must see, whatever second it is.
    void change() { set("shop_note", std::to_string(++changes)); }
    int changes = 0;
};

// Waits until a new second has just begun, so that a short stretch of work stays inside one
// second of file times.
void at_start_of_a_second() {
    using namespace std::chrono;
    for (;;) {
        const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() % 1000;
        if (ms >= 20 && ms < 150) return;
        std::this_thread::sleep_for(milliseconds(ms < 20 ? 20 - ms : 1020 - ms));
    }
}

// File times are compared in whole seconds: a save counts as a change once it lands in a later
// second than the one recorded.
void into_the_next_second() {
    using namespace std::chrono;
    const auto s = duration_cast<seconds>(system_clock::now().time_since_epoch());
    std::this_thread::sleep_until(system_clock::time_point(s + seconds(1) + milliseconds(20)));
}

TEST(MaintenancePass, WhenABackupIsDue) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> settings;
        std::int64_t last_local_ago;  // now - last_local_backup_at
        bool backup;
        int uploads;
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
        {"change mark not a number", {{"last_backup_src_mtime", "soon"}}, 86400, true, 0},
        {"no change since the last backup", {{"last_backup_src_mtime", "99999999999"}}, 86400, false, 0},
    };
    for (const auto& c : cases) {
        Shop s;
        s.set("last_local_backup_at", std::to_string(kNow - c.last_local_ago));
        for (const auto& [k, v] : c.settings) s.set(k, v);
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

std::int64_t wall_second() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// Runs `backup_then_none` until one run of its first step stays inside one second (a backup's
// own settings writes in a later second count as a change, which is allowed: one extra backup).
// Each run gets fresh books; at least one run must fit.
template <class F>
void in_one_second(F backup_then_none) {
    bool fitted = false;
    for (int attempt = 0; attempt < 6 && !fitted; ++attempt) {
        Shop s;
        at_start_of_a_second();
        fitted = backup_then_none(s, wall_second());
    }
    EXPECT_TRUE(fitted) << "no run stayed inside one second";
}

TEST(MaintenancePass, AfterABackupOnlyAChangeMakesAnother) {
    in_one_second([](Shop& s, std::int64_t second) {
        s.pass();
        EXPECT_EQ(s.backups(), 1u);
        if (wall_second() != second) return false;
        s.now += 86400;
        s.pass();
        EXPECT_EQ(s.backups(), 1u) << "nothing changed since";
        into_the_next_second();
        s.change();
        s.now += 86400;
        s.pass();
        EXPECT_EQ(s.backups(), 2u);
        return true;
    });
}

TEST(MaintenancePass, ASaveRightAfterTheSnapshotIsStillSeen) {
    // Many rounds, so that some of them put the save in the snapshot's own second.
    for (int round = 0; round < 20; ++round) {
        Shop s;
        auto made = backup::create_backup_at(*s.b.db, kPass);
        ASSERT_TRUE(made.ok());
        s.change();
        ASSERT_TRUE(scheduler::record_backup_source_mtime(*s.b.db, made.value().source_mtime_ns).ok());
        auto changed = scheduler::db_changed_since_backup(*s.b.db);
        ASSERT_TRUE(changed.ok());
        EXPECT_TRUE(changed.value()) << "round " << round;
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
    s.set("last_backup_src_mtime", "99999999999");  // no automatic backups in this test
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

    s.now += 600;
    s.pass();
    EXPECT_EQ(s.get("last_verify_at"), std::to_string(kNow)) << "recorded once, not at every pass";

    // Saved again on this computer: the next pass backs up and the drill clears the warning.
    ASSERT_TRUE(secrets::store_backup_passphrase(s.b.dir.path(), kPass).ok());
    s.now += 600;
    s.pass();
    EXPECT_EQ(s.get("last_verify_ok"), "1");
    EXPECT_EQ(s.get("last_verify_at"), std::to_string(s.now));
    EXPECT_EQ(s.backups(), 2u);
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
    s.set("last_backup_src_mtime", "0");
    scheduler::run_pass(scheduler::PassEnv{*s.b.db, s.b.dir.path(), [&] { return s.now; }, scheduler::cloud_uploader()});
    EXPECT_EQ(s.backups(), 2u);
    EXPECT_EQ(s.get("last_cloud_backup_at"), std::to_string(kNow));
    EXPECT_EQ(fake.requests("/api/backup/uploads").size(), 1u);
}

TEST(ExitBackup, OnceAfterAChangeAndNotAgain) {
    in_one_second([](Shop& s, std::int64_t second) {
        lib::AppState state;
        state.manage(s.b.db);
        lib::on_exit_requested(state);
        EXPECT_EQ(s.backups(), 1u);
        EXPECT_TRUE(s.get("last_local_backup_at").has_value());
        if (wall_second() != second) return false;
        lib::on_exit_requested(state);
        EXPECT_EQ(s.backups(), 1u);
        return true;
    });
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
    scheduler::start(s.b.db, std::chrono::seconds(1));
    for (int i = 0; i < 200 && s.backups() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(s.backups(), 1u);
    // The pool would wait for a pending timer for ever; shutdown returns because it is cancelled.
    commands::shutdown_runtime();
}

}  // namespace
}  // namespace ferovanta
