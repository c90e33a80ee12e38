/*
 * Sends the application's general commands through the dispatcher and checks their answers along
 * with the files, log lines and opener calls they cause. Each Books brings its own data folder,
 * seeded database and fake host, and its call() returns the reply as a value. The key store, the
 * test origin and the opener program are shared by the whole process, so a test that replaces one
 * must put it back before the next test runs. Tests that start logging do so in a forked child,
 * and the parent then reads the log files from a folder it made beforehand.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <thread>

#include "commands/dispatch.hpp"
#include "database/db.hpp"
#include "database/migrations.hpp"
#include "database/seed.hpp"
#include "logging/log.hpp"
#include "net/origin.hpp"
#include "platform/opener.hpp"
#include "test_support/fake_host.hpp"
#include "test_support/memory_key_store.hpp"
#include "test_support/recording_opener.hpp"
#include "test_support/temp_dir.hpp"

using namespace ferovanta;
using namespace ferovanta::commands;
using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

// A seeded database in a temporary data folder, reached through the dispatcher.
struct Books {
    // Members are destroyed in reverse order, so the host and then this handle on the database go
    // before the folder that holds the database file.
    test_support::TempDir dir;
    std::shared_ptr<database::Db> db;
    std::unique_ptr<test_support::FakeHost> host;

    Books() {
        auto opened = database::Db::open(dir.db_path());
        EXPECT_TRUE(opened.ok());
        db = opened.value();
        // Migrations must come first, because seeding writes into the tables they create.
        EXPECT_TRUE(database::run_migrations(*db).ok());
        EXPECT_TRUE(database::seed::run(*db).ok());
        host = std::make_unique<test_support::FakeHost>(db, dir.path());
    }
    Reply call(const std::string& name, json args = json::object()) {
        // The callback writes to this local by reference, so call() suits only commands that
        // answer before invoke_handler returns. One that has not answered by then leaves "no
        // answer" here.
        Reply got{false, "no answer"};
        EXPECT_TRUE(invoke_handler(*host, Request{name, std::move(args), "main", [&](Reply r) { got = std::move(r); }}));
        return got;
    }
};

// The keys in the order they are answered. They are compared as a vector, so a moved key fails
// just as a missing or extra one does.
const std::vector<std::string> kDiagnosticsKeys{
    "app_name",       "vendor",          "version",           "drive_configured", "cloud_configured",
    "trade_configured", "update_configured", "app_data_dir",    "database_path",    "backups_dir",
    "exports_dir",    "logs_dir",        "schema_version",    "backup_configured", "last_backup_at",
    "last_verify_ok", "backup_copy_dir", "restore_pending",   "computer_id"};

// ordered_json keeps keys in insertion order, so the result shows the order of the answer. The
// default json type would sort them.
std::vector<std::string> keys_of(const json& j) {
    std::vector<std::string> out;
    for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
    return out;
}


}  // namespace

TEST(AppCommands, DbHealthOnNewBooks) {
    Books b;
    const Reply r = b.call("db_health");
    ASSERT_TRUE(r.ok) << r.value.dump();
    EXPECT_EQ(keys_of(r.value), (std::vector<std::string>{"connected", "schema_version", "db_path", "units",
                                                            "tax_rates", "products"}));
    EXPECT_EQ(r.value["connected"], true);
    EXPECT_EQ(r.value["schema_version"], database::migrations::kLatestVersion);
    EXPECT_EQ(r.value["db_path"], b.dir.db_path().string());
    // Seeding fills in units and tax rates but adds no products.
    EXPECT_EQ(r.value["products"], 0);
    EXPECT_GT(r.value["units"].get<std::int64_t>(), 0);
    EXPECT_GT(r.value["tax_rates"].get<std::int64_t>(), 0);
}

TEST(AppCommands, DiagnosticsReadsBackupMarksLeniently) {
    test_support::ScopedMemoryKeyring keyring;
    struct Case {
        // An absent value means that the key is not written at all, which is a different case from
        // an empty string.
        std::optional<std::string> last_backup, verify, copy_dir;
        json want_backup, want_verify, want_copy;
    };
    // The time is trimmed and read as a whole number: " 42 " gives 42 and "-5" stays -5, while
    // "abc" and a twenty-digit number too large for 64 bits give null. The verify mark is true
    // only for exactly "1", so "true" and " 1" are false, and only an absent mark is null. A blank
    // folder gives null, but any other keeps its surrounding spaces.
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, nullptr, nullptr, nullptr},
        {" 42 ", "1", "   ", 42, true, nullptr},
        {"abc", "0", " /media/usb/backups ", nullptr, false, " /media/usb/backups "},
        {"-5", "true", "", -5, false, nullptr},
        {"99999999999999999999", " 1", "/srv", nullptr, false, "/srv"},
    };
    for (const auto& c : cases) {
        // New books for each case, so that a mark set by one case cannot show up where the next
        // expects null.
        Books b;
        auto put = [&](const char* key, const std::optional<std::string>& v) {
            if (v) {
                ASSERT_TRUE(b.db->set_setting(key, *v).ok());
            }
        };
        put("last_local_backup_at", c.last_backup);
        put("last_verify_ok", c.verify);
        put("backup_copy_dir", c.copy_dir);
        const Reply r = b.call("app_diagnostics");
        ASSERT_TRUE(r.ok) << r.value.dump();
        EXPECT_EQ(r.value["last_backup_at"], c.want_backup) << c.last_backup.value_or("<absent>");
        EXPECT_EQ(r.value["last_verify_ok"], c.want_verify) << c.verify.value_or("<absent>");
        EXPECT_EQ(r.value["backup_copy_dir"], c.want_copy) << c.copy_dir.value_or("<absent>");
        EXPECT_EQ(keys_of(r.value),
                  kDiagnosticsKeys);
        EXPECT_EQ(r.value["schema_version"], database::migrations::kLatestVersion);
        EXPECT_EQ(r.value["app_name"], "Ferovanta");
        EXPECT_EQ(r.value["version"], "0.9.0");
        EXPECT_EQ(r.value["drive_configured"], false);
        // The scoped key store starts empty, so no passphrase is stored and backups count as not
        // configured.
        EXPECT_EQ(r.value["backup_configured"], false);
        EXPECT_EQ(r.value["logs_dir"], (b.dir.path() / "logs").string());
        EXPECT_EQ(r.value["backups_dir"], (b.dir.path() / "backups").string());
        EXPECT_EQ(r.value["exports_dir"], (b.dir.path() / "exports").string());
        // The id is made on first use and then kept, so the second call must answer with the same
        // 64 characters.
        const std::string id = r.value["computer_id"];
        EXPECT_EQ(id.size(), 64u);
        EXPECT_EQ(b.call("app_diagnostics").value["computer_id"], id);  // stable
    }
}

// The pages say which services this build lacks before anything is pressed: without addresses
// none is there, and the test origin stands in for every one of them.
TEST(AppCommands, DiagnosticsSayWhichOnlineServicesThisBuildHas) {
    Books b;
    // Asks again on every call, so each result reflects the origin in force at that moment.
    const auto services = [&] {
        const json d = b.call("app_diagnostics").value;
        return std::vector<json>{d["cloud_configured"], d["trade_configured"], d["update_configured"]};
    };
    // An origin left behind by another test would make the first expectation fail for the wrong
    // reason, so stop here instead.
    ASSERT_FALSE(net::test_origin().has_value());
    EXPECT_EQ(services(), (std::vector<json>{false, false, false}));
    ASSERT_TRUE(net::testing::set_test_origin("http://127.0.0.1:4010"));
    // Read while the origin is set but compared after it is cleared, so a mismatch cannot leave it
    // set for later tests.
    const auto with_origin = services();
    net::testing::set_test_origin(std::nullopt);
    EXPECT_EQ(with_origin, (std::vector<json>{true, true, true}));
    EXPECT_EQ(services(), (std::vector<json>{false, false, false}));
}

// A staged restore shows until the start that applies it: the restore page and the status bar
// ask the diagnostics, and a refused restore stages nothing.
TEST(AppCommands, DiagnosticsSayWhenARestoreIsStaged) {
    test_support::ScopedMemoryKeyring keyring;
    Books b;
    // backup_create below takes no passphrase and uses this stored one.
    ASSERT_TRUE(b.call("set_setting", {{"key", "backup_passphrase"}, {"value", "correct horse"}}).ok);
    const Reply made = b.call("backup_create");
    ASSERT_TRUE(made.ok) << made.value.dump();
    const std::string file = made.value;
    EXPECT_EQ(b.call("app_diagnostics").value["restore_pending"], false);

    // A passphrase given in the request is used in place of the stored one, which would have
    // opened this file. The accepted restore further down leaves it out.
    const Reply refused = b.call("backup_restore", {{"file", file}, {"passphrase", "wrong horse"}});
    ASSERT_FALSE(refused.ok);
    EXPECT_EQ(b.call("app_diagnostics").value["restore_pending"], false);

    const Reply staged = b.call("backup_restore", {{"file", file}});
    ASSERT_TRUE(staged.ok) << staged.value.dump();
    EXPECT_TRUE(fs::exists(b.dir.path() / "restore.pending.db"));
    EXPECT_EQ(b.call("app_diagnostics").value["restore_pending"], true);

    // The start that applies it takes the file away, and the mark with it.
    fs::remove(b.dir.path() / "restore.pending.db");
    // The answer follows the file itself: once it is gone the mark is false, with no other step
    // needed.
    EXPECT_EQ(b.call("app_diagnostics").value["restore_pending"], false);
}

// A Computer ID file that is there but damaged or unreadable is kept for a person to mend; the
// diagnostics answer everything else, with no id.
TEST(AppCommands, DiagnosticsWithoutAReadableComputerIdAnswerTheRest) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
    };
    // A folder in place of the file exists but cannot be read as text. The one inside it keeps it
    // from being empty, so a plain remove would not delete it.
    const Case cases[] = {
        {"malformed", [](const fs::path& f) { std::ofstream(f) << "damaged"; }},
        {"unreadable", [](const fs::path& f) { fs::create_directories(f / "inside"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Books b;
        const fs::path file = b.dir.path() / "secrets" / "computer_id";
        fs::create_directories(file.parent_path());
        // Must happen before the first diagnostics call, which would otherwise create a good id at
        // this path.
        c.make(file);
        ASSERT_TRUE(b.db->set_setting("last_local_backup_at", "42").ok());
        const Reply r = b.call("app_diagnostics");
        ASSERT_TRUE(r.ok) << r.value.dump();
        EXPECT_EQ(r.value["computer_id"], nullptr);
        EXPECT_EQ(keys_of(r.value),
                  kDiagnosticsKeys);
        EXPECT_EQ(r.value["schema_version"], database::migrations::kLatestVersion);
        // The mark set above must still be read, which shows that the missing id does not cut the
        // answer short.
        EXPECT_EQ(r.value["last_backup_at"], 42);
        EXPECT_EQ(r.value["logs_dir"], (b.dir.path() / "logs").string());
        // Still there as it was.
        if (fs::is_directory(file)) {
            EXPECT_TRUE(fs::exists(file / "inside"));
        } else {
            std::ifstream in(file);
            std::string content;
            std::getline(in, content);
            EXPECT_EQ(content, "damaged");
        }
    }
}

// The damaged id is logged at error, where support will look for it.
TEST(AppCommandsDeathTest, UnreadableComputerIdIsLoggedAtError) {
    // Forked without re-running the test, so the child logs into this test's folder.
    GTEST_FLAG_SET(death_test_style, "fast");
    // Made before the fork, so that parent and child share the folder and the parent can read what
    // the child logged.
    test_support::TempDir logs;
    const auto run = [&] {
        logging::init(logs.path());
        Books b;
        fs::create_directories(b.dir.path() / "secrets");
        std::ofstream(b.dir.path() / "secrets" / "computer_id") << "damaged";
        const Reply r = b.call("app_diagnostics");
        // The result travels in the exit code, since the parent does not see the child's
        // variables. std::exit destroys no locals, so the child's copy of logs does not clear away
        // the folder the parent reads next.
        std::exit(r.ok && r.value["computer_id"].is_null() ? 0 : 1);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
    std::string text;
    for (const auto& e : fs::directory_iterator(logs.path() / "logs")) {
        std::ifstream in(e.path());
        text += std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The message is matched in two parts because the path between them changes with the temporary
    // folder.
    EXPECT_NE(text.find("ERROR app: no Computer ID: The Computer ID file "), std::string::npos) << text;
    EXPECT_NE(text.find("computer_id is damaged"), std::string::npos) << text;
}

// A name of any length is greeted whole, but the log keeps only its first hundred characters.
TEST(AppCommandsDeathTest, GreetLogsTheNameCutShort) {
    GTEST_FLAG_SET(death_test_style, "fast");
    test_support::TempDir logs;
    // 99 one-byte letters and one three-byte letter make 100 characters but 102 bytes. A cut at
    // 100 bytes would split the last letter and fail the match below.
    const std::string kept = std::string(99, 'a') + "\xE0\xA4\xA8";  // the hundredth is three bytes
    const std::string name = kept + std::string(100'000, 'z');
    const auto run = [&] {
        ::setenv("FEROVANTA_LOG", "info", 1);
        // The log level is set in the child's environment, so the tests that follow in the parent
        // do not see it.
        logging::init(logs.path());
        Books b;
        const Reply whole = b.call("greet", {{"name", name}});
        const Reply short_name = b.call("greet", {{"name", "Asha"}});
        std::exit(whole.ok && whole.value == "Hello, " + name + "! The Ferovanta backend is alive." && short_name.ok
                      ? 0
                      : 1);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
    std::string text;
    for (const auto& e : fs::directory_iterator(logs.path() / "logs")) {
        std::ifstream in(e.path());
        text += std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The three bytes after the kept part are an ellipsis, which marks a cut name. "Asha" fits
    // whole and must be logged without one.
    EXPECT_NE(text.find("greet invoked (name = " + kept + "\xE2\x80\xA6)\n"), std::string::npos) << text.substr(0, 400);
    EXPECT_NE(text.find("greet invoked (name = Asha)\n"), std::string::npos) << text.substr(0, 400);
    // Looks for four in a row because a single z could turn up elsewhere in the log.
    EXPECT_EQ(text.find("zzzz"), std::string::npos);
    // The full name is 100,102 bytes, so logging it even once would go far past this limit.
    EXPECT_LT(text.size(), 4'000u);  // the start-up lines and two greetings, not the name
}

TEST(AppCommands, SettingsCommandsRouteThePassphrase) {
    test_support::ScopedMemoryKeyring keyring;
    Books b;
    Reply r = b.call("get_settings");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.value["backup_passphrase_set"], "0");
    EXPECT_EQ(r.value["seeded"], "1");

    // set_setting takes this key like any other, but get_settings then shows only the
    // "backup_passphrase_set" mark and not the passphrase itself.
    r = b.call("set_setting", {{"key", "backup_passphrase"}, {"value", " my pass "}});
    ASSERT_TRUE(r.ok) << r.value.dump();
    r = b.call("get_settings");
    EXPECT_EQ(r.value["backup_passphrase_set"], "1");
    EXPECT_FALSE(r.value.contains("backup_passphrase"));
    EXPECT_EQ(b.call("app_diagnostics").value["backup_configured"], true);

    // The mark that seeding left is not open to change through this command.
    r = b.call("set_setting", {{"key", "seeded"}, {"value", "0"}});
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.value["code"], "MESSAGE");

    // With the key store out of reach, saving a passphrase must fail with a code of its own, not
    // with the MESSAGE that a refused key gets.
    keyring.store->unreachable = true;
    r = b.call("set_setting", {{"key", "backup_passphrase"}, {"value", "another"}});
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.value["code"], "UNSUPPORTED");
}

TEST(AppCommands, OpenAppFolder) {
    Books b;
    test_support::RecordingOpener opener;
    const struct {
        const char* folder;
        std::string opened;  // empty: refused
    } cases[] = {
        {"data", b.dir.path().string()},
        {"logs", (b.dir.path() / "logs").string()},
        {"backups", (b.dir.path() / "backups").string()},
    };
    std::string expected;
    for (const auto& c : cases) {
        const Reply r = b.call("open_app_folder", {{"folder", c.folder}});
        ASSERT_TRUE(r.ok) << r.value.dump();
        EXPECT_EQ(r.value, nullptr);
        // The opener's record grows with each call, so the expected text is built up and compared
        // whole, which also shows that no extra call was made.
        expected += "1|" + c.opened + "\n";
        // Each opener appends its own line; the next call waits for it, so the order is known.
        ASSERT_EQ(opener.wait_for_lines(expected), expected);
    }
    // Names must match exactly: "Logs" differs only in case, "exports" is a real folder that this
    // command does not offer, and "../etc" is not followed as a path.
    for (const char* bad : {"Logs", "exports", "", "../etc"}) {
        const Reply r = b.call("open_app_folder", {{"folder", bad}});
        ASSERT_FALSE(r.ok);
        EXPECT_EQ(r.value, (json{{"code", "MESSAGE"}, {"message", "Unknown folder"}})) << bad;
    }
}

TEST(AppCommands, OpenExternalOnlyWebLinks) {
    Books b;
    test_support::RecordingOpener opener;
    // Spaces around the link are trimmed, but the one inside is passed on unchanged.
    const Reply ok = b.call("open_external", {{"url", "  https://example.com/a b?q=1  "}});
    ASSERT_TRUE(ok.ok) << ok.value.dump();
    EXPECT_EQ(opener.wait_for_lines("1|https://example.com/a b?q=1\n"), "1|https://example.com/a b?q=1\n");
    // The scheme must be written in lower case, so even HTTPS is refused. Two entries begin like
    // web links and are refused for a control character, a line break in one and byte 7 in the
    // other.
    for (const char* bad : {"HTTPS://example.com", "mailto:shop@example.com", "file:///etc/passwd", "ftp://x",
                            "https://example.com/\n--help", "http://a\x07", "javascript:alert(1)", ""}) {
        const Reply r = b.call("open_external", {{"url", bad}});
        ASSERT_FALSE(r.ok) << bad;
        EXPECT_EQ(r.value["message"], "Only web links can be opened") << bad;
    }
}

TEST(AppCommands, OpenerThatCannotStart) {
    Books b;
    platform::set_opener_program("/nonexistent/opener");
    Reply r = b.call("open_external", {{"url", "https://example.com"}});
    // Put back before any ASSERT can end the test, since the setting outlives it.
    platform::set_opener_program("xdg-open");
    ASSERT_FALSE(r.ok);
    // The text after the colon is the system's own wording for a missing file, so the failed start
    // is reported in the reply.
    EXPECT_EQ(r.value["message"], "Could not open the link: No such file or directory");
}

TEST(AppCommands, WindowMaterialIsNotSupportedHere) {
    Books b;
    // Switching the effect on or off gets the same answer, and it is a success that says "not
    // supported", not an error.
    for (bool enabled : {true, false}) {
        const Reply r = b.call("window_material", {{"enabled", enabled}});
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(keys_of(r.value), (std::vector<std::string>{"supported", "active"}));
        EXPECT_EQ(r.value, (json{{"supported", false}, {"active", false}}));
    }
}

TEST(AppCommands, RestartAsksTheHost) {
    Books b;
    const Reply r = b.call("app_restart");
    EXPECT_TRUE(r.ok);
    // The fake host counts requests instead of restarting anything, and one command must ask
    // exactly once.
    EXPECT_EQ(b.host->restarts, 1);
}
