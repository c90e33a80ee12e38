#include "pages.hpp"

namespace ferovanta::testserver {

namespace {

bool equals_ascii_folded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (x != b[i]) return false;
    }
    return true;
}

}  // namespace

bool names_this_server(std::string_view host, int port) {
    if (port <= 0) return false;
    // Built by append: GCC 12 at -O3 warns (falsely) on a literal + string here.
    std::string suffix(1, ':');
    suffix += std::to_string(port);
    if (host.size() <= suffix.size() || host.substr(host.size() - suffix.size()) != suffix) return false;
    const std::string_view name = host.substr(0, host.size() - suffix.size());
    // Host names are case-insensitive; the address is written one way only.
    return name == "127.0.0.1" || equals_ascii_folded(name, "localhost");
}

PageRoute::PageRoute(httplib::Server& server, Lookup lookup, std::string token)
    : lookup_(std::move(lookup)), token_(std::move(token)) {
    server.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) { serve(req, res); });
}

void PageRoute::serve(const httplib::Request& req, httplib::Response& res) const {
    // Every Host header of the request must name this server: one that repeats the header could
    // otherwise pass with the first and be read by a proxy with the second.
    const std::size_t hosts = req.get_header_value_count("Host");
    const bool own = hosts == 1 && names_this_server(req.get_header_value("Host"), port_.load());
    if (!own) {
        res.status = 403;
        res.set_content("forbidden", "text/plain");
        return;
    }
    auto served = lookup_(req.path);
    if (!served) {
        res.status = 404;
        return;
    }
    std::string body = std::move(served->body);
    if (served->path == "/index.html") {
        const std::string meta = "<meta name=\"ferovanta-token\" content=\"" + token_ + "\">";
        if (auto at = body.find("</head>"); at != std::string::npos) body.insert(at, meta);
    }
    res.set_content(body, served->mime_type);
}

}  // namespace ferovanta::testserver
