#include "lib/window_name.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "backup/local.hpp"
#include "lib/leftovers.hpp"
#include "platform/quit_signals.hpp"
#include "shellconfig/identity.hpp"

namespace ferovanta::lib {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Address {
    sockaddr_un addr{};
    socklen_t length = 0;
};

// An abstract name ("\0" first): no file, and gone with the process.
Address abstract_address(const std::string& name) {
    Address a;
    a.addr.sun_family = AF_UNIX;
    const std::size_t n = std::min(name.size(), sizeof a.addr.sun_path - 1);
    std::memcpy(a.addr.sun_path + 1, name.data(), n);
    a.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
    return a;
}

struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    int release() { return std::exchange(fd, -1); }
};

// The socket listening on the name, or -1 with errno set. Closed at a restart's exec, so the new
// program image claims the name again.
int listen_on(const Address& a) {
    Fd s{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)};
    if (s.fd < 0) return -1;
    if (::bind(s.fd, reinterpret_cast<const sockaddr*>(&a.addr), a.length) != 0 ||
        ::listen(s.fd, kMaxPendingStarts) != 0) {
        const int error = errno;  // closing the socket must not change it
        ::close(s.release());
        errno = error;
        return -1;
    }
    return s.release();
}

// The closing mark listens and never accepts: a connection taken into its queue, or refused for a
// full queue, shows it is there. (Trying to bind it instead could, at the wrong instant, keep a
// closing copy from making its mark.)
bool mark_held(const Address& a) {
    Fd s{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)};
    if (s.fd < 0) return false;
    if (::connect(s.fd, reinterpret_cast<const sockaddr*>(&a.addr), a.length) == 0) return true;
    return errno == EAGAIN;
}

bool same_user(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

// Waits until `deadline` for `fd` to be readable, or for a quit request.
enum class Ready { Yes, TimedOut, Quit };
Ready wait_readable(int fd, Clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p[2] = {{fd, POLLIN, 0}, {platform::quit_descriptor(), POLLIN, 0}};
        const int ready = ::poll(p, p[1].fd >= 0 ? 2 : 1, static_cast<int>(std::max<long long>(left, 0)));
        if (ready < 0 && errno == EINTR) continue;
        if (platform::quit_requested()) return Ready::Quit;
        if (ready < 0) return Ready::TimedOut;
        if (ready > 0 && p[0].revents != 0) return Ready::Yes;
        if (left <= 0) return Ready::TimedOut;
    }
}

// False when a quit request came.
bool sleep_unless_quit(std::chrono::milliseconds step) {
    const auto deadline = Clock::now() + step;
    for (;;) {
        if (platform::quit_requested()) return false;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return true;
        pollfd p{platform::quit_descriptor(), POLLIN, 0};
        (void)::poll(&p, 1, static_cast<int>(left));
    }
}

enum class Asked {
    Presented,  // a window of ours is in front now
    Refused,    // bound by something that does not listen (or cannot take one more)
    WentAway,   // it ended, or hung up, before answering
    Foreign,    // another account's program listens on it
    NoAnswer,   // it took the request and said nothing in time
    Quit,
};

