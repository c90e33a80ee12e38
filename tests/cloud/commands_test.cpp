// The online backup commands over real books and the fake service: what each leaves behind on
// success and on each refusal.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <set>

#include "backup/format.hpp"
#include "backup/local.hpp"
#include "backup/secrets.hpp"
#include "backup/support.hpp"
#include "cloud/client.hpp"
#include "fake_server.hpp"
#include "net/origin.hpp"
#include "scheduler/scheduler.hpp"
#include "test_support/books.hpp"
#include "test_support/memory_key_store.hpp"

namespace ferovanta {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// The passphrase that store_passphrase saves. Tests that pass "typed pass" or "wrong pass" do so
// to differ from it.
constexpr const char* kPass = "counter pass";

// GoogleTest builds a new fixture for each test, so requests, settings and local backups start
// fresh. The members exist before the constructor body asks the fake for its origin, and the
// destructor body clears that origin while the fake is still alive.
struct CloudCommands : ::testing::Test {
    test_support::ScopedMemoryKeyring keyring;
    fakes::FakeServer fake;
    test_support::Books b;

    CloudCommands() { net::testing::set_test_origin(fake.origin()); }
    ~CloudCommands() override { net::testing::set_test_origin(std::nullopt); }

    // The answer of a command, waiting for a task's answer.
    commands::Reply run(const std::string& name, json args = json::object()) {
        // The callback keeps its own share of the promise, so an answer that comes after the
        // timeout below still has somewhere to go. Sharing also lets the lambda be copied, which a
        // bare promise would not.
        auto answered = std::make_shared<std::promise<commands::Reply>>();
        auto answer = answered->get_future();
        EXPECT_TRUE(commands::invoke_handler(
            *b.host, commands::Request{name, std::move(args), "main", [answered](commands::Reply r) { answered->set_value(std::move(r)); }}));
        // A command that does not answer within a minute becomes a failed reply, so the test
        // reports it instead of hanging.
        if (answer.wait_for(std::chrono::seconds(60)) != std::future_status::ready) return {false, "no answer"};
        return answer.get();
    }
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a
    // failure the caller gets the error value, and its own checks still run.
    json ok(const std::string& name, json args = json::object()) {
        commands::Reply r = run(name, std::move(args));
        EXPECT_TRUE(r.ok) << name << ": " << r.value.dump();
        return r.value;
    }
    // An error object gives its "message" text, or its whole dump if it has none. An error that is
    // a plain string comes back as JSON, with the quotes around it.
    std::string refusal(const std::string& name, json args = json::object()) {
        commands::Reply r = run(name, std::move(args));
        EXPECT_FALSE(r.ok) << name << " succeeded: " << r.value.dump();
        return r.value.is_object() ? r.value.value("message", r.value.dump()) : r.value.dump();
    }
    // The ASSERT ends only this helper. A test whose passphrase could not be stored is marked
    // failed but carries on.
    void store_passphrase() { ASSERT_TRUE(secrets::store_backup_passphrase(b.dir.path(), kPass).ok()); }
    std::size_t local_backups() {
        auto l = backup::list_backups(b.db->path());
        EXPECT_TRUE(l.ok());
        return l.ok() ? l->size() : 0;
    }
    // Two things can be missing here: the read can fail, which is recorded as a test failure, or
    // the key can be unset. Both come back as nullopt.
    std::optional<std::string> setting(const char* key) {
        auto v = scheduler::get_setting(*b.db, key);
        EXPECT_TRUE(v.ok());
        return v.ok() ? v.value() : std::nullopt;
    }
    bool staged() { return fs::exists(b.dir.path() / "restore.pending.db"); }
};

TEST_F(CloudCommands, StatusIsAlwaysIncluded) { EXPECT_EQ(ok("cloud_status"), json({{"included", true}})); }

TEST_F(CloudCommands, BackupListAndRestoreRoundTrip) {
    store_passphrase();
    EXPECT_EQ(ok("cloud_list"), json::array());

    // A null passphrase counts as none given. The restore at the end of this test opens the backup
    // with the stored passphrase, which shows that it was the one used here.
    const json uploaded = ok("cloud_backup_now", {{"passphrase", nullptr}});
    EXPECT_EQ(uploaded["status"], "completed");
    EXPECT_EQ(uploaded["app_version"], "0.9.0");
    // Must stop the test when it fails, because at(0) below needs an entry.
    ASSERT_EQ(local_backups(), 1u);
    const auto local = backup::list_backups(b.db->path());
    EXPECT_EQ(uploaded["file_name"], local->at(0).file);
    EXPECT_EQ(uploaded["size_bytes"], local->at(0).size);
    // The time is kept as text in Unix seconds. Five seconds of slack cover the time between the
    // upload and this check.
    const auto at = setting("last_cloud_backup_at");
    ASSERT_TRUE(at.has_value());
    EXPECT_NEAR(std::stoll(*at), unix_now_secs(), 5);
    // A manual upload is no automatic backup.
    EXPECT_FALSE(setting("last_local_backup_at").has_value());
    EXPECT_FALSE(setting("last_backup_src_mtime").has_value());

    const json listed = ok("cloud_list");
    ASSERT_EQ(listed.size(), 1u);
    // The list must return the same fields and values that the upload answered with.
    EXPECT_EQ(listed[0], uploaded);

    EXPECT_FALSE(staged());
    // Blanks mean the stored passphrase.
    EXPECT_EQ(ok("cloud_restore", {{"backup_id", uploaded["id"]}, {"passphrase", "   "}}), json(nullptr));
    EXPECT_TRUE(staged());
}

// The passphrase is looked for before anything else happens: no local file is written and no
// request leaves, not even to ask for a backup id.
TEST_F(CloudCommands, NoPassphraseMakesNoBackupAndSendsNothing) {
    EXPECT_EQ(refusal("cloud_backup_now"), "No stored backup passphrase — enter it again in Backup settings.");
    EXPECT_EQ(local_backups(), 0u);
    // The service holds no cb-1 here, so getting the passphrase message shows that this check
    // comes before the lookup.
    EXPECT_EQ(refusal("cloud_restore", {{"backup_id", "cb-1"}}),
              "No stored backup passphrase — enter it again in Backup settings.");
    EXPECT_TRUE(fake.requests().empty());
}

TEST_F(CloudCommands, ARefusedUploadKeepsTheLocalFileAndTheOldTime) {
    store_passphrase();
    // An old time is planted so that overwriting it and clearing it would both show up as a change
    // from "5".
    ASSERT_TRUE(b.db->set_setting("last_cloud_backup_at", "5").ok());
    // The scripted path relies on the fake giving its first backup the id cb-1.
    fake.script("PUT", "/storage/cb-1", {.status = 403, .body = "<Error><Code>AccessDenied</Code></Error>"});
    EXPECT_EQ(refusal("cloud_backup_now"),
              "Cloud storage refused the backup (403 Forbidden, AccessDenied). The upload link expired or was refused. "
              "Try again.");
    EXPECT_EQ(local_backups(), 1u);
    EXPECT_EQ(setting("last_cloud_backup_at"), "5");
    // An upload that storage refused must not appear as a backup that could be restored.
    EXPECT_EQ(ok("cloud_list"), json::array());
}

TEST_F(CloudCommands, AFailedTimeWriteStillAnswersTheUpload) {
    store_passphrase();
    // The trigger aborts the insert for this one key and leaves other settings writable, so
    // recording the time fails while the upload itself can finish.
    b.exec("CREATE TRIGGER no_cloud_time BEFORE INSERT ON settings WHEN NEW.key = 'last_cloud_backup_at' "
           "BEGIN SELECT RAISE(ABORT, 'read-only'); END;");
    const json uploaded = ok("cloud_backup_now", {{"passphrase", "typed pass"}});
    EXPECT_EQ(uploaded["status"], "completed");
    EXPECT_FALSE(setting("last_cloud_backup_at").has_value());
}

TEST_F(CloudCommands, RestoreRefusalsStageNothing) {
    store_passphrase();
    const json uploaded = ok("cloud_backup_now");
    EXPECT_EQ(refusal("cloud_restore", {{"backup_id", "cb-404"}}), "No such backup");
    // The scripted reply serves one request, so the restore after it reaches the service's own
    // reply. Its body gives no reason to show, and the general text is answered.
    fake.script("POST", "/api/backup/download", {.status = 500, .body = "{}"});
    EXPECT_EQ(refusal("cloud_restore", {{"backup_id", uploaded["id"]}}), "Ferovanta Cloud refused that request");
    EXPECT_EQ(refusal("cloud_restore", {{"backup_id", uploaded["id"]}, {"passphrase", "wrong pass"}}),
              "Wrong passphrase or corrupted backup");
    // The requests for this path include the upload's PUT, so only GETs are counted. One GET means
    // that the unknown id and the 500 were refused before storage was asked, and only the wrong
    // passphrase got as far as a download.
    const auto stored = fake.requests("/storage/" + uploaded["id"].get<std::string>());
    EXPECT_EQ(std::count_if(stored.begin(), stored.end(), [](const auto& r) { return r.method == "GET"; }), 1)
        << "downloaded, then refused";
    EXPECT_FALSE(staged());
}

// Books larger than the pieces files move in, so that no transfer fits in one.
void grow_past_a_piece(test_support::Books& b) {
    // 600 rows of 5,000 random bytes add about 3,000,000 bytes, and random data does not shrink if
    // it is compressed.
    b.exec("CREATE TABLE attachments (body BLOB);"
           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
           "INSERT INTO attachments SELECT randomblob(5000) FROM n;");
}

// What the data folder holds, its backups folder aside.
std::set<std::string> data_files(const fs::path& data) {
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(data)) {
        const std::string rel = fs::relative(e.path(), data).string();
        // rfind from position 0 matches only at the start, so this skips the backups folder, its
        // contents and any other path that begins with that word. Folders are listed as well as
        // files.
        if (rel.rfind("backups", 0) != 0) out.insert(rel);
    }
    return out;
}

