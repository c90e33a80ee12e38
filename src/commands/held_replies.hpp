// Long answers kept in the core for the page to fetch as bytes. A reply of a hundred million
// characters handed through the script-message bridge becomes one string in the window's own
// JavaScript context, copied and sent to the page's process while the window waits; fetched as a
// response body it streams instead. The page gets a short name in its place and fetches the text
// under the app's own address once.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace ferovanta::commands {

class HeldReplies {
public:
    using Clock = std::chrono::steady_clock;

    // Answers longer than this go the long way; anything shorter is cheaper as it is.
    static constexpr std::size_t kHoldAbove = std::size_t{1} << 20;
    // The page asks for a held answer as soon as it has its name; one never asked for (the page
    // went away meanwhile) is dropped after this.
    static constexpr std::chrono::seconds kKeepFor{60};

    explicit HeldReplies(Clock::duration keep_for = kKeepFor) : keep_for_(keep_for) {}

    // Keeps `text` (taken over) and answers the name to take it by: random, so that nothing but
    // the page that was given it can ask for it. When no random name could be made it answers
    // empty and leaves `text` alone, for the caller to answer the usual way.
    std::string hold(std::string& text, Clock::time_point now = Clock::now());
    // The text held under `name`, once: a second take, an unknown name, or a name held longer than
    // the keeping time answers nothing.
    std::optional<std::string> take(std::string_view name, Clock::time_point now = Clock::now());
    // Frees what waited past the keeping time.
    void drop_expired(Clock::time_point now = Clock::now());
    std::size_t size() const;

private:
    struct Held {
        std::string text;
        Clock::time_point until;
    };
    mutable std::mutex mutex_;
    Clock::duration keep_for_;
    std::map<std::string, Held, std::less<>> held_;
};

// The address path a held answer is fetched under, below the app's own origin.
inline constexpr std::string_view kHeldReplyPath = "/__reply/";

// What the page receives in place of a held answer: {"held":"<path>"}.
std::string held_marker(std::string_view name);

}  // namespace ferovanta::commands
