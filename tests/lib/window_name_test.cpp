#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "lib/leftovers.hpp"
#include "lib/window_name.hpp"
#include "platform/quit_signals.hpp"
#include "test_support/temp_dir.hpp"

using namespace ferovanta;
using namespace std::chrono_literals;
using lib::ClaimOutcome;
using test_support::TempDir;

namespace {

// Short enough for a test, in the same proportions as the program's.
lib::ClaimTimings quick() {
    lib::ClaimTimings t;
    t.answer = 300ms;
    t.moment = 100ms;
    t.finishing = 5s;
    t.unanswered = 300ms;
    t.step = 10ms;
    return t;
}

// A socket on an abstract name, as something that is not a window of ours might hold it.
int bind_abstract(const std::string& name, bool listening) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path + 1, name.data(), name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), length), 0) << std::strerror(errno);
    if (listening) {
        EXPECT_EQ(::listen(fd, 4), 0);
    }
    return fd;
}

// Accepts on `listener` until `stop`, and to each connection either answers as the window does or
// hangs up at once.
std::thread serve(int listener, std::atomic<bool>& stop, bool answer, std::atomic<int>* requests = nullptr) {
    return std::thread([=, &stop] {
        while (!stop) {
            pollfd p{listener, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0) continue;
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            if (answer) {
                char buffer[600] = {};
                pollfd r{fd, POLLIN, 0};
                if (::poll(&r, 1, 1000) > 0 && ::recv(fd, buffer, sizeof buffer - 1, 0) > 0 &&
                    std::string(buffer).rfind(std::string(lib::kPresentRequest), 0) == 0) {
                    if (requests != nullptr) ++*requests;
                    (void)::send(fd, lib::kPresentedAnswer.data(), lib::kPresentedAnswer.size(), MSG_NOSIGNAL);
                }
            }
            ::close(fd);
        }
    });
}

}  // namespace

TEST(WindowName, AFreeFolderIsClaimedAndALaterStartIsAnsweredByItsWindow) {
    TempDir dir;
    lib::WindowName first;
    ASSERT_EQ(first.claim(dir.path(), {}, quick()), ClaimOutcome::Claimed);
    ASSERT_GE(first.listener(), 0);
    std::atomic<bool> stop{false};
    std::atomic<int> requests{0};
    std::thread window = serve(first.listener(), stop, true, &requests);

    lib::WindowName second;
    EXPECT_EQ(second.claim(dir.path(), {}, quick()), ClaimOutcome::Presented);
    EXPECT_EQ(second.listener(), -1);
    EXPECT_EQ(requests.load(), 1);
    stop = true;
    window.join();

    // Another data folder has a window of its own.
    TempDir other;
    lib::WindowName elsewhere;
    EXPECT_EQ(elsewhere.claim(other.path(), {}, quick()), ClaimOutcome::Claimed);
}

