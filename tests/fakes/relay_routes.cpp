// The trade relay: POST /api/trade/{lookup, link, link/respond, links, inbox, send, ack}, and its
// control endpoints:
//   POST /_fake/relay/installations {"computer_id", "name"}  → {"org"}: an installation it knows
//   POST /_fake/relay/act {"as": computer id, "path": "/send", "body": {…}} → the reply to it
//   GET  /_fake/relay/state → {"installations", "links", "documents", "acks"}
// Its state goes with the fake's reset.
#include <memory>

#include "fake_server.hpp"
#include "relay_state.hpp"

namespace ferovanta::fakes {

using json = nlohmann::ordered_json;

namespace {

void send(httplib::Response& res, const RelayState::Reply& r) {
    res.status = r.status;
    res.set_content(r.body.dump(), "application/json");
}

}  // namespace

void add_relay_routes(FakeServer& fake) {
    auto relay = std::make_shared<RelayState>();
    // After a reset of the fake (which clears every state value) the relay starts empty as well.
    auto current = [relay, &fake]() -> RelayState& {
        if (!fake.state("relay.live")) {
            relay->reset();
            fake.set_state("relay.live", "1");
        }
        return *relay;
    };
    for (const char* path : {"/lookup", "/link", "/link/respond", "/links", "/inbox", "/send", "/ack"}) {
        fake.route("POST", std::string("/api/trade") + path,
                   [current, path = std::string(path)](const httplib::Request& req, httplib::Response& res) {
                       send(res, current().handle(path, req.body));
                   });
    }
    fake.route("POST", "/_fake/relay/installations", [current](const httplib::Request& req, httplib::Response& res) {
        const json b = json::parse(req.body, nullptr, false);
        if (!b.is_object() || !b.contains("computer_id") || !b["computer_id"].is_string()) {
            return send(res, {400, json{{"error", "computer_id is required"}}});
        }
        const std::string org = current().add_installation(b["computer_id"].get<std::string>(),
                                                           b.value("name", std::string()));
        send(res, {200, json{{"org", org}}});
    });
    fake.route("POST", "/_fake/relay/act", [current](const httplib::Request& req, httplib::Response& res) {
        const json b = json::parse(req.body, nullptr, false);
        if (!b.is_object() || !b.value("as", json()).is_string() || !b.value("path", json()).is_string()) {
            return send(res, {400, json{{"error", "as and path are required"}}});
        }
        send(res, current().act_as(b["as"].get<std::string>(), b["path"].get<std::string>(),
                                   b.value("body", json::object())));
    });
    fake.route("GET", "/_fake/relay/state", [current](const httplib::Request&, httplib::Response& res) {
        send(res, {200, current().state()});
    });
}

}  // namespace ferovanta::fakes
