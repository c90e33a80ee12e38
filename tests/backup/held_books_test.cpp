// A backup must not loosen the program's hold on its books. On Linux, closing any descriptor of a
// file drops every POSIX lock the process holds on it; a backup that read the live file with a
// descriptor of its own let another SQLite client's close believe it was the last user, fold the
// log in and delete it while the program went on writing into the deleted log. Here the program
// runs in a child process, started by the start-up hook, and is killed with SIGKILL; the next
// start must find every sale it acknowledged.
#include <gtest/gtest.h>

#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "backup/local.hpp"
#include "backup/secrets.hpp"
#include "commands/dispatch.hpp"
#include "database/db.hpp"
#include "lib/app.hpp"
#include "scheduler/scheduler.hpp"
#include "test_support/fake_host.hpp"
#include "test_support/memory_key_store.hpp"
#include "test_support/temp_dir.hpp"

namespace ferovanta {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

constexpr const char* kPass = "counter pass";

// One run of the program in a child process, obeying one-letter orders on a pipe and answering
// one line each ("ok ..." or "error ...").
class ProgramProcess {
public:
    using Orders = std::function<std::string(char order, lib::AppState& state, commands::Host& host)>;

    ProgramProcess(const fs::path& dir, const Orders& orders) {
        int down[2], up[2];
        if (::pipe(down) != 0 || ::pipe(up) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(down[1]);
            ::close(up[0]);
            serve(dir, orders, down[0], up[1]);
        }
        ::close(down[0]);
        ::close(up[1]);
        to_ = down[1];
        from_ = ::fdopen(up[0], "r");
    }
    ~ProgramProcess() {
        if (to_ >= 0) ::close(to_);
        if (from_) std::fclose(from_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool started() const { return pid_ > 0 && from_ != nullptr; }

    std::string order(char c) {
        if (::write(to_, &c, 1) != 1) return "error: the program is gone";
        char line[4096];
        if (!std::fgets(line, sizeof line, from_)) return "error: no answer";
        std::string s(line);
        if (!s.empty() && s.back() == '\n') s.pop_back();
        return s;
    }

    // The power goes: nothing is flushed, nothing is closed.
    void kill_now() {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    [[noreturn]] static void serve(const fs::path& dir, const Orders& orders, int in, int out) {
        lib::AppState state;
        std::string answer;
        if (const Status st = lib::setup(state, Result<fs::path>(dir)); !st.ok()) {
            answer = "error: " + st.error().display() + "\n";
            (void)!::write(out, answer.data(), answer.size());
            ::_exit(1);
        }
        test_support::FakeHost host(state.db(), dir);
        char c = 0;
        while (::read(in, &c, 1) == 1) {
            answer = orders(c, state, host) + "\n";
            if (::write(out, answer.data(), answer.size()) != static_cast<ssize_t>(answer.size())) break;
        }
        ::_exit(0);
    }

    pid_t pid_ = -1;
    int to_ = -1;
    FILE* from_ = nullptr;
};

json call(commands::Host& host, const std::string& name, json args = json::object()) {
    commands::Reply got{false, "no answer"};
    commands::invoke_handler(host, commands::Request{name, std::move(args), "main",
                                                     [&](commands::Reply r) { got = std::move(r); }});
    if (got.text) got.value = json::parse(*got.text);
    if (!got.ok) throw std::runtime_error(name + ": " + got.value.dump());
    return got.value;
}

std::int64_t product_id = 0;

// What the program does for each order.
std::string obey(char order, lib::AppState& state, commands::Host& host) {
    try {
        database::Db& db = *state.db();
        switch (order) {
            case 'p': {
                const json units = call(host, "units_list");
                const json made = call(host, "products_create",
                                       {{"input",
                                         {{"name", "Hinge"},
                                          {"base_unit_id", units.at(0)["id"]},
                                          {"opening_stock", 1000000},
                                          {"opening_stock_date", "2026-04-01"}}}});
                product_id = made["id"].get<std::int64_t>();
                return "ok";
            }
            case 's': {
                const json units = call(host, "units_list");
                const json input = {{"doc_date", "2026-05-10"},
                                    {"items", json::array({{{"product_id", product_id},
                                                            {"unit_id", units.at(0)["id"]},
                                                            {"quantity", 1000},
                                                            {"rate", 15000}}})}};
                return "ok " + std::to_string(call(host, "sales_create", {{"input", input}})["id"].get<std::int64_t>());
            }
            case 'm':
                return "ok " + call(host, "backup_create").get<std::string>();
            case 'a': {
                scheduler::run_pass(scheduler::PassEnv{db, db.path().parent_path(), unix_now_secs, {}});
                auto listed = backup::list_backups(db.path());
                return listed.ok() && !listed.value().empty() ? "ok " + listed.value().front().file : "error: no backup";
            }
            case 'e': {
                scheduler::backup_on_exit(db);
                auto listed = backup::list_backups(db.path());
                return listed.ok() && !listed.value().empty() ? "ok " + listed.value().front().file : "error: no backup";
            }
            case 'c': {
                auto ids = db.read([](database::Conn& c) -> Result<std::string> {
                    std::string out;
                    FV_CHECK(c.each_row("SELECT id FROM sales ORDER BY id", {}, [&](const database::Row& r) {
                        out += " " + std::to_string(r.get<std::int64_t>(0));
                    }));
                    return out;
                });
                return ids.ok() ? "ok" + ids.value() : "error: " + ids.error().display();
            }
            case 'v': {
                auto listed = backup::list_backups(db.path());
                if (!listed.ok() || listed.value().empty()) return "error: no backup";
                const json report = call(host, "backup_verify", {{"file", listed.value().front().file}});
                return report["ok"] == true ? "ok" : "error: " + report.dump();
            }
        }
        return "error: unknown order";
    } catch (const std::exception& e) {
        return std::string("error: ") + e.what();
    }
}

// Another SQLite client opens the books, reads, and closes them: a second copy of the program
// started by a double click, the sqlite3 tool, a file indexer.
void another_client_opens_and_closes(const fs::path& db_path) {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(db_path.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "SELECT COUNT(*) FROM sales", nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(other);
    ASSERT_EQ(sqlite3_close(other), SQLITE_OK);
}

TEST(HeldBooks, EverySaleAcknowledgedAfterABackupSurvivesAKill) {
    struct Case {
        const char* path;
        char order;
    } cases[] = {{"manual backup", 'm'}, {"automatic backup", 'a'}, {"backup on exit", 'e'}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        test_support::ScopedMemoryKeyring keyring;
        test_support::TempDir dir;
        // Stored before the program starts, so every run finds it in the inherited keyring.
        ASSERT_TRUE(secrets::store_backup_passphrase(dir.path(), kPass).ok());

        std::string acknowledged = "ok";
        {
            ProgramProcess program(dir.path(), obey);
            ASSERT_TRUE(program.started());
            ASSERT_EQ(program.order('p'), "ok");
            std::string sale = program.order('s');
            ASSERT_EQ(sale.rfind("ok ", 0), 0u) << sale;
            acknowledged += sale.substr(2);
            const std::string made = program.order(c.order);
            ASSERT_EQ(made.rfind("ok backup-", 0), 0u) << made;

            another_client_opens_and_closes(dir.db_path());

            for (int i = 0; i < 5; ++i) {
                sale = program.order('s');
                ASSERT_EQ(sale.rfind("ok ", 0), 0u) << sale;
                acknowledged += sale.substr(2);
            }
            program.kill_now();
        }
        ProgramProcess restarted(dir.path(), obey);
        ASSERT_TRUE(restarted.started());
        EXPECT_EQ(restarted.order('c'), acknowledged);
        // The backup made along the way opens and holds a sound database.
        EXPECT_EQ(restarted.order('v'), "ok");
    }
}

}  // namespace
}  // namespace ferovanta
