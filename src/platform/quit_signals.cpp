#include "platform/quit_signals.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>

namespace ferovanta::platform {

namespace {

std::atomic<int> g_descriptor{-1};
std::atomic<bool> g_requested{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "read from a signal handler");

void on_quit_signal(int) {
    const int saved = errno;
    g_requested.store(true);
    // Never read back: the counter stays above zero, so the descriptor stays readable.
    const std::uint64_t one = 1;
    const int fd = g_descriptor.load();
    if (fd >= 0) (void)!::write(fd, &one, sizeof one);
    errno = saved;
}

}  // namespace

void catch_quit_signals() {
    if (g_descriptor.load() >= 0) return;
    const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) return;  // the default action stays: the signal still ends the program
    g_descriptor.store(fd);
    struct sigaction sa {};
    sa.sa_handler = on_quit_signal;
    sigemptyset(&sa.sa_mask);
    // Interrupted system calls go on: every wait that must end on a request polls the descriptor.
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
}

bool quit_requested() { return g_requested.load(); }

int quit_descriptor() { return g_descriptor.load(); }

}  // namespace ferovanta::platform
