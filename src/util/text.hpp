// Text cleaning shared by the commands and the services below them.
#pragma once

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
// The text as valid UTF-8: each ill-formed part (the longest start of a sequence that could still
// have been valid, else one byte) becomes U+FFFD. A file name is bytes on Linux, a reply is JSON.
std::string utf8_lossy(std::string_view text);

}  // namespace ferovanta::util
