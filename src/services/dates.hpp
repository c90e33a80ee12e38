// Business dates: text "YYYY-MM-DD" that must be a real calendar date in 2000 or later. Dates that
// the books lock compares or that order the ledger pass this check before they are stored, so
// that text comparison and date order agree.
#pragma once

#include <string_view>

namespace ferovanta::services::validation {

// Exactly four digits, "-", two digits, "-", two digits; a real day of a real month; year >= 2000.
bool is_valid_date(std::string_view text);

// The answer for a non-blank date that is not such a date.
inline constexpr std::string_view kInvalidDateMessage = "Enter a real date (YYYY-MM-DD) from the year 2000 on";

}  // namespace ferovanta::services::validation
