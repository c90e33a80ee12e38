// Plain number texts for files and messages: no grouping, no currency sign, no locale. The CSV
// exports and the validation messages write amounts and quantities through these.
#pragma once

#include <cstdint>
#include <string>

namespace ferovanta::format {

// Paise as rupees with two decimals: 123456 gives 1234.56, -5 gives -0.05.
std::string paise(std::int64_t amount);

// Thousandths as units, the fraction only when there is one and without trailing zeros:
// 1500 gives 1.5, 2000 gives 2, 1 gives 0.001, -250 gives -0.25.
std::string quantity_milli(std::int64_t quantity);

}  // namespace ferovanta::format