TEST_F(CloudCommands, ABackupLargerThanAPieceGoesUpAndComesBackByteForByte) {
    store_passphrase();
    grow_past_a_piece(b);
    const json uploaded = ok("cloud_backup_now");
    const fs::path local = backup::backups_dir(b.db->path()) / uploaded["file_name"].get<std::string>();
    const backup::Bytes file = test_support::read_bytes(local);
    // Guards the premise of the test: if the piece size grew past this, the transfers below would
    // no longer need several pieces.
    ASSERT_GT(file.size(), 2 * util::kStreamChunk);
    const auto puts = fake.requests("/storage/" + uploaded["id"].get<std::string>());
    // However many pieces the file is read in, it must go up as a single request.
    ASSERT_EQ(puts.size(), 1u);
    EXPECT_EQ(puts[0].method, "PUT");
    EXPECT_EQ(uploaded["size_bytes"], file.size());
    EXPECT_EQ(uploaded["sha256"], cloud::sha256_hex(file));
    // What the service stored is the file exactly.
    auto stored = cloud::download_backup(b.dir.path(), uploaded["id"].get<std::string>());
    ASSERT_TRUE(stored.ok()) << stored.error().display();
    EXPECT_TRUE(stored.value() == file);

    // Taken just before the restore, so that the comparison at the end shows only what the restore
    // left behind.
    const std::set<std::string> before = data_files(b.dir.path());
    EXPECT_EQ(ok("cloud_restore", {{"backup_id", uploaded["id"]}}), json(nullptr));
    // The staged file is the decrypted database, so it is compared with the local backup opened by
    // the same passphrase.
    auto image = backup::decrypt_backup(file, kPass);
    ASSERT_TRUE(image.ok());
    EXPECT_TRUE(test_support::read_bytes(b.dir.path() / "restore.pending.db") == image.value());
    // The download's temporary file went with the staging.
    std::set<std::string> after = data_files(b.dir.path());
    after.erase("restore.pending.db");
    EXPECT_EQ(after, before);
}

