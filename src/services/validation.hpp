// The GST state table and the checks that decide whether a GSTIN, a state code, a PIN code and an
// e-mail address may be stored. The company profile and the party records run their input
// through these before anything is written; the GSTIN, state code and PIN code are rewritten into
// the one form the books keep.
//
// Every routine is pure. Callers pass optional texts through util::trim_optional first, so
// absent and blank arrive alike as absent; nothing here trims.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "error.hpp"
#include "services/dates.hpp"

namespace ferovanta::services::gst {

// Fixed, in this order; "96" and "97" are codes that no GSTIN of a shop carries but a party's
// place of supply may.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 38> GST_STATE_NAMES{{
    {"01", "Jammu and Kashmir"},
    {"02", "Himachal Pradesh"},
    {"03", "Punjab"},
    {"04", "Chandigarh"},
    {"05", "Uttarakhand"},
    {"06", "Haryana"},
    {"07", "Delhi"},
    {"08", "Rajasthan"},
    {"09", "Uttar Pradesh"},
    {"10", "Bihar"},
    {"11", "Sikkim"},
    {"12", "Arunachal Pradesh"},
    {"13", "Nagaland"},
    {"14", "Manipur"},
    {"15", "Mizoram"},
    {"16", "Tripura"},
    {"17", "Meghalaya"},
    {"18", "Assam"},
    {"19", "West Bengal"},
    {"20", "Jharkhand"},
    {"21", "Odisha"},
    {"22", "Chhattisgarh"},
    {"23", "Madhya Pradesh"},
    {"24", "Gujarat"},
    {"26", "Dadra and Nagar Haveli and Daman and Diu"},
    {"27", "Maharashtra"},
    {"29", "Karnataka"},
    {"30", "Goa"},
    {"31", "Lakshadweep"},
    {"32", "Kerala"},
    {"33", "Tamil Nadu"},
    {"34", "Puducherry"},
    {"35", "Andaman and Nicobar Islands"},
    {"36", "Telangana"},
    {"37", "Andhra Pradesh"},
    {"38", "Ladakh"},
    {"96", "Outside India (export)"},
    {"97", "Other Territory"},
}};

// The name for a code that equals a table code byte for byte ("7" and " 07" find nothing).
std::optional<std::string_view> state_name(std::string_view code);

}  // namespace ferovanta::services::gst

namespace ferovanta::services::validation {

// "Kerala (32)" for a known code, the code unchanged otherwise.
std::string state_label(std::string_view code);

// Normalises the GSTIN (white space removed anywhere, a-z upper-cased), checks it, pads a
// one-digit state code, fills the state code in from the GSTIN, refuses a disagreement, and sets
// the state name from the table whenever a state code is known.
Status validate_gst_identity(std::optional<std::string>& gstin, std::optional<std::string>& state_code,
                             std::optional<std::string>& state);

// Removes white space anywhere in the code, then requires six digits, the first not 0.
Status validate_pincode(std::optional<std::string>& pincode);

// A deliberately loose shape test: something@domain.tld with no white space.
Status validate_email(const std::optional<std::string>& email);

// How many characters (Unicode code points) the UTF-8 text holds; an ill-formed byte counts as one.
std::size_t count_characters(std::string_view text);
// The text's first `n` characters, never a character cut in two.
std::string_view first_characters(std::string_view text, std::size_t n);
// The length check of a record's text, against its cap in services/limits.hpp: "{label} can't be
// longer than {cap} characters" when the text holds more. Absent text always fits. Pure, so it
// runs before anything is locked.
Status ensure_fits(std::string_view label, std::optional<std::string_view> text, std::size_t cap);

// Whether the UTF-8 text holds any Unicode White_Space character.
bool contains_white_space(std::string_view text);
// The text with every Unicode White_Space character removed.
std::string remove_white_space(std::string_view text);

}  // namespace ferovanta::services::validation
