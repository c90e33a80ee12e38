// One fake of every service the program reaches (update host, maker's API, Google), on
// 127.0.0.1 with a port of its own choosing. In-process:
//
//   fakes::FakeServer fake;                       // serving once constructed
//   net::testing::set_test_origin(fake.origin()); // "http://127.0.0.1:PORT"
//   fake.script("GET", "/api/latest", {.status = 503});           // the next reply of that path
//   fake.script("GET", "/api/latest", {.body = "{...}", .times = 0}); // every reply until reset
//   … fake.requests("/api/latest") …              // what arrived there, oldest first
//
// Out of process, build/ferovanta-fakes prints "READY http://127.0.0.1:PORT" and takes the same
// scripts over HTTP (tests/fakes/README.md lists the control endpoints under /_fake/).
//
// A service's own behaviour is a route: fakes::add_update_routes(fake) and so on, each in its
// own file under tests/fakes/ and added to fakes::add_all_routes. A scripted reply for a path
// comes before its route; a path with neither answers 404. Routes keep their state in
// `fake.state(key)`, which scripts can also set (POST /_fake/state/KEY).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace ferovanta::fakes {

// One scripted reply.
struct Reply {
    int status = 200;
    std::string body = {};
    std::string content_type = "application/json";
    std::map<std::string, std::string> headers = {};
    // Wait this long before answering (the wait ends early when the fake stops).
    std::chrono::milliseconds delay{0};
    // Announce the whole body but send only this many bytes, then drop the connection.
    std::optional<std::size_t> cut_after = std::nullopt;
    // Answer a redirect to this address (status 302 unless `status` is a 3xx).
    std::optional<std::string> redirect = std::nullopt;
    // How many requests this reply serves; 0: all of them until reset.
    int times = 1;

    static std::optional<Reply> from_json(const nlohmann::json& j, std::string& error);
};

// One request as the fake received it.
struct Received {
    std::string method;
    std::string path;
    std::string query;  // the raw query string, without "?"
    std::map<std::string, std::string> headers;  // names lower-case
    std::string body;
    nlohmann::json to_json() const;
};

class FakeServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    // Binds 127.0.0.1 (port 0: any free one), adds every service's routes, and serves.
    explicit FakeServer(int port = 0, bool with_routes = true);
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    int port() const { return port_; }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
    bool serving() const { return port_ > 0; }
    // Blocks until stop() (the program's main loop).
    void wait();
    void stop();

    // A route of a service: METHOD and an exact path, or a path ending in "*" for every path
    // under that prefix (an exact route wins, then the longest prefix).
    void route(const std::string& method, const std::string& path, Handler handler);
    void script(const std::string& method, const std::string& path, Reply reply);
    std::vector<Received> requests(const std::string& path = {}) const;
    // Forgets every script, request and state value.
    void reset();

    std::optional<std::string> state(const std::string& key) const;
    void set_state(const std::string& key, std::string value);

private:
    void dispatch(const httplib::Request& req, httplib::Response& res);
    void control(const httplib::Request& req, httplib::Response& res);
    void answer(const Reply& reply, httplib::Response& res);
    Handler prefix_route(const std::string& key) const;  // under mutex_
    bool sleep_unless_stopping(std::chrono::milliseconds delay);

    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;

    mutable std::mutex mutex_;
    std::condition_variable stopping_cv_;
    bool stopping_ = false;
    std::map<std::string, Handler> routes_;              // "GET /api/latest"
    std::map<std::string, std::deque<Reply>> scripts_;  // the same keys
    std::vector<Received> received_;
    std::map<std::string, std::string> state_;
};

// Every service's routes.
void add_all_routes(FakeServer& fake);
// GET /api/latest: the manifest in state "update.latest" (set it with POST /_fake/state/update.latest
// or FakeServer::set_state), 404 while none is published.
void add_update_routes(FakeServer& fake);
// POST /api/trade/…: the trade relay, stateful (relay_routes.cpp lists its control endpoints).
void add_relay_routes(FakeServer& fake);
// POST /api/backup/…: the online backup service and its storage under /storage/ (cloud_routes.cpp).
void add_cloud_routes(FakeServer& fake);
// Google's sign-in, token endpoint and Drive files (google_routes.cpp lists their state and
// control endpoints).
void add_google_routes(FakeServer& fake);

}  // namespace ferovanta::fakes
