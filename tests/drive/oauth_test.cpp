/*
 * Tests the Google Drive sign-in from its small pieces up to the whole exchange. The first tests
 * call pure functions for tokens, form encoding, the authorisation address and the stored token
 * text. The listener test then plays the browser itself over a raw loopback socket and checks both
 * the page sent back and the value returned. The SignIn tests run the real flow against a fake
 * Google and a fake browser that follows the redirect. The test origin, the opener program, the
 * wait limit and the abort of transfers are process-wide, so whatever a test changes has to be put
 * back before the next one.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <future>

#include "drive/api.hpp"
#include "drive/oauth.hpp"
#include "drive/token.hpp"
#include "drive/support.hpp"
#include "net/http.hpp"

using namespace ferovanta;
using namespace ferovanta::drive;
namespace fs = std::filesystem;

namespace {

const std::string kConnectedPage =
    "<!doctype html><html><body style='font-family:system-ui;text-align:center;padding-top:60px'>"
    "<h2>Ferovanta connected \u2713</h2><p>You can close this tab and return to the app.</p></body></html>";
const std::string kNotConnectedPage =
    "<!doctype html><html><body style='font-family:system-ui;text-align:center;padding-top:60px'>"
    "<h2>Google Drive was not connected</h2><p>Close this tab and try again in Ferovanta.</p></body></html>";

// The length is passed as text instead of being taken from the page, so the expected header is an
// independent check on the bytes. The check mark takes three bytes in UTF-8, which is why the
// connected page has 188 characters but a length of 190.
std::string response(const std::string& length, const std::string& page) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + length + "\r\nConnection: close\r\n\r\n" +
           page;
}

// A client of the listener that sends `bytes` (nothing at all when empty), half-closes, and reads
// the whole answer.
std::string exchange(int port, const std::string& bytes) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    std::size_t sent = 0;
    // send may take only part of the bytes, so the loop carries on from `sent`. MSG_NOSIGNAL turns
    // a write to a closed connection into an error return; without it SIGPIPE would end the whole
    // test program.
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    std::string got;
    char buf[1024];
    // Reads until the peer closes (0) or the connection fails (-1). An answer may come in several
    // pieces, so one recv would not be enough for a byte-for-byte comparison.
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) got.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    return got;
}

// Whether anything still listens on the port. The kernel completes a connection for a listening
// socket even when nobody calls accept, so a refusal means that the socket is closed, not merely
// idle.
bool accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// The value of one query parameter of an address, decoded.
std::string param(const std::string& address, const std::string& name) {
    // Without a question mark, find gives npos and `q + 1` wraps to 0, so the whole text is parsed
    // as a query. Callers with a bare form body put a "?" in front instead of leaning on that.
    const auto q = address.find('?');
    httplib::Params params;
    httplib::detail::parse_query_text(address.substr(q + 1), params);
    auto it = params.find(name);
    return it == params.end() ? std::string() : it->second;
}

}  // namespace

TEST(GoogleSignIn, RandomTokensAndTheChallenge) {
    auto a = oauth::random_token();
    auto b = oauth::random_token();
    ASSERT_TRUE(a.ok() && b.ok());
    // 43 characters is the shortest code verifier that RFC 7636 allows, and what 32 bytes give in
    // unpadded base64url: 256 bits at 6 bits a character, rounded up.
    EXPECT_EQ(a->size(), 43u);
    EXPECT_EQ(a->find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"), std::string::npos);
    EXPECT_NE(*a, *b);
    // RFC 7636, appendix B.
    EXPECT_EQ(oauth::code_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(GoogleSignIn, FormEncoding) {
    // Form encoding, not plain percent-encoding: a space becomes a plus and the tilde is escaped,
    // while the asterisk stays. Escaping goes byte by byte, so a two-byte UTF-8 letter gives two
    // escapes.
    const std::pair<std::string, std::string> cases[] = {
        {"AZaz09*-._", "AZaz09*-._"},
        {"a b", "a+b"},
        {"='(),&+", "%3D%27%28%29%2C%26%2B"},
        {"http://127.0.0.1:80/~x", "http%3A%2F%2F127.0.0.1%3A80%2F%7Ex"},
        {"\xC3\xA9\n", "%C3%A9%0A"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(oauth::form_encode(in), out) << in;
}

TEST(GoogleSignIn, TheAuthorisationAddress) {
    // The space in the client id and the colon and slashes in the redirect show that values are
    // encoded, while "ST-_" passes through unchanged. The comparison also fixes the order of the
    // parameters.
    EXPECT_EQ(oauth::authorization_url({"https://accounts.google.com/o/oauth2/v2/auth", "id 1.apps", "http://127.0.0.1:5050",
                                        "CHAL", "ST-_"}),
              "https://accounts.google.com/o/oauth2/v2/auth?client_id=id+1.apps&redirect_uri=http%3A%2F%2F127.0.0.1%3A5050"
              "&response_type=code&scope=https%3A%2F%2Fwww.googleapis.com%2Fauth%2Fdrive.file&code_challenge=CHAL"
              "&code_challenge_method=S256&state=ST-_&access_type=offline&prompt=consent");
}

TEST(GoogleSignIn, TimeOutsOfBothClients) {
    // Token requests are short; Drive transfers have no total, only a limit on standing still.
    EXPECT_EQ(oauth::http_client().options().total, std::chrono::seconds(30));
    EXPECT_EQ(oauth::http_client().options().connect, std::chrono::seconds(10));
    EXPECT_EQ(drive::http_client().options().total, std::chrono::milliseconds(0));
    EXPECT_EQ(drive::http_client().options().connect, std::chrono::seconds(10));
    EXPECT_EQ(drive::http_client().options().read, std::chrono::seconds(60));
}

TEST(GoogleSignIn, BothPagesByteForByte) {
    EXPECT_EQ(oauth::connected_response(), response("190", kConnectedPage));
    EXPECT_EQ(oauth::not_connected_response(), response("194", kNotConnectedPage));
}

TEST(GoogleSignIn, StoredTokenText) {
    // The second field is given but written as null, so an email never reaches the stored text.
    // The quote inside the token must come out escaped.
    EXPECT_EQ(write_stored_token({"1//r\"x", "ignored"}), "{\n  \"refresh_token\": \"1//r\\\"x\",\n  \"email\": null\n}");
    // Unknown keys and surrounding white space are accepted. A repeated refresh_token, an email
    // that is neither text nor null, and anything after the closing brace make the whole text
    // unreadable, even though a token could be picked out of it.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"{\"refresh_token\": \"r\"}", "r"},
        {" {\"refresh_token\": \"r\", \"email\": null} \n", "r"},
        {"{\"email\": \"a@b\", \"refresh_token\": \"r\", \"other\": [1]}", "r"},
        {"{\"refresh_token\": 5}", std::nullopt},
        {"{\"refresh_token\": \"r\", \"refresh_token\": \"s\"}", std::nullopt},
        {"{\"refresh_token\": \"r\", \"email\": 5}", std::nullopt},
        {"{\"refresh_token\": \"r\"} x", std::nullopt},
        {"{\"email\": null}", std::nullopt},
        {"", std::nullopt},
        {"[\"r\"]", std::nullopt},
    };
    for (const auto& [text, refresh] : cases) {
        const auto token = read_stored_token(text);
        EXPECT_EQ(token ? std::optional(token->refresh_token) : std::nullopt, refresh) << text;
    }
}

TEST(GoogleSignIn, TheListenerJudgesTheFirstReceive) {
    struct Case {
        const char* name;
        std::string request;
        // Kept apart from `result` because the two can differ: a forged or absent state gets the
        // not-connected page, yet the wait still succeeds and hands over what it received. Turning
        // that into an error is left to sign_in, which answers kStateMismatch.
        bool connected_page;
        std::optional<oauth::Redirect> result;  // none: the error below
        std::string_view error = oauth::kCancelled;
    };
    // Pushes the code out of reach of a 4096-byte receive: 18 bytes up to "pad=" plus 5000 of
    // padding put "&code=late" at offset 5018. The state alone does not count as a grant, so the
    // result is a cancelled sign-in.
    const std::string padding(5000, 'x');
    // Of two codes the last wins. In "a%2Bb+c" the escape gives a real plus and the bare plus a
    // space, hence "a+b c"; that case also ends its lines with a bare LF.
    const Case cases[] = {
        {"granted", "GET /?state=S&code=4%2Fabc&scope=s HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", true, oauth::Redirect{"4/abc", "S"}},
        {"denied", "GET /?error=access_denied&state=S HTTP/1.1\r\n\r\n", false, std::nullopt},
        {"other state", "GET /?code=c&state=forged HTTP/1.1\r\n\r\n", false, oauth::Redirect{"c", "forged"}},
        {"no state", "GET /?code=c HTTP/1.1\r\n\r\n", false, oauth::Redirect{"c", ""}},
        {"code twice", "GET /?code=first&state=S&code=last HTTP/1.1\r\n\r\n", true, oauth::Redirect{"last", "S"}},
        {"plus and escapes", "GET /?code=a%2Bb+c&state=S HTTP/1.1\n\n", true, oauth::Redirect{"a+b c", "S"}},
        {"nothing sent", "", false, std::nullopt},
        {"a partial line", "GET", false, std::nullopt},
        {"over 4096 bytes", "GET /?state=S&pad=" + padding + "&code=late HTTP/1.1\r\n\r\n", false, std::nullopt},
        {"not a URL", "GET /?code=c&state=S\x01 HTTP/1.1\r\n\r\n", false, std::nullopt, "Bad query"},
    };
    for (const auto& c : cases) {
        auto listener = oauth::Listener::open();
        ASSERT_TRUE(listener.ok());
        // Read before the listener is moved into the task below, after which this one must not be
        // asked any more.
        const int port = listener->port();
        // The wait blocks until a client comes, so it runs on its own thread while this one plays
        // the client. The lambda is mutable because it moves its captured listener on.
        auto waited = std::async(std::launch::async, [l = std::move(listener.value())]() mutable {
            return oauth::wait_for_redirect(std::move(l), "S");
        });
        const std::string answer = exchange(port, c.request);
        const auto got = waited.get();
        EXPECT_EQ(answer, c.connected_page ? oauth::connected_response() : oauth::not_connected_response()) << c.name;
        if (c.result) {
            ASSERT_TRUE(got.ok()) << c.name << ": " << got.error().display();
            EXPECT_EQ(got->code, c.result->code) << c.name;
            EXPECT_EQ(got->state, c.result->state) << c.name;
        } else {
            ASSERT_FALSE(got.ok()) << c.name;
            EXPECT_EQ(got.error().display(), c.error) << c.name;
        }
        // Checked only after get() has returned, so the wait is over and the port must refuse a
        // second client.
        EXPECT_FALSE(accepts(port)) << c.name << ": the listener takes one connection only";
    }
}

namespace {

// Members are destroyed in reverse order: the data folder first, then the browser, which restores
// the opener, then the fake Google, which clears the test origin.
struct SignIn : ::testing::Test {
    test_support::FakeGoogle google;
    test_support::FakeBrowser browser;
    test_support::TempDir data;
    // The shortened wait is process-wide; clearing it here also covers a test that leaves early
    // through a failed ASSERT.
    void TearDown() override { oauth::testing::set_sign_in_wait(std::nullopt); }
};

}  // namespace

TEST_F(SignIn, ThroughTheBrowserLeavesOnlyASealedToken) {
    ASSERT_TRUE(oauth::sign_in(data.path()).ok());
    const std::string address = browser.wait_for_address();
    // rfind from position 0 can match only at the start, so this is a test for a prefix.
    EXPECT_EQ(address.rfind(google.fake.origin() + "/o/oauth2/v2/auth?client_id=ferovanta-test-client&redirect_uri=", 0), 0u)
        << address;
    // The code exchange used what the address promised: the fake checked verifier and redirect.
    const auto exchanges = google.fake.requests("/token");
    ASSERT_EQ(exchanges.size(), 1u);
    EXPECT_EQ(param("?" + exchanges[0].body, "redirect_uri"), param(address, "redirect_uri"));
    // Hashing the verifier sent with the code must give the challenge that was in the browser's
    // address.
    EXPECT_EQ(oauth::code_challenge(param("?" + exchanges[0].body, "code_verifier")), param(address, "code_challenge"));

    const auto token = load_token(data.path());
    ASSERT_TRUE(token.has_value());
    EXPECT_EQ(token->refresh_token.rfind("1//fake-refresh-", 0), 0u);
    EXPECT_FALSE(test_support::any_file_holds(data.path(), token->refresh_token)) << "a clear copy of the refresh token";
    EXPECT_FALSE(fs::exists(legacy_token_file(data.path())));
    struct stat st {};
    ASSERT_EQ(::stat(token_file(data.path()).c_str(), &st), 0);
    // The mask drops the file type bits. What remains must be read and write for the owner and
    // nothing for anyone else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    auto access = oauth::access_token(data.path());
    ASSERT_TRUE(access.ok()) << access.error().display();
    EXPECT_EQ(access->rfind("ya29.fake-", 0), 0u);
}

TEST_F(SignIn, WhatTheRedirectCarriesDecides) {
    const std::pair<const char*, std::optional<std::string_view>> cases[] = {
        {"deny", oauth::kCancelled},
        {"other_state", oauth::kStateMismatch},
        {"no_state", oauth::kStateMismatch},
        {"code_twice", std::nullopt},  // the last code is the fresh one
    };
    for (const auto& [mode, error] : cases) {
        // Each mode starts without a stored token, so the checks on the file speak of this sign-in
        // alone.
        delete_token(data.path());
        google.fake.set_state("google.auth", mode);
        const Status got = oauth::sign_in(data.path());
        if (error) {
            ASSERT_FALSE(got.ok()) << mode;
            EXPECT_EQ(got.error().display(), *error) << mode;
            EXPECT_FALSE(fs::exists(token_file(data.path()))) << mode;
        } else {
            EXPECT_TRUE(got.ok()) << mode << ": " << got.error().display();
            EXPECT_TRUE(load_token(data.path()).has_value()) << mode;
        }
    }
}

TEST_F(SignIn, AReplyWithoutRefreshTokenKeepsTheEarlierLink) {
    google.link(data.path());
    // Taken before the second sign-in, to show that a reply lacking a refresh token fails without
    // overwriting the link already stored.
    const auto before = load_token(data.path());
    google.fake.set_state("google.token", "no_refresh");
    const Status got = oauth::sign_in(data.path());
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().display(), oauth::kNoRefreshToken);
    ASSERT_TRUE(load_token(data.path()).has_value());
    EXPECT_EQ(load_token(data.path())->refresh_token, before->refresh_token);
}

TEST_F(SignIn, AnUnusableStoreStopsBeforeTheBrowser) {
    google.keyring.store->unreachable = true;
    const Status got = oauth::sign_in(data.path());
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().kind(), AppError::Kind::Unsupported);
    // Both sides are checked: no address was handed to the opener, and no request reached the
    // fake's authorisation page.
    EXPECT_EQ(browser.addresses(), "");
    EXPECT_TRUE(google.fake.requests("/o/oauth2/v2/auth").empty());
}

TEST_F(SignIn, ABrowserThatNeverComesBackTimesOut) {
    google.fake.set_state("google.auth", "silent");
    oauth::testing::set_sign_in_wait(std::chrono::milliseconds(500));
    const Status got = oauth::sign_in(data.path());
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().display(), oauth::kTimedOut);
    const int port = std::stoi(param(browser.wait_for_address(), "redirect_uri").substr(std::string("http://127.0.0.1:").size()));
    EXPECT_FALSE(accepts(port)) << "the listener is closed";
}

TEST_F(SignIn, ExitEndsTheWaitAtOnce) {
    google.fake.set_state("google.auth", "silent");
    auto waiting = std::async(std::launch::async, [&] { return oauth::sign_in(data.path()); });
    // Once the address has been opened the sign-in has started its browser step; aborting sooner
    // could test another stage.
    ASSERT_FALSE(browser.wait_for_address().empty());
    ASSERT_EQ(waiting.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout) << "still waiting";
    net::abort_transfers();
    const auto ended = waiting.wait_for(std::chrono::seconds(5));
    // Resumed before the assertions, because a failed ASSERT returns at once and would leave
    // transfers aborted for later tests.
    net::testing::resume_transfers();
    ASSERT_EQ(ended, std::future_status::ready);
    const Status got = waiting.get();
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().display(), oauth::kClosing);
}

TEST_F(SignIn, AccessTokenFailures) {
    EXPECT_EQ(oauth::access_token(data.path()).error().display(), kNotConnected);
    google.link(data.path());
    google.fake.set_state("google.token", "refuse_refresh");
    EXPECT_EQ(oauth::access_token(data.path()).error().display(), oauth::kRefreshFailed);
    // The scripted reply is served although the refusing state is still set. Its body is HTML, so
    // the error is about decoding, not about the refused refresh.
    google.fake.script("POST", "/token", {.status = 502, .body = "<html>Bad Gateway</html>", .content_type = "text/html"});
    EXPECT_EQ(oauth::access_token(data.path()).error().display(), "Network error: error decoding response body");
    // The token is still stored, so this failure comes from the absent origin. The fixture's
    // destructor clears the origin anyway, so nothing needs restoring.
    net::testing::set_test_origin(std::nullopt);
    EXPECT_EQ(oauth::access_token(data.path()).error().display(), kNotAvailable);
}
