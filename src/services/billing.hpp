// The bill computation shared by sale invoices, credit notes, purchase bills and debit notes:
// from a voucher's lines and its chain of bill-discount steps to each line's share of the bill
// discount, its taxable value, CGST/SGST or IGST and total, and the voucher's rupee-rounded total.
// The pages repeat this arithmetic for live totals (ui/src/lib/billing); the stored figures are
// always these, and tests/fixtures/bill_cases.json and bill_differential.json hold both to the
// same answers.
//
// Amounts are paise, quantities thousandths, rates hundredths of a percent. Every product of two
// figures and every sum is formed in 128 bits; each division truncates toward zero, and "rounding
// half up" adds half the divisor first. Reads no table and writes none.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "error.hpp"
#include "services/discount.hpp"

namespace ferovanta::services {

// Product id -> the GST rate (hundredths of a percent) to charge instead of the product's own: a
// credit note bills at its invoice's rates and a corrected voucher at the replaced voucher's.
using TaxRateOverrides = std::map<std::int64_t, std::int64_t>;

}  // namespace ferovanta::services

namespace ferovanta::services::billing {

// Every figure of a bill, each line's and each sum, must lie within this. It is the largest
// integer the pages hold exactly (2^53 - 1): a larger figure would reach them altered, and a
// bill that cannot be shown as stored cannot be recorded. It also leaves a year of such
// vouchers room to be summed in 64 bits.
inline constexpr std::int64_t kMaxBillFigure = (std::int64_t{1} << 53) - 1;
inline constexpr std::string_view kBillTooLarge = "The bill is too large to record";

// One line ready for the computation.
struct BillLineInput {
    std::int64_t gross = 0;     // quantity x rate, rounded half up to the paisa
    std::int64_t discount = 0;  // the line's own discount
    std::int64_t tax_rate = 0;  // the GST rate charged on this line
    bool operator==(const BillLineInput&) const = default;
};

struct BilledLine {
    std::int64_t gross = 0;
    std::int64_t discount = 0;
    std::int64_t bill_discount = 0;  // this line's share of the bill discount
    std::int64_t taxable_value = 0;  // gross - bill_discount - discount
    std::int64_t cgst = 0;
    std::int64_t sgst = 0;
    std::int64_t igst = 0;
    std::int64_t line_total = 0;  // taxable_value + tax
    bool operator==(const BilledLine&) const = default;
};

// One step of the chain: what was left of the bill before it, and what it took.
struct AppliedStep {
    std::int64_t base = 0;
    std::int64_t off = 0;
    bool operator==(const AppliedStep&) const = default;
};

// The voucher's sums, so that no caller adds the lines up again in 64 bits.
struct BillTotals {
    std::int64_t gross = 0;           // sum of the lines' gross
    std::int64_t discount = 0;        // sum of the lines' own discounts
    std::int64_t net = 0;             // gross - discount: the bill before the bill discount
    std::int64_t bill_discount = 0;   // what the whole chain of steps came to
    std::int64_t discount_total = 0;  // discount + bill_discount: the voucher's discount_amount
    std::int64_t taxable = 0;         // the voucher's subtotal
    std::int64_t cgst = 0;
    std::int64_t sgst = 0;
    std::int64_t igst = 0;
    std::int64_t raw_total = 0;  // taxable + the taxes, before rounding
    std::int64_t total = 0;      // raw_total rounded half up to whole rupees
    std::int64_t round_off = 0;  // total - raw_total
    bool operator==(const BillTotals&) const = default;
};

struct ComputedBill {
    std::vector<BilledLine> lines;  // one for each input line, in input order
    std::int64_t bill_discount = 0;
    std::vector<AppliedStep> steps;  // one for each step, in order
    BillTotals totals;
};

// What the computation needs of one voucher item and its product.
struct LineEntry {
    std::int64_t product_id = 0;
    std::int64_t quantity = 0;  // thousandths of the line's own unit
    std::int64_t rate = 0;      // paise per line unit
    DiscountKind discount_kind;
    std::int64_t discount_percent = 0;
    std::int64_t discount_amount = 0;
    std::optional<std::int64_t> product_tax_rate;  // the rate of the product's GST rate row
};

// gross = (quantity x rate + 500) / 1000; a percent discount is (gross x percent + 5000) / 10000,
// an amount discount is taken as entered (validation has kept it within the gross); the tax rate
// is 0 when the voucher carries no GST, else the override for the product, else the product's
// own rate, else 0. Refuses a gross or discount beyond kMaxBillFigure.
Result<BillLineInput> line_input(const LineEntry& entry, bool charges_gst, const TaxRateOverrides& overrides);
Result<std::vector<BillLineInput>> build_line_inputs(std::span<const LineEntry> entries, bool charges_gst,
                                                     const TaxRateOverrides& overrides);

// The voucher's items with their products, parallel (products[i] is the product of items[i]).
// An Item has product_id, quantity, rate, discount_kind, discount_percent and discount_amount; a
// Product has an optional tax_rate.
template <class Item, class Product>
Result<std::vector<BillLineInput>> build_line_inputs(const std::vector<Item>& items,
                                                     const std::vector<Product>& products, bool charges_gst,
                                                     const TaxRateOverrides& overrides) {
    // A caller that lost a product on the way has nothing to bill that line against.
    if (items.size() != products.size()) return AppError::message("Product not found");
    std::vector<LineEntry> entries;
    entries.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        entries.push_back(LineEntry{item.product_id, item.quantity, item.rate, item.discount_kind,
                                    item.discount_percent, item.discount_amount, products[i].tax_rate});
    }
    return build_line_inputs(std::span<const LineEntry>(entries), charges_gst, overrides);
}

// The bill: the steps in order, each taken off what is left and clamped to 0..left; the bill
// discount spread over the lines in proportion to their nets, the leftover paise going one each
// to the largest remainders (earlier line first on a tie); tax = (taxable x rate + 5000) / 10000,
// all of it IGST on an inter-state voucher, else CGST = tax / 2 and SGST the rest.
// Refuses with kBillTooLarge when any figure of the bill would fall outside kMaxBillFigure.
Result<ComputedBill> compute_bill(std::span<const BillLineInput> lines, std::span<const DiscountStep> steps,
                                  bool inter_state);

struct RoundedTotal {
    std::int64_t total = 0;
    std::int64_t round_off = 0;
    bool operator==(const RoundedTotal&) const = default;
};
// Whole rupees, half a rupee going up: total = ((raw + 50) / 100) x 100, round_off = total - raw.
RoundedTotal round_bill_total(std::int64_t raw);

}  // namespace ferovanta::services::billing
