// The relay client against the fake relay: the request it sends and how it reads each reply.
#include <gtest/gtest.h>

#include <fstream>

#include "account/credentials.hpp"
#include "fake_server.hpp"
#include "net/origin.hpp"
#include "test_support/temp_dir.hpp"
#include "trade/relay.hpp"

namespace ferovanta::trade {
namespace {

using json = nlohmann::ordered_json;

// Sends relay_post's requests over real HTTP to a fake server on this machine and checks both the
// request and how each reply is turned into a value or a message. The fixture points the
// process-wide origin at the fake and clears it afterwards, so a later test does not call a server
// that is gone. A temporary directory supplies the installation's credentials. Tests script a
// reply first, then call, then look at the result or at the recorded requests.
struct Relay : ::testing::Test {
    fakes::FakeServer fake{0, false};
    test_support::TempDir dir;
    Relay() { net::testing::set_test_origin(fake.origin()); }
    ~Relay() override { net::testing::set_test_origin(std::nullopt); }
    // Folds success and failure into one string, so a single table column can hold either.
    std::string message(const Result<json>& r) { return r.ok() ? "ok: " + r.value().dump() : r.error().display(); }
};

TEST_F(Relay, TheRequestCarriesSortedFieldsAndTheCredentials) {
    fake.script("POST", "/api/trade/ack", {.body = "{}"});
    fake.script("POST", "/api/trade/links", {.body = "{}"});
    // The fields are given with status first. The body must come out sorted by key with the
    // credentials merged in: doc_id, installation_id, installation_key, status.
    ASSERT_TRUE(relay_post(dir.path(), "/ack", json{{"status", "posted"}, {"doc_id", "d-1"}}).ok());
    ASSERT_TRUE(relay_post(dir.path(), "/links", json::object()).ok());
    // Read after the calls: the directory must give back the same pair that both requests carried.
    auto credentials = account::credentials(dir.path());
    ASSERT_TRUE(credentials.ok());
    const auto sent = fake.requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].path, "/api/trade/ack");
    // The credentials travel in the body alone, not in the address.
    EXPECT_EQ(sent[0].query, "");
    EXPECT_EQ(sent[0].headers.at("content-type"), "application/json");
    EXPECT_EQ(sent[0].body, R"({"doc_id":"d-1","installation_id":")" + credentials->installation_id +
                                R"(","installation_key":")" + credentials->installation_key + R"(","status":"posted"})");
    EXPECT_EQ(sent[1].body, R"({"installation_id":")" + credentials->installation_id + R"(","installation_key":")" +
                                credentials->installation_key + R"("})");
}

