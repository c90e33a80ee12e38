#include <gtest/gtest.h>

#include "database/db.hpp"
#include "database/migrations.hpp"
#include "database/seed.hpp"
#include "database/settings.hpp"
#include "support.hpp"

namespace ferovanta::database {
namespace {

using testing::count;
using testing::exec;
using testing::open_db;
using testing::TempDir;

// The protected store, in memory, with failures on request.
class FakePassphraseStore : public PassphraseStore {
public:
    Result<bool> exists() override {
        if (fail_exists) return AppError::io("Permission denied", 13);
        return stored.has_value();
    }
    Status store(std::string_view value) override {
        ++calls;
        if (fail_store) return AppError::unsupported("The system keyring is not available");
        stored = std::string(value);
        return {};
    }
    Status clear() override {
        ++calls;
        stored.reset();
        return {};
    }

    std::optional<std::string> stored;
    bool fail_exists = false;
    bool fail_store = false;
    int calls = 0;
};

std::shared_ptr<Db> seeded_db(const TempDir& dir) {
    auto db = open_db(dir.db_path());
    if (!db) return nullptr;
    EXPECT_TRUE(run_migrations(*db).ok());
    EXPECT_TRUE(seed::run(*db).ok());
    return db;
}

nlohmann::ordered_json settings_of(Db& db, PassphraseStore& store) {
    auto r = get_settings(db, store);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().display());
    return r.ok() ? r.value() : nlohmann::ordered_json();
}

std::optional<std::string> stored_value(Db& db, std::string_view key) {
    auto r = db.read([&](Conn& c) { return get_setting(c, key); });
    EXPECT_TRUE(r.ok());
    return r.ok() ? r.value() : std::nullopt;
}

TEST(SettingsCommands, FreshDatabaseAnswersTheSeededKeys) {
    TempDir dir;
    auto db = seeded_db(dir);
    ASSERT_TRUE(db);
    FakePassphraseStore store;
    // Stored keys by name, then the computed passphrase flag.
    EXPECT_EQ(settings_of(*db, store), (nlohmann::ordered_json{{"app_version", "0.9.0"},
                                                               {"currency", "INR"},
                                                               {"financial_year_start_month", "4"},
                                                               {"seeded", "1"},
                                                               {"valuation_method", "weighted_average"},
                                                               {"backup_passphrase_set", "0"}}));
}

TEST(SettingsCommands, PassphraseGoesToTheProtectedStoreAndIsNeverShown) {
    TempDir dir;
    auto db = seeded_db(dir);
    ASSERT_TRUE(db);
    FakePassphraseStore store;

    auto r = set_setting(*db, "backup_passphrase", "  correct horse  ", store);
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r.value().is_null());
    EXPECT_EQ(store.stored, "  correct horse  ");  // exactly as received
    auto shown = settings_of(*db, store);
    EXPECT_EQ(shown["backup_passphrase_set"], "1");
    EXPECT_FALSE(shown.contains("backup_passphrase"));
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM settings WHERE key = 'backup_passphrase'"), 0);

    ASSERT_TRUE(set_setting(*db, "backup_passphrase", "", store).ok());
    EXPECT_FALSE(store.stored.has_value());
    EXPECT_EQ(settings_of(*db, store)["backup_passphrase_set"], "0");

    // An old plain row in the table is never answered either, and the computed flag replaces any
    // stored row of its name.
    ASSERT_TRUE(db->set_setting("backup_passphrase", "plain old secret").ok());
    ASSERT_TRUE(db->set_setting("backup_passphrase_set", "1").ok());
    shown = settings_of(*db, store);
    EXPECT_FALSE(shown.contains("backup_passphrase"));
    EXPECT_EQ(shown["backup_passphrase_set"], "0");
    EXPECT_EQ(shown.dump().find("plain old secret"), std::string::npos);
}

TEST(SettingsCommands, ProtectedStoreFailuresAreTheCommandsError) {
    TempDir dir;
    auto db = seeded_db(dir);
    ASSERT_TRUE(db);
    FakePassphraseStore store;
    store.fail_store = true;
    auto r = set_setting(*db, "backup_passphrase", "secret", store);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), AppError::unsupported("The system keyring is not available"));
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM settings WHERE key LIKE 'backup_passphrase%'"), 0);

    store.fail_exists = true;
    auto g = get_settings(*db, store);
    ASSERT_FALSE(g.ok());
    EXPECT_EQ(g.error().display(), "Filesystem error: Permission denied (os error 13)");
}

