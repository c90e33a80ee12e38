/*
 * Runs the drive commands by name through the command host and checks their replies together with
 * what they leave on disk and in the fake Google. A backup is first written to the local backups
 * folder and then uploaded, so it survives a failed upload. A restore downloads the file, decrypts
 * it and stages the result as restore.pending.db in the data folder; a refused restore must stage
 * nothing. The first test runs with no Google client configured, and the DriveCommands fixture
 * adds the fake server and browser for the rest. Tests start unlinked and get a token either by
 * drive_connect or directly by google.link.
 */
#include <gtest/gtest.h>

#include <set>

#include "backup/local.hpp"
#include "backup/format.hpp"
#include "backup/secrets.hpp"
#include "backup/support.hpp"
#include "commands/dispatch.hpp"
#include "drive/api.hpp"
#include "drive/oauth.hpp"
#include "drive/support.hpp"
#include "drive/token.hpp"
#include "net/http.hpp"
#include "test_support/books.hpp"
#include "test_support/recording_opener.hpp"

using namespace ferovanta;
using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

constexpr const char* kPassphrase = "copper kettle 42";

// A set of books with its command host, and the short forms the tests use to run commands and look
// at the result.
struct Shop {
    test_support::Books books;
    fs::path dir() const { return books.dir.path(); }
    // Gives the reply as it is, success or error, so the caller has to check ok itself.
    commands::Reply run(const std::string& name, json args = json::object()) {
        return test_support::run_command(*books.host, name, std::move(args));
    }
    // For commands that must fail: a success is recorded as a test failure with the value it
    // returned, and the test goes on.
    std::string refusal(const std::string& name, json args = json::object()) {
        const auto r = run(name, std::move(args));
        EXPECT_FALSE(r.ok) << name << ": " << r.value.dump();
        return test_support::message_of(r);
    }
    // The backup and restore commands fall back on this stored passphrase when their arguments
    // give none.
    void store_passphrase() { ASSERT_TRUE(secrets::store_backup_passphrase(dir(), kPassphrase).ok()); }
    // A listing that fails counts as 0, the same as an empty folder.
    std::size_t local_backups() {
        auto l = backup::list_backups(books.db->path());
        return l.ok() ? l->size() : 0;
    }
    // The staged file is the visible sign that a restore went through.
    bool staged() const { return fs::exists(dir() / "restore.pending.db"); }
};

}  // namespace

TEST(DriveCommandsWithoutGoogle, EachStopsWhereItFirstNeedsGoogle) {
    // Declared before the shop so that it is in place when the shop is built and is removed after
    // it. Passphrases and tokens then stay in memory, away from the system keyring.
    test_support::ScopedMemoryKeyring keyring;
    test_support::RecordingOpener opener;
    Shop s;
    // The expected answers below hold only without a client, so the test stops here if one is
    // configured.
    ASSERT_FALSE(drive::configured());
    const std::string not_available(drive::kNotAvailable);

    // A token left from a build with a client is neither read nor reported.
    ASSERT_TRUE(drive::save_token(s.dir(), {"1//left-over", std::nullopt}).ok());
    EXPECT_EQ(s.run("drive_status").value.dump(), R"({"configured":false,"connected":false})");
    EXPECT_EQ(s.books.ok("app_diagnostics")["drive_configured"], false);

    // Neither command needs a passphrase, so the missing client is the first thing they meet.
    EXPECT_EQ(s.refusal("drive_connect"), not_available);
    EXPECT_EQ(s.refusal("drive_list"), not_available);
    EXPECT_EQ(opener.lines(), "") << "no browser";

    // Without a passphrase the passphrase answers first, and nothing is made.
    const std::string no_passphrase = backup::resolve_passphrase(s.dir(), std::nullopt).error().display();
    // The expected text is taken from resolve_passphrase itself, so a change of wording does not
    // break the test. Both commands resolve the passphrase before they look at Google.
    EXPECT_EQ(s.refusal("drive_backup_now"), no_passphrase);
    EXPECT_EQ(s.refusal("drive_restore", json{{"file_id", "x"}}), no_passphrase);
    EXPECT_EQ(s.local_backups(), 0u);

    // With one, the backup is made and kept before the answer.
    s.store_passphrase();
    // A passphrase of blanks counts as none given, so the stored one is used. The refusal then
    // comes from the upload step, after the local backup has been written.
    EXPECT_EQ(s.refusal("drive_backup_now", json{{"passphrase", "  "}}), not_available);
    EXPECT_EQ(s.local_backups(), 1u);
    // A restore has nothing to do before the download, so it stops without staging anything.
    EXPECT_EQ(s.refusal("drive_restore", json{{"file_id", "x"}}), not_available);
    EXPECT_FALSE(s.staged());

    // Disconnecting still removes the token, and an old clear copy with it.
    std::ofstream(drive::legacy_token_file(s.dir())) << R"({"refresh_token": "1//clear"})";
    // Disconnecting needs no client, so a token can be removed even in a build that cannot use it.
    // The reply is a JSON null.
    EXPECT_EQ(s.run("drive_disconnect").value, nullptr);
    EXPECT_FALSE(fs::exists(drive::token_file(s.dir())));
    EXPECT_FALSE(fs::exists(drive::legacy_token_file(s.dir())));
    EXPECT_EQ(s.run("drive_disconnect").value, nullptr) << "nothing to delete is no error";
}