// A successful reply that is empty or not JSON counts as null, and a broken UTF-8 byte becomes the
// replacement character. A failed one gives its "error" text if that is a string, even an empty
// one, and otherwise a general message. The redirect is not followed, or the closed port 1 would
// give a "Cannot reach" message. A reply cut short is an error where its content matters, but not
// for /send and /ack.
TEST_F(Relay, RepliesAndWhatTheyGive) {
    struct Case {
        const char* path;
        fakes::Reply reply;
        const char* want;  // "ok: value" or the message
    } cases[] = {
        {"/lookup", {.body = R"({"org":"o-1","name":"W"})"}, R"(ok: {"org":"o-1","name":"W"})"},
        {"/links", {.body = ""}, "ok: null"},
        {"/links", {.body = "<html>busy</html>"}, "ok: null"},
        {"/links", {.status = 204}, "ok: null"},
        {"/lookup", {.body = "{\"name\":\"W\xff\"}"}, "ok: {\"name\":\"W\xEF\xBF\xBD\"}"},
        {"/lookup", {.status = 404, .body = R"({"error":"No such installation"})"}, "No such installation"},
        {"/link", {.status = 400, .body = R"({"error":""})"}, ""},
        {"/link", {.status = 500, .body = R"({"error":5})"}, "The trade network refused that request"},
        {"/link", {.status = 500, .body = "<html>oops</html>"}, "The trade network refused that request"},
        {"/link", {.status = 500}, "The trade network refused that request"},
        {"/link", {.status = 503, .body = R"(["error"])"}, "The trade network refused that request"},
        {"/link", {.status = 302, .redirect = "http://127.0.0.1:1/elsewhere"}, "The trade network refused that request"},
        // A reply cut off while it arrives: where the reply is read, the relay was not reached.
        {"/inbox", {.body = R"({"items":[{"id":"d1"}]})", .cut_after = 5},
         "Cannot reach the trade network: error decoding response body"},
        {"/links", {.body = R"({"items":[]})", .cut_after = 3}, "Cannot reach the trade network: error decoding response body"},
        {"/lookup", {.body = R"({"org":"o"})", .cut_after = 4}, "Cannot reach the trade network: error decoding response body"},
        {"/link", {.body = R"({"id":"l"})", .cut_after = 4}, "Cannot reach the trade network: error decoding response body"},
        {"/link/respond", {.body = R"({"status":"active"})", .cut_after = 4},
         "Cannot reach the trade network: error decoding response body"},
        {"/send", {.body = R"({"id":"x"})", .cut_after = 4}, "ok: null"},
        {"/ack", {.body = R"({"ok":true})", .cut_after = 4}, "ok: null"},
    };
    // Each case scripts one reply and uses it up with one request, so paths may repeat in the
    // table.
    for (const auto& c : cases) {
        fake.script("POST", std::string("/api/trade") + c.path, c.reply);
        EXPECT_EQ(message(relay_post(dir.path(), c.path, json::object())), c.want) << c.path << " " << c.reply.status;
    }
}

TEST_F(Relay, NoRelayToReach) {
    // Nothing listens on port 1.
    const std::string origin = "http://127.0.0.1:1";
    // Replaces the fixture's origin for this test; the destructor clears it like the other.
    net::testing::set_test_origin(origin);
    auto got = relay_post(dir.path(), "/links", json::object());
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().display(),
              "Cannot reach the trade network: error sending request for url (" + origin + "/api/trade/links)");
}

TEST_F(Relay, ARelayThatNeverAnswersTimesOut) {
    // Tested before the limit is shortened, as this is the only check of the real one.
    EXPECT_EQ(relay_client().options().total, std::chrono::seconds(12));
    const auto kept = relay_client().options();
    // 300 ms against a reply held back for 3000 ms brings on the timeout without waiting out the
    // full 12 seconds.
    relay_client().set_options({.total = std::chrono::milliseconds(300)});
    fake.script("POST", "/api/trade/links", {.body = "{}", .delay = std::chrono::milliseconds(3000)});
    auto got = relay_post(dir.path(), "/links", json::object());
    // Put back before the first ASSERT: a failed one leaves the test at once, and the client is
    // shared, so later tests would run with the short limit.
    relay_client().set_options(kept);
    ASSERT_FALSE(got.ok());
    // A timeout reads the same as a failed connection.
    EXPECT_EQ(got.error().display().rfind("Cannot reach the trade network: error sending request for url (", 0), 0u)
        << got.error().display();
}

TEST_F(Relay, UnreadableCredentialsSendNothing) {
    // An output stream does not create missing directories, so without this the damaged key would
    // not be written.
    std::filesystem::create_directories(dir.path() / "secrets");
    { std::ofstream(dir.path() / "secrets" / "installation_key") << "damaged"; }
    auto got = relay_post(dir.path(), "/links", json::object());
    ASSERT_FALSE(got.ok());
    EXPECT_NE(got.error().display().find("is damaged"), std::string::npos);
    // The credentials are read before anything is sent, so damaged ones stop the call without a
    // request.
    EXPECT_TRUE(fake.requests().empty());
}

}  // namespace
}  // namespace ferovanta::trade
