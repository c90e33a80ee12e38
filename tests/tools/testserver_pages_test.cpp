// The test server's page mode answers only requests that name the server itself, so a page on
// another name that resolves to 127.0.0.1 cannot read the command token.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include <httplib.h>

#include "pages.hpp"

namespace ferovanta {
namespace {

// Starts a page server on a free loopback port and sends it requests with chosen Host headers,
// checking the status, the body and whether the token shows up. ServedPages owns the server and
// its thread, so a test that needs one gets its own port and builds the expected host names from
// it. The last test calls the host check directly, with no server.
constexpr const char* kToken = "0123456789abcdef0123456789abcdef0123456789abcdef";

class ServedPages {
public:
    ServedPages()
        : route_(server_,
                 [](std::string_view path) -> std::optional<assets::Served> {
                     // An empty optional stands for a page that does not exist, which a request
                     // with an accepted host sees as 404.
                     if (path == "/missing.js") return std::nullopt;
                     if (path == "/app.js") return assets::Served{"/app.js", "text/javascript", "run()"};
                     return assets::Served{"/index.html", "text/html", "<html><head></head><body></body></html>"};
                 },
                 kToken) {
        // The system picks the port, so the route can learn it only after binding. It is set
        // before the thread starts to listen, since the host check accepts no name while the port
        // is 0.
        port_ = server_.bind_to_any_port("127.0.0.1");
        route_.set_port(port_);
        // The wait below matters for the destructor too: stop() does nothing on a server that is
        // not running yet, and the join would then hang.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~ServedPages() {
        server_.stop();
        thread_.join();
    }
    int port() const { return port_; }

    httplib::Result get(const std::string& path, const httplib::Headers& headers) {
        httplib::Client client("127.0.0.1", port_);
        return client.Get(path, headers);
    }

private:
    httplib::Server server_;
    testserver::PageRoute route_;
    int port_ = 0;
    std::thread thread_;
};

TEST(TestServerPages, OnlyAHostNamingThisServerIsAnswered) {
    ServedPages served;
    const std::string port = std::to_string(served.port());
    // A valid port that is not the served one: the next one up, or 1 when the served port is
    // already 65535, the highest.
    const std::string other_port = std::to_string(served.port() == 65535 ? 1 : served.port() + 1);
    struct Case {
        std::string host;
        int status;
    };
    const Case cases[] = {
        {"127.0.0.1:" + port, 200},
        {"localhost:" + port, 200},
        {"LocalHost:" + port, 200},
        // A rebound name, the address without its port or with another, and look-alikes.
        {"evil.example:" + port, 403},
        {"evil.example", 403},
        {"127.0.0.1", 403},
        {"localhost", 403},
        {"127.0.0.1:" + other_port, 403},
        {"127.0.0.1:0" + port, 403},
        {"127.0.0.1.evil.example:" + port, 403},
        {"localhost.evil.example:" + port, 403},
        {"evil.localhost:" + port, 403},
        {"127.0.0.2:" + port, 403},
        {"[::1]:" + port, 403},
        {"0.0.0.0:" + port, 403},
        {"127.0.0.1:" + port + "@evil.example", 403},
        {"", 403},
    };
    for (const Case& c : cases) {
        for (const char* path : {"/", "/index.html", "/app.js", "/missing.js"}) {
            auto res = served.get(path, {{"Host", c.host}});
            ASSERT_TRUE(res) << c.host << " " << path;
            const bool missing = std::string(path) == "/missing.js";
            // The host is judged before the path: /missing.js gives 404 under an accepted host but
            // 403 under a refused one.
            EXPECT_EQ(res->status, c.status == 200 && missing ? 404 : c.status) << '"' << c.host << "\" " << path;
            if (c.status == 403) {
                EXPECT_EQ(res->body.find(kToken), std::string::npos) << c.host << " " << path;
            }
        }
    }

    // The page itself carries the token to its own server.
    auto index = served.get("/", {{"Host", "127.0.0.1:" + port}});
    ASSERT_TRUE(index);
    // The token's meta tag goes in straight after the opening head tag; the script below comes
    // back unchanged.
    EXPECT_EQ(index->body, std::string("<html><head><meta name=\"ferovanta-token\" content=\"") + kToken +
                               "\"></head><body></body></html>");
    auto script = served.get("/app.js", {{"Host", "localhost:" + port}});
    ASSERT_TRUE(script);
    EXPECT_EQ(script->body, "run()");
}

TEST(TestServerPages, ARepeatedHostHeaderIsRefused) {
    ServedPages served;
    const std::string own = "127.0.0.1:" + std::to_string(served.port());
    // The second round repeats the server's own name, so the repetition itself is what gets
    // refused, not just a foreign value.
    for (const auto& second : {std::string("evil.example"), own}) {
        auto res = served.get("/", {{"Host", own}, {"Host", second}});
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 403) << second;
        EXPECT_EQ(res->body.find(kToken), std::string::npos);
    }
}

TEST(TestServerPages, NamesThisServer) {
    EXPECT_TRUE(testserver::names_this_server("127.0.0.1:8080", 8080));
    EXPECT_TRUE(testserver::names_this_server("localhost:8080", 8080));
    EXPECT_FALSE(testserver::names_this_server("127.0.0.1:8080", 0)) << "no port yet: nothing is answered";
    // An empty name and a bare port with no colon both fail, even though the number matches.
    EXPECT_FALSE(testserver::names_this_server(":8080", 8080));
    EXPECT_FALSE(testserver::names_this_server("8080", 8080));
}

}  // namespace
}  // namespace ferovanta