TEST(SettingsCommands, OrdinaryKeysAreStoredAndAnswered) {
    TempDir dir;
    auto db = seeded_db(dir);
    ASSERT_TRUE(db);
    FakePassphraseStore store;
    // What the backup and print pages write, a key nothing reads, and the passphrase key spelt
    // with capitals (the routing test is case-sensitive).
    const std::pair<const char*, const char*> writes[] = {
        {"local_auto_backup", "0"},
        {"local_backup_interval_hours", "168"},
        {"backup_copy_dir", "/media/usb/backups"},
        {"cloud_auto_backup", "1"},
        {"drive_auto_backup", "1"},
        {"print_paper_size", "80mm"},
        {"print_statement_size", "a5"},
        {"print_printer_80mm", "TVS RP3160"},
        {"print_colour", "mono"},
        {"something_nothing_reads", "x"},
        {"Backup_Passphrase", "not a secret any more"},
        {"Seeded", "0"},
    };
    for (const auto& [key, value] : writes) {
        auto r = set_setting(*db, key, value, store);
        ASSERT_TRUE(r.ok()) << key << ": " << r.error().display();
        EXPECT_TRUE(r.value().is_null());
    }
    EXPECT_EQ(store.calls, 0);
    const auto shown = settings_of(*db, store);
    for (const auto& [key, value] : writes) EXPECT_EQ(shown.value(key, "<absent>"), value) << key;
    EXPECT_EQ(shown["seeded"], "1");
}

// The core's own bookkeeping cannot be written from a page: a changed `seeded` would re-run the
// seed, a forged backup or verify mark would silence automatic backups and drills, a forged
// update cache would announce a release that does not exist.
TEST(SettingsCommands, CoreBookkeepingKeysAreRefused) {
    TempDir dir;
    auto db = seeded_db(dir);
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->set_setting_int("last_local_backup_at", 1700000000).ok());
    FakePassphraseStore store;
    const char* const keys[] = {
        "seeded",           "stock_recost_pending", "last_local_backup_at", "last_cloud_backup_at",
        "last_backup_src_mtime", "last_backup_change_mark", "data_write_count",
        "last_verify_at",   "last_verify_ok",    "last_verify_detail",    "update_manifest",
        "update_checked_at", "backup_passphrase_set",
    };
    const auto before = settings_of(*db, store);
    for (const char* key : keys) {
        EXPECT_TRUE(is_core_owned_key(key)) << key;
        auto r = set_setting(*db, key, "0", store);
        ASSERT_FALSE(r.ok()) << key;
        EXPECT_EQ(r.error(), AppError::message(fmt::format(
                                 "The setting {} is kept by Ferovanta itself and cannot be changed here.", key)));
    }
    EXPECT_EQ(core_owned_keys().size(), std::size(keys));
    EXPECT_EQ(settings_of(*db, store), before);
    EXPECT_EQ(before["last_local_backup_at"], "1700000000");
    // Keys the pages write, and the seed's informational keys, stay writable.
    for (const char* key : {"local_auto_backup", "backup_copy_dir", "print_paper_size", "currency"})
        EXPECT_FALSE(is_core_owned_key(key)) << key;
}

TEST(SettingsStore, PutGetAndUpdatedAt) {
    TempDir dir;
    auto db = seeded_db(dir);
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->set_setting("print_paper_size", "a4").ok());
    exec(*db, "UPDATE settings SET updated_at = 1 WHERE key = 'print_paper_size'");
    ASSERT_TRUE(db->set_setting("print_paper_size", "58mm").ok());
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM settings WHERE key = 'print_paper_size'"), 1);
    EXPECT_EQ(stored_value(*db, "print_paper_size"), "58mm");
    EXPECT_GT(count(*db, "SELECT updated_at FROM settings WHERE key = 'print_paper_size'"), 1'600'000'000'000);

    // No row and a NULL value both read as none; the map leaves NULL values out.
    EXPECT_EQ(stored_value(*db, "never_written"), std::nullopt);
    exec(*db, "INSERT INTO settings (key, value, updated_at) VALUES ('blank', NULL, 1)");
    EXPECT_EQ(stored_value(*db, "blank"), std::nullopt);
    auto all = db->all_settings();
    ASSERT_TRUE(all.ok());
    EXPECT_EQ(all.value().count("blank"), 0u);
    EXPECT_EQ(all.value().at("print_paper_size"), "58mm");

    // put_setting belongs to the caller's transaction: it goes when the transaction is rolled back.
    const Status s = db->write([](Tx& tx) -> Status {
        FV_CHECK(put_setting(tx, "update_manifest", "{\"version\":\"1.0.0\"}"));
        FV_CHECK(put_setting(tx, "update_checked_at", "1700000000"));
        return AppError::message("stop");
    });
    EXPECT_FALSE(s.ok());
    EXPECT_EQ(stored_value(*db, "update_manifest"), std::nullopt);
    EXPECT_EQ(stored_value(*db, "update_checked_at"), std::nullopt);
}

