// The one way the core reaches the network: libcurl behind a small client, one per purpose.
//
//   net::Client& relay() {                       // made on first use, shared, safe across threads
//       static net::Client client({.total = std::chrono::seconds(12)});
//       return client;
//   }
//   net::Request req{.method = net::Method::Post, .url = *net::url_for(net::Service::Maker, "/api/trade/links"),
//                    .headers = {{"Content-Type", "application/json"}}, .body = text, .max_body = 4 << 20};
//   net::Outcome out = relay().perform(req);
//   if (auto* failed = std::get_if<net::Failure>(&out)) …failed->description…   (the user's words)
//   const net::Response& reply = std::get<net::Response>(out);
//   reply.status; reply.body; reply.body_complete   (false: net::kDecodeBody territory)
//
// Rules every request obeys, whatever the caller asks:
// - https only, with the system's CA bundle and verification on; http only to 127.0.0.1 while a
//   test origin is set (net/origin.hpp). The same holds for each redirect and for any address a
//   service hands out, since those arrive here as plain Request urls too.
// - POST, PUT and DELETE never follow a redirect (the 3xx is the reply). A GET follows at most
//   10, and a caller's Authorization header never goes to another scheme, host or port.
// - No proxy for 127.0.0.1; elsewhere the usual proxy variables apply.
// - Every reply body has a cap (Request::max_body); a longer one is cut and not complete.
// - net::abort_transfers() (exit, restart, the test server's SIGTERM) fails every transfer in
//   flight within about a second, and every later one at once.
//
// libcurl cannot fail to make a client (an easy handle is made per transfer and a failure there
// is that transfer's send failure), so there is no fallback client with default settings.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "net/describe.hpp"
#include "net/origin.hpp"

namespace ferovanta::net {

enum class Method { Get, Post, Put, Delete };

struct Header {
    std::string name;
    std::string value;
};

struct Request {
    Method method = Method::Get;
    std::string url;
    // Sent as given; the layer adds none of its own. A name that is not an HTTP token, or a value
    // holding CR, LF or NUL, fails the request as a send failure before anything is sent
    // (libcurl would pass it on and so let a header text inject others).
    std::vector<Header> headers = {};
    // For POST and PUT.
    std::string body = {};
    // The most reply-body bytes read; one more and the body is not complete.
    std::size_t max_body = std::size_t{1} << 20;
    // For POST and PUT of a body too large to hold (a backup file): `size` bytes read while they
    // are sent, in place of `body`.
    struct Stream {
        std::uint64_t size = 0;
        // Fills the front of the buffer and answers how many bytes it gave; none (or fewer in all
        // than `size`) fails the transfer as a send failure.
        std::function<std::optional<std::size_t>(char* into, std::size_t room)> read;
    };
    std::optional<Stream> body_stream = {};
    // Where the reply body goes instead of Response::body, piece by piece as it arrives (max_body
    // still counts); answering false stops the transfer, whose reply is then not complete.
    std::function<bool(const char* data, std::size_t size)> body_sink = {};
};

struct Response {
    int status = 0;
    // The final reply's headers, names as sent.
    std::vector<Header> headers;
    std::string body;
    // False when the body could not be read whole: cut off, over max_body, or a time-out while
    // it arrived. `body` then holds what did arrive, which no caller should trust.
    bool body_complete = true;
    // The body ran past Request::max_body (then it is not complete either).
    bool over_max = false;
    // The address that answered (after redirects).
    std::string url;

    // The first header of that name (case-insensitive), if any.
    std::optional<std::string> header(std::string_view name) const;
};

struct Failure {
    FailureKind kind;
    std::string description;  // net::describe(kind, url), or kNotConfigured
};

using Outcome = std::variant<Response, Failure>;

// The failure of a service this build has no address for; nothing is sent.
Failure not_configured();

struct ClientOptions {
    std::chrono::milliseconds total{0};    // the whole exchange, redirects included; 0: none
    std::chrono::milliseconds connect{0};  // each connection; 0: libcurl's own
    std::chrono::milliseconds read{0};     // longest wait for the next byte either way; 0: none
};

class Client {
public:
    explicit Client(ClientOptions options);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    Outcome perform(const Request& request);

    ClientOptions options() const;
    // For tests that must not wait out the real time-outs.
    void set_options(ClientOptions options);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Whether a header may be sent: a token for its name, no CR, LF or NUL in its value.
bool valid_header(const Header& header);

// Whether the layer may send to this address at all (scheme and host); the reason when not.
std::optional<std::string> refused_address(std::string_view url);

// Fails every transfer in flight and every later one. Only stores a flag: safe in a signal handler.
void abort_transfers();
// Whether abort_transfers() has been called: waits of their own (the sign-in's loopback listener)
// end on it as transfers do.
bool transfers_aborted();

namespace testing {
// Trust this CA file instead of the system bundle (tests that serve https with a throwaway CA).
void set_ca_file(std::optional<std::string> path);
// Lets transfers run again after abort_transfers().
void resume_transfers();
}  // namespace testing

}  // namespace ferovanta::net
