#pragma once

#include <cstdint>

namespace ferovanta {

// Milliseconds since the Unix epoch (UTC), truncated; a clock at or before 1970 reads 0.
std::int64_t unix_now_millis();
// Seconds since the Unix epoch (UTC); a clock at or before 1970 reads 0.
std::int64_t unix_now_secs();

}  // namespace ferovanta