// The backups count the writes that changed rows: saving what a setting already holds is none,
// whether a page saves it or the core does.
TEST(SettingsStore, AValueSavedAgainUnchangedIsNoChange) {
    TempDir dir;
    auto db = seeded_db(dir);
    ASSERT_TRUE(db);
    FakePassphraseStore store;
    const auto writes = [&] { return stored_value(*db, kDataWriteCountKey).value_or("none"); };
    ASSERT_TRUE(set_setting(*db, "print_colour", "mono", store).ok());
    exec(*db, "UPDATE settings SET updated_at = 1 WHERE key = 'print_colour'");
    exec(*db, "INSERT INTO settings (key, value, updated_at) VALUES ('blank', NULL, 1)");
    const std::string before = writes();

    ASSERT_TRUE(set_setting(*db, "print_colour", "mono", store).ok());
    ASSERT_TRUE(db->set_setting("print_colour", "mono").ok());
    ASSERT_TRUE(db->set_setting("currency", "INR").ok());
    EXPECT_EQ(writes(), before);
    EXPECT_EQ(count(*db, "SELECT updated_at FROM settings WHERE key = 'print_colour'"), 1);

    // A value that differs only in case or white space, and a first value over NULL, are changes.
    const std::pair<const char*, const char*> changes[] = {
        {"print_colour", "Mono"}, {"print_colour", "Mono "}, {"blank", ""}, {"print_colour", "colour"}};
    std::int64_t expected = std::stoll(before);
    for (const auto& [key, value] : changes) {
        ASSERT_TRUE(set_setting(*db, key, value, store).ok());
        EXPECT_EQ(writes(), std::to_string(++expected)) << key << "=" << value;
        EXPECT_EQ(stored_value(*db, key), value);
    }
    EXPECT_GT(count(*db, "SELECT updated_at FROM settings WHERE key = 'print_colour'"), 1'600'000'000'000);

    // In a transaction with a real change, the unchanged one does not hide it.
    ASSERT_TRUE(db->write([](Tx& tx) -> Status {
                      FV_CHECK(put_setting(tx, "print_colour", "colour"));
                      return put_setting(tx, "print_paper_size", "a5");
                  }).ok());
    EXPECT_EQ(writes(), std::to_string(++expected));
}

TEST(SettingsStore, BackupMarksVerifyResultAndLegacyPassphrase) {
    TempDir dir;
    auto db = seeded_db(dir);
    ASSERT_TRUE(db);
    const std::pair<std::int64_t, const char*> ints[] = {
        {0, "0"}, {-5, "-5"}, {1700000000, "1700000000"}, {INT64_MAX, "9223372036854775807"}};
    for (const auto& [v, text] : ints) {
        ASSERT_TRUE(db->set_setting_int("last_verify_at", v).ok());
        EXPECT_EQ(stored_value(*db, "last_verify_at"), text);
    }

    ASSERT_TRUE(db->record_verify_result(true, "backup ok: 12 sales").ok());
    EXPECT_EQ(stored_value(*db, "last_verify_ok"), "1");
    EXPECT_EQ(stored_value(*db, "last_verify_detail"), "backup ok: 12 sales");
    ASSERT_TRUE(db->record_verify_result(false, "wrong passphrase").ok());
    EXPECT_EQ(stored_value(*db, "last_verify_ok"), "0");
    EXPECT_EQ(stored_value(*db, "last_verify_detail"), "wrong passphrase");

    auto none = db->legacy_backup_passphrase();
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(none.value(), std::nullopt);
    exec(*db, "INSERT INTO settings (key, value, updated_at) VALUES ('backup_passphrase', 'old plain', 1)");
    auto legacy = db->legacy_backup_passphrase();
    ASSERT_TRUE(legacy.ok());
    EXPECT_EQ(legacy.value(), "old plain");
    ASSERT_TRUE(db->forget_legacy_backup_passphrase().ok());
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM settings WHERE key = 'backup_passphrase'"), 0);
    // Five seeded, three marks written above, and the count that removing the old row started.
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM settings"), 9);
}

}  // namespace
}  // namespace ferovanta::database
