/*
 * Runs parse_decimal_i64 over a table that pairs each text with the number it must give, or with
 * no value where it must be refused. One loop checks the table, so a new case is one more row. The
 * rows allow whitespace around the number, Unicode spaces included, but none after the sign or
 * between digits.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "util/text.hpp"

namespace {

using ferovanta::util::parse_decimal_i64;

TEST(ParseDecimalI64, OneOptionalSignThenDigitsWithinSixtyFourBits) {
    struct Case {
        std::string text;
        // No value means refused, which differs from zero: "-0" gives 0, while "-" and "" give
        // nothing.
        std::optional<std::int64_t> value;
    };
    const Case cases[] = {
        {"0", 0},
        {"1700000000", 1'700'000'000},
        {"+5", 5},
        {"-5", -5},
        {"+0", 0},
        {"-0", 0},
        {"007", 7},
        {" \t42\n", 42},
        {"\xC2\xA0" "42\xE3\x80\x80", 42},  // no-break space before, ideographic space after
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"+9223372036854775807", INT64_MAX},
        // More than one sign, in any mix, is refused rather than read as the last one.
        {"+-5", std::nullopt},
        {"-+5", std::nullopt},
        {"++5", std::nullopt},
        {"--5", std::nullopt},
        {"+-0", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"+ 5", std::nullopt},
        {"- 5", std::nullopt},
        {"5-", std::nullopt},
        {"5+", std::nullopt},
        {"1 000", std::nullopt},
        {"1.0", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {"\xD9\xA5", std::nullopt},  // an Arabic-Indic five is not an ASCII digit
        {"9223372036854775808", std::nullopt},
        {"+9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"99999999999999999999999", std::nullopt},
    };
    // EXPECT_EQ carries on after a failure, so one run shows every bad row; the added quotes make
    // blank texts visible.
    for (const Case& c : cases) EXPECT_EQ(parse_decimal_i64(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
