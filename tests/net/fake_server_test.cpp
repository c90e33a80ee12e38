// The fakes' control endpoints, as scripts and the end-to-end tests drive them over HTTP.
#include <gtest/gtest.h>

#include <chrono>

#include "fake_server.hpp"
#include "net/http.hpp"

namespace ferovanta::fakes {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

// Each test gets its own fake and client. The fake is declared first, so it is destroyed after the
// client that talks to it.
class FakeControl : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(net::testing::set_test_origin(fake.origin())); }
    // The test origin is shared by the whole process and would outlive this fake, so it is cleared
    // here.
    void TearDown() override { net::testing::set_test_origin(std::nullopt); }

    net::Response send(net::Method method, const std::string& path, std::string body = {}) {
        auto out = client.perform({.method = method, .url = fake.origin() + path, .body = std::move(body)});
        // Records why the transfer failed; the std::get after it then throws and ends the test.
        if (auto* f = std::get_if<net::Failure>(&out)) ADD_FAILURE() << f->description;
        return std::get<net::Response>(out);
    }

    FakeServer fake;
    net::Client client{{.total = 5s}};
};

TEST_F(FakeControl, ScriptsRepliesAndListsRequests) {
    // "times":2 makes this reply answer two requests, after which the path falls back to its
    // route, if it has one.
    EXPECT_EQ(send(net::Method::Post, "/_fake/script",
                   R"({"method":"POST","path":"/api/x","status":201,"json":{"a":1},"headers":{"X-Test":"1"},"times":2})")
                  .status,
              200);
    for (int i = 0; i < 2; ++i) {
        const auto r = send(net::Method::Post, "/api/x?sig=abc", "body " + std::to_string(i));
        EXPECT_EQ(r.status, 201);
        EXPECT_EQ(r.body, R"({"a":1})");
        EXPECT_EQ(r.header("x-test"), "1");
    }
    // Used up: the path has no route, so 404.
    EXPECT_EQ(send(net::Method::Post, "/api/x").status, 404);

    // The query is kept apart from the path, so the filter also finds requests sent with ?sig=abc.
    // Three are listed: the two scripted ones and the 404.
    const json seen = json::parse(send(net::Method::Get, "/_fake/requests?path=/api/x").body);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0]["method"], "POST");
    EXPECT_EQ(seen[0]["query"], "sig=abc");
    EXPECT_EQ(seen[1]["body"], "body 1");
    // Control requests are not listed.
    EXPECT_EQ(json::parse(send(net::Method::Get, "/_fake/requests").body).size(), 3u);

    EXPECT_EQ(send(net::Method::Post, "/_fake/reset").status, 200);
    EXPECT_TRUE(fake.requests().empty());
    // A script needs a path. The method may be left out, as the next test does.
    EXPECT_EQ(send(net::Method::Post, "/_fake/script", R"({"status":200})").status, 400);
}

TEST_F(FakeControl, StandingRepliesAndState) {
    // "times":0 makes a standing reply that is not used up.
    send(net::Method::Post, "/_fake/script", R"({"path":"/p","body":"again","times":0})");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(send(net::Method::Get, "/p").body, "again");

    // This route answers from the stored state and gives 404 while there is none.
    EXPECT_EQ(send(net::Method::Get, "/api/latest").status, 404);
    send(net::Method::Post, "/_fake/state/update.latest", R"({"version":"1.0.0"})");
    EXPECT_EQ(fake.state("update.latest"), R"({"version":"1.0.0"})");
    EXPECT_EQ(send(net::Method::Get, "/api/latest").body, R"({"version":"1.0.0"})");
    // A script comes before the route.
    fake.script("GET", "/api/latest", {.status = 503});
    // A script without a count serves one request, so the next one reaches the route again.
    EXPECT_EQ(send(net::Method::Get, "/api/latest").status, 503);
    EXPECT_EQ(send(net::Method::Get, "/api/latest").status, 200);
    send(net::Method::Delete, "/_fake/state/update.latest");
    EXPECT_EQ(send(net::Method::Get, "/api/latest").status, 404);
}

}  // namespace
}  // namespace ferovanta::fakes
