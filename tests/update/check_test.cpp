/*
 * Drives check_status end to end against a local fake HTTP server and a test host's database,
 * checking how a cached manifest, the time of the last check and the network answer combine into
 * one UpdateStatus. The fixture points the client at the fake before each test and clears that
 * address afterwards. Tests seed the two settings rows, run a check at a fixed clock, then compare
 * the status, the rows left behind and the number of requests the fake saw. Two tests go through
 * the command dispatcher instead, to pin down how arguments and failures appear in a reply.
 */
#include "update/check.hpp"

#include <gtest/gtest.h>

#include <future>
#include <map>

#include "commands/dispatch.hpp"
#include "database/settings.hpp"
#include "fake_server.hpp"
#include "test_support/fake_host.hpp"

namespace ferovanta::update {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::ordered_json;

// The fixed clock in Unix seconds. Stored times are written as offsets from it, so a case such as
// kNow - 60 has the same age on every run.
constexpr std::int64_t kNow = 1'765'000'000;
// The body the fake serves. It carries a windows member that the stored form drops, and a linux
// url that is expected as the status url.
constexpr const char* kPublished = R"({"version":"1.0.0","released":"2026-12-01","summary":"Faster bills",)"
                                   R"("downloadPageUrl":"https://ferovanta.in/download","windows":{"url":"x.msi"},)"
                                   R"("linux":{"url":"https://ferovanta.in/ferovanta_1.0.0_amd64.deb"}})";
// What must be in the settings row after fetching kPublished. It is compared as text, so the order
// of the keys counts as well as their values.
constexpr const char* kStored = R"({"version":"1.0.0","released":"2026-12-01","summary":"Faster bills",)"
                                R"("downloadPageUrl":"https://ferovanta.in/download",)"
                                R"("linux":{"url":"https://ferovanta.in/ferovanta_1.0.0_amd64.deb"}})";

// The server is declared before the host, so it is destroyed after it and outlives the database
// side of the test.
class UpdateCheck : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running, so no check goes out without the
    // fake behind it. The 2 second total matters to the timeout case, whose reply is delayed by 5
    // seconds.
    void SetUp() override {
        ASSERT_TRUE(fake.serving());
        ASSERT_TRUE(net::testing::set_test_origin(fake.origin()));
        // No test waits out the real 8 seconds.
        http_client().set_options({.total = 2s, .connect = 1s});
        fake.set_state("update.latest", kPublished);
    }
    // The origin is set through a free function and would outlast the fixture. Clearing it keeps a
    // later test from calling the port of a server that has been destroyed, and also undoes an
    // origin that the test set itself.
    void TearDown() override { net::testing::set_test_origin(std::nullopt); }

    database::Db& db() { return *host.db(); }
    UpdateStatus check(bool force = false, std::int64_t now = kNow) {
        return check_status(db(), force, [now] { return now; });
    }
    // The assertion returns only from this helper. A failed write marks the test as failed, but
    // the calling test goes on.
    void put(std::string_view key, std::string_view value) {
        ASSERT_TRUE(db().write([&](database::Tx& tx) { return database::put_setting(tx, key, value); }).ok());
    }
    // Both keys are present in the result, with nullopt for a missing row. Callers can therefore
    // use at() without a throw, and comparing two of these maps shows whether either row was
    // added, changed or removed.
    std::map<std::string, std::optional<std::string>> stored() {
        std::map<std::string, std::optional<std::string>> out;
        for (auto key : {kManifestKey, kCheckedAtKey}) {
            auto v = db().read([&](database::Conn& c) { return database::get_setting(c, key); });
            EXPECT_TRUE(v.ok());
            out[std::string(key)] = v.ok() ? v.value() : std::nullopt;
        }
        return out;
    }
    // Counts what the fake has recorded since its last reset, which is why the table tests reset
    // it at the start of each case.
    std::size_t fetches() { return fake.requests("/api/latest").size(); }

