// Carries commands to the real core over loopback HTTP, without a window, for command-level
// tests, scripts and benchmarks. Never installed for users.
//
//   ferovanta-testserver --data-dir DIR [--port N] [--pages] [--maintenance-period SECONDS]
//
// Prints "READY http://127.0.0.1:PORT TOKEN" once it serves. POST /invoke/NAME with the header
// X-Ferovanta-Token and the JSON arguments answers {"ok": value} or {"err": value}. With --pages,
// GET serves the front end to a request whose Host is 127.0.0.1:PORT or localhost:PORT, and 403
// to any other.
#include <httplib.h>
#include <openssl/rand.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "assets/assets.hpp"
#include "commands/dispatch.hpp"
#include "invoke_server.hpp"
#include "pages.hpp"
#include "lib/app.hpp"
#include "net/http.hpp"
#include "platform/quit_signals.hpp"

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

// httplib's stop() does nothing until its loop has begun, so a stop asked for between the READY
// line and then was lost. This one takes the listening socket away whether the loop has begun or
// not: the loop then ends at once, or ends as soon as it starts. The socket is closed only once
// the loop is over, so its number cannot be reused under it.
class Server final : public httplib::Server {
public:
    ~Server() override {
        if (stopped_ != INVALID_SOCKET) ::close(stopped_);
    }
    void stop_listening() {
        const socket_t sock = svr_sock_.exchange(INVALID_SOCKET);
        if (sock == INVALID_SOCKET) return;
        ::shutdown(sock, SHUT_RDWR);  // wakes an accept that waits on it
        stopped_ = sock;
    }

private:
    socket_t stopped_ = INVALID_SOCKET;
};

}  // namespace

int main(int argc, char** argv) {
    // Before any thread: SIGTERM or SIGINT at any moment from here on ends the run the normal way.
    platform::catch_quit_signals();
    if (!net::init_process()) {
        std::cerr << net::kBadTestOrigin << "\n";
        return net::kBadTestOriginExit;
    }
    std::string data_dir;
    int port = 0;
    bool pages = false;
    long long maintenance_period = 600;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--data-dir" && i + 1 < argc) {
            data_dir = argv[++i];
        } else if (a == "--port" && i + 1 < argc) {
            port = std::atoi(argv[++i]);
        } else if (a == "--pages") {
            pages = true;
        } else if (a == "--maintenance-period" && i + 1 < argc) {
            maintenance_period = std::atoll(argv[++i]);
            if (maintenance_period <= 0) {
                std::cerr << "ferovanta-testserver: --maintenance-period takes a number of seconds above 0\n";
                return 2;
            }
        } else {
            std::cerr << "usage: ferovanta-testserver --data-dir DIR [--port N] [--pages] [--maintenance-period SECONDS]\n";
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
    state.maintenance_period = std::chrono::seconds(maintenance_period);
    const fs::path dir = fs::absolute(data_dir);
    if (auto st = lib::setup(state, Result<fs::path>(dir)); !st.ok()) {
        std::cerr << "Failed to setup app: error encountered during setup hook: " << st.error().display() << "\n";
        return 1;
    }
    ServerHost host(state, dir);

    Server server;
    testserver::InvokeServer invoke(server, host, token);
    // Anyone who can read the page can read the token: --pages is for a quick look only.
    std::optional<testserver::PageRoute> page_route;
    if (pages) page_route.emplace(server, [](std::string_view path) { return assets::lookup(path); }, token);

    if (port == 0) {
        port = server.bind_to_any_port("127.0.0.1");
    } else if (!server.bind_to_port("127.0.0.1", port)) {
        port = -1;
    }
    if (port <= 0) {
        std::cerr << "ferovanta-testserver: cannot bind 127.0.0.1\n";
        return 1;
    }
    if (page_route) page_route->set_port(port);

    // Served on a thread of its own; this one waits for a stop request (kept since the start,
    // whenever it came) or for the serving to end by itself.
    const int served = ::eventfd(0, EFD_CLOEXEC);
    if (served < 0) {
        std::cerr << "ferovanta-testserver: " << std::strerror(errno) << "\n";
        return 1;
    }
    std::thread serving([&] {
        server.listen_after_bind();
        const std::uint64_t one = 1;
        (void)!::write(served, &one, sizeof one);
    });
    std::cout << "READY http://127.0.0.1:" << port << " " << token << std::endl;
    pollfd wait[2] = {{platform::quit_descriptor(), POLLIN, 0}, {served, POLLIN, 0}};
    while (::poll(wait, 2, -1) < 0 && errno == EINTR) {
    }
    server.stop_listening();
    // A command waiting on a fake that holds its request open must not hold up the exit.
    net::abort_transfers();
    serving.join();
    ::close(served);
    commands::shutdown_runtime();
    // SIGTERM is the test server's exit request: it passes through the backup on exit.
    lib::on_exit_requested(state);
    return 0;
}
