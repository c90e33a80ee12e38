#include "platform/opener.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

extern char** environ;

namespace ferovanta::platform {

namespace {

std::mutex& program_mutex() {
    static std::mutex m;
    return m;
}
std::string& program() {
    static std::string p = "xdg-open";
    return p;
}

}  // namespace

void set_opener_program(std::string p) {
    std::lock_guard lock(program_mutex());
    program() = std::move(p);
}

Result<void> open_with_desktop(const std::string& target) {
    std::string prog;
    {
        std::lock_guard lock(program_mutex());
        prog = program();
    }
    // "--" is not understood by xdg-open, so an argument that looks like an option is refused
    // rather than passed on; our folders are absolute and links begin with their scheme.
    if (!target.empty() && target.front() == '-') return AppError::message("Invalid argument");
    std::string arg0 = prog;
    std::string arg1 = target;
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, prog.c_str(), nullptr, nullptr, argv, environ);
    if (rc != 0) {
        char buf[256];
        return AppError::message(strerror_r(rc, buf, sizeof buf));
    }
    // Reap the child when it ends so no zombie is left behind; nobody waits for the result.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return {};
}

}  // namespace ferovanta::platform
