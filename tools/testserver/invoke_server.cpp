#include "invoke_server.hpp"

#include <openssl/crypto.h>

#include <future>
#include <memory>

namespace ferovanta::testserver {

namespace {

constexpr std::size_t kKeepAliveRequests = 1'000'000;

bool token_matches(const std::string& given, const std::string& token) {
    return given.size() == token.size() && CRYPTO_memcmp(given.data(), token.data(), token.size()) == 0;
}

}  // namespace

SerialQueue::SerialQueue() : worker_([this] { loop(); }) {}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    cv_.notify_one();
    worker_.join();
}

void SerialQueue::post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    cv_.notify_one();
}

void SerialQueue::loop() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            cv_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

InvokeServer::InvokeServer(httplib::Server& server, commands::Host& host, std::string token)
    : host_(host), token_(std::move(token)) {
    server.set_payload_max_length(64 * 1024 * 1024);
    // A small answer goes out at once: with Nagle's algorithm it would wait for the acknowledgement
    // that the client delays, about 40 ms a request, for a client that writes a request in two parts.
    server.set_tcp_nodelay(true);
    // A test or a benchmark sends thousands of requests: one connection serves them all, instead
    // of a new one every five requests.
    server.set_keep_alive_max_count(kKeepAliveRequests);
    server.Post(R"(/invoke/(.*))",
                [this](const httplib::Request& req, httplib::Response& res) { invoke(req, res); });
}

void InvokeServer::invoke(const httplib::Request& req, httplib::Response& res) {
    if (!token_matches(req.get_header_value("X-Ferovanta-Token"), token_)) {
        res.status = 403;
        res.set_content("forbidden", "text/plain");
        return;
    }
    const std::string name = req.matches[1];
    commands::ParsedArgs parsed;
    parsed.args = nlohmann::ordered_json::object();
    if (!req.body.empty()) {
        parsed = commands::parse_args_text(req.body);
        if (!parsed.ok) {
            res.status = 400;
            res.set_content("the body is not JSON", "text/plain");
            return;
        }
    }
    auto promise = std::make_shared<std::promise<commands::Reply>>();
    auto answer = promise->get_future();
    serial_.post([this, name, parsed = std::move(parsed), promise]() mutable {
        commands::Request request{name, std::move(parsed.args), "main",
                                  [promise](commands::Reply r) { promise->set_value(std::move(r)); },
                                  std::move(parsed.repeated_keys), std::move(parsed.too_deep)};
        if (!commands::invoke_handler(host_, std::move(request)))
            promise->set_value(commands::Reply::failure(commands::not_found_text(name)));
    });
    res.set_content(commands::answer_text(answer.get()), "application/json");
}

}  // namespace ferovanta::testserver
