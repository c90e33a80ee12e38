#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "services/format.hpp"

namespace {

using ferovanta::format::paise;
using ferovanta::format::quantity_milli;

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

TEST(FormatPaise, RupeesWithTwoDecimals) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0.00"},     {5, "0.05"},       {100, "1.00"},     {123456, "1234.56"}, {10050, "100.50"},
        {-5, "-0.05"},   {-1500, "-15.00"}, {-100, "-1.00"},   {99, "0.99"},        {10, "0.10"},
        {kMax, "92233720368547758.07"},     {kMin, "-92233720368547758.08"},
    };
    for (const auto& [v, text] : cases) EXPECT_EQ(paise(v), text) << v;
}

TEST(FormatQuantity, UnitsWithoutTrailingZeros) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0"},       {1000, "1"},     {1500, "1.5"},  {1250, "1.25"},    {1005, "1.005"},
        {10, "0.01"},   {1, "0.001"},    {100, "0.1"},   {1010, "1.01"},    {-2500, "-2.5"},
        {-250, "-0.25"}, {2000, "2"},    {-1, "-0.001"}, {1234567, "1234.567"},
        {kMax, "9223372036854775.807"},  {kMin, "-9223372036854775.808"},
    };
    for (const auto& [v, text] : cases) EXPECT_EQ(quantity_milli(v), text) << v;
}

}  // namespace
