// The largest figures the books accept. They match the caps of the page's own inputs and keep
// every product of two figures, and the sums of a voucher, far inside 64 bits.
#pragma once

#include <cstdint>

namespace ferovanta::services::limits {

// ₹999,999,999.00
inline constexpr std::int64_t kMaxMoneyPaise = 99'999'999'900;
// 9,999,999.000 units
inline constexpr std::int64_t kMaxQuantityMilli = 9'999'999'000;
// 100.00 %
inline constexpr std::int64_t kMaxPercentBasis = 10'000;

inline bool money_in_range(std::int64_t paise) { return paise >= -kMaxMoneyPaise && paise <= kMaxMoneyPaise; }
inline bool quantity_in_range(std::int64_t milli) {
    return milli >= -kMaxQuantityMilli && milli <= kMaxQuantityMilli;
}

}  // namespace ferovanta::services::limits
