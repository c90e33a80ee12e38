// Carries commands to the real core over loopback HTTP, without a window, for command-level
// tests, scripts and benchmarks. Never installed for users.
//
//   ferovanta-testserver --data-dir DIR [--port N] [--pages]
//
// Prints "READY http://127.0.0.1:PORT TOKEN" once it serves. POST /invoke/NAME with the header
// X-Ferovanta-Token and the JSON arguments answers {"ok": value} or {"err": value}.
#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "assets/assets.hpp"
#include "commands/dispatch.hpp"
#include "lib/app.hpp"

namespace fs = std::filesystem;
using namespace ferovanta;

namespace {

class ServerHost final : public commands::Host {
public:
    ServerHost(lib::AppState& state, fs::path data_dir) : state_(state), data_dir_(std::move(data_dir)) {}
    std::shared_ptr<database::Db> db() override { return state_.db(); }
    Result<std::string> app_data_dir() override { return data_dir_.string(); }
    void request_restart() override {}
    commands::WindowMaterialStatus apply_window_material(std::string_view, bool) override { return {}; }

private:
    lib::AppState& state_;
    fs::path data_dir_;
};

// Synchronous commands run one at a time, in arrival order, on this one thread, as they do on
// the window's main thread.
class SerialQueue {
public:
    SerialQueue() : worker_([this] { loop(); }) {}
    ~SerialQueue() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        cv_.notify_one();
        worker_.join();
    }
    void post(std::function<void()> job) {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        cv_.notify_one();
    }

private:
    void loop() {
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
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    bool stop_ = false;
    std::thread worker_;
};

std::string random_token() {
    unsigned char bytes[24];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

bool token_matches(const std::string& given, const std::string& token) {
    return given.size() == token.size() && CRYPTO_memcmp(given.data(), token.data(), token.size()) == 0;
}

httplib::Server* g_server = nullptr;
void on_signal(int) {
    if (g_server != nullptr) g_server->stop();
}

}  // namespace

int main(int argc, char** argv) {
    std::string data_dir;
    int port = 0;
    bool pages = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--data-dir" && i + 1 < argc) {
            data_dir = argv[++i];
        } else if (a == "--port" && i + 1 < argc) {
            port = std::atoi(argv[++i]);
        } else if (a == "--pages") {
            pages = true;
        } else {
            std::cerr << "usage: ferovanta-testserver --data-dir DIR [--port N] [--pages]\n";
            return 2;
        }
    }
    if (data_dir.empty()) {
        std::cerr << "ferovanta-testserver: --data-dir is required\n";
        return 2;
    }
    const std::string token = random_token();
    if (token.empty()) {
        std::cerr << "ferovanta-testserver: no secure random source\n";
        return 1;
    }

    lib::AppState state;
    const fs::path dir = fs::absolute(data_dir);
    if (auto st = lib::setup(state, Result<fs::path>(dir)); !st.ok()) {
        std::cerr << "Failed to setup app: error encountered during setup hook: " << st.error().display() << "\n";
        return 1;
    }
    ServerHost host(state, dir);
    SerialQueue serial;

    httplib::Server server;
    server.set_payload_max_length(64 * 1024 * 1024);
    server.Post(R"(/invoke/(.*))", [&](const httplib::Request& req, httplib::Response& res) {
        if (!token_matches(req.get_header_value("X-Ferovanta-Token"), token)) {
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
        serial.post([&host, name, parsed = std::move(parsed), promise]() mutable {
            commands::Request request{name, std::move(parsed.args), "main",
                                      [promise](commands::Reply r) { promise->set_value(std::move(r)); },
                                      std::move(parsed.repeated_keys), std::move(parsed.too_deep)};
            if (!commands::invoke_handler(host, std::move(request)))
                promise->set_value(commands::Reply::failure(commands::not_found_text(name)));
        });
        const commands::Reply reply = answer.get();
        nlohmann::ordered_json body;
        body[reply.ok ? "ok" : "err"] = reply.value;
        res.set_content(body.dump(), "application/json");
    });
    if (pages) {
        // Anyone who can read the page can read the token: --pages is for a quick look only.
        server.Get(R"(/.*)", [&](const httplib::Request& req, httplib::Response& res) {
            auto served = assets::lookup(req.path);
            if (!served) {
                res.status = 404;
                return;
            }
            std::string body = std::move(served->body);
            if (served->path == "/index.html") {
                const std::string meta = "<meta name=\"ferovanta-token\" content=\"" + token + "\">";
                if (auto at = body.find("</head>"); at != std::string::npos) body.insert(at, meta);
            }
            res.set_content(body, served->mime_type);
        });
    }

    if (port == 0) {
        port = server.bind_to_any_port("127.0.0.1");
    } else if (!server.bind_to_port("127.0.0.1", port)) {
        port = -1;
    }
    if (port <= 0) {
        std::cerr << "ferovanta-testserver: cannot bind 127.0.0.1\n";
        return 1;
    }
    g_server = &server;
    std::signal(SIGTERM, on_signal);
    std::signal(SIGINT, on_signal);
    std::cout << "READY http://127.0.0.1:" << port << " " << token << std::endl;
    server.listen_after_bind();
    commands::shutdown_runtime();
    lib::on_exit_requested(state);
    return 0;
}