TEST_F(CloudCommands, ADamagedOrCutDownloadStagesNothingAndLeavesNothing) {
    store_passphrase();
    grow_past_a_piece(b);
    const json uploaded = ok("cloud_backup_now");
    const std::string id = uploaded["id"].get<std::string>();
    const backup::Bytes file =
        test_support::read_bytes(backup::backups_dir(b.db->path()) / uploaded["file_name"].get<std::string>());
    std::string changed(file.begin(), file.end());
    // Flipping one bit keeps the length the same, so a length check alone would let this body
    // through.
    changed[changed.size() / 2] ^= 0x01;
    const std::string whole(file.begin(), file.end());
    const std::string kDamaged = "The downloaded backup is incomplete or damaged. Try again, or choose another backup.";
    struct Case {
        fakes::Reply reply;
        std::string message;
    };
    // The second body is one byte short but arrives as a complete reply. The third breaks off 100
    // bytes into its second piece, when part of the file has already been received.
    const Case cases[] = {
        // Same length, another digest: refused before any opening.
        {{.body = changed, .content_type = "application/octet-stream"}, kDamaged},
        {{.body = whole.substr(0, whole.size() - 1), .content_type = "application/octet-stream"}, kDamaged},
        {{.body = whole, .content_type = "application/octet-stream", .cut_after = util::kStreamChunk + 100},
         "The download did not finish: error decoding response body"},
    };
    // An earlier staged restore stays as it was through every refusal.
    const backup::Bytes earlier = test_support::book_image("CREATE TABLE earlier (x);");
    ASSERT_TRUE(backup::stage_restore(b.db->path(), earlier).ok());
    // This snapshot includes the earlier staged file, so the loop would notice its removal as well
    // as any leftover.
    const std::set<std::string> before = data_files(b.dir.path());
    for (const Case& c : cases) {
        // Each scripted reply is used up by the restore that follows it, which is why the restore
        // after the loop gets the real object.
        fake.script("GET", "/storage/" + id, c.reply);
        EXPECT_EQ(refusal("cloud_restore", {{"backup_id", id}}), c.message);
        EXPECT_EQ(data_files(b.dir.path()), before) << "no part of the download is left in the data folder";
        EXPECT_TRUE(test_support::read_bytes(b.dir.path() / "restore.pending.db") == earlier);
    }
    // The stored object itself still restores.
    EXPECT_EQ(ok("cloud_restore", {{"backup_id", id}}), json(nullptr));
    // A restore that succeeds replaces the one staged before it.
    EXPECT_FALSE(test_support::read_bytes(b.dir.path() / "restore.pending.db") == earlier);
}

