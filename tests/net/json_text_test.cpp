/*
 * Pins down how JSON text becomes either a document or a reason with its line and column. The
 * refusal cases go through refusal(), which folds both outcomes into one string; the others open
 * the document and ask it for values and repeated keys. Columns start at 1 and name the last
 * character looked at, so empty text gives column 0.
 */
#include "net/json_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ferovanta::net {
namespace {

// Answers "(read)" for a document and the reason otherwise, so one string comparison covers both
// outcomes.
std::string refusal(std::string_view text) {
    auto read = read_json_text(text);
    if (std::holds_alternative<JsonDocument>(read)) return "(read)";
    return std::get<std::string>(read);
}

TEST(JsonText, RefusesWhatIsNotExactlyOneValue) {
    struct Case {
        std::string text;
        std::string reason;
    };
    const Case cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"   \n ", "EOF while parsing a value at line 2 column 1"},
        {R"({"version":"1.0.0"} x)", "trailing characters at line 1 column 21"},
        {R"({"version":"1.0.0"}{})", "trailing characters at line 1 column 20"},
        {"{\"a\":1,\n\"b\":2}\n\n  ]", "trailing characters at line 4 column 3"},
        {R"({"version":"1.0.0")", "EOF while parsing a value at line 1 column 18"},
        {R"({"version":1.0.0})", "(syntax)"},
    };
    for (const auto& c : cases) {
        const std::string got = refusal(c.text);
        // A marker of this table: the text must be refused, but the wording is left open.
        if (c.reason == "(syntax)") {
            EXPECT_NE(got, "(read)") << c.text;
        } else {
            EXPECT_EQ(got, c.reason) << c.text;
        }
    }
}

TEST(JsonText, ANumberNoDoubleHoldsIsAReasonNotAnException) {
    const std::string digits400(400, '9');
    struct Case {
        std::string text;
        std::string reason;
    };
    // The column is that of the number's last digit: two spaces and 400 digits end at 402, a
    // bracket and 400 digits at 401.
    const Case cases[] = {
        {"1e400", "number out of range at line 1 column 5"},
        {"-1e400", "number out of range at line 1 column 6"},
        {R"({"version":"1.0.0","unread":1e400})", "number out of range at line 1 column 33"},
        {"{\"a\":[1,\n  " + digits400 + "]}", "number out of range at line 2 column 402"},
        {"[" + digits400 + "]", "number out of range at line 1 column 401"},
        {"-" + digits400, "number out of range at line 1 column 401"},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal(c.text), c.reason) << c.text.substr(0, 40);

    // Large but finite numbers, and integers past 64 bits that a double still holds, read.
    for (const std::string text : {"1e308", "-1e308", "18446744073709551616", "1e-400"}) {
        EXPECT_EQ(refusal(text), "(read)") << text;
    }
}

TEST(JsonText, WhiteSpaceAroundTheValueIsFine) {
    auto read = read_json_text(" \n\t{\"version\": \"1.0.0\"}\r\n ");
    // gtest evaluates the streamed part only when the assertion fails; on a document std::get
    // would throw.
    ASSERT_TRUE(std::holds_alternative<JsonDocument>(read)) << std::get<std::string>(read);
    EXPECT_EQ(std::get<JsonDocument>(read).value.at("version"), "1.0.0");
}

TEST(JsonText, RepeatedKeysAreListedWithTheirObjectAndPlace) {
    const std::string text = "{\"version\":\"1\",\"extra\":1,\"extra\":2,\n"
                             "\"linux\":{\"url\":\"a\",\"url\":\"b\"},\"items\":[{},{\"k\":1,\"k\":2}],\"version\":\"2\"}";
    auto read = read_json_text(text);
    ASSERT_TRUE(std::holds_alternative<JsonDocument>(read)) << std::get<std::string>(read);
    const auto& doc = std::get<JsonDocument>(read);
    // The last value is the one kept.
    EXPECT_EQ(doc.value.at("version"), "2");
    EXPECT_EQ(doc.repeated_field("", {"version", "released"}), "duplicate field `version` at line 2 column 66");
    EXPECT_EQ(doc.repeated_field("", {"released"}), std::nullopt);
    EXPECT_EQ(doc.repeated_key(""), "duplicate field `extra` at line 1 column 32");
    EXPECT_EQ(doc.repeated_field("/linux", {"url"}), "duplicate field `url` at line 2 column 24");
    EXPECT_EQ(doc.repeated_key("/items/1"), "duplicate field `k` at line 2 column 52");
    EXPECT_EQ(doc.repeated_key("/items/0"), std::nullopt);
}

TEST(JsonText, DeepNestingIsRefusedWhileReading) {
    const std::string fine = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
    EXPECT_EQ(refusal(fine), "(read)");
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // Reading stops at the first bracket past the limit, long before the text turns to closing
    // brackets.
    EXPECT_EQ(refusal(deep), "recursion limit exceeded at line 1 column " + std::to_string(kMaxJsonDepth + 1));
}

TEST(JsonText, InvalidUtf8IsRefused) { EXPECT_NE(refusal("{\"version\":\"\xff\"}"), "(read)"); }

}  // namespace
}  // namespace ferovanta::net
