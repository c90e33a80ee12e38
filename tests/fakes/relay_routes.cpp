#include "fakes/relay_routes.hpp"

#include <chrono>
#include <memory>
#include <thread>

namespace ferovanta::fakes {

using json = nlohmann::ordered_json;

namespace {

void send(httplib::Response& res, const RelayState::Reply& r) {
    if (r.stall_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(r.stall_ms));
    res.status = r.status;
    if (!r.cut_after) {
        res.set_content(r.body, "application/json");
        return;
    }
    // Promises the whole body, sends its first part and drops the connection.
    auto body = std::make_shared<std::string>(r.body);
    const std::size_t cut = std::min(*r.cut_after, body->size());
    res.set_content_provider(body->size(), "application/json",
                             [body, cut](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 if (offset < cut) {
                                     sink.write(body->data() + offset, cut - offset);
                                     return true;
                                 }
                                 return false;
                             });
}

json body_of(const httplib::Request& req) { return json::parse(req.body, nullptr, false); }

void control_error(httplib::Response& res, const std::string& what) {
    res.status = 400;
    res.set_content(json{{"error", what}}.dump(), "application/json");
}

}  // namespace

void add_relay_routes(httplib::Server& server, RelayState& relay) {
    server.Post(R"(/api/trade(/.*))", [&relay](const httplib::Request& req, httplib::Response& res) {
        send(res, relay.handle(req.matches[1].str(), req.body));
    });
    // {"computer_id": …, "name": …} → {"org": …}
    server.Post("/_fake/relay/installations", [&relay](const httplib::Request& req, httplib::Response& res) {
        const json b = body_of(req);
        if (!b.is_object() || !b.value("computer_id", json()).is_string()) return control_error(res, "computer_id");
        const std::string org = relay.add_installation(b["computer_id"].get<std::string>(), b.value("name", std::string()));
        res.set_content(json{{"org", org}}.dump(), "application/json");
    });
    // {"as": computer id, "path": "/link", "body": {…}} → the relay's reply to that installation
    server.Post("/_fake/relay/act", [&relay](const httplib::Request& req, httplib::Response& res) {
        const json b = body_of(req);
        if (!b.is_object() || !b.value("as", json()).is_string() || !b.value("path", json()).is_string())
            return control_error(res, "as, path");
        send(res, relay.act_as(b["as"].get<std::string>(), b["path"].get<std::string>(),
                               b.value("body", json::object())));
    });
    // {"path": "/inbox", "status": 200, "body": "text", "cut_after": n, "stall_ms": n, "times": n}
    server.Post("/_fake/relay/script", [&relay](const httplib::Request& req, httplib::Response& res) {
        const json b = body_of(req);
        if (!b.is_object() || !b.value("path", json()).is_string()) return control_error(res, "path");
        RelayState::Reply r;
        r.status = b.value("status", 200);
        r.body = b.value("body", std::string());
        if (b.contains("cut_after")) r.cut_after = b["cut_after"].get<std::size_t>();
        r.stall_ms = b.value("stall_ms", 0);
        relay.script(b["path"].get<std::string>(), r, b.value("times", 1));
        res.set_content("{}", "application/json");
    });
    server.Get("/_fake/relay/state", [&relay](const httplib::Request&, httplib::Response& res) {
        res.set_content(relay.state().dump(), "application/json");
    });
    server.Post("/_fake/relay/reset", [&relay](const httplib::Request&, httplib::Response& res) {
        relay.reset();
        res.set_content("{}", "application/json");
    });
}

}  // namespace ferovanta::fakes