TEST_F(CloudCommands, WithoutAnAddressNothingIsSent) {
    // With a passphrase stored, the refusals below can only come from the missing address.
    store_passphrase();
    // Undoes what the fixture's constructor set. The destructor clearing it again changes nothing.
    net::testing::set_test_origin(std::nullopt);
    const std::string none = "Cannot reach Ferovanta Cloud: no address is configured for this service in this build";
    EXPECT_EQ(refusal("cloud_list"), none);
    EXPECT_EQ(refusal("cloud_backup_now"), none);
    EXPECT_EQ(local_backups(), 1u) << "the local backup is made before the upload";
    EXPECT_FALSE(setting("last_cloud_backup_at").has_value());
    EXPECT_EQ(refusal("cloud_restore", {{"backup_id", "cb-1"}}), none);
    EXPECT_FALSE(staged());
    EXPECT_EQ(ok("cloud_status"), json({{"included", true}}));
    EXPECT_TRUE(fake.requests().empty());
}

TEST_F(CloudCommands, EachInstallationSeesOnlyItsOwnBackups) {
    store_passphrase();
    ok("cloud_backup_now");
    // Another computer: other credentials, no backups of this one.
    test_support::Books other;
    // Both installations talk to the same fake, and the call passes nothing but the other data
    // folder, so that folder is what tells them apart.
    auto theirs = cloud::list_backups(other.dir.path());
    ASSERT_TRUE(theirs.ok());
    EXPECT_TRUE(theirs->empty());
    EXPECT_EQ(ok("cloud_list").size(), 1u);
}

TEST_F(CloudCommands, AHugeNumberInTheListIsTheServicesUnexpectedReply) {
    // A double ends near 1.8e308, so neither a 400-digit number nor 1e400 fits in one.
    const std::string digits400(400, '5');
    const std::string unexpected = "Unexpected reply from the backup service: invalid type: null, expected struct Listing";
    struct Case {
        fakes::Reply reply;
        std::string message;
    };
    // The number spoils the whole reply even in "unread", a field outside the listing. In the 404
    // case it also makes the service's own error text unreadable, so the general refusal is
    // answered.
    const Case cases[] = {
        {{.body = R"({"items":[{"id":"b-1","file_name":"backup-1700000000000.enc","size_bytes":1e400,)"
                  R"("sha256":"x","machine_id":"m","status":"completed","created_at":"t"}]})"},
         unexpected},
        {{.body = R"({"items":[],"unread":)" + digits400 + "}"}, unexpected},
        {{.body = R"({"items":[],"unread":-1e400})"}, unexpected},
        {{.status = 404, .body = R"({"error":"No such backup","code":1e400})"}, "Ferovanta Cloud refused that request"},
    };
    for (const Case& c : cases) {
        fake.script("POST", "/api/backup/list", c.reply);
        EXPECT_EQ(refusal("cloud_list"), c.message) << c.reply.body.substr(0, 60);
    }
    // The service's next ordinary reply is read as ever.
    EXPECT_EQ(ok("cloud_list"), json::array());
}

}  // namespace
}  // namespace ferovanta
