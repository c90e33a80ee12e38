/*
 * Turns a holding and one movement into the rate, values, balance and new average that the ledger
 * stores. Posting passes each movement's resulting balance and average into the next call, so a
 * re-cost must go in ledger order. Products are formed in 128 bits, and a result that does not fit
 * 64 bits becomes an error.
 */
#include "services/stock/costing.hpp"

#include <cstdint>

namespace ferovanta::services::stock {

namespace {

using i128 = __int128;

constexpr i128 kI64Min = INT64_MIN;
constexpr i128 kI64Max = INT64_MAX;

// Leaves `out` untouched when the value does not fit.
bool narrow(i128 v, std::int64_t& out) {
    if (v < kI64Min || v > kI64Max) return false;
    out = static_cast<std::int64_t>(v);
    return true;
}

AppError too_large() { return AppError::message(std::string(kFiguresTooLargeMessage)); }

// (numerator × 1000 + divisor / 2) / divisor: the nearest paisa, halves up for positive figures.
bool average_of(i128 numerator, std::int64_t divisor, std::int64_t& out) {
    const i128 d = divisor;
    return narrow((numerator * 1000 + d / 2) / d, out);
}

}  // namespace

Result<CostedMovement> cost_movement(std::int64_t quantity, std::int64_t average, CostingKind costing,
                                     std::int64_t quantity_in, std::int64_t quantity_out, std::int64_t rate) {
    CostedMovement c;
    if (quantity_in > 0) {
        const std::int64_t q = quantity_in;
        // Only a Fixed receipt brings its own rate; any other kind comes in at the running average
        // and leaves `rate` unread.
        c.rate = costing == CostingKind::Fixed ? rate : average;
        // Negative stock carries no value into the new average.
        const std::int64_t held = quantity > 0 ? quantity : 0;
        std::int64_t base = 0;
        std::int64_t held_value = 0;
        std::int64_t sum = 0;
        if (__builtin_add_overflow(held, q, &base)) return too_large();
        if (!narrow(static_cast<i128>(q) * c.rate / 1000, c.value_in)) return too_large();
        if (!narrow(static_cast<i128>(held) * average / 1000, held_value)) return too_large();
        if (__builtin_add_overflow(held_value, c.value_in, &sum)) return too_large();
        // 2.000 held at 500 plus 1.000 in at 800 is 1800 paise over 3.000, an average of 600.
        // `base` is at least `q`, so the divisor is never zero.
        if (!average_of(sum, base, c.average_cost_after)) return too_large();
        // The balance uses the real quantity, not `held`: 3.000 into −1.000 leaves 2.000.
        if (__builtin_add_overflow(quantity, q, &c.balance_quantity)) return too_large();
        c.value_out = 0;
        return c;
    }
    const std::int64_t p = quantity_out;
    if (__builtin_sub_overflow(quantity, p, &c.balance_quantity)) return too_large();
    c.value_in = 0;
    if (costing == CostingKind::Reverse) {
        c.rate = rate;
        if (!narrow(static_cast<i128>(p) * rate / 1000, c.value_out)) return too_large();
        // Taking 1.000 at 800 back out of 3.000 at 600 leaves 1000 paise over 2.000, an average of
        // 500.
        if (quantity > 0 && c.balance_quantity > 0) {
            i128 left = static_cast<i128>(quantity) * average / 1000 - c.value_out;
            // Taking out more value than was held leaves the remaining stock at no cost.
            if (left < 0) left = 0;
            if (!average_of(left, c.balance_quantity, c.average_cost_after)) return too_large();
        } else {
            // With no stock before or after there is nothing to divide by, so the last average
            // carries on.
            c.average_cost_after = average;
        }
        return c;
    }
    c.rate = average;
    if (!narrow(static_cast<i128>(p) * average / 1000, c.value_out)) return too_large();
    c.average_cost_after = average;
    return c;
}

Result<std::int64_t> stock_value(std::int64_t quantity, std::int64_t average) {
    std::int64_t v = 0;
    if (!narrow(static_cast<i128>(quantity) * average / 1000, v))
        return AppError::message(std::string(kStockValueTooLargeMessage));
    return v;
}

}  // namespace ferovanta::services::stock
