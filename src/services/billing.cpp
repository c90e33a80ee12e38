/*
 * Computes bills in whole paise with integer arithmetic. Entries become gross, discount and tax
 * rate per line; the bill then takes the chained discounts off the sum of the nets, spreads them
 * back over the lines, taxes each line and rounds the total to whole rupees. Products and sums are
 * formed in 128 bits and checked against one limit before they are narrowed, and a figure beyond
 * it ends the calculation with an error instead of a partial bill. Nothing is kept between calls.
 */
#include "services/billing.hpp"

#include <algorithm>
#include <cassert>
#include <numeric>

namespace ferovanta::services::billing {

namespace {

using i128 = __int128;

bool fits(i128 v) { return v >= -kMaxBillFigure && v <= kMaxBillFigure; }

AppError too_large() { return AppError::message(std::string(kBillTooLarge)); }

// Narrowing of a figure already checked by fits().
std::int64_t narrow(i128 v) {
    // The assert disappears in builds with NDEBUG, so the caller's earlier check is what really
    // protects the cast.
    assert(fits(v));
    return static_cast<std::int64_t>(v);
}

// For numerators from 0 up, halves round up: 150 by 100 gives (150 + 50) / 100 = 2, and 149 gives
// 1.
i128 round_div(i128 numerator, i128 divisor) { return (numerator + divisor / 2) / divisor; }

}  // namespace

// Quantities count thousandths and percentages hundredths of a percent. Quantity 1500 at rate 333
// is 499.5, so gross is 500; a discount_percent of 1250 then takes 62.5, rounded to 63.
Result<BillLineInput> line_input(const LineEntry& entry, bool charges_gst, const TaxRateOverrides& overrides) {
    const i128 gross = round_div(i128{entry.quantity} * entry.rate, 1000);
    if (!fits(gross)) return too_large();
    const i128 discount = entry.discount_kind == DiscountKind::Amount
                              ? i128{entry.discount_amount}
                              : round_div(gross * entry.discount_percent, 10000);
    if (!fits(discount)) return too_large();
    std::int64_t tax_rate = 0;
    if (charges_gst) {
        // An override wins even when it is 0; a product without any rate is taxed at 0.
        if (const auto it = overrides.find(entry.product_id); it != overrides.end())
            tax_rate = it->second;
        else
            tax_rate = entry.product_tax_rate.value_or(0);
    }
    return BillLineInput{narrow(gross), narrow(discount), tax_rate};
}

// Keeps the order of the entries, which matters later because positions break ties in the discount
// spread. The first entry that fails ends the whole call.
Result<std::vector<BillLineInput>> build_line_inputs(std::span<const LineEntry> entries, bool charges_gst,
                                                     const TaxRateOverrides& overrides) {
    std::vector<BillLineInput> inputs;
    inputs.reserve(entries.size());
    for (const auto& entry : entries) {
        FV_ASSIGN(BillLineInput input, line_input(entry, charges_gst, overrides));
        inputs.push_back(input);
    }
    return inputs;
}

// Without lines the bill comes out as zeros, and each step is still recorded with nothing taken
// off.
Result<ComputedBill> compute_bill(std::span<const BillLineInput> lines, std::span<const DiscountStep> steps,
                                  bool inter_state) {
    const std::size_t n = lines.size();
    ComputedBill bill;

    // Nets and their sum. Each input figure is checked first, so that a net (the difference of two
    // checked figures) times a bill discount stays far inside 128 bits.
    std::vector<i128> nets(n);
    i128 sum_gross = 0, sum_discount = 0, net_total = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!fits(lines[i].gross) || !fits(lines[i].discount)) return too_large();
        nets[i] = i128{lines[i].gross} - lines[i].discount;
        sum_gross += lines[i].gross;
        sum_discount += lines[i].discount;
        net_total += nets[i];
    }
    // Checking net_total here is what lets the chain narrow without further checks: left starts in
    // range and only moves towards 0.
    if (!fits(sum_gross) || !fits(sum_discount) || !fits(net_total)) return too_large();

    // The chain: each step is taken off what the ones before it left, never more, never below 0.
    i128 left = net_total;
    bill.steps.reserve(steps.size());
    for (const auto& step : steps) {
        const i128 raw = step.kind == DiscountKind::Amount ? i128{step.amount} : round_div(left * step.percent, 10000);
        // The inner max keeps the upper bound from falling below the lower one when the nets sum
        // to less than 0, which std::clamp does not allow. With 1000 left, 10% takes 100, and a
        // following amount of 950 is cut to the remaining 900.
        const i128 off = std::clamp(raw, i128{0}, std::max(left, i128{0}));
        bill.steps.push_back(AppliedStep{narrow(left), narrow(off)});
        left -= off;
    }
    const i128 bill_discount = net_total - left;

    // The spread, in proportion to the nets; the leftover paise go one each to the largest
    // remainders. Positions break ties, so the order is total and any correct sort agrees.
    std::vector<i128> shares(n, 0);
    if (bill_discount != 0 && net_total > 0) {
        std::vector<i128> remainders(n);
        i128 given = 0;
        for (std::size_t i = 0; i < n; ++i) {
            // Three nets of 100 sharing a discount of 100 get 10000 / 300 = 33 each with remainder
            // 100. That gives out 99, and the one paisa left over goes to the first line, making
            // it 34.
            const i128 product = nets[i] * bill_discount;
            shares[i] = product / net_total;
            remainders[i] = product - shares[i] * net_total;
            given += shares[i];
        }
        const i128 leftover = bill_discount - given;
        if (leftover > 0) {
            const std::size_t extra = leftover < static_cast<i128>(n) ? static_cast<std::size_t>(leftover) : n;
            std::vector<std::size_t> order(n);
            std::iota(order.begin(), order.end(), std::size_t{0});
            // Only the first `extra` positions are used, so the rest need no order.
            std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(extra), order.end(),
                              [&](std::size_t a, std::size_t b) {
                                  if (remainders[a] != remainders[b]) return remainders[a] > remainders[b];
                                  return a < b;
                              });
            for (std::size_t k = 0; k < extra; ++k) shares[order[k]] += 1;
        }
    }

    i128 sum_taxable = 0, sum_cgst = 0, sum_sgst = 0, sum_igst = 0, raw_total = 0;
    bill.lines.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const i128 taxable = i128{lines[i].gross} - shares[i] - lines[i].discount;
        if (!fits(taxable)) return too_large();
        const i128 tax = round_div(taxable * lines[i].tax_rate, 10000);
        if (!fits(tax)) return too_large();
        const i128 line_total = taxable + tax;
        if (!fits(line_total)) return too_large();
        BilledLine line;
        line.gross = lines[i].gross;
        line.discount = lines[i].discount;
        line.bill_discount = narrow(shares[i]);
        line.taxable_value = narrow(taxable);
        // The tax fields not set in the chosen branch are still added to the sums below, so they
        // count on BilledLine starting them at 0.
        if (inter_state) {
            line.igst = narrow(tax);
        } else {
            // The tax is rounded once and then split, so both halves add up to it; a tax of 181
            // becomes 90 CGST and 91 SGST.
            line.cgst = narrow(tax / 2);
            line.sgst = narrow(tax - tax / 2);
        }
        line.line_total = narrow(line_total);
        sum_taxable += taxable;
        sum_cgst += line.cgst;
        sum_sgst += line.sgst;
        sum_igst += line.igst;
        raw_total += line_total;
        bill.lines.push_back(line);
    }

    const i128 discount_total = sum_discount + bill_discount;
    // Lines that each fit can still add up to more than the limit, so the sums need their own
    // check before narrowing.
    for (const i128 v : {sum_taxable, sum_cgst, sum_sgst, sum_igst, raw_total, discount_total})
        if (!fits(v)) return too_large();
    // A raw total of 11850 becomes 11900 with a round-off of 50, and 11849 becomes 11800 with -49.
    const i128 total = round_div(raw_total, 100) * 100;
    // Rounding up can step past the limit even when raw_total was within it.
    if (!fits(total)) return too_large();

    bill.bill_discount = narrow(bill_discount);
    BillTotals& t = bill.totals;
    t.gross = narrow(sum_gross);
    t.discount = narrow(sum_discount);
    t.net = narrow(net_total);
    t.bill_discount = bill.bill_discount;
    t.discount_total = narrow(discount_total);
    t.taxable = narrow(sum_taxable);
    t.cgst = narrow(sum_cgst);
    t.sgst = narrow(sum_sgst);
    t.igst = narrow(sum_igst);
    t.raw_total = narrow(raw_total);
    t.total = narrow(total);
    t.round_off = narrow(total - raw_total);
    return bill;
}

// Applies the same rupee rounding as compute_bill to a lone figure, but without the bill limit, so
// it cannot fail: 12345 gives 12300 and -45.
RoundedTotal round_bill_total(std::int64_t raw) {
    // In 128 bits the sum cannot wrap, and the rounded value always lands back inside 64 bits.
    const i128 total = round_div(raw, 100) * 100;
    return RoundedTotal{static_cast<std::int64_t>(total), static_cast<std::int64_t>(total - raw)};
}

}  // namespace ferovanta::services::billing
