// Text cleaning shared by the commands and the services below them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ferovanta::util {

// Optional text inputs: trimmed of Unicode White_Space at both ends; blank becomes absent.
std::optional<std::string> trim_optional(const std::optional<std::string>& value);
// Trims Unicode White_Space at both ends of UTF-8 text.
std::string trim_ws(std::string_view text);
// Whether the code point is in Unicode's White_Space set.
bool is_white_space(char32_t cp);
// A signed 64-bit decimal integer as the settings table keeps times and counts: Unicode White_Space
// around it allowed, one optional leading "+" or "-", then ASCII digits only; none otherwise or
// beyond the signed 64-bit range.
std::optional<std::int64_t> parse_decimal_i64(std::string_view text);

}  // namespace ferovanta::util
