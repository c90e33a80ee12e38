/*
 * Checks the billing arithmetic from the bottom up: one line's gross, discount and tax rate, then
 * the rounding to whole rupees, then whole bills with their chain of discount steps. Money is in
 * whole paise, quantities in thousandths and percentages in hundredths of a percent, so 1000 is
 * one unit as a quantity and 10 % as a discount. line_input and build_line_inputs turn entries
 * into BillLineInput values, and compute_bill spreads the bill discount over those and adds tax.
 * Figures too large to record must come back as an error, not as a wrapped number.
 */
#include <cstdint>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "services/billing.hpp"
#include "services/limits.hpp"

namespace {

using namespace ferovanta;
using namespace ferovanta::services;
using billing::BillLineInput;
using billing::kMaxBillFigure;

// The ends of the 64-bit range serve as inputs whose products do not fit in 64 bits.
constexpr std::int64_t kMax64 = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin64 = std::numeric_limits<std::int64_t>::min();

const AppError kTooLarge = AppError::message("The bill is too large to record");

// The defaults describe a plain line of product 1 with no discount and 18 % tax, so a test spells
// out just the fields it is about.
billing::LineEntry entry(std::int64_t quantity, std::int64_t rate, DiscountKind kind = DiscountKind::Percent,
                         std::int64_t percent = 0, std::int64_t amount = 0,
                         std::optional<std::int64_t> tax = 1800, std::int64_t product_id = 1) {
    return billing::LineEntry{product_id, quantity, rate, kind, percent, amount, tax};
}

TEST(BillingLines, GrossAndLineDiscountRoundHalfUp) {
    struct Case {
        billing::LineEntry entry;
        std::int64_t gross, discount;
    };
    // Gross is quantity times rate over 1000, and a percent discount is gross times percent over
    // 10000. For example, 333 x 1550 / 1000 is 516.15 and gives 516, and 50 (0.5 %) of 10050 is
    // 50.25 and gives 50.
    const Case cases[] = {
        {entry(333, 1550), 516, 0},                            // 516.15
        {entry(1, 499), 0, 0},                                 // 0.499 rounds down
        {entry(1, 500), 1, 0},                                 // 0.5 rounds up
        {entry(1000, 10050, DiscountKind::Percent, 1000), 10050, 1005},
        {entry(1000, 10050, DiscountKind::Percent, 50), 10050, 50},  // 50.25 -> 50
        {entry(1000, 1010, DiscountKind::Percent, 50), 1010, 5},     // 5.05 -> 5
        {entry(1000, 1000, DiscountKind::Percent, 50), 1000, 5},     // exactly 5
        {entry(1000, 3000, DiscountKind::Percent, 50), 3000, 15},
        {entry(1000, 100, DiscountKind::Percent, 50), 100, 1},       // 0.5 -> 1
        // An amount discount is taken as entered; the percent field it carries is not read.
        {entry(1000, 10050, DiscountKind::Amount, 9999, 10050), 10050, 10050},
        {entry(1500, 24000), 36000, 0},  // 1.5 boxes at the box rate
    };
    for (const auto& c : cases) {
        auto in = billing::line_input(c.entry, true, {});
        ASSERT_TRUE(in.ok());
        EXPECT_EQ(in->gross, c.gross) << c.entry.quantity << " x " << c.entry.rate;
        EXPECT_EQ(in->discount, c.discount) << c.entry.quantity << " x " << c.entry.rate;
    }
}

TEST(BillingLines, TaxRateComesFromOverrideThenProductThenZero) {
    const TaxRateOverrides overrides{{7, 1200}};
    struct Case {
        bool charges_gst;
        std::int64_t product_id;
        std::optional<std::int64_t> product_rate;
        std::int64_t expected;
    };
    // Product 7 has an override, which wins over the product's own rate and also fills in for a
    // missing one. Product 8 has none, so its own rate counts, or zero if it has no rate. With GST
    // off the rate is zero even where an override exists.
    const Case cases[] = {
        {true, 7, 1800, 1200},          {true, 8, 1800, 1800}, {true, 8, std::nullopt, 0},
        {true, 7, std::nullopt, 1200},  {false, 7, 1800, 0},   {false, 8, 2800, 0},
    };
    for (const auto& c : cases) {
        auto in = billing::line_input(entry(1000, 100, DiscountKind::Percent, 0, 0, c.product_rate, c.product_id),
                                      c.charges_gst, overrides);
        ASSERT_TRUE(in.ok());
        EXPECT_EQ(in->tax_rate, c.expected) << c.product_id << (c.charges_gst ? " gst" : " no gst");
    }
}

// build_line_inputs takes its item and product types as template parameters, so these small
// structs work as long as they carry the field names it reads.
struct TestItem {
    std::int64_t product_id, unit_id, quantity, rate;
    DiscountKind discount_kind;
    std::int64_t discount_percent, discount_amount;
};
struct TestProduct {
    std::int64_t id;
    std::optional<std::int64_t> tax_rate;
};

TEST(BillingLines, BuildsOneInputPerItemFromParallelProducts) {
    const std::vector<TestItem> items{{3, 1, 2000, 5000, DiscountKind::Percent, 1000, 0},
                                      {4, 1, 1000, 7000, DiscountKind::Amount, 0, 700},
                                      {3, 1, 500, 5000, DiscountKind::Percent, 0, 99}};
    // Products are matched to items by position, which is why product 3 is listed twice.
    const std::vector<TestProduct> products{{3, 500}, {4, std::nullopt}, {3, 500}};
    auto inputs = billing::build_line_inputs(items, products, true, TaxRateOverrides{{4, 1800}});
    ASSERT_TRUE(inputs.ok());
    // The first line is 2000 x 5000 / 1000 = 10000 with 10 % off. The second takes its 700 as
    // entered and its 1800 from the override, as product 4 has no rate. The third is a percent
    // line at 0, so the 99 in its amount field is ignored.
    const std::vector<BillLineInput> expected{{10000, 1000, 500}, {7000, 700, 1800}, {2500, 0, 500}};
    EXPECT_EQ(inputs.value(), expected);

    // One product for three items is refused, although the first item has its match.
    const std::vector<TestProduct> short_list{{3, 500}};
    EXPECT_EQ(billing::build_line_inputs(items, short_list, true, {}).error(), AppError::message("Product not found"));
}

TEST(BillingLines, RefusesLineFiguresBeyondWhatCanBeRecorded) {
    using limits::kMaxMoneyPaise;
    using limits::kMaxQuantityMilli;
    // The largest line the inputs admit has a gross of about 10^18 paise.
    EXPECT_EQ(billing::line_input(entry(kMaxQuantityMilli, kMaxMoneyPaise), true, {}).error(), kTooLarge);
    // Any 64-bit figures: the product is formed in 128 bits, never wraps.
    EXPECT_EQ(billing::line_input(entry(kMax64, kMax64), true, {}).error(), kTooLarge);
    // The limit holds for negative figures as well as positive ones.
    EXPECT_EQ(billing::line_input(entry(kMin64, kMax64), true, {}).error(), kTooLarge);
    // Here and in the next check the gross is just 100 paise, so it is the discount that goes out
    // of range.
    EXPECT_EQ(billing::line_input(entry(1000, 100, DiscountKind::Percent, kMax64), true, {}).error(), kTooLarge);
    EXPECT_EQ(billing::line_input(entry(1000, 100, DiscountKind::Amount, 0, kMin64), true, {}).error(), kTooLarge);
    // The largest gross that fits is accepted as it is.
    auto edge = billing::line_input(entry(1000, kMaxBillFigure), true, {});
    ASSERT_TRUE(edge.ok());
    EXPECT_EQ(edge->gross, kMaxBillFigure);
}

TEST(BillingRound, WholeRupeesHalfUp) {
    // The expected totals are what adding 50 and then cutting the last two digits toward zero
    // gives: 12350 becomes 12400, while -60 becomes -10 and so 0, and -151 becomes -101 and so
    // -100. At kMax64 that addition needs more than 64 bits.
    const std::pair<std::int64_t, std::int64_t> cases[] = {
        {12345, 12300}, {12349, 12300}, {12350, 12400}, {12399, 12400}, {12300, 12300},
        {0, 0},         {49, 0},        {50, 100},      {-60, 0},       {-50, 0},
        {-151, -100},   {kMax64, 9'223'372'036'854'775'800}, {kMin64, -9'223'372'036'854'775'700},
    };
    for (const auto& [raw, total] : cases) {
        const auto r = billing::round_bill_total(raw);
        EXPECT_EQ(r.total, total) << raw;
        // round_off is total minus raw: 50 for 12350 and -49 for 12349. The difference is formed
        // in 128 bits so that a wrong total near the 64-bit ends shows up as a mismatch instead of
        // overflowing.
        EXPECT_EQ(static_cast<__int128>(r.total) - raw, r.round_off) << raw;
    }
}

// The order matters, because a step works on what the steps before it left. From 10000 paise, 50 %
// and then 100 leaves 4900; the other way round leaves 4950.
std::vector<DiscountStep> percent_then_amount(std::int64_t percent, std::int64_t amount) {
    return {DiscountStep{DiscountKind::Percent, percent, 0}, DiscountStep{DiscountKind::Amount, 0, amount}};
}

TEST(BillingCompute, SharesAddUpAndNeverExceedTheirNets) {
    // Many random shop bills: the spread must give away exactly the bill discount, never more
    // than a line's net, and the leftover paise must be fewer than the lines.
    std::mt19937_64 rng(42);
    auto pick = [&](std::int64_t lo, std::int64_t hi) {
        return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng);
    };
    for (int round = 0; round < 2000; ++round) {
        std::vector<BillLineInput> lines;
        const int n = static_cast<int>(pick(1, 12));
        for (int i = 0; i < n; ++i) {
            const std::int64_t gross = pick(0, 5'000'000);
            // The discount is at most the gross, so no net is negative. The bounds checked below
            // depend on that.
            lines.push_back({gross, pick(0, gross), pick(0, 2800)});
        }
        // The amount can be more than a small bill has left, so some rounds also take the whole
        // net.
        const auto steps = percent_then_amount(pick(0, 10000), pick(0, 3'000'000));
        auto bill = billing::compute_bill(lines, steps, round % 2 == 0);
        ASSERT_TRUE(bill.ok());
        std::int64_t shared = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const auto& l = bill->lines[i];
            const std::int64_t net = lines[i].gross - lines[i].discount;
            EXPECT_GE(l.bill_discount, 0);
            EXPECT_LE(l.bill_discount, net);
            // The truncated proportional share, plus at most the one leftover paisa.
            const std::int64_t floor_share =
                bill->totals.net > 0 ? static_cast<std::int64_t>(static_cast<__int128>(net) * bill->bill_discount /
                                                                 bill->totals.net)
                                     : 0;
            // Truncating loses less than one paisa per line, so one extra paisa each is enough to
            // hand out the rest. With three nets of 10 and a discount of 11, 110 / 30 truncates to
            // 3 per line, and the 2 paise left over make the shares 4, 4 and 3.
            EXPECT_TRUE(l.bill_discount == floor_share || l.bill_discount == floor_share + 1);
            EXPECT_EQ(l.cgst + l.sgst + l.igst + l.taxable_value, l.line_total);
            shared += l.bill_discount;
        }
        EXPECT_EQ(shared, bill->bill_discount);
        EXPECT_LE(bill->bill_discount, bill->totals.net);
        EXPECT_EQ(bill->totals.raw_total, bill->totals.taxable + bill->totals.cgst + bill->totals.sgst + bill->totals.igst);
        EXPECT_EQ(bill->totals.total % 100, 0);
    }
}

