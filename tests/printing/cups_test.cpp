// print_printers against a real CUPS scheduler that the test starts in a folder of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "commands/dispatch.hpp"
#include "test_support/fake_host.hpp"
#include "test_support/temp_dir.hpp"

using namespace ferovanta;
using json = nlohmann::ordered_json;

namespace {

// Runs the command through the shell and returns its standard output; error text is included only
// where the command adds 2>&1. A non-zero exit is recorded as a test failure together with the
// output, but the caller still gets the text and carries on.
std::string run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return out;
    std::array<char, 512> buf{};
    while (fgets(buf.data(), buf.size(), p) != nullptr) out += buf.data();
    EXPECT_EQ(pclose(p), 0) << command << "\n" << out;
    return out;
}

// A scheduler of our own; CUPS_SERVER points at it while the test runs.
struct Scheduler {
    test_support::TempDir dir;
    std::string socket;
    std::string script = std::string(FEROVANTA_SOURCE_DIR) + "/scripts/test-cupsd";
    Scheduler() {
        // The start script prints the address to connect to. Its trailing newline has to go,
        // because the text is reused inside quoted arguments and in CUPS_SERVER.
        socket = run(script + " start '" + dir.path().string() + "'");
        while (!socket.empty() && socket.back() == '\n') socket.pop_back();
        setenv("CUPS_SERVER", socket.c_str(), 1);
    }
    // A test may already have called stop, so the script runs a second time here and must again
    // exit with 0. The folder is a member, so it is removed only after this body has stopped the
    // scheduler.
    ~Scheduler() {
        stop();
        unsetenv("CUPS_SERVER");
    }
    void stop() { run(script + " stop '" + dir.path().string() + "'"); }
    void add(const std::string& queue) { run("lpadmin -h '" + socket + "' -p '" + queue + "' -E -v file:/dev/null 2>&1"); }
    void make_default(const std::string& queue) { run("lpadmin -h '" + socket + "' -d '" + queue + "' 2>&1"); }
    // lpstat's queues, default first.
    std::vector<std::string> lpstat_queues() {
        std::vector<std::string> out;
        std::istringstream printers(run("lpstat -h '" + socket + "' -e"));
        for (std::string line; std::getline(printers, line);)
            if (!line.empty()) out.push_back(line);
        const std::string def = run("lpstat -h '" + socket + "' -d");
        const std::string marker = "system default destination: ";
        // With no default set the marker isn't found, and the queues stay in lpstat's order.
        if (auto at = def.find(marker); at != std::string::npos) {
            std::string name = def.substr(at + marker.size());
            while (!name.empty() && name.back() == '\n') name.pop_back();
            // The default is normally in the list already, so it is taken out before being put in
            // front; otherwise it would appear twice.
            std::erase(out, name);
            out.insert(out.begin(), name);
        }
        return out;
    }
};

// The callback writes into a local variable, so the handler has to answer before invoke_handler
// returns. If it doesn't, the caller sees the failed "no answer" reply.
commands::Reply call(commands::Host& host, const std::string& name) {
    commands::Reply got{false, "no answer"};
    EXPECT_TRUE(commands::invoke_handler(host, {name, json::object(), "main", [&](commands::Reply r) { got = r; }}));
    return got;
}

}  // namespace

TEST(CupsPrinters, ListsTheSchedulersQueuesDefaultFirst) {
    if (geteuid() != 0) GTEST_SKIP() << "cupsd runs its jobs as lp, which needs root to start it";
    Scheduler cups;
    test_support::FakeHost host;

    // A running scheduler without queues is a success with an empty array, unlike the stopped one
    // at the end.
    auto none = call(host, "print_printers");
    ASSERT_TRUE(none.ok) << none.value.dump();
    EXPECT_EQ(none.value, json::array());

    // Added out of order and in mixed case so that the sorting shows: plain byte order would put
    // "Counter" before "alpha_2".
    for (const char* q : {"zeta", "Counter", "beta", "alpha_2"}) cups.add(q);
    cups.make_default("beta");
    auto listed = call(host, "print_printers");
    ASSERT_TRUE(listed.ok) << listed.value.dump();
    std::vector<std::string> names;
    for (const auto& p : listed.value) {
        names.push_back(p["name"].get<std::string>());
        EXPECT_EQ(p["is_default"].get<bool>(), names.back() == "beta");
        // Exactly the two fields read above, so a new field in the reply has to be added here too.
        EXPECT_EQ(p.size(), 2u);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"beta", "alpha_2", "Counter", "zeta"}));
    EXPECT_EQ(names, cups.lpstat_queues());

    // CUPS_SERVER still points at the stopped scheduler, so the command must report an error with
    // a message and not an empty list.
    cups.stop();
    auto down = call(host, "print_printers");
    ASSERT_FALSE(down.ok);
    EXPECT_EQ(down.value["code"], "MESSAGE");
    EXPECT_FALSE(down.value["message"].get<std::string>().empty());
}
