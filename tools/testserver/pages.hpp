// The test server's `--pages` route: the front end's files over loopback HTTP, the index carrying
// the command token in a <meta> tag so the page can call /invoke. Only a request that names this
// server itself is answered: a page elsewhere that points its own name at 127.0.0.1 (DNS
// rebinding) sends its own Host header, and would otherwise read the token.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <httplib.h>

#include "assets/assets.hpp"

namespace ferovanta::testserver {

// Whether a Host header names this server: "127.0.0.1:PORT" or "localhost:PORT", nothing else.
bool names_this_server(std::string_view host, int port);

class PageRoute {
public:
    using Lookup = std::function<std::optional<assets::Served>(std::string_view path)>;

    // Serves GET for every path on `server`; answers 403 until set_port() is called.
    PageRoute(httplib::Server& server, Lookup lookup, std::string token);
    // The port the server was bound to.
    void set_port(int port) { port_.store(port); }

private:
    void serve(const httplib::Request& req, httplib::Response& res) const;
    Lookup lookup_;
    std::string token_;
    std::atomic<int> port_{0};
};

}  // namespace ferovanta::testserver