    fakes::FakeServer fake;
    test_support::FakeHost host;
};

TEST_F(UpdateCheck, FetchStoresTheManifestAndTheTime) {
    const UpdateStatus s = check();
    EXPECT_EQ(s.error, std::nullopt);
    EXPECT_EQ(s.latest, "1.0.0");
    EXPECT_TRUE(s.update_available);
    EXPECT_EQ(s.url, "https://ferovanta.in/ferovanta_1.0.0_amd64.deb");
    EXPECT_EQ(s.checked_at, kNow);
    const auto keys = stored();
    EXPECT_EQ(keys.at("update_manifest"), kStored);
    EXPECT_EQ(keys.at("update_checked_at"), std::to_string(kNow));
    // Must be fatal, since the next lines index the first request.
    ASSERT_EQ(fetches(), 1u);
    EXPECT_EQ(fake.requests("/api/latest")[0].method, "GET");
    EXPECT_EQ(fake.requests("/api/latest")[0].body, "");
}

// The stored copy is used while 0 <= age < 86'400 seconds and force is off. An age of 86'399
// answers from the cache and 86'400 asks the server. An age of -1, a stored time one second ahead,
// also asks; otherwise a clock once set wrong could hold off checks for years.
TEST_F(UpdateCheck, FreshnessDecidesWhetherTheHostIsAsked) {
    struct Case {
        const char* what;
        std::int64_t stored_age;  // now minus the stored time
        bool force;
        bool fetches;
    };
    const Case cases[] = {
        {"a day less a second", 86'399, false, false},
        {"just checked", 0, false, false},
        {"a whole day", 86'400, false, true},
        {"a year", 365 * 86'400, false, true},
        {"a second in the future", -1, false, true},
        {"years in the future", -5 * 365 * 86'400, false, true},
        {"forced while fresh", 10, true, true},
    };
    for (const auto& c : cases) {
        fake.reset();
        fake.set_state("update.latest", kPublished);
        const std::int64_t then = kNow - c.stored_age;
        // The cached 0.9.5 differs from the published 1.0.0, so the latest field tells which
        // source answered. Both are newer than the running 0.9.0.
        put(kManifestKey, R"({"version":"0.9.5","released":null,"summary":null,"downloadPageUrl":null,"linux":null})");
        put(kCheckedAtKey, std::to_string(then));
        const UpdateStatus s = check(c.force);
        EXPECT_EQ(fetches(), c.fetches ? 1u : 0u) << c.what;
        EXPECT_EQ(s.error, std::nullopt) << c.what;
        if (c.fetches) {
            EXPECT_EQ(s.latest, "1.0.0") << c.what;
            EXPECT_EQ(s.checked_at, kNow) << c.what;
            // A time from the future is healed by the fetch.
            EXPECT_EQ(stored().at("update_checked_at"), std::to_string(kNow)) << c.what;
        } else {
            EXPECT_EQ(s.latest, "0.9.5") << c.what;
            EXPECT_EQ(s.checked_at, then) << c.what;
            EXPECT_TRUE(s.update_available) << c.what;
        }
    }
}

TEST_F(UpdateCheck, StoredTimesThatDoNotParseCountAsNone) {
    struct Case {
        std::string text;
        bool fresh;  // read as a time less than a day old: no fetch
    };
    // Five seconds old, so whenever the text parses the check must skip the fetch. The request
    // count thus shows whether it parsed.
    const std::string now = std::to_string(kNow - 5);
    // White space around the number, including a no-break space, and a single plus sign are
    // accepted. 9223372036854775808 is one more than a signed 64-bit integer holds, so it does not
    // parse. The lowest such integer does parse, but kNow minus it no longer fits in 64 bits, so
    // the age needs care there.
    const Case cases[] = {
        {" " + now + "\n", true}, {"+" + now, true},     {"\u00a0" + now, true},
        {"", false},              {"soon", false},       {now + ".0", false},
        {"1.7e9", false},         {"+-" + now, false},   {"9223372036854775808", false},
        {"-9223372036854775808", false},  // parses, but is long stale: fetched all the same
    };
    for (const auto& c : cases) {
        fake.reset();
        fake.set_state("update.latest", kPublished);
        // Written anew for each case, because a fetch in the case before has stored kNow.
        put(kCheckedAtKey, c.text);
        check();
        EXPECT_EQ(fetches(), c.fresh ? 0u : 1u) << c.text;
    }
}

// The time alone decides freshness. With no manifest to show, the status has a null latest but
// still reports when the last check was made, and no request goes out.
TEST_F(UpdateCheck, AStoredTimeWithoutAManifestIsFresh) {
    put(kCheckedAtKey, std::to_string(kNow - 100));
    const UpdateStatus s = check();
    EXPECT_EQ(fetches(), 0u);
    EXPECT_EQ(s.to_json().dump(),
              R"({"current":"0.9.0","latest":null,"update_available":false,"released":null,"summary":null,)"
              R"("url":null,"checked_at":)" +
                  std::to_string(kNow - 100) + R"(,"error":null})");
}

// A failed fetch is reported in the error field beside the old manifest and the old time. As the
// stored time does not move, the copy stays stale and the next unforced check tries again.
TEST_F(UpdateCheck, FailuresKeepTheCacheAndWriteNothing) {
    const std::string url = fake.origin() + "/api/latest";
    struct Case {
        fakes::Reply reply;
        std::string error;
    };
    const std::string unreadable = "Could not read the update information: error decoding response body";
    // The status is judged before the body, so the 9.9.9 in the 404 reply must not appear. Bodies
    // that are empty, malformed, without a version, with a repeated version, over
    // kMaxManifestBytes or cut short share one message. A refused redirect names its target, while
    // a timeout names the address first asked.
    const Case cases[] = {
        {{.status = 304}, "Update server returned 304 Not Modified"},
        {{.status = 404, .body = "{\"version\":\"9.9.9\"}"}, "Update server returned 404 Not Found"},
        {{.status = 503}, "Update server returned 503 Service Unavailable"},
        {{.status = 599}, "Update server returned 599 <unknown status code>"},
        {{.body = ""}, unreadable},
        {{.body = R"({"version":"1.0.0"} and more)"}, unreadable},
        {{.body = R"({"released":"2026-12-01"})"}, unreadable},
        {{.body = R"({"version":"1.0.0","version":"1.0.1"})"}, unreadable},
        {{.body = R"({"version":"1.0.0","x":")" + std::string(kMaxManifestBytes, 'a') + "\"}"}, unreadable},
        {{.body = kPublished, .cut_after = 20}, unreadable},
        {{.status = 302, .redirect = "http://example.com/api/latest"},
         "Could not reach the update server: error following redirect for url (http://example.com/api/latest)"},
        {{.body = kPublished, .delay = 5s}, "Could not reach the update server: error sending request for url (" + url + ")"},
    };
    const std::string cached = R"({"version":"0.9.5","released":null,"summary":null,"downloadPageUrl":"https://p","linux":null})";
    for (const auto& c : cases) {
        fake.reset();
        fake.script("GET", "/api/latest", c.reply);
        put(kManifestKey, cached);
        // 90'000 seconds is an hour past the day, so an unforced check has to fetch and meet the
        // scripted reply.
        put(kCheckedAtKey, std::to_string(kNow - 90'000));
        const auto before = stored();
        const UpdateStatus s = check();
        EXPECT_EQ(s.error, c.error) << c.error;
        EXPECT_EQ(s.latest, "0.9.5") << c.error;
        EXPECT_EQ(s.url, "https://p") << c.error;
        EXPECT_EQ(s.checked_at, kNow - 90'000) << c.error;
        EXPECT_EQ(stored(), before) << c.error;
    }
}

// 1e400 is beyond the range of a double, which ends near 1.8e308. The test goes through the
// dispatcher to show that such a number gives an ok reply with an error inside the status, not a
// failed command.
TEST_F(UpdateCheck, AHugeNumberInTheManifestIsUnreadableNotAFailureOfTheCommand) {
    // The reply comes through a callback, so a promise turns it into a return value. The wait in
    // get() also keeps the local promise alive until the callback has used it. No clock can be
    // passed this way, so force makes the fetch certain whatever the time is.
    const auto call = [&]() {
        std::promise<commands::Reply> answered;
        auto reply = answered.get_future();
        EXPECT_TRUE(commands::invoke_handler(
            host, commands::Request{"update_status", json{{"force", true}}, "main",
                                    [&](commands::Reply r) { answered.set_value(std::move(r)); }}));
        return reply.get();
    };
    const std::string digits400(400, '7');
    // The number stands in turn in a skipped member, inside linux, in place of the version and in
    // a top-level array. A member the reader ignores still has to be readable.
    const std::string bodies[] = {
        R"({"version":"1.0.0","unread":1e400})",
        R"({"version":"1.0.0","unread":-1e400})",
        R"({"version":"1.0.0","unread":)" + digits400 + "}",
        R"({"version":"1.0.0","linux":{"url":"u","size":)" + digits400 + "}}",
        R"({"version":1e400})",
        "[1e400]",
    };
    const std::string cached = R"({"version":"0.9.5","released":null,"summary":null,"downloadPageUrl":null,"linux":null})";
    for (const std::string& body : bodies) {
        fake.reset();
        fake.script("GET", "/api/latest", {.body = body});
        put(kManifestKey, cached);
        put(kCheckedAtKey, std::to_string(kNow - 90'000));
        const auto before = stored();
        const commands::Reply r = call();
        ASSERT_TRUE(r.ok) << body.substr(0, 60) << ": " << r.value.dump();
        EXPECT_EQ(r.value.at("error"), "Could not read the update information: error decoding response body")
            << body.substr(0, 60);
        EXPECT_EQ(r.value.at("latest"), "0.9.5") << body.substr(0, 60);
        EXPECT_EQ(r.value.at("checked_at"), kNow - 90'000) << body.substr(0, 60);
        EXPECT_EQ(stored(), before) << body.substr(0, 60);
        EXPECT_EQ(fetches(), 1u) << body.substr(0, 60);
    }

    // A stored copy holding one reads as no cache, and the answer is still a status.
    put(kManifestKey, R"({"version":"1.0.0","released":null,"summary":null,"downloadPageUrl":null,"linux":null,"x":1e400})");
    // Ten seconds old, so no fetch replaces the unreadable copy: the status keeps the time but has
    // no version.
    put(kCheckedAtKey, std::to_string(kNow - 10));
    const UpdateStatus s = check();
    EXPECT_EQ(s.error, std::nullopt);
    EXPECT_EQ(s.latest, std::nullopt);
    EXPECT_EQ(s.checked_at, kNow - 10);
}

// Forcing skips the freshness test but does not discard the cache. After the failure the stored
// time is still 60 seconds old, so an unforced check would count it as fresh.
TEST_F(UpdateCheck, ForcedFailureAnswersTheCacheAndTheOldTime) {
    put(kManifestKey, R"({"version":"0.9.5","released":null,"summary":null,"downloadPageUrl":null,"linux":null})");
    put(kCheckedAtKey, std::to_string(kNow - 60));
    fake.script("GET", "/api/latest", {.status = 500});
    const UpdateStatus s = check(true);
    EXPECT_EQ(s.error, "Update server returned 500 Internal Server Error");
    EXPECT_EQ(s.latest, "0.9.5");
    EXPECT_EQ(s.checked_at, kNow - 60);
    EXPECT_EQ(stored().at("update_checked_at"), std::to_string(kNow - 60));
}

TEST_F(UpdateCheck, AClosedPortIsNamedInTheError) {
    int closed = 0;
    {
        // Lives only to the end of the block. Its port number is kept, and nothing of this test
        // listens there afterwards.
        fakes::FakeServer gone(0, false);
        closed = gone.port();
    }
    const std::string origin = "http://127.0.0.1:" + std::to_string(closed);
    ASSERT_TRUE(net::testing::set_test_origin(origin));
    const UpdateStatus s = check();
    EXPECT_EQ(s.to_json().dump(),
              R"({"current":"0.9.0","latest":null,"update_available":false,"released":null,"summary":null,)"
              R"("url":null,"checked_at":null,"error":"Could not reach the update server: error sending request for url ()" +
                  origin + R"x(/api/latest)"})x");
    EXPECT_EQ(stored().at("update_manifest"), std::nullopt);
    EXPECT_EQ(stored().at("update_checked_at"), std::nullopt);
}

// The fake is still running here, so a count of zero shows that the check stopped before sending
// anything.
TEST_F(UpdateCheck, WithoutAnAddressNothingIsSent) {
    net::testing::set_test_origin(std::nullopt);
    const UpdateStatus s = check();
    EXPECT_EQ(s.error, "Could not reach the update server: no address is configured for this service in this build");
    EXPECT_EQ(fetches(), 0u);
}

TEST_F(UpdateCheck, AFailedStoreStillAnswersTheFetchedManifest) {
    // The trigger aborts only inserts of the manifest key, so the put of the time below still
    // works.
    ASSERT_TRUE(db().read([](database::Conn& c) {
                      return c.execute(
                          "CREATE TRIGGER refuse_manifest BEFORE INSERT ON settings WHEN NEW.key = 'update_manifest' "
                          "BEGIN SELECT RAISE(ABORT, 'refused'); END");
                  }).ok());
    put(kCheckedAtKey, std::to_string(kNow - 100'000));
    const UpdateStatus s = check();
    EXPECT_EQ(s.error, std::nullopt);
    EXPECT_EQ(s.latest, "1.0.0");
    EXPECT_EQ(s.checked_at, kNow);
    // The new time must not be stored without its manifest. If it were, the next day of checks
    // would count as fresh with no version to show.
    EXPECT_EQ(stored().at("update_checked_at"), std::to_string(kNow - 100'000));
    // Still stale: the next call asks again.
    check();
    EXPECT_EQ(fetches(), 2u);
}

TEST_F(UpdateCheck, TheCommandReadsForceAndAnswersAStatus) {
    const auto call = [&](json args) {
        std::promise<commands::Reply> answered;
        auto reply = answered.get_future();
        EXPECT_TRUE(commands::invoke_handler(
            host, commands::Request{"update_status", std::move(args), "main",
                                    [&](commands::Reply r) { answered.set_value(std::move(r)); }}));
        return reply.get();
    };
    auto r = call(json::object());
    ASSERT_TRUE(r.ok) << r.value.dump();
    EXPECT_EQ(r.value.at("latest"), "1.0.0");
    EXPECT_EQ(fetches(), 1u);
    // Null and false mean the same as leaving force out. The first call stored a time moments ago,
    // so these are answered from the cache.
    for (json force : {json(nullptr), json(false)}) {
        r = call(json{{"force", force}});
        ASSERT_TRUE(r.ok);
    }
    EXPECT_EQ(fetches(), 1u);
    r = call(json{{"force", true}});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(fetches(), 2u);
    // Neither a string nor the number 1 is taken as true. The call is refused before any request,
    // so the count stays at 2. Only the start of the message is compared.
    for (json force : {json("yes"), json(1)}) {
        r = call(json{{"force", force}});
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.value.get<std::string>().rfind("invalid args `force` for command `update_status`: ", 0), 0u)
            << r.value.dump();
    }
    EXPECT_EQ(fetches(), 2u);
}

}  // namespace
}  // namespace ferovanta::update
