// Long answers the page fetches once: the text comes back whole to the first ask only, and what
// nobody asked for goes after its keeping time.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include <nlohmann/json.hpp>

#include "commands/held_replies.hpp"

namespace ferovanta::commands {
namespace {

using namespace std::chrono_literals;
using Clock = HeldReplies::Clock;

TEST(HeldReplies, GivesTheTextBackOnceToItsName) {
    HeldReplies held(60s);
    const auto t0 = Clock::time_point{} + 1h;
    std::string first = "{\"ok\":[" + std::string(3 << 20, ' ') + "]}";
    const std::string expected = first;
    std::string second = "{\"ok\":2}";

    const std::string a = held.hold(first, t0);
    const std::string b = held.hold(second, t0);
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_NE(a, b);
    EXPECT_EQ(held.size(), 2u);

    EXPECT_EQ(held.take("not-a-name", t0), std::nullopt);
    EXPECT_EQ(held.take(a, t0 + 1s), expected);
    EXPECT_EQ(held.take(a, t0 + 2s), std::nullopt) << "a held answer is given once";
    EXPECT_EQ(held.take(b, t0 + 3s), "{\"ok\":2}");
    EXPECT_EQ(held.size(), 0u);
}

TEST(HeldReplies, AnAnswerNobodyTookExpires) {
    HeldReplies held(60s);
    const auto t0 = Clock::time_point{} + 1h;
    std::string late = "late";
    std::string kept = "kept";
    std::string dropped = "dropped";
    const std::string late_name = held.hold(late, t0);
    const std::string kept_name = held.hold(kept, t0 + 30s);
    held.hold(dropped, t0);

    // Asked for after its time it is gone, and asking frees it.
    EXPECT_EQ(held.take(late_name, t0 + 61s), std::nullopt);
    EXPECT_EQ(held.size(), 2u);

    held.drop_expired(t0 + 61s);
    EXPECT_EQ(held.size(), 1u) << "only the answer held later stays";
    EXPECT_EQ(held.take(kept_name, t0 + 61s), "kept");
}

TEST(HeldReplies, ThePageIsToldWhereToFetchIt) {
    std::string text = "x";
    HeldReplies held;
    const std::string name = held.hold(text);
    const auto marker = nlohmann::json::parse(held_marker(name));
    ASSERT_TRUE(marker.is_object());
    EXPECT_EQ(marker.size(), 1u);
    EXPECT_EQ(marker["held"], std::string(kHeldReplyPath) + name);
}

}  // namespace
}  // namespace ferovanta::commands