namespace {

// The fakes are declared before the shop, so they exist when its host is built and are destroyed
// after it.
struct DriveCommands : ::testing::Test {
    test_support::FakeGoogle google;
    test_support::FakeBrowser browser;
    Shop s;
};

}  // namespace

TEST_F(DriveCommands, ConnectBackUpListRestoreDisconnect) {
    s.store_passphrase();
    EXPECT_EQ(s.run("drive_status").value.dump(), R"({"configured":true,"connected":false})");
    EXPECT_EQ(s.books.ok("app_diagnostics")["drive_configured"], true);

    // The fake browser plays the user's part in the sign-in, so the command can finish and save a
    // token.
    const auto connected = s.run("drive_connect");
    ASSERT_TRUE(connected.ok) << connected.value.dump();
    EXPECT_EQ(connected.value, nullptr);
    EXPECT_EQ(s.run("drive_status").value.dump(), R"({"configured":true,"connected":true})");

    const auto made = s.run("drive_backup_now");
    ASSERT_TRUE(made.ok) << made.value.dump();
    // The reply is the bare file name. The same name is then expected both in Drive and in the
    // local backups folder.
    const std::string name = made.value.get<std::string>();
    EXPECT_TRUE(backup::is_backup_file_name(name));
    EXPECT_EQ(s.books.count("SELECT COUNT(*) FROM settings WHERE key IN ('last_local_backup_at', 'last_backup_src_mtime')"),
              0)
        << "a manual upload sets no marks";

    const auto listed = s.run("drive_list");
    ASSERT_TRUE(listed.ok) << listed.value.dump();
    ASSERT_EQ(listed.value.size(), 1u);
    EXPECT_EQ(listed.value[0]["name"], name);
    // The size Drive reports is compared with the local copy of the same backup, which shows that
    // the whole file arrived.
    EXPECT_EQ(listed.value[0]["size"].get<std::uint64_t>(), fs::file_size(backup::backups_dir(s.books.db->path()) / name));
    const std::string id = listed.value[0]["id"].get<std::string>();

    // A passphrase given in the arguments wins over the stored one, which would have worked. The
    // download succeeds and the decryption fails.
    const auto wrong = s.run("drive_restore", json{{"file_id", id}, {"passphrase", "not the one"}});
    EXPECT_FALSE(wrong.ok);
    EXPECT_FALSE(s.staged());
    // The stored passphrase gets this command as far as Drive, so the answer is Drive's 404 and
    // not a passphrase error.
    const auto unknown = s.run("drive_restore", json{{"file_id", "gone"}});
    EXPECT_EQ(test_support::message_of(unknown), "Google Drive error: HTTP 404 Not Found: File not found: gone.");
    EXPECT_FALSE(s.staged());

    // The same file restores once no wrong passphrase overrides the stored one.
    const auto restored = s.run("drive_restore", json{{"file_id", id}});
    ASSERT_TRUE(restored.ok) << restored.value.dump();
    EXPECT_EQ(restored.value, nullptr);
    EXPECT_TRUE(s.staged());

    EXPECT_EQ(s.run("drive_disconnect").value, nullptr);
    EXPECT_EQ(s.run("drive_status").value.dump(), R"({"configured":true,"connected":false})");
    // After disconnecting, the client is still configured but has no token, so the answer changes
    // from kNotAvailable's case to kNotConnected.
    EXPECT_EQ(s.refusal("drive_list"), drive::kNotConnected);
}

