/*
 * Pins the integer arithmetic behind stock values: how one movement turns a holding, a quantity
 * with an average cost, into a rate, a value in or out, a new balance and a new average.
 * Quantities are in thousandths and money in hundredths, so a value is quantity times rate divided
 * by 1000. The tables feed cost_movement directly, with no database, and compare either the five
 * resulting figures or the refusal. stock_value is checked apart because it refuses with a message
 * of its own, and the last test covers the text forms of the two kinds.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "services/stock/costing.hpp"
#include "services/stock/types.hpp"

using namespace ferovanta;
using namespace ferovanta::services::stock;

namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// quantity and average describe the holding before the movement; in, out and rate are the movement
// itself. The table of refusals leaves want empty, since a failed result has no figures to
// compare.
struct CostCase {
    const char* what;
    std::int64_t quantity, average;
    CostingKind costing;
    std::int64_t in, out, rate;
    CostedMovement want;  // rate, value in, value out, balance, average after
};

}  // namespace

TEST(StockPostingCosting, WeightedAverageCases) {
    // Averages round half up while values drop the fraction. Onto 10.000 at 50.00 come 5.000 at
    // 60.00: (50000 + 30000) * 1000 / 15000 gives 5333. Taking them out again leaves 79995 - 30000
    // = 49995 over 10.000, which is 4999.5 and so 5000. A negative holding brings no value into
    // the new average, and a reverse that takes out more value than is held leaves the average at
    // 0, not below it.
    const CostCase cases[] = {
        {"first movement, nothing held", 0, 0, CostingKind::Fixed, 10000, 0, 5000, {5000, 50000, 0, 10000, 5000}},
        {"inward onto a holding", 10000, 5000, CostingKind::Fixed, 5000, 0, 6000, {6000, 30000, 0, 15000, 5333}},
        {"reverse out at its own rate", 15000, 5333, CostingKind::Reverse, 0, 5000, 6000,
         {6000, 0, 30000, 10000, 5000}},
        {"average out", 15000, 5333, CostingKind::Average, 0, 4000, 0, {5333, 0, 21332, 11000, 5333}},
        {"inward onto negative stock", -2000, 5000, CostingKind::Fixed, 5000, 0, 6000, {6000, 30000, 0, 3000, 6000}},
        {"reverse out below zero keeps the average", 2000, 5000, CostingKind::Reverse, 0, 5000, 6000,
         {6000, 0, 30000, -3000, 5000}},
        {"reverse out of more value than held", 10000, 5000, CostingKind::Reverse, 0, 9000, 6000,
         {6000, 0, 54000, 1000, 0}},
        {"reverse out of an empty holding", 0, 5000, CostingKind::Reverse, 0, 1000, 6000, {6000, 0, 6000, -1000, 5000}},
        {"average inward ignores the rate given", 10000, 5000, CostingKind::Average, 5000, 0, 9999,
         {5000, 25000, 0, 15000, 5000}},
        {"fixed outward goes at the average", 10000, 5000, CostingKind::Fixed, 0, 2000, 7777,
         {5000, 0, 10000, 8000, 5000}},
        {"half a paisa rounds up", 1000, 100, CostingKind::Fixed, 1000, 0, 101, {101, 101, 0, 2000, 101}},
        {"values truncate", 1000, 100, CostingKind::Fixed, 1, 0, 999, {999, 0, 0, 1001, 100}},
        {"largest quantity at the largest price", 0, 0, CostingKind::Fixed, 9'999'999'000, 0, 99'999'999'900,
         {99'999'999'900, 999'999'899'000'000'100, 0, 9'999'999'000, 99'999'999'900}},
    };
    for (const auto& c : cases) {
        const auto got = cost_movement(c.quantity, c.average, c.costing, c.in, c.out, c.rate);
        ASSERT_TRUE(got.ok()) << c.what << ": " << got.error().display();
        EXPECT_EQ(got->rate, c.want.rate) << c.what;
        EXPECT_EQ(got->value_in, c.want.value_in) << c.what;
        EXPECT_EQ(got->value_out, c.want.value_out) << c.what;
        EXPECT_EQ(got->balance_quantity, c.want.balance_quantity) << c.what;
        EXPECT_EQ(got->average_cost_after, c.want.average_cost_after) << c.what;
    }
}

TEST(StockPostingCosting, FiguresBeyondSixtyFourBitsAreRefused) {
    // The rows overflow at different steps of the sum. In "held plus incoming value" both parts
    // fit, 8e18 and 2e18, but their total does not. The two balance rows use an average of 0, so
    // the values stay at 0 and it is the quantity that runs out of range.
    const CostCase cases[] = {
        {"value in", 0, 0, CostingKind::Fixed, kMax, 0, kMax, {}},
        {"held value", kMax / 2, kMax, CostingKind::Fixed, 1, 0, 0, {}},
        {"held plus incoming value", 4'000'000'000'000'000'000, 2000, CostingKind::Fixed, 1'000'000'000, 0,
         2'000'000'000'000, {}},
        {"balance in", kMax - 5, 0, CostingKind::Average, 10, 0, 0, {}},
        {"balance out", kMin + 5, 0, CostingKind::Average, 0, 10, 0, {}},
        {"value out at the rate", 0, 0, CostingKind::Reverse, 0, 1'000'000'000'000, 1'000'000'000'000, {}},
        {"value out at the average", 0, 1'000'000'000'000, CostingKind::Average, 0, 1'000'000'000'000, 0, {}},
        {"average after a reverse", kMax, kMax, CostingKind::Reverse, 0, kMax - 1, 0, {}},
    };
    for (const auto& c : cases) {
        const auto got = cost_movement(c.quantity, c.average, c.costing, c.in, c.out, c.rate);
        ASSERT_FALSE(got.ok()) << c.what;
        EXPECT_EQ(got.error().kind(), AppError::Kind::Message) << c.what;
        EXPECT_EQ(got.error().display(), kFiguresTooLargeMessage) << c.what;
    }
}

TEST(StockPostingCosting, StockValueTruncatesTowardZeroAndStaysInRange) {
    // The exact value is -499.5; rounding down would give -500.
    EXPECT_EQ(stock_value(-1500, 333).value(), -499);
    EXPECT_EQ(stock_value(1500, 333).value(), 499);
    EXPECT_EQ(stock_value(10000, 2500).value(), 25000);
    EXPECT_EQ(stock_value(0, kMax).value(), 0);
    EXPECT_EQ(stock_value(9'999'999'000, 99'999'999'900).value(), 999'999'899'000'000'100);
    // The first pair misses the range by a factor of two, kMax * 2000 / 1000. The last multiplies
    // two negatives, so the range has to be checked at the positive end there too.
    for (const auto& [q, a] : {std::pair{kMax, std::int64_t{2000}}, std::pair{kMin, kMax}, std::pair{kMin, kMin}}) {
        const auto v = stock_value(q, a);
        ASSERT_FALSE(v.ok()) << q << " x " << a;
        EXPECT_EQ(v.error().display(), kStockValueTooLargeMessage);
    }
}

TEST(StockPostingCosting, KindsReadBackFromTheirText) {
    EXPECT_EQ(CostingKind::from_text("fixed"), CostingKind::Fixed);
    EXPECT_EQ(CostingKind::from_text("reverse"), CostingKind::Reverse);
    // Case and spaces count. Text that is not recognised reads as Average, so this conversion has
    // no failure to report.
    for (const char* text : {"average", "Fixed", "REVERSE", "", " fixed"})
        EXPECT_EQ(CostingKind::from_text(text), CostingKind::Average) << text;
    for (auto k : {CostingKind::Fixed, CostingKind::Average, CostingKind::Reverse})
        EXPECT_EQ(CostingKind::from_text(CostingKind(k).text()), k);

    for (auto t : {MovementType::Opening, MovementType::Purchase, MovementType::Sale, MovementType::PurchaseReturn,
                   MovementType::SaleReturn, MovementType::Adjustment}) {
        // Movement types have no fallback: unknown text gives an empty optional, which the caller
        // must check before using it.
        const auto back = MovementType::from_text(MovementType(t).text());
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, t);
    }
    EXPECT_EQ(MovementType(MovementType::PurchaseReturn).text(), "purchase_return");
    EXPECT_EQ(MovementType(MovementType::SaleReturn).text(), "sale_return");
    EXPECT_FALSE(MovementType::from_text("Sale").has_value());
}
