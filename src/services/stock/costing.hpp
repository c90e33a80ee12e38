// Weighted-average costing of one movement: pure integer arithmetic, no database.
//
// Every product of two figures is formed in 128 bits and every division truncates toward zero;
// where a rule rounds, it adds half the divisor first. A figure that would not fit the 64-bit
// columns is refused instead of wrapping.
#pragma once

#include <cstdint>
#include <string_view>

#include "error.hpp"
#include "services/stock/types.hpp"

namespace ferovanta::services::stock {

inline constexpr std::string_view kFiguresTooLargeMessage =
    "This movement's quantity or value is too large for the books to hold.";
inline constexpr std::string_view kStockValueTooLargeMessage =
    "This item's stock value would be too large for the books to hold.";

// Costs one movement against the holding before it: quantity on hand `quantity` (thousandths,
// may be negative) at average cost `average` (paise per base unit). A movement with a positive
// `quantity_in` is inward; every other one goes out by `quantity_out`.
Result<CostedMovement> cost_movement(std::int64_t quantity, std::int64_t average, CostingKind costing,
                                     std::int64_t quantity_in, std::int64_t quantity_out, std::int64_t rate);

// quantity × average / 1000, truncated toward zero (−1.500 at 3.33 holds −499 paise, not −500).
Result<std::int64_t> stock_value(std::int64_t quantity, std::int64_t average);

}  // namespace ferovanta::services::stock