TEST_F(DriveCommands, AFailedUploadKeepsTheLocalBackup) {
    s.store_passphrase();
    google.link(s.dir());
    // Only the upload path is scripted, so the folder search and creation succeed and the failure
    // comes at the last step. The empty object holds no message, so the error shows the status
    // alone.
    google.fake.script("POST", "/upload/drive/v3/files", {.status = 503, .body = "{}"});
    EXPECT_EQ(s.refusal("drive_backup_now"), "Google Drive error: HTTP 503 Service Unavailable");
    EXPECT_EQ(s.local_backups(), 1u);
}

namespace {

// What the data folder holds, its backups folder aside.
std::set<std::string> data_files(const fs::path& data) {
    // Paths are kept relative to the data folder, and folders are listed as well as files, so a
    // leftover empty folder would show too.
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(data)) {
        const std::string rel = fs::relative(e.path(), data).string();
        // A test on the start of the path: it drops the backups folder with all it contains, and
        // any other entry whose name begins the same way.
        if (rel.rfind("backups", 0) != 0) out.insert(rel);
    }
    return out;
}

}  // namespace

TEST_F(DriveCommands, ABackupLargerThanAPieceGoesUpAndComesBackWithNothingLeftOnTheWay) {
    s.store_passphrase();
    google.link(s.dir());
    // Books larger than the pieces files move in, so that no transfer fits in one.
    s.books.exec("CREATE TABLE attachments (body BLOB);"
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
                 "INSERT INTO attachments SELECT randomblob(5000) FROM n;");
    const auto made = s.run("drive_backup_now");
    ASSERT_TRUE(made.ok) << made.value.dump();
    const backup::Bytes file =
        test_support::read_bytes(backup::backups_dir(s.books.db->path()) / made.value.get<std::string>());
    // The test means something only if the file needs at least three pieces. The 600 blobs of 5000
    // bytes make 3,000,000 bytes, and being random they do not compress.
    ASSERT_GT(file.size(), 2 * util::kStreamChunk);
    const auto listed = s.run("drive_list");
    ASSERT_TRUE(listed.ok) << listed.value.dump();
    ASSERT_EQ(listed.value.size(), 1u);
    const std::string id = listed.value[0]["id"].get<std::string>();
    const std::string whole(file.begin(), file.end());
    // What Drive stored is the file exactly.
    auto stored = drive::api::download_file(s.dir(), id);
    ASSERT_TRUE(stored.ok()) << stored.error().display();
    // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of binary data.
    EXPECT_TRUE(stored.value() == whole);
    EXPECT_EQ(listed.value[0]["size"].get<std::uint64_t>(), file.size());
    std::string changed = whole;
    // Flips one bit in the middle and keeps the length, so only the check made during decryption
    // can notice it.
    changed[changed.size() / 2] ^= 0x01;
    struct Case {
        const char* what;
        fakes::Reply reply;
        std::string message;
    };
    // The first two replies are complete as far as HTTP can tell, so the damage is found by the
    // decryption, which reports it as a wrong passphrase. In the third the connection ends 100
    // bytes into the second piece, so the transfer itself fails and is reported as a Drive error.
    const Case cases[] = {
        {"a changed byte", {.body = changed, .content_type = "application/octet-stream"}, std::string(backup::kWrongPassphrase)},
        {"a body one byte short, its length stated as such",
         {.body = whole.substr(0, whole.size() - 1), .content_type = "application/octet-stream"},
         std::string(backup::kWrongPassphrase)},
        {"a connection dropped after the first piece",
         {.body = whole, .content_type = "application/octet-stream", .cut_after = util::kStreamChunk + 100},
         "Google Drive error: error decoding response body"},
    };
    // Taken after the backup and upload, so the only differences to come are those a restore
    // makes.
    const std::set<std::string> before = data_files(s.dir());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The reply is scripted for this file's own path and is used up by the one restore, so the
        // next request for it is answered anew.
        google.fake.script("GET", "/drive/v3/files/" + id, c.reply);
        EXPECT_EQ(s.refusal("drive_restore", json{{"file_id", id}}), c.message);
        EXPECT_FALSE(s.staged());
        EXPECT_EQ(data_files(s.dir()), before) << "no part of the download is left in the data folder";
    }

    // With the scripted replies used up, the fake sends the real file, and the same command now
    // succeeds.
    const auto restored = s.run("drive_restore", json{{"file_id", id}});
    ASSERT_TRUE(restored.ok) << restored.value.dump();
    // The staged database is compared with a separate decryption of the local file, so the
    // download is checked down to its content.
    auto image = backup::decrypt_backup(file, kPassphrase);
    ASSERT_TRUE(image.ok());
    EXPECT_TRUE(test_support::read_bytes(s.dir() / "restore.pending.db") == image.value());
    std::set<std::string> after = data_files(s.dir());
    // With the staged file taken out, the folder must be as it was: a successful restore leaves no
    // working files either.
    after.erase("restore.pending.db");
    EXPECT_EQ(after, before);
}

