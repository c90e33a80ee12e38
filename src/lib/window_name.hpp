// One window per data folder, as desktop programs are: a second start on a folder whose window is
// open brings that window to the front and ends, before it touches anything in the folder (no
// migrations, no sweep, no restore). Windows on other data folders are not affected, and the test
// server, which has no window, may run beside one.
//
// The running window listens on an abstract local socket named after the data folder (the owner
// mark of backup/local.hpp); the kernel releases the name when the process ends, however it ends.
// A window that is closing gives its name up as the window goes and keeps a second name, its
// closing mark, until the process ends: its backup on exit may take seconds on a large book, and a
// start in that time waits for it rather than being told that a window it cannot see is open.
//
// Only the start decides here; answering later starts is the window's (src/shell).
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace ferovanta::lib {

// A later start asks "present", optionally followed by a space and its start-up notification id,
// then a newline; the window answers "presented\n" once it is in front.
inline constexpr std::string_view kPresentRequest = "present";
inline constexpr std::string_view kPresentedAnswer = "presented\n";
// A request is one short line; a peer that sends more is not one of ours.
inline constexpr std::size_t kMaxPresentRequest = 512;
// Later starts being answered at one time; more are turned away unanswered.
inline constexpr int kMaxPendingStarts = 16;

// The abstract socket names (without the leading NUL) of the window of `data_dir` and of a copy
// that is finishing on it.
std::string window_socket_name(const std::filesystem::path& data_dir);
std::string closing_socket_name(const std::filesystem::path& data_dir);

struct ClaimTimings {
    // The window answers from its event loop, which a long command or a start-up's migrations may
    // hold for a while.
    std::chrono::milliseconds answer{10'000};
    // A wait for a finishing copy longer than this is said.
    std::chrono::milliseconds moment{1'000};
    // A copy that finishes for longer than this (a pen drive that hangs under its last copy) no
    // longer keeps a start waiting: the run lock then decides what the start may do.
    std::chrono::milliseconds finishing{60'000};
    // How long a name bound by something that does not answer is tried again before the run lock
    // decides: a window is between binding and listening for an instant only.
    std::chrono::milliseconds unanswered{2'000};
    std::chrono::milliseconds step{50};
};

enum class ClaimOutcome {
    Claimed,      // this start holds the name; it goes on and answers later starts
    Unguarded,    // no window of ours holds the folder, but the name cannot be had: go on without it
    Presented,    // the window open on the folder came to the front: this start ends
    AlreadyOpen,  // a window of ours holds the folder (its run lock) and could not be reached
    Stopped,      // SIGTERM or SIGINT came while this start waited: it ends
};

struct ClaimHooks {
    // Once, when the wait for a copy that is finishing has lasted a moment.
    std::function<void()> waiting;
    // At every step of that wait (the window keeps its notice painted).
    std::function<void()> tick;
};

class WindowName {
public:
    WindowName() = default;
    ~WindowName();
    WindowName(const WindowName&) = delete;
    WindowName& operator=(const WindowName&) = delete;

    // Claims `data_dir` for this process's window, or finds who holds it. Ends early on SIGTERM or
    // SIGINT (platform/quit_signals.hpp).
    ClaimOutcome claim(const std::filesystem::path& data_dir, const ClaimHooks& hooks = {},
                       const ClaimTimings& timings = {});

    // After Claimed: the listening socket, on which later starts ask; -1 otherwise.
    int listener() const { return listener_; }

    // The window is going (after a claim that let the start go on): the name is given up at once
    // (later starts that asked are turned away and try again), and the closing mark is held until
    // the process ends.
    void give_up_for_closing();

private:
    std::filesystem::path data_dir_;
    int listener_ = -1;
    int closing_ = -1;
};

}  // namespace ferovanta::lib
