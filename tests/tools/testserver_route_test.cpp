// The test server carries every command-level test and benchmark: a client keeps one connection
// for as many requests as it sends, and the answers are the dispatcher's.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "test_support/served.hpp"
#include "test_support/books.hpp"

namespace ferovanta {
namespace {

using json = nlohmann::ordered_json;

using test_support::Served;

TEST(TestServerRoute, OneClientKeepsOneConnectionForManyRequests) {
    test_support::Books b;
    Served served(*b.host);
    httplib::Client client("127.0.0.1", served.port());
    client.set_keep_alive(true);
    const httplib::Headers headers{{"X-Ferovanta-Token", "token"}};
    std::set<std::string> ports;
    for (int i = 0; i < 60; ++i) {
        auto greeted = client.Post("/invoke/greet", headers, R"({"name":"Asha"})", "application/json");
        ASSERT_TRUE(greeted);
        EXPECT_EQ(greeted->body, R"({"ok":"Hello, Asha! The Ferovanta backend is alive."})");
        auto port = client.Get("/port");
        ASSERT_TRUE(port);
        ports.insert(port->body);
    }
    EXPECT_EQ(ports.size(), 1u);
}

TEST(TestServerRoute, AnswersCarryTheDispatchersValuesAndRefusals) {
    test_support::Books b;
    Served served(*b.host);
    httplib::Client client("127.0.0.1", served.port());
    const httplib::Headers headers{{"X-Ferovanta-Token", "token"}};

    // A list written as text arrives whole inside {"ok": …}.
    auto listed = client.Post("/invoke/stock_summary", headers, "{}", "application/json");
    ASSERT_TRUE(listed);
    const json body = json::parse(listed->body);
    EXPECT_EQ(body, (json{{"ok", b.ok("stock_summary")}}));

    auto unknown = client.Post("/invoke/no_such_command", headers, "{}", "application/json");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->body, R"({"err":"Command no_such_command not found"})");

    auto refused = client.Post("/invoke/greet", httplib::Headers{{"X-Ferovanta-Token", "wrong"}}, "{}",
                               "application/json");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 403);
}

}  // namespace
}  // namespace ferovanta
