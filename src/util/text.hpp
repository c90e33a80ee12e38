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
// Whether the code point is a control character (general category Cc: C0, DEL, C1).
bool is_control(char32_t cp);
// Whether the code point is in Unicode's Default_Ignorable_Code_Point set: the marks that ride
// along invisibly with pasted or exported text (U+200B..U+200F, U+2060.., U+FEFF, U+00AD, ...).
bool is_default_ignorable(char32_t cp);
// The form under which two bill or invoice numbers are the same number: White_Space, control
// characters and default-ignorable code points trimmed at both ends as one set, then ASCII letters
// in lower case (the letters SQLite's NOCASE folds). Empty for a blank number. The purchases table
// keeps it beside the number as typed, so the duplicate checks read an index.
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
