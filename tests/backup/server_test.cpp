// Backups through the test server's route over a real data folder started by the start-up hook:
// make, list and verify a backup, stage it, and find its books after the next start.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "backup/support.hpp"
#include "database/db.hpp"
#include "database/restorable.hpp"
#include "lib/app.hpp"
#include "scheduler/scheduler.hpp"
#include "test_support/memory_key_store.hpp"
#include "test_support/served.hpp"

namespace ferovanta {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// Answers the commands from one AppState and a fixed data folder. A restart request does nothing
// here, so the tests play a restart by ending one ProgramRun and starting another over the same
// folder.
class Host final : public commands::Host {
public:
    Host(lib::AppState& state, fs::path dir) : state_(state), dir_(std::move(dir)) {}
    std::shared_ptr<database::Db> db() override { return state_.db(); }
    Result<std::string> app_data_dir() override { return dir_.string(); }
    void request_restart() override {}
    commands::WindowMaterialStatus apply_window_material(std::string_view, bool) override { return {}; }

private:
    lib::AppState& state_;
    fs::path dir_;
};

// One run of the program over `dir`, reached through the test server's route.
struct ProgramRun {
    // Declared first so it is destroyed last: the host keeps a reference to this state, and the
    // server is built on the host.
    lib::AppState state;
    std::unique_ptr<Host> host;
    std::unique_ptr<test_support::Served> served;
    std::unique_ptr<httplib::Client> client;

    explicit ProgramRun(const fs::path& dir) {
        const Status st = lib::setup(state, Result<fs::path>(dir));
        // A constructor cannot use the ASSERT macros, so a failed start is recorded here and the
        // run carries on.
        EXPECT_TRUE(st.ok()) << (st.ok() ? "" : st.error().display());
        host = std::make_unique<Host>(state, dir);
        served = std::make_unique<test_support::Served>(*host);
        client = std::make_unique<httplib::Client>("127.0.0.1", served->port());
        // A verify derives the key and checks the whole book: under the sanitizers on a busy
        // machine that outlasts the client's five seconds.
        client->set_read_timeout(60, 0);
    }
    // The exit request, as the test server makes it on SIGTERM.
    ~ProgramRun() {
        // The server is taken down before the scheduler and the state its commands work through.
        // The state itself is still alive for the exit hook, since members are destroyed only
        // after this body.
        served.reset();
        scheduler::stop();
        lib::on_exit_requested(state);
    }
    // The reply is an object with either "ok" or "err". With no reply at all this gives a null
    // json, in which neither key is found, so ok() and err() record a failure too.
    json invoke(const std::string& name, const json& args = json::object()) {
        auto res = client->Post(("/invoke/" + name).c_str(), httplib::Headers{{"X-Ferovanta-Token", "token"}},
                                args.dump(), "application/json");
        EXPECT_TRUE(res) << name;
        return res ? json::parse(res->body) : json();
    }
    // A refused command records a failure and gives null, and the test goes on. A command with
    // nothing to return still passes, because the key "ok" is there with a null value.
    json ok(const std::string& name, const json& args = json::object()) {
        json body = invoke(name, args);
        EXPECT_TRUE(body.contains("ok")) << name << ": " << body.dump();
        return body.contains("ok") ? body["ok"] : json();
    }
    std::string err(const std::string& name, const json& args) {
        json body = invoke(name, args);
        EXPECT_TRUE(body.contains("err")) << name << ": " << body.dump();
        // Without a message the whole reply is returned, so the failed comparison in the test
        // shows what came back.
        return body.contains("err") && body["err"].contains("message") ? body["err"]["message"].get<std::string>()
                                                                       : body.dump();
    }
    json product(const std::string& name) {
        // Takes the first unit listed, so the books must already hold one after the start; at(0)
        // throws on an empty list.
        const std::int64_t unit = ok("units_list").at(0)["id"].get<std::int64_t>();
        return ok("products_create", {{"input", {{"name", name}, {"base_unit_id", unit}}}});
    }
    std::size_t products() { return ok("products_list", json{{"search", nullptr}}).size(); }
};

TEST(BackupServer, BackupVerifyRestoreAndRestart) {
    test_support::ScopedMemoryKeyring keyring;
    test_support::TempDir dir;
    std::string name;
    std::size_t in_backup = 0;
    {
        ProgramRun run(dir.path());
        EXPECT_EQ(run.err("backup_create", json::object()),
                  "No stored backup passphrase — enter it again in Backup settings.");
        run.ok("set_setting", {{"key", "backup_passphrase"}, {"value", "counter pass"}});
        run.product("Hammer 500 g");
        // Counted rather than assumed, so the test holds whatever products the books start with.
        // If this is 1, the count goes to 2 with the chisel and back to 1 after the restart.
        in_backup = run.products();
        name = run.ok("backup_create").get<std::string>();
        const json listed = run.ok("backup_list");
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0]["file"], name);
        // What the file holds is the database file right after the checkpoint, plus 48 bytes.
        auto image = backup::decrypt_backup(test_support::read_bytes(backup::backups_dir(dir.db_path()) / name),
                                            "counter pass");
        ASSERT_TRUE(image.ok());
        EXPECT_EQ(listed[0]["size"].get<std::size_t>(), image.value().size() + 48);
        // No passphrase is passed, so the stored one has to open the file.
        const json report = run.ok("backup_verify", {{"file", name}});
        EXPECT_EQ(report["detail"], "Restorable — " + std::to_string(in_backup) + " products, 0 sale entries.");
        // A wrong passphrase is a finding, not a refusal: the command itself succeeds and its
        // report says false.
        EXPECT_EQ(run.ok("backup_verify", {{"file", name}, {"passphrase", "wrong"}})["ok"], false);