TEST(BillingCompute, StepsOnNothingLeftTakeNothing) {
    // Line discounts eat up both lines, so the bill's net is zero and a proportional share would
    // divide by zero.
    const std::vector<BillLineInput> lines{{10000, 10000, 1800}, {5000, 5000, 1800}};
    const std::vector<DiscountStep> steps{{DiscountKind::Amount, 0, 100}, {DiscountKind::Percent, 5000, 0}};
    auto bill = billing::compute_bill(lines, steps, false);
    ASSERT_TRUE(bill.ok());
    EXPECT_EQ(bill->bill_discount, 0);
    // A step that takes nothing still gets its entry, so applied steps line up with the steps
    // given.
    EXPECT_EQ(bill->steps, (std::vector<billing::AppliedStep>{{0, 0}, {0, 0}}));
    for (const auto& l : bill->lines) EXPECT_EQ(l.bill_discount, 0);
}

TEST(BillingCompute, NegativeStepsTakeNothingAndHugeStepsTakeWhatIsLeft) {
    const std::vector<BillLineInput> lines{{10000, 0, 0}};
    const std::vector<DiscountStep> steps{{DiscountKind::Amount, 0, -500},
                                          {DiscountKind::Percent, -1000, 0},
                                          {DiscountKind::Percent, kMax64, 0},
                                          {DiscountKind::Amount, 0, kMax64}};
    auto bill = billing::compute_bill(lines, steps, false);
    ASSERT_TRUE(bill.ok());
    // Each pair is what was left before the step and what the step took. The two negative steps
    // leave 10000 untouched, the huge percentage is cut to the 10000 there is, and the last step
    // finds nothing.
    EXPECT_EQ(bill->steps,
              (std::vector<billing::AppliedStep>{{10000, 0}, {10000, 0}, {10000, 10000}, {0, 0}}));
    EXPECT_EQ(bill->bill_discount, 10000);
}

