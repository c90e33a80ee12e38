/*
 * Checks a table of texts against is_valid_date, printing the text when an answer differs.
 */
#include <gtest/gtest.h>

#include "services/dates.hpp"

using ferovanta::services::validation::is_valid_date;

TEST(BusinessDates, OnlyRealDatesFrom2000) {
    // Leap centuries must divide by 400, so 2000 has a 29 February and 2100 has none. "+024-04-01"
    // has the right length but a sign among its digits.
    const std::pair<const char*, bool> cases[] = {
        {"2026-04-01", true},  {"2000-01-01", true},  {"2024-02-29", true},  {"2000-02-29", true},
        {"1999-12-31", false}, {"2023-02-29", false}, {"2100-02-29", false}, {"2024-4-1", false},
        {"2024-04-31", false}, {"2024-13-01", false}, {"2024-00-10", false}, {"2024-01-00", false},
        {"", false},           {"2024/04/01", false}, {"+024-04-01", false}, {"2024-04-01 ", false},
        {"２０２４-04-01", false}, {"20240401", false},
    };
    for (const auto& [text, ok] : cases) EXPECT_EQ(is_valid_date(text), ok) << text;
}
