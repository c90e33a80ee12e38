#pragma once

#include <cstdint>
#include <string>

namespace ferovanta {

// Milliseconds since the Unix epoch (UTC), truncated; a clock at or before 1970 reads 0.
std::int64_t unix_now_millis();
// Seconds since the Unix epoch (UTC); a clock at or before 1970 reads 0.
std::int64_t unix_now_secs();
// The UTC calendar date of a Unix-millisecond instant, "YYYY-MM-DD" (days counted by floor, so an
// instant before 1970 falls on the day it lies in).
std::string utc_date_of_millis(std::int64_t millis);

}  // namespace ferovanta