// A name held by something that never answers stops no start for good: past a short wait, the
// run lock decides.
TEST(WindowName, ANameNobodyAnswersOnLeavesTheDecisionToTheRunLock) {
    enum class Holder { BoundNotListening, ListeningSilent, HangsUpAtOnce };
    struct Case {
        const char* what;
        Holder holder;
        bool run_lock_held;
        ClaimOutcome expected;
    };
    const Case cases[] = {
        {"bound without listening, folder free", Holder::BoundNotListening, false, ClaimOutcome::Unguarded},
        {"bound without listening, folder held", Holder::BoundNotListening, true, ClaimOutcome::AlreadyOpen},
        {"listening in silence, folder free", Holder::ListeningSilent, false, ClaimOutcome::Unguarded},
        {"listening in silence, folder held", Holder::ListeningSilent, true, ClaimOutcome::AlreadyOpen},
        {"hanging up at once, folder free", Holder::HangsUpAtOnce, false, ClaimOutcome::Unguarded},
        {"hanging up at once, folder held", Holder::HangsUpAtOnce, true, ClaimOutcome::AlreadyOpen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const int held = bind_abstract(lib::window_socket_name(dir.path()), c.holder != Holder::BoundNotListening);
        std::atomic<bool> stop{false};
        std::thread hanging_up;
        if (c.holder == Holder::HangsUpAtOnce) hanging_up = serve(held, stop, false);
        std::shared_ptr<lib::DataFolderHold> run;
        if (c.run_lock_held) {
            run = lib::DataFolderHold::take(dir.path());
            run->share();
        }
        EXPECT_EQ(lib::DataFolderHold::held_by_another(dir.path()), c.run_lock_held);

        lib::WindowName start;
        EXPECT_EQ(start.claim(dir.path(), {}, quick()), c.expected);
        EXPECT_EQ(start.listener(), -1);
        stop = true;
        if (hanging_up.joinable()) hanging_up.join();
        ::close(held);
    }
}

// The first start holds the name and is busy starting (its loop does not answer yet) when it dies:
// the start that was asking it takes its place.
TEST(WindowName, AStartWhoseHolderDiesWhileAskedTakesTheFolder) {
    TempDir dir;
    auto first = std::make_unique<lib::WindowName>();
    ASSERT_EQ(first->claim(dir.path(), {}, quick()), ClaimOutcome::Claimed);
    auto run = lib::DataFolderHold::take(dir.path());

    lib::ClaimTimings patient = quick();
    patient.answer = 30s;  // it would wait this long for an answer that never comes
    std::atomic<bool> died{false};
    auto second = std::async(std::launch::async, [&] {
        lib::WindowName start;
        const ClaimOutcome outcome = start.claim(dir.path(), {}, patient);
        return std::make_pair(outcome, died.load() && start.listener() >= 0);
    });
    ASSERT_EQ(second.wait_for(300ms), std::future_status::timeout) << "the second start did not wait";
    died = true;
    run.reset();
    first.reset();
    const auto [outcome, after_the_death] = second.get();
    EXPECT_EQ(outcome, ClaimOutcome::Claimed);
    EXPECT_TRUE(after_the_death);
}

// The window went, its backup on exit runs: a start in that time holds the name at once, says
// after a moment that it waits, and goes on only once the closing copy has ended, the folder then
// free for its sweep and staged restore.
TEST(WindowName, AStartWaitsForTheCopyThatIsClosing) {
    TempDir dir;
    auto closing = std::make_unique<lib::WindowName>();
    ASSERT_EQ(closing->claim(dir.path(), {}, quick()), ClaimOutcome::Claimed);
    auto run = lib::DataFolderHold::take(dir.path());
    run->share();
    closing->give_up_for_closing();
    EXPECT_EQ(closing->listener(), -1);

    std::atomic<int> waiting{0};
    std::atomic<int> ticks{0};
    std::atomic<bool> ended{false};
    lib::ClaimHooks hooks;
    hooks.waiting = [&] { ++waiting; };
    hooks.tick = [&] { ++ticks; };
    auto later = std::async(std::launch::async, [&] {
        lib::WindowName start;
        const ClaimOutcome outcome = start.claim(dir.path(), hooks, quick());
        return std::make_pair(outcome, ended.load() && !lib::DataFolderHold::held_by_another(dir.path()));
    });
    ASSERT_EQ(later.wait_for(400ms), std::future_status::timeout) << "the start did not wait";
    EXPECT_EQ(waiting.load(), 1);
    EXPECT_GT(ticks.load(), 1);

    // The process ends: its run lock first, then its mark.
    ended = true;
    run.reset();
    closing.reset();
    const auto [outcome, folder_free] = later.get();
    EXPECT_EQ(outcome, ClaimOutcome::Claimed);
    EXPECT_TRUE(folder_free);
    EXPECT_EQ(waiting.load(), 1);
}

// A copy that never finishes keeps no start out for good.
TEST(WindowName, ACopyThatNeverFinishesIsWaitedForOnlyAWhile) {
    TempDir dir;
    lib::WindowName closing;
    ASSERT_EQ(closing.claim(dir.path(), {}, quick()), ClaimOutcome::Claimed);
    closing.give_up_for_closing();
    lib::ClaimTimings t = quick();
    t.finishing = 300ms;
    std::atomic<int> waiting{0};
    lib::ClaimHooks hooks;
    hooks.waiting = [&] { ++waiting; };
    lib::WindowName start;
    EXPECT_EQ(start.claim(dir.path(), hooks, t), ClaimOutcome::Claimed);
    EXPECT_EQ(waiting.load(), 1);
}

// SIGTERM while a start waits ends the start (in a child process: the request lasts for the
// rest of the process).
TEST(WindowNameDeathTest, AQuitRequestEndsTheWait) {
    TempDir dir;
    EXPECT_EXIT(
        {
            platform::catch_quit_signals();
            lib::WindowName closing;
            if (closing.claim(dir.path(), {}, quick()) != ClaimOutcome::Claimed) std::_Exit(3);
            closing.give_up_for_closing();
            lib::ClaimTimings t = quick();
            t.finishing = 60s;
            lib::ClaimHooks hooks;
            hooks.waiting = [] { std::raise(SIGTERM); };
            lib::WindowName start;
            const ClaimOutcome outcome = start.claim(dir.path(), hooks, t);
            std::_Exit(outcome == ClaimOutcome::Stopped && start.listener() == -1 ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "");
}