TEST_F(DriveCommands, ExitDuringTheSignInEndsTheCommand) {
    // The fake's sign-in page never answers, so drive_connect stays waiting until something ends
    // it.
    google.fake.set_state("google.auth", "silent");
    std::promise<commands::Reply> answered;
    auto reply = answered.get_future();
    // The reply is delivered through a callback, so the test thread stays free to play the
    // shutdown while the command waits. The callback holds the promise by reference, so the
    // command must end before this test does.
    ASSERT_TRUE(commands::invoke_handler(*s.books.host, commands::Request{"drive_connect", json::object(), "main",
                                                                          [&](commands::Reply r) { answered.set_value(std::move(r)); }}));
    // Waiting for the address makes sure the sign-in is under way, so the abort ends a waiting
    // command and not one that has yet to start.
    ASSERT_FALSE(browser.wait_for_address().empty());
    // What the shell does when its loop ends, for an exit or a restart alike.
    net::abort_transfers();
    // Comes after the abort, which releases the waiting command; the reply is expected to be there
    // as soon as this returns.
    commands::shutdown_runtime();
    // Lifts the abort again, so that later tests in the same process can make transfers.
    net::testing::resume_transfers();
    // A wait of zero seconds demands that the reply has already arrived. Stopping here also keeps
    // the get() below from blocking for ever.
    ASSERT_EQ(reply.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_EQ(test_support::message_of(reply.get()), drive::oauth::kClosing);
}

TEST_F(DriveCommands, AHugeNumberInAnyReplyIsDrivesUnreadableReply) {
    google.link(s.dir());
    // A double reaches about 1.8e308, so an integer of 400 digits is beyond it, just as 1e400 is.
    const std::string digits400(400, '3');
    const std::string folder = R"({"files":[{"id":"F1","name":"Ferovanta"}]})";
    const std::string unreadable = "Google Drive error: error decoding response body";
    struct Case {
        const char* what;
        std::vector<fakes::Reply> searches;  // the folder search, then the listing
        std::string message;
    };
    // The body is parsed as a whole, so a number out of range spoils it even under a key the
    // client does not use. For a refusal the status is still reported, but "boom" is lost because
    // its body cannot be parsed.
    const Case cases[] = {
        {"a size no double holds",
         {{.body = folder},
          {.body = R"({"files":[{"id":"B1","name":"backup-1700000000000.enc","size":1e400}]})"}},
         unreadable},
        {"a 400-digit integer under a key nobody reads",
         {{.body = folder}, {.body = R"({"files":[],"unread":)" + digits400 + "}"}},
         unreadable},
        {"the folder search itself", {{.body = R"({"files":[],"x":-1e400})"}}, unreadable},
        {"a refusal's body is only read for its message",
         {{.body = folder}, {.status = 500, .body = R"({"error":{"code":1e400,"message":"boom"}})"}},
         "Google Drive error: HTTP 500 Internal Server Error"},
    };
    for (const Case& c : cases) {
        // Clears the folders and unused replies of the previous case; the link is then made anew,
        // as each listing needs a token.
        google.fake.reset();
        google.link(s.dir());
        for (const fakes::Reply& reply : c.searches) google.fake.script("GET", "/drive/v3/files", reply);
        const auto r = s.run("drive_list");
        EXPECT_FALSE(r.ok) << c.what << ": " << r.value.dump();
        EXPECT_EQ(test_support::message_of(r), c.message) << c.what;
        EXPECT_TRUE(google.drive()["folders"].empty()) << c.what << ": no folder made on an unreadable search";
    }

    // The token endpoint's reply is read the same way.
    google.fake.reset();
    google.link(s.dir());
    // The access token is fetched before the folder search, so no Drive reply is needed. Failures
    // at the token endpoint are reported as network errors, not as Drive errors.
    google.fake.script("POST", "/token", {.body = R"({"access_token":"ya29.x","expires_in":1e400})"});
    EXPECT_EQ(s.refusal("drive_list"), "Network error: error decoding response body");
}
