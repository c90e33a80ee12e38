// The test server's command route on a loopback port, in the test's own process.
#pragma once

#include <chrono>
#include <thread>

#include <httplib.h>

#include "commands/dispatch.hpp"
#include "invoke_server.hpp"

namespace ferovanta::test_support {

class Served {
public:
    explicit Served(commands::Host& host) : route_(server_, host, "token") {
        // Which client port a request came from: one port, one connection.
        server_.Get("/port", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(std::to_string(req.remote_port), "text/plain");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Served() {
        server_.stop();
        thread_.join();
    }
    int port() const { return port_; }

private:
    httplib::Server server_;
    testserver::InvokeServer route_;
    int port_ = 0;
    std::thread thread_;
};

}  // namespace ferovanta::test_support