TEST(BillingCompute, RefusesSumsBeyondWhatCanBeRecordedInsteadOfWrapping) {
    // Each gross fits on its own; sixty of them would wrap a 64-bit sum several times over if the
    // sums were not formed wide and checked.
    const BillLineInput big{kMaxBillFigure, 0, 0};
    std::vector<BillLineInput> lines(60, big);
    EXPECT_EQ(billing::compute_bill(lines, {}, false).error(), kTooLarge);

    // At the limit the rounding to whole rupees is what takes the total over it.
    lines.assign(1, big);
    EXPECT_EQ(billing::compute_bill(lines, {}, false).error(), kTooLarge);
    // 49 paise below a rupee under the limit round down and fit; a tax of 0.01 % does not.
    lines[0].gross = 9'007'199'254'740'949;
    auto fits = billing::compute_bill(lines, {}, false);
    ASSERT_TRUE(fits.ok());
    EXPECT_EQ(fits->totals.total, 9'007'199'254'740'900);
    lines[0].tax_rate = 1;
    // The tax is about 900 billion paise, far more than rounding down gives back.
    EXPECT_EQ(billing::compute_bill(lines, {}, false).error(), kTooLarge);

    // Figures outside the inputs' range are refused, whatever the tax rate.
    const std::vector<BillLineInput> wild{{kMax64, 0, kMax64}, {kMin64, kMin64, kMin64}};
    EXPECT_EQ(billing::compute_bill(wild, {}, true).error(), kTooLarge);
    // The gross is small here, so the tax rate alone causes the refusal: 1,000,000 x kMax64 /
    // 10000 is beyond 64 bits.
    const std::vector<BillLineInput> wild_rate{{1'000'000, 0, kMax64}};
    EXPECT_EQ(billing::compute_bill(wild_rate, {}, false).error(), kTooLarge);

    // Nets that cancel out keep the sum small although the lines are large.
    const std::vector<BillLineInput> cancelling{{kMaxBillFigure, 0, 0}, {0, kMaxBillFigure, 0}};
    auto bill = billing::compute_bill(cancelling, percent_then_amount(5000, 100), false);
    ASSERT_TRUE(bill.ok());
    // The nets are plus and minus kMaxBillFigure. Their sum of zero leaves the 50 % and the 100
    // paise nothing to take, and the bill is accepted.
    EXPECT_EQ(bill->totals.net, 0);
    EXPECT_EQ(bill->bill_discount, 0);
}

TEST(BillingCompute, LeftoverPaiseFollowLineOrderAcrossManyEqualLines) {
    // 20,000 lines of one paisa each with a discount of 9,999 paise: every remainder is equal, so
    // the leftover goes to the first lines in order.
    std::vector<BillLineInput> lines(20'000, BillLineInput{1, 0, 0});
    const std::vector<DiscountStep> steps{{DiscountKind::Amount, 0, 9'999}};
    auto bill = billing::compute_bill(lines, steps, false);
    ASSERT_TRUE(bill.ok());
    // A line's truncated share is 1 x 9,999 / 20,000 = 0, so the whole discount is handed out as
    // leftover paise. ASSERT stops at the first wrong line instead of reporting thousands.
    for (std::size_t i = 0; i < lines.size(); ++i) ASSERT_EQ(bill->lines[i].bill_discount, i < 9'999 ? 1 : 0) << i;
}

}  // namespace
