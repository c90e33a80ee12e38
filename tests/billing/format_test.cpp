/*
 * Tests the functions that turn stored integers, dates and state codes into display text. Amounts
 * are scaled integers (hundredths or thousandths), so the tables concentrate on signs, zeros and
 * the ends of the int64 range. Dates and state codes that cannot be translated come back as they
 * were given.
 */
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "services/format.hpp"

namespace {

using ferovanta::format::gst_date;
using ferovanta::format::paise;
using ferovanta::format::percent_bp;
using ferovanta::format::place_of_supply;
using ferovanta::format::quantity_milli;

// The two ends of the range matter because the magnitude of kMin does not fit in int64: negating
// it directly would overflow.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// Both decimals stay even when zero. For -5 the whole part is 0, which has no sign of its own, so
// the minus must be written separately to give -0.05.
TEST(FormatPaise, RupeesWithTwoDecimals) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0.00"},     {5, "0.05"},       {100, "1.00"},     {123456, "1234.56"}, {10050, "100.50"},
        {-5, "-0.05"},   {-1500, "-15.00"}, {-100, "-1.00"},   {99, "0.99"},        {10, "0.10"},
        {kMax, "92233720368547758.07"},     {kMin, "-92233720368547758.08"},
    };
    for (const auto& [v, text] : cases) EXPECT_EQ(paise(v), text) << v;
}

// The value counts thousandths. Trailing zeros go, inner ones stay: 1250 gives 1.25, 1005 gives
// 1.005, and 2000 loses the point as well.
TEST(FormatQuantity, UnitsWithoutTrailingZeros) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0"},       {1000, "1"},     {1500, "1.5"},  {1250, "1.25"},    {1005, "1.005"},
        {10, "0.01"},   {1, "0.001"},    {100, "0.1"},   {1010, "1.01"},    {-2500, "-2.5"},
        {-250, "-0.25"}, {2000, "2"},    {-1, "-0.001"}, {1234567, "1234.567"},
        {kMax, "9223372036854775.807"},  {kMin, "-9223372036854775.808"},
    };
    for (const auto& [v, text] : cases) EXPECT_EQ(quantity_milli(v), text) << v;
}

// The value counts hundredths of a percent, so 1805 gives 18.05 and 250 gives 2.5. No percent sign
// is added.
TEST(FormatPercent, RatesWithoutTrailingZerosOrSign) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0"},         {1800, "18"},     {10000, "100"},   {250, "2.5"},    {1250, "12.5"},
        {10, "0.1"},      {50, "0.5"},      {5, "0.05"},      {1234, "12.34"}, {1805, "18.05"},
        {-250, "-2.5"},   {-5, "-0.05"},    {kMax, "92233720368547758.07"},
        {kMin, "-92233720368547758.08"},
    };
    for (const auto& [v, text] : cases) EXPECT_EQ(percent_bp(v), text) << v;
}

// Text shorter than ten bytes, or with a month outside 01 to 12, comes back whole. The cut after
// the day must also not split a UTF-8 character.
TEST(FormatGstDate, DayMonthNameYearOrTheTextUnchanged) {
    const std::pair<const char*, const char*> cases[] = {
        {"2024-04-05", "05-Apr-2024"},
        {"2025-12-31", "31-Dec-2025"},
        {"2026-01-09", "09-Jan-2026"},
        {"2024-04-05T10:30", "05-Apr-2024"},  // the rest after the day is dropped
        {"2024/04/05", "05-Apr-2024"},        // separators and digits of day and year are not checked
        {"2024-13-01", "2024-13-01"},
        {"2024-00-01", "2024-00-01"},
        {"2024-4-5", "2024-4-5"},
        {"2024-4-05", "2024-4-05"},
        {"", ""},
        {"05-04-2024", "05-04-2024"},  // month "4-" is no number
        {"2024-04-0\xC3\xA9", "2024-04-0\xC3\xA9"},  // byte 10 inside a character
        {"2024-04-05\xC3\xA9", "05-Apr-2024"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(gst_date(in), out) << in;
}

// A code without a known name, such as 99, is returned bare. Codes are matched exactly, so " 27"
// with its leading blank finds no state.
TEST(FormatPlaceOfSupply, CodeAndStateNameOrTheCodeAsItIs) {
    const std::pair<std::optional<std::string>, const char*> cases[] = {
        {std::nullopt, ""}, {"", ""},   {"27", "27-Maharashtra"}, {"96", "96-Outside India (export)"},
        {"97", "97-Other Territory"}, {"7", "7"}, {"99", "99"}, {" 27", " 27"},
    };
    for (const auto& [code, text] : cases) EXPECT_EQ(place_of_supply(code), text) << code.value_or("none");
}

}  // namespace
