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
// Whether the code point is one of the invisible marks that ride along with pasted or exported
// text: U+200B zero width space, U+2060 word joiner, U+FEFF byte-order mark.
bool is_invisible_mark(char32_t cp);
// The form under which two bill or invoice numbers are the same number: White_Space and the
// invisible marks trimmed at both ends as one set, then ASCII letters in lower case (the letters
// SQLite's NOCASE folds). Empty for a blank number. The purchases table keeps it beside the
// number as typed, so the duplicate checks read an index.
std::string bill_number_key(std::string_view number);
// A bill number as a message names it: control characters (C0, DEL, C1) left out wherever they
// stand, then trimmed as bill_number_key trims; letter case kept.
std::string bill_number_shown(std::string_view number);
// The text as valid UTF-8: each ill-formed part (the longest start of a sequence that could still
// have been valid, else one byte) becomes U+FFFD. A file name is bytes on Linux, a reply is JSON.
std::string utf8_lossy(std::string_view text);
// A signed 64-bit decimal integer as the settings table keeps times and counts: Unicode White_Space
// around it allowed, one optional leading "+" or "-", then ASCII digits only; none otherwise or
// beyond the signed 64-bit range.
std::optional<std::int64_t> parse_decimal_i64(std::string_view text);
// Whether two texts are equal with ASCII letters compared without case (header names, words in
// settings and the environment).
bool iequals(std::string_view a, std::string_view b);

}  // namespace ferovanta::util
