#include <gtest/gtest.h>
#include <poll.h>

#include <csignal>
#include <cstdlib>

#include "platform/quit_signals.hpp"

namespace {

bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
}

}  // namespace

// In a child process each: a request lasts for the rest of the process.
TEST(QuitSignalsDeathTest, TermAndIntAreNotedAndStayVisibleToEveryLoop) {
    for (const int sig : {SIGTERM, SIGINT}) {
        EXPECT_EXIT(
            {
                using namespace ferovanta::platform;
                catch_quit_signals();
                catch_quit_signals();  // a second call changes nothing
                const int fd = quit_descriptor();
                if (fd < 0 || quit_requested() || readable(fd)) std::_Exit(3);
                std::raise(sig);
                std::raise(sig);
                // Still readable after any number of looks: nobody drains it.
                const bool seen = quit_requested() && readable(fd) && readable(fd) && quit_descriptor() == fd;
                std::_Exit(seen ? 0 : 4);
            },
            ::testing::ExitedWithCode(0), "");
    }
}