        // Added after the backup, so the live books and the backup differ by one product and the
        // counts tell which is in use.
        run.product("Chisel 12 mm");
        ASSERT_EQ(run.products(), in_backup + 1);
        EXPECT_EQ(run.ok("backup_restore", {{"file", name}}), json(nullptr));
        // Nothing changes before the next start.
        EXPECT_EQ(run.products(), in_backup + 1);
    }
    {
        // The first run has ended by now, and the staged file is taken up during this start.
        ProgramRun run(dir.path());
        EXPECT_EQ(run.products(), in_backup);
        EXPECT_FALSE(fs::exists(dir.path() / "restore.pending.db"));
        // The replaced books are kept whole.
        auto pre = database::Db::open(dir.path() / "ferovanta.pre-restore.db");
        ASSERT_TRUE(pre.ok());
        auto kept = pre.value()->read(
            [](database::Conn& c) { return c.query_value<std::int64_t>("SELECT COUNT(*) FROM products WHERE deleted_at IS NULL"); });
        ASSERT_TRUE(kept.ok());
        // One more than the backup holds: the chisel survives in the books that were set aside.
        EXPECT_EQ(static_cast<std::size_t>(kept.value()), in_backup + 1);
    }
}

// No passphrase is stored in this test, so the one typed with the command must be enough to open
// the file.
TEST(BackupServer, FileSealedOutsideOpensThroughTheCommands) {
    test_support::ScopedMemoryKeyring keyring;
    test_support::TempDir dir;
    ProgramRun run(dir.path());
    test_support::TempDir scratch;
    // Three products go in but the third has deleted_at set, so the report below counts 2, beside
    // 1 sale.
    const auto image = test_support::book_image(
        "INSERT INTO products (id, uuid, name, base_unit_id, created_at, updated_at, deleted_at) VALUES "
        "(1, 'p-1', 'Bolt', 1, 0, 0, NULL), (2, 'p-2', 'Nut', 1, 0, 0, NULL), (3, 'p-3', 'Gone', 1, 0, 0, 9);"
        "INSERT INTO sales (id, uuid, doc_date, created_at, updated_at) VALUES (1, 's-1', '2024-04-01', 0, 0);");
    // The unsealed image goes to a separate folder, keeping it out of the data folder under test.
    test_support::write_bytes(scratch.path() / "image", image);
    // No backup has been made in this run, so the folder is created for the script to write into.
    fs::create_directories(backup::backups_dir(dir.db_path()));
    const fs::path script = fs::path(__FILE__).parent_path().parent_path() / "fixtures" / "fvb1_outside.py";
    const std::string cmd = "/usr/bin/python3 '" + script.string() + "' seal 'outside pass' '" +
                            (scratch.path() / "image").string() + "' '" +
                            (backup::backups_dir(dir.db_path()) / "backup-1700000000000.enc").string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "needs python3-argon2 and python3-cryptography";
    const json report = run.ok("backup_verify", {{"file", "backup-1700000000000.enc"}, {"passphrase", "outside pass"}});
    // The comparison covers the whole report, and ordered_json also compares the order of the
    // keys, so a new, missing or moved field fails here.
    EXPECT_EQ(report, (json{{"file", "backup-1700000000000.enc"}, {"ok", true},
                            {"detail", "Restorable — 2 products, 1 sale entries."}, {"schema_version", database::kNewestSchema},
                            {"sales", 1}, {"products", 2}}));
}

}  // namespace
}  // namespace ferovanta
