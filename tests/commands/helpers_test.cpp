/*
 * Checks the small helpers that other code leans on: the text and JSON forms of errors, trimming
 * of optional text, the data folder and the clock. The error tests fix exact wording, since the
 * same text is shown and sent as JSON. The folder test changes environment variables of the whole
 * process, so its steps depend on their order.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "error.hpp"
#include "util/data_dir.hpp"
#include "util/text.hpp"
#include "util/time.hpp"

using namespace ferovanta;

// Init, database and io errors get a prefix, while message and unsupported errors show their text
// as given. The JSON message must equal the display text, prefix included.
TEST(AppErrorForm, DisplayCodeAndJson) {
    struct Case {
        AppError error;
        const char* display;
        const char* code;
    };
    const Case cases[] = {
        {AppError::message("Quantity must be positive"), "Quantity must be positive", "MESSAGE"},
        {AppError::init("no folder"), "Initialization error: no folder", "INIT"},
        {AppError::database("UNIQUE constraint failed: units.name"),
         "Database error: UNIQUE constraint failed: units.name", "DATABASE"},
        {AppError::no_rows(), "Database error: Query returned no rows", "DATABASE"},
        {AppError::io(2), "Filesystem error: No such file or directory (os error 2)", "IO"},
        {AppError::unsupported("This feature is not available yet."), "This feature is not available yet.",
         "UNSUPPORTED"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.display(), c.display);
        const auto j = c.error.to_json();
        EXPECT_EQ(j, (nlohmann::ordered_json{{"code", c.code}, {"message", c.display}}));
        EXPECT_EQ(j.size(), 2u);
    }
    EXPECT_EQ(AppError::message("x").debug(), "Message(\"x\")");
}

TEST(AppErrorForm, EnsureKeepsTheMessageUnchanged) {
    EXPECT_TRUE(error::ensure(true, "never built").ok());
    // The spaces at both ends are deliberate: they show that the text is not trimmed on its way
    // into the error.
    const Status s = error::ensure(false, "  Line 1: quantity must be more than zero  ");
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error(), AppError::message("  Line 1: quantity must be more than zero  "));
}

TEST(TrimOptional, UnicodeWhiteSpace) {
    using O = std::optional<std::string>;
    // Text with nothing left after trimming becomes none, not an empty string; white space between
    // words stays.
    const std::pair<O, O> cases[] = {
        {std::nullopt, std::nullopt},
        {O(""), std::nullopt},
        {O("   "), std::nullopt},
        {O("\t\r\n\t"), std::nullopt},
        {O("\xC2\xA0\xE3\x80\x80"), std::nullopt},  // no-break space, ideographic space
        {O("  Ravi Traders "), O("Ravi Traders")},
        {O("\xE2\x80\x83M8 bolt\xE2\x80\xA8"), O("M8 bolt")},  // em space, line separator
        {O("a  b"), O("a  b")},
        {O("\xE2\x80\x8B" "x"), O("\xE2\x80\x8B" "x")},  // zero-width space is not white space
        {O("कील "), O("कील")},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(util::trim_optional(in), want) << in.value_or("<none>");
}

TEST(AppDataDir, FollowsXdgDataHome) {
    const char* old = std::getenv("XDG_DATA_HOME");
    // Copied because a later setenv may invalidate the pointer from getenv; afterwards `old` is
    // only tested for null.
    const std::string saved = old ? old : "";
    setenv("XDG_DATA_HOME", "/tmp/fv-xdg", 1);
    auto dir = util::app_data_dir();
    ASSERT_TRUE(dir.ok());
    EXPECT_EQ(dir->string(), "/tmp/fv-xdg/in.ferovanta.desktop");
    // The second call must see the new values, so the folder has to be worked out afresh each
    // time.
    setenv("XDG_DATA_HOME", "relative/path", 1);  // not absolute: ignored
    setenv("HOME", "/home/shop", 1);
    dir = util::app_data_dir();
    ASSERT_TRUE(dir.ok());
    EXPECT_EQ(dir->string(), "/home/shop/.local/share/in.ferovanta.desktop");
    if (old) setenv("XDG_DATA_HOME", saved.c_str(), 1); else unsetenv("XDG_DATA_HOME");
}

TEST(Clock, MillisAreAfterTheProjectStarted) {
    const auto a = unix_now_millis();
    const auto b = unix_now_millis();
    EXPECT_GT(a, 1'700'000'000'000);  // later than November 2023
    EXPECT_GE(b, a);
    // Seconds are read first, so the later millis cannot be behind. If the second turns between
    // the reads, s may be 10 and m 11000, which is why a gap of one is allowed.
    const auto s = unix_now_secs();
    const auto m = unix_now_millis();
    EXPECT_LE(s, m / 1000);
    EXPECT_GE(s + 1, m / 1000);
}
