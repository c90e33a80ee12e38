// Plain number texts for files and messages: no grouping, no currency sign, no locale. The CSV
// exports and the validation messages write amounts and quantities through these.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ferovanta::format {

// Paise as rupees with two decimals: 123456 gives 1234.56, -5 gives -0.05.
std::string paise(std::int64_t amount);

// Thousandths as units, the fraction only when there is one and without trailing zeros:
// 1500 gives 1.5, 2000 gives 2, 1 gives 0.001, -250 gives -0.25.
std::string quantity_milli(std::int64_t quantity);

// Hundredths of a percent as a rate without a percent sign: 1800 gives 18, 250 gives 2.5, 5 gives
// 0.05. Any 64-bit value is written; a negative one gets a minus sign.
std::string percent_bp(std::int64_t rate);

// A stored "YYYY-MM-DD" as the GST returns want it, "05-Apr-2024". Only the month is checked;
// text it cannot read comes back unchanged, and anything after the day is dropped.
std::string gst_date(std::string_view date);

// A state code as "27-Maharashtra"; a code the state table does not know comes back unchanged,
// and none is the empty text.
std::string place_of_supply(const std::optional<std::string>& code);

}  // namespace ferovanta::format
