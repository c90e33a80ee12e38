// Process entry: prepare the main thread, then hand over to the window shell.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/quit_signals.hpp"
#include "shell/crash.hpp"
#include "shell/shell.hpp"

int main(int argc, char** argv) {
    // Before any thread: none may take SIGTERM or SIGINT with its default action.
    ferovanta::platform::catch_quit_signals();
    ferovanta::shell::prepare_main_thread();

    // GTK takes its own options out of argv; a restart starts with what the user gave.
    std::vector<std::string> original(argv, argv + argc);

    bool restart = false;
    const int code = ferovanta::shell::run(argc, argv, restart);
    if (!restart) return code;

    std::vector<char*> args;
    for (auto& a : original) args.push_back(a.data());
    args.push_back(nullptr);
    ::execv("/proc/self/exe", args.data());
    std::fprintf(stderr, "restart failed: %s (os error %d)\n", std::strerror(errno), errno);
    return 1;
}
