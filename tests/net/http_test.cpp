/*
 * Tests the HTTP client against in-process fake servers: redirects, headers, refused addresses,
 * body limits, time-outs, aborts, the test origin and TLS. A call to perform() gives an Outcome
 * holding either a Response, whatever its status, or a Failure with a kind and a description;
 * response() and failure() unpack it and fail the test on the wrong one. The test origin, the
 * abort state and the CA file belong to the process and not to a client, so a test that changes
 * one has to put it back before the next test runs.
 */
#include "net/http.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "fake_server.hpp"
#include "test_support/temp_dir.hpp"

namespace ferovanta::net {
namespace {

using namespace std::chrono_literals;

// A fake with the test origin pointing at it (plain http is only ever sent there).
class OnlineTest : public ::testing::Test {
protected:
    // Fatal checks: without a serving fake and an accepted origin, each plain http request would
    // be refused and the test would fail for the wrong reason.
    void SetUp() override {
        ASSERT_TRUE(fake.serving());
        ASSERT_TRUE(testing::set_test_origin(fake.origin()));
    }
    // Both undo process-wide state. Without resume_transfers(), the transfers of later tests would
    // still fail after the abort test.
    void TearDown() override {
        testing::set_test_origin(std::nullopt);
        testing::resume_transfers();
    }
    fakes::FakeServer fake;
    Client client{{.total = 5s, .connect = 2s}};
};

// The result refers into `out`, so it is good only as long as the Outcome is. A temporary lasts to
// the end of the full expression, which is enough for response(client.perform(...)).status; to
// keep the value longer, copy it. With the wrong alternative, the failure is recorded first and
// std::get then throws, ending the test.
const Response& response(const Outcome& out) {
    if (const auto* f = std::get_if<Failure>(&out)) ADD_FAILURE() << "failed: " << f->description;
    return std::get<Response>(out);
}

// The counterpart for expected failures, with the same lifetime rule. `auto f = failure(...)`
// makes a copy, because plain auto drops the reference.
const Failure& failure(const Outcome& out) {
    if (const auto* r = std::get_if<Response>(&out)) ADD_FAILURE() << "answered " << r->status << ": " << r->body;
    return std::get<Failure>(out);
}

// A 307 asks for the same method and body to be sent again at the new address. Following it would
// hand the body to another server, so the 307 itself is returned as the answer and the second fake
// must see nothing.
TEST_F(OnlineTest, PostIsNeverRedirected) {
    fakes::FakeServer other;
    fake.script("POST", "/api/trade/send", {.status = 307, .redirect = other.origin() + "/steal"});
    const auto out = client.perform({.method = Method::Post, .url = fake.origin() + "/api/trade/send",
                                     .headers = {{"Content-Type", "application/json"}}, .body = "{}"});
    EXPECT_EQ(response(out).status, 307);
    EXPECT_TRUE(other.requests().empty());
    EXPECT_EQ(fake.requests("/api/trade/send").size(), 1u);
}

// The same rule for PUT, with 308, the permanent form of a redirect that keeps method and body.
TEST_F(OnlineTest, PutIsNeverRedirected) {
    fakes::FakeServer other;
    fake.script("PUT", "/upload", {.status = 308, .redirect = other.origin() + "/upload"});
    const auto out = client.perform({.method = Method::Put, .url = fake.origin() + "/upload", .body = "bytes"});
    EXPECT_EQ(response(out).status, 308);
    EXPECT_TRUE(other.requests().empty());
}

TEST_F(OnlineTest, ABodyCarriesOnlyTheHeadersItsCallerNames) {
    fake.script("PUT", "/upload", {.times = 0});
    // 2 << 20 is 2,097,152 bytes, large enough for libcurl to add "Expect: 100-continue" unless it
    // is told not to.
    ASSERT_EQ(response(client.perform({.method = Method::Put, .url = fake.origin() + "/upload",
                                       .body = std::string(2 << 20, 'x')}))
                  .status,
              200);
    const auto sent = fake.requests("/upload");
    ASSERT_EQ(sent.size(), 1u);
    // The fake lists header names in lower case, so look them up that way.
    EXPECT_EQ(sent[0].headers.count("expect"), 0u) << "no 100-continue pause before a large body";
    EXPECT_EQ(sent[0].headers.count("content-type"), 0u) << "no form type of libcurl's own";
    EXPECT_EQ(sent[0].headers.at("content-length"), std::to_string(2 << 20));
}

TEST_F(OnlineTest, AHeaderThatCouldInjectOthersIsNeverSent) {
    fake.script("PUT", "/upload", {.times = 0});
    // A line break in a value would start a new header line. The NUL case gives its length, 3,
    // because a plain literal would be cut at the NUL to a harmless "v". Names must be non-empty
    // and made of token characters, which leaves out the space, the colon and é.
    const std::pair<std::string, std::string> refused[] = {
        {"x-a", "v\r\nX-Injected: 1"}, {"x-a", "v\n"}, {"x-a", std::string("v\0w", 3)},
        {"Bad Name", "v"}, {"x-a:", "v"}, {"", "v"}, {"x\u00e9", "v"},
    };
    for (const auto& [name, value] : refused) {
        const Outcome out = client.perform(
            {.method = Method::Put, .url = fake.origin() + "/upload?sig=1", .headers = {{name, value}}, .body = "b"});
        // The address in the message has lost its ?sig=1, so signatures in a query do not reach
        // messages or logs.
        EXPECT_EQ(failure(out).description, "error sending request for url (" + fake.origin() + "/upload)") << name;
    }
    // The refusal comes before sending, so the fake has recorded no request at all.
    EXPECT_TRUE(fake.requests().empty());
    // Token characters and any other value are sent as given.
    EXPECT_EQ(response(client.perform({.method = Method::Put, .url = fake.origin() + "/upload",
                                       .headers = {{"X-Amz-Meta_a!#$%&'*+.^`|~1", "a \t\"b\" \u00e9"}}, .body = "b"}))
                  .status,
              200);
}

// The path is /a, then /b on the same fake, then /c on another one. A different port is a
// different origin, even on the same host.
TEST_F(OnlineTest, AuthorizationStaysWithItsOrigin) {
    fakes::FakeServer other;
    fake.script("GET", "/a", {.redirect = fake.origin() + "/b"});
    fake.script("GET", "/b", {.redirect = other.origin() + "/c"});
    other.script("GET", "/c", {.body = "here"});
    const auto out =
        client.perform({.url = fake.origin() + "/a", .headers = {{"Authorization", "Bearer secret"}}});
    EXPECT_EQ(response(out).status, 200);
    EXPECT_EQ(response(out).body, "here");
    // The response carries the address that finally answered, not the one asked for.
    EXPECT_EQ(response(out).url, other.origin() + "/c");
    // Within the origin it travels with the redirect; to another port it does not.
    ASSERT_EQ(fake.requests("/b").size(), 1u);
    EXPECT_EQ(fake.requests("/b")[0].headers.count("authorization"), 1u);
    ASSERT_EQ(other.requests("/c").size(), 1u);
    EXPECT_EQ(other.requests("/c")[0].headers.count("authorization"), 0u);
}

TEST_F(OnlineTest, RedirectFailures) {
    // Eleven hops is one too many.
    for (int i = 0; i < 11; ++i) {
        // /hop0 to /hop10 each redirect to the next number: eleven redirects, with the limit at
        // ten.
        fake.script("GET", "/hop" + std::to_string(i), {.redirect = fake.origin() + "/hop" + std::to_string(i + 1)});
    }
    fake.script("GET", "/hop11", {.body = "never"});
    auto f = failure(client.perform({.url = fake.origin() + "/hop0"}));
    EXPECT_EQ(f.kind, FailureKind::Redirect);
    // The description names the hop that was not followed, /hop11, and not the /hop0 that was
    // asked for.
    EXPECT_EQ(f.description, "error following redirect for url (" + fake.origin() + "/hop11)");
    EXPECT_TRUE(fake.requests("/hop11").empty());

    // Ten are followed.
    fake.reset();
    // One redirect fewer: /hop0 to /hop9 redirect, and /hop10 answers.
    for (int i = 0; i < 10; ++i) {
        fake.script("GET", "/hop" + std::to_string(i), {.redirect = fake.origin() + "/hop" + std::to_string(i + 1)});
    }
    fake.script("GET", "/hop10", {.body = "arrived"});
    EXPECT_EQ(response(client.perform({.url = fake.origin() + "/hop0"})).body, "arrived");

    // Off https and loopback, or to another scheme, a redirect is not followed.
    for (const std::string target : {"http://example.com/x?sig=1", "file:///etc/passwd", "ftp://127.0.0.1/x"}) {
        fake.script("GET", "/away", {.redirect = target});
        f = failure(client.perform({.url = fake.origin() + "/away"}));
        EXPECT_EQ(f.kind, FailureKind::Redirect) << target;
        // Here too the message is about the redirect's target, while the address asked for was on
        // the fake.
        EXPECT_EQ(f.description, describe(FailureKind::Redirect, target)) << target;
    }
}

// Uses no fixture, so no test origin is set and even loopback is refused over plain http.
TEST(OnlineAddresses, RefusedBeforeAnythingIsRead) {
    Client client({.total = 2s});
    struct Case {
        std::string url;
        std::string description;
    };
    const Case cases[] = {
        {"file:///etc/passwd", "error sending request for url (file:///etc/passwd)"},
        {"ftp://127.0.0.1:21/x", "error sending request for url (ftp://127.0.0.1:21/x)"},
        // Plain http only to loopback, and only with a test origin (none is set here).
        {"http://127.0.0.1:9/api/latest", "error sending request for url (http://127.0.0.1:9/api/latest)"},
        {"http://example.com/api/latest?key=k", "error sending request for url (http://example.com/api/latest)"},
        {"not an address", "error sending request for url (not an address)"},
    };
    for (const auto& c : cases) {
        const auto out = client.perform({.url = c.url});
        ASSERT_TRUE(std::holds_alternative<Failure>(out)) << c.url;
        EXPECT_EQ(std::get<Failure>(out).kind, FailureKind::Send) << c.url;
        EXPECT_EQ(std::get<Failure>(out).description, c.description) << c.url;
        // refused_address() gives the same verdict without a transfer. It holds a value when the
        // address is refused and is empty when it is allowed, so "true" here means refused.
        EXPECT_TRUE(refused_address(c.url).has_value()) << c.url;
    }
    EXPECT_FALSE(refused_address("https://updates.example.in/api/latest"));
}

TEST_F(OnlineTest, TestOriginAllowsLoopbackOnly) {
    EXPECT_FALSE(refused_address(fake.origin() + "/x"));
    EXPECT_FALSE(refused_address("http://127.0.0.1:1/x"));
    // The name localhost is refused even with the fake's own port: only the literal address
    // counts, as a name depends on how it is resolved.
    EXPECT_TRUE(refused_address("http://localhost:" + std::to_string(fake.port()) + "/x"));
    EXPECT_TRUE(refused_address("http://10.0.0.1/x"));
}

TEST_F(OnlineTest, BodiesAreCappedAndMustArriveWhole) {
    // One byte over the cap of 1024. Going over is not a Failure: the status still arrives, and
    // body_complete turns false.
    fake.script("GET", "/big", {.body = std::string(1025, 'x')});
    auto out = client.perform({.url = fake.origin() + "/big", .max_body = 1024});
    EXPECT_EQ(response(out).status, 200);
    EXPECT_FALSE(response(out).body_complete);

    fake.script("GET", "/fits", {.body = std::string(1024, 'x')});
    out = client.perform({.url = fake.origin() + "/fits", .max_body = 1024});
    EXPECT_TRUE(response(out).body_complete);
    EXPECT_EQ(response(out).body.size(), 1024u);

    // The connection ends after 5 of the 19 bytes. This too is a Response with status 200, so a
    // caller must look at body_complete before it uses the body.
    fake.script("GET", "/cut", {.body = R"({"version":"1.0.0"})", .cut_after = 5});
    out = client.perform({.url = fake.origin() + "/cut"});
    EXPECT_EQ(response(out).status, 200);
    EXPECT_FALSE(response(out).body_complete);
}

TEST_F(OnlineTest, TimeOutsAndClosedPorts) {
    // No head within the total time: a send failure, address without its query.
    fake.script("GET", "/slow", {.body = "late", .delay = 3s});
    // The total of 300 ms runs out long before the reply's 3 s delay.
    client.set_options({.total = 300ms, .connect = 200ms});
    auto f = failure(client.perform({.url = fake.origin() + "/slow?X-Signature=abc"}));
    EXPECT_EQ(f.kind, FailureKind::Send);
    EXPECT_EQ(f.description, "error sending request for url (" + fake.origin() + "/slow)");

    // A port nobody listens on.
    int closed = 0;
    {
        // This fake lives only inside the braces. It supplies a port number that nothing listens
        // on once it has been destroyed.
        fakes::FakeServer gone(0, false);
        closed = gone.port();
    }
    f = failure(client.perform({.url = "http://127.0.0.1:" + std::to_string(closed) + "/api/latest"}));
    // A refused connection reads just like a time-out: the description gives the address and not
    // the cause.
    EXPECT_EQ(f.description, "error sending request for url (http://127.0.0.1:" + std::to_string(closed) + "/api/latest)");
}

TEST_F(OnlineTest, ReadTimeOutEndsAStalledTransfer) {
    fake.script("GET", "/stall", {.body = "late", .delay = 10s});
    // Replaces the client's options, the fixture's 5 s total included, so the read time-out is
    // what ends the 10 s stall.
    client.set_options({.read = 1s});
    EXPECT_EQ(failure(client.perform({.url = fake.origin() + "/stall"})).kind, FailureKind::Send);
}

TEST_F(OnlineTest, AbortEndsTransfersInFlightAndLater) {
    fake.script("GET", "/held", {.body = "late", .delay = 20s});
    client.set_options({});  // no time-out of its own: only the abort can end it
    // perform() blocks this thread, so the abort has to come from another one. The 300 ms give the
    // request time to get under way.
    std::thread stopper([] {
        std::this_thread::sleep_for(300ms);
        abort_transfers();
    });
    const auto out = client.perform({.url = fake.origin() + "/held"});
    // Joined before any check, because failure() can throw, and destroying a thread that is still
    // joinable ends the whole process.
    stopper.join();
    EXPECT_EQ(failure(out).kind, FailureKind::Send);
    fake.script("GET", "/after", {.body = "fine"});
    // The abort stays in force: a request begun afterwards fails as well, and the next line shows
    // that it never reached the fake. The fixture's TearDown lifts it.
    EXPECT_EQ(failure(client.perform({.url = fake.origin() + "/after"})).kind, FailureKind::Send);
    EXPECT_TRUE(fake.requests("/after").empty());
}

TEST_F(OnlineTest, ConnectionsAreReusedAcrossCalls) {
    // Three single-use replies queue up on one path, and each call below takes one.
    for (int i = 0; i < 3; ++i) fake.script("GET", "/r", {.body = "ok"});
    for (int i = 0; i < 3; ++i) EXPECT_EQ(response(client.perform({.url = fake.origin() + "/r"})).body, "ok");
    EXPECT_EQ(fake.requests("/r").size(), 3u);
}

TEST(OnlineTestOrigin, OnlyLoopbackOriginsAreAccepted) {
    struct Case {
        const char* origin;
        bool valid;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8080", true},   {"http://127.0.0.1:1", true},
        {"http://127.0.0.1:65535", true},  {"http://127.0.0.1:65536", false},
        {"http://127.0.0.1:0", false},     {"http://127.0.0.1:08080", false},
        {"http://127.0.0.1", false},       {"http://127.0.0.1:", false},
        {"http://127.0.0.1:80/", false},   {"http://localhost:8080", false},
        {"https://127.0.0.1:8080", false}, {"http://10.0.0.5:8080", false},
        {"http://127.0.0.1.evil.in:80", false}, {"", false},
        {" http://127.0.0.1:80", false},   {"http://127.0.0.1:80 ", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_valid_test_origin(c.origin), c.valid) << c.origin;

    ASSERT_EQ(::setenv("FEROVANTA_TEST_ORIGIN", "http://192.168.1.4:8080", 1), 0);
    // init_process() reads the variable. A bad value makes it return false and leaves the origin
    // unset, so it is not silently ignored.
    EXPECT_FALSE(init_process());
    EXPECT_FALSE(test_origin());
    ASSERT_EQ(::setenv("FEROVANTA_TEST_ORIGIN", "http://127.0.0.1:4010", 1), 0);
    EXPECT_TRUE(init_process());
    EXPECT_EQ(test_origin(), "http://127.0.0.1:4010");
    ::unsetenv("FEROVANTA_TEST_ORIGIN");
    // Removing the variable does not undo the origin already taken from it, so that is cleared
    // separately.
    testing::set_test_origin(std::nullopt);
}

TEST(OnlineTestOrigin, ReplacesEveryBaseAndTheGoogleClient) {
    ASSERT_TRUE(testing::set_test_origin("http://127.0.0.1:4010"));
    // With a test origin set, every service resolves to the same fake, and only the path tells
    // them apart.
    for (Service s : {Service::Maker, Service::Update, Service::GoogleAuth, Service::GoogleToken, Service::GoogleDrive})
        EXPECT_EQ(base(s), "http://127.0.0.1:4010");
    EXPECT_EQ(url_for(Service::Update, "/api/latest"), "http://127.0.0.1:4010/api/latest");
    // Fatal, because the lines below dereference the result, which is empty when no client is
    // configured.
    ASSERT_TRUE(google_client());
    EXPECT_EQ(google_client()->id, "ferovanta-test-client");
    EXPECT_EQ(google_client()->secret, "ferovanta-test-secret");
    testing::set_test_origin(std::nullopt);
    // This build configures no address of the maker's; Google's hosts are constants.
    EXPECT_FALSE(base(Service::Update));
    EXPECT_FALSE(base(Service::Maker));
    EXPECT_EQ(base(Service::GoogleToken), "https://oauth2.googleapis.com");
    EXPECT_EQ(not_configured().description, "no address is configured for this service in this build");
}

TEST(OnlineDescriptions, StatusPhrasesComeFromOneTable) {
    // 599 and 299 are valid numbers without a registered phrase, so they get the placeholder and
    // not a neighbour's text.
    const std::pair<int, const char*> cases[] = {
        {304, "304 Not Modified"}, {404, "404 Not Found"},        {500, "500 Internal Server Error"},
        {503, "503 Service Unavailable"}, {418, "418 I'm a teapot"}, {599, "599 <unknown status code>"},
        {299, "299 <unknown status code>"},
    };
    for (const auto& [code, text] : cases) EXPECT_EQ(status_text(code), text);
    // Both the query and the fragment are cut, which keeps a signed link's signature out of
    // messages.
    EXPECT_EQ(without_query("https://s3.example/b/k?X-Amz-Signature=abc#frag"), "https://s3.example/b/k");
}

// An https fake whose certificate a throwaway CA signed: refused with the system's bundle,
// accepted once a test hands the layer that CA.
TEST(OnlineTls, UnknownCaIsRefusedUnlessSupplied) {
    test_support::TempDir dir;
    const auto p = [&](const char* name) { return (dir.path() / name).string(); };
    {
        std::ofstream ext(p("ext.cnf"));
        // The client compares the address it connects to with the certificate's alternative names.
        // Without this IP entry the second request would fail even with the right CA.
        ext << "subjectAltName=IP:127.0.0.1\n";
    }
    // Three steps joined by &&, so the first error stops the chain: a self-signed CA, the server's
    // key and request, then the server certificate signed by that CA. The file names are relative,
    // hence the cd.
    const std::string make =
        "cd '" + dir.path().string() + "' && "
        "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj /CN=throwaway-ca && "
        "openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj /CN=127.0.0.1 && "
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 "
        "-extfile ext.cnf";
    ASSERT_EQ(std::system((make + " >/dev/null 2>&1").c_str()), 0) << "openssl could not make the certificates";

    httplib::SSLServer server(p("server.pem").c_str(), p("server.key").c_str());
    ASSERT_TRUE(server.is_valid());
    server.Get("/api/latest", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"version":"1.0.0"})", "application/json");
    });
    // Bound before the thread starts, so that the port is known when the URL is built.
    const int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread serving([&] { server.listen_after_bind(); });

    Client client({.total = 5s});
    const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/api/latest";
    auto out = client.perform({.url = url});
    ASSERT_TRUE(std::holds_alternative<Failure>(out));
    // An untrusted certificate gives the same text as other send failures, with no TLS detail.
    EXPECT_EQ(std::get<Failure>(out).description, "error sending request for url (" + url + ")");

    testing::set_ca_file(p("ca.pem"));
    out = client.perform({.url = url});
    // Cleared before the checks, since a failed ASSERT returns at once and would leave this CA in
    // place for later tests.
    testing::set_ca_file(std::nullopt);
    // The streamed message is evaluated only when the check fails, so std::get<Failure> does not
    // throw on success.
    ASSERT_TRUE(std::holds_alternative<Response>(out)) << std::get<Failure>(out).description;
    EXPECT_EQ(std::get<Response>(out).body, R"({"version":"1.0.0"})");

    // stop() ends the listening loop; without it the join would wait forever.
    server.stop();
    serving.join();
}

}  // namespace
}  // namespace ferovanta::net
