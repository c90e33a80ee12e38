/*
 * Runs an HTTP server on a thread of its own and looks for an answer in turn among queued scripted
 * replies, exact routes and routes ending in "*". A request outside /_fake/ is recorded under
 * mutex_ in the same step that picks its answer. The answer is given after the lock is released,
 * so handlers may call state() and set_state(), which take that lock themselves. Paths under
 * /_fake/ go to the control endpoints, which drive the same scripts, records and state over HTTP.
 * Service routes are added before the accept loop starts, and stop() ends pending delays before it
 * joins the thread.
 */
#include "fake_server.hpp"

#include <algorithm>
#include <cctype>

namespace ferovanta::fakes {

using json = nlohmann::json;

namespace {

// A body of exactly 1048576 bytes is still kept whole; one byte more is recorded as the text
// "(1048577 bytes)".
constexpr std::size_t kMaxRecordedBody = std::size_t{1} << 20;

// Only the method is case-folded: "get" and "/api/latest" give "GET /api/latest". Routes, scripts
// and incoming requests all build their keys here, so they meet in the same maps.
std::string key_of(const std::string& method, const std::string& path) {
    std::string m = method;
    std::transform(m.begin(), m.end(), m.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return m + " " + path;
}

std::string lower(std::string s) {
    // The unsigned char parameter matters: std::tolower is undefined for a negative char.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string raw_query(const httplib::Request& req) {
    // The target still has its percent escapes, so "/a?x=%20" yields "x=%20", not a space.
    const auto at = req.target.find('?');
    return at == std::string::npos ? std::string() : req.target.substr(at + 1);
}

void reply_json(httplib::Response& res, int status, const json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

}  // namespace

// Every field is optional and keeps Reply's default when absent. A value of the wrong type makes
// get() throw, which is turned into nullopt with the exception's text in error.
std::optional<Reply> Reply::from_json(const json& j, std::string& error) {
    if (!j.is_object()) {
        error = "a script is a JSON object";
        return std::nullopt;
    }
    Reply r;
    try {
        if (j.contains("status")) r.status = j.at("status").get<int>();
        if (j.contains("json")) r.body = j.at("json").dump();
        // Read after "json", so when a script gives both, the literal "body" wins.
        if (j.contains("body")) r.body = j.at("body").get<std::string>();
        if (j.contains("content_type")) r.content_type = j.at("content_type").get<std::string>();
        if (j.contains("headers")) r.headers = j.at("headers").get<std::map<std::string, std::string>>();
        if (j.contains("delay_ms")) r.delay = std::chrono::milliseconds(j.at("delay_ms").get<long>());
        if (j.contains("cut_after") && !j.at("cut_after").is_null()) r.cut_after = j.at("cut_after").get<std::size_t>();
        if (j.contains("redirect") && !j.at("redirect").is_null()) r.redirect = j.at("redirect").get<std::string>();
        if (j.contains("times")) r.times = j.at("times").get<int>();
    } catch (const json::exception& e) {
        error = e.what();
        return std::nullopt;
    }
    if (r.times < 0) {
        error = "times must be 0 (always) or more";
        return std::nullopt;
    }
    return r;
}

json Received::to_json() const {
    return json{{"method", method}, {"path", path}, {"query", query}, {"headers", headers}, {"body", body}};
}

FakeServer::FakeServer(int port, bool with_routes) {
    // Idle keep-alive connections hold up stop(); keep their wait short.
    server_.set_keep_alive_timeout(1);
    // One catch-all handler serves these five methods, which leaves the choice of an answer to
    // dispatch() rather than to the library's own routing. Routes can therefore be added or
    // replaced without touching server_.
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { dispatch(req, res); };
    server_.Get(".*", handler);
    server_.Post(".*", handler);
    server_.Put(".*", handler);
    server_.Delete(".*", handler);
    server_.Patch(".*", handler);
    if (with_routes) add_all_routes(*this);
    if (port == 0) {
        port_ = server_.bind_to_any_port("127.0.0.1");
    } else {
        port_ = server_.bind_to_port("127.0.0.1", port) ? port : -1;
    }
    // A failed bind leaves port_ at -1 and starts no thread; callers learn of it through
    // serving().
    if (port_ <= 0) return;
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() does nothing to a server that has not begun its accept loop; wait until it has, so
    // a fake stopped at once still stops.
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeServer::~FakeServer() { stop(); }

void FakeServer::wait() {
    if (thread_.joinable()) thread_.join();
}

// The flag is set under mutex_ so that a delayed reply cannot miss it between testing the flag and
// starting to wait. Delays are woken before the join, since a handler still sleeping would hold
// the server thread up. A second call, as from the destructor after an explicit stop(), finds
// nothing to join.
void FakeServer::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stopping_cv_.notify_all();
    server_.stop();
    if (thread_.joinable()) thread_.join();
}

void FakeServer::route(const std::string& method, const std::string& path, Handler handler) {
    std::lock_guard lock(mutex_);
    // A second route for the same key replaces the first.
    routes_[key_of(method, path)] = std::move(handler);
}

void FakeServer::script(const std::string& method, const std::string& path, Reply reply) {
    std::lock_guard lock(mutex_);
    // Replies for one key queue up and are served in the order they were added. The path is
    // matched exactly; a trailing "*" has no special meaning here.
    scripts_[key_of(method, path)].push_back(std::move(reply));
}

std::vector<Received> FakeServer::requests(const std::string& path) const {
    std::lock_guard lock(mutex_);
    if (path.empty()) return received_;
    std::vector<Received> out;
    for (const auto& r : received_) {
        if (r.path == path) out.push_back(r);
    }
    return out;
}

void FakeServer::reset() {
    std::lock_guard lock(mutex_);
    // Routes stay, so the services go on answering, but from empty state.
    scripts_.clear();
    received_.clear();
    state_.clear();
}

std::optional<std::string> FakeServer::state(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = state_.find(key);
    if (it == state_.end()) return std::nullopt;
    return it->second;
}

void FakeServer::set_state(const std::string& key, std::string value) {
    std::lock_guard lock(mutex_);
    state_[key] = std::move(value);
}

FakeServer::Handler FakeServer::prefix_route(const std::string& key) const {
    // The longest "METHOD /path/*" whose prefix the request's key starts with.
    const Handler* best = nullptr;
    std::size_t best_len = 0;
    for (const auto& [pattern, handler] : routes_) {
        if (pattern.empty() || pattern.back() != '*') continue;
        const std::string_view prefix(pattern.data(), pattern.size() - 1);
        if (key.size() > prefix.size() && key.compare(0, prefix.size(), prefix) == 0 && prefix.size() > best_len) {
            best = &handler;
            best_len = prefix.size();
        }
    }
    return best != nullptr ? *best : Handler();
}

// Returns true when the full delay has passed and false when stop() cut it short. The wait
// releases mutex_, so other requests are served meanwhile; the caller must not hold the lock.
bool FakeServer::sleep_unless_stopping(std::chrono::milliseconds delay) {
    std::unique_lock lock(mutex_);
    return !stopping_cv_.wait_for(lock, delay, [this] { return stopping_; });
}

void FakeServer::answer(const Reply& reply, httplib::Response& res) {
    if (reply.delay.count() > 0 && !sleep_unless_stopping(reply.delay)) {
        res.status = 503;
        return;
    }
    res.status = reply.status;
    for (const auto& [name, value] : reply.headers) res.set_header(name, value);
    if (reply.redirect) {
        // A default status of 200 becomes 302, while a scripted 307 stays 307.
        if (reply.status < 300 || reply.status > 399) res.status = 302;
        res.set_header("Location", *reply.redirect);
    }
    if (reply.cut_after) {
        // With a 100-byte body and cut_after 10, the response announces 100 bytes and sends 10. A
        // cut_after beyond the body is clamped to its size.
        const std::size_t keep = std::min(*reply.cut_after, reply.body.size());
        // The provider runs after dispatch() has returned and its Reply is gone, so the body is
        // shared with the lambda instead of referenced.
        auto body = std::make_shared<std::string>(reply.body);
        res.set_content_provider(body->size(), reply.content_type,
                                 [body, keep](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     if (offset == 0 && keep > 0) sink.write(body->data(), keep);
                                     return false;  // the connection drops with the rest unsent
                                 });
        return;
    }
    res.set_content(reply.body, reply.content_type);
}

void FakeServer::dispatch(const httplib::Request& req, httplib::Response& res) {
    // Control requests return before the recording below, so they do not show up in requests().
    if (req.path.rfind("/_fake/", 0) == 0) {
        control(req, res);
        return;
    }
    const std::string key = key_of(req.method, req.path);
    std::optional<Reply> scripted;
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        // A file upload is not kept twice: its body is recorded by its length only.
        Received r{req.method, req.path, raw_query(req), {},
                   req.body.size() > kMaxRecordedBody ? "(" + std::to_string(req.body.size()) + " bytes)" : req.body};
        // emplace keeps the first value when a header name is repeated.
        for (const auto& [name, value] : req.headers) r.headers.emplace(lower(name), value);
        received_.push_back(std::move(r));
        if (auto it = scripts_.find(key); it != scripts_.end() && !it->second.empty()) {
            Reply& front = it->second.front();
            // Copied before the queue changes, because pop_front() destroys the entry. A reply
            // with times 3 counts down to 2, then 1, and is removed as it serves the third
            // request. With times 0 it stays at the front, so replies queued behind it wait until
            // reset().
            scripted = front;
            if (front.times == 1) {
                it->second.pop_front();
            } else if (front.times > 1) {
                --front.times;
            }
        } else if (auto route = routes_.find(key); route != routes_.end()) {
            handler = route->second;
        } else {
            handler = prefix_route(key);
        }
    }
    if (scripted) {
        answer(*scripted, res);
    } else if (handler) {
        handler(req, res);
    } else {
        reply_json(res, 404, json{{"error", "the fake has nothing at " + key}});
    }
}

// The control endpoints (tests/fakes/README.md).
void FakeServer::control(const httplib::Request& req, httplib::Response& res) {
    const std::string& path = req.path;
    if (path == "/_fake/script" && req.method == "POST") {
        // With exceptions off, malformed JSON gives a discarded value, answered below with a 400.
        const json body = json::parse(req.body, nullptr, false);
        std::string error;
        auto reply = body.is_discarded() ? std::nullopt : Reply::from_json(body, error);
        // The order matters: a reply exists only if the body was a JSON object, which makes the
        // contains() and at() calls after it valid.
        if (!reply || !body.contains("path") || !body.at("path").is_string()) {
            reply_json(res, 400, json{{"error", error.empty() ? "a script needs a path and a reply" : error}});
            return;
        }
        const std::string method = body.value("method", std::string("GET"));
        script(method, body.at("path").get<std::string>(), std::move(*reply));
        reply_json(res, 200, json::object());
    } else if (path == "/_fake/requests" && req.method == "GET") {
        json out = json::array();
        // Without a "path" parameter the value is empty, and requests() then returns everything.
        for (const auto& r : requests(req.get_param_value("path"))) out.push_back(r.to_json());
        reply_json(res, 200, out);
    } else if (path == "/_fake/reset" && req.method == "POST") {
        reset();
        reply_json(res, 200, json::object());
    } else if (path.rfind("/_fake/state/", 0) == 0) {
        const std::string key = path.substr(std::string("/_fake/state/").size());
        if (req.method == "POST" || req.method == "PUT") {
            set_state(key, req.body);
            reply_json(res, 200, json::object());
        } else if (req.method == "DELETE") {
            // Locks here because the map is touched directly; state() and set_state() lock for
            // themselves. Deleting an absent key also answers 200.
            std::lock_guard lock(mutex_);
            state_.erase(key);
            reply_json(res, 200, json::object());
        } else if (auto value = state(key)) {
            res.set_content(*value, "text/plain");
        } else {
            reply_json(res, 404, json{{"error", "no state " + key}});
        }
    } else {
        // A service's own control endpoints are routes under /_fake/<service>/.
        Handler handler;
        {
            std::lock_guard lock(mutex_);
            // Only exact routes are looked up; prefix_route() is not consulted for control
            // endpoints. The handler is copied so that it runs after the lock is released.
            if (auto route = routes_.find(key_of(req.method, path)); route != routes_.end()) handler = route->second;
        }
        if (handler) {
            handler(req, res);
        } else {
            reply_json(res, 404, json{{"error", "no control endpoint " + req.method + " " + path}});
        }
    }
}

void add_all_routes(FakeServer& fake) {
    add_update_routes(fake);
    add_relay_routes(fake);
    add_cloud_routes(fake);
    add_google_routes(fake);
}

}  // namespace ferovanta::fakes