// Asks the window holding the name to come to the front, passing the start-up notification of
// this start so the window manager lets it.
Asked ask_to_present(const Address& a, std::chrono::milliseconds wait) {
    Fd s{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)};
    if (s.fd < 0) return Asked::NoAnswer;
    if (::connect(s.fd, reinterpret_cast<const sockaddr*>(&a.addr), a.length) != 0)
        return errno == ECONNREFUSED || errno == EAGAIN ? Asked::Refused : Asked::NoAnswer;
    if (!same_user(s.fd)) return Asked::Foreign;

    std::string request(kPresentRequest);
    if (const char* id = std::getenv("DESKTOP_STARTUP_ID");
        id != nullptr && std::strlen(id) < kMaxPresentRequest / 2) {
        request += ' ';
        request += id;
    }
    request += '\n';
    // A fresh connection's buffer takes a line this short whole.
    if (::send(s.fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
        return errno == EPIPE || errno == ECONNRESET ? Asked::WentAway : Asked::NoAnswer;

    const auto deadline = Clock::now() + wait;
    std::string answer;
    while (answer.size() < kPresentedAnswer.size()) {
        switch (wait_readable(s.fd, deadline)) {
            case Ready::Quit:
                return Asked::Quit;
            case Ready::TimedOut:
                return Asked::NoAnswer;
            case Ready::Yes:
                break;
        }
        char buffer[32];
        const ssize_t n = ::recv(s.fd, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) return Asked::WentAway;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    return answer.compare(0, kPresentedAnswer.size(), kPresentedAnswer) == 0 ? Asked::Presented
                                                                              : Asked::NoAnswer;
}

}  // namespace

std::string window_socket_name(const fs::path& data_dir) {
    return std::string(shellconfig::kIdentifier) + "/window/" + backup::owner_mark(data_dir);
}

std::string closing_socket_name(const fs::path& data_dir) {
    return std::string(shellconfig::kIdentifier) + "/closing/" + backup::owner_mark(data_dir);
}

WindowName::~WindowName() {
    if (listener_ >= 0) ::close(listener_);
    if (closing_ >= 0) ::close(closing_);
}

ClaimOutcome WindowName::claim(const fs::path& data_dir, const ClaimHooks& hooks, const ClaimTimings& timings) {
    data_dir_ = data_dir;
    const Address window = abstract_address(window_socket_name(data_dir));
    const Address closing = abstract_address(closing_socket_name(data_dir));
    const auto start = Clock::now();
    bool said = false;
    Clock::time_point unanswered_since{};

    // A copy of ours that is finishing on the folder: worth waiting for, but not for ever.
    const auto finishing = [&] { return Clock::now() - start < timings.finishing && mark_held(closing); };
    // One step of a wait; false when a quit request ends it.
    const auto pause = [&](bool for_finishing) {
        if (for_finishing) {
            if (!said && Clock::now() - start >= timings.moment) {
                said = true;
                if (hooks.waiting) hooks.waiting();
            }
            if (hooks.tick) hooks.tick();
        }
        return sleep_unless_quit(timings.step);
    };
    // Past the wait, the run lock alone decides: held, a window of ours is there and cannot be
    // reached; free, nobody of ours is, whoever keeps the name.
    const auto by_run_lock = [&] {
        return DataFolderHold::held_by_another(data_dir) ? ClaimOutcome::AlreadyOpen : ClaimOutcome::Unguarded;
    };

    for (;;) {
        if (platform::quit_requested()) return ClaimOutcome::Stopped;
        if (const int fd = listen_on(window); fd >= 0) {
            listener_ = fd;
            // The name was free, yet a copy may still be finishing: the books, a staged restore
            // and its temporary files stay its own until it ends.
            while (finishing()) {
                if (!pause(true)) {
                    ::close(std::exchange(listener_, -1));
                    return ClaimOutcome::Stopped;
                }
            }
            return ClaimOutcome::Claimed;
        }
        if (errno != EADDRINUSE) return ClaimOutcome::Unguarded;  // no guard to be had: the run lock still keeps the books

        switch (ask_to_present(window, timings.answer)) {
            case Asked::Presented:
                return ClaimOutcome::Presented;
            case Asked::Quit:
                return ClaimOutcome::Stopped;
            case Asked::Foreign:
                // No window of ours is behind it.
                return by_run_lock();
            case Asked::NoAnswer:
                return by_run_lock();
            case Asked::Refused:
            case Asked::WentAway: {
                // A start that died, a window that went, a window between binding and listening:
                // the name is free again at once. Something that holds it and never answers
                // must not stop the program for good.
                const auto now = Clock::now();
                if (unanswered_since == Clock::time_point{}) unanswered_since = now;
                const bool wait_more = now - unanswered_since < timings.unanswered;
                const bool finishing_now = !wait_more && finishing();
                if (wait_more || finishing_now) {
                    if (!pause(finishing_now)) return ClaimOutcome::Stopped;
                    continue;
                }
                return by_run_lock();
            }
        }
    }
}

void WindowName::give_up_for_closing() {
    if (data_dir_.empty() || closing_ >= 0) return;
    // The mark first, so that a start never finds neither. A window that opened without the name
    // marks its closing too.
    closing_ = listen_on(abstract_address(closing_socket_name(data_dir_)));
    if (listener_ >= 0) ::close(std::exchange(listener_, -1));
}

}  // namespace ferovanta::lib
