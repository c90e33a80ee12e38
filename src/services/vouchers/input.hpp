// What the input records of sale and purchase vouchers share: the line, the twelve fields read
// under each voucher's own names, and the checks of the lines and of the bill-discount chain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "error.hpp"
#include "services/discount.hpp"

namespace ferovanta::services::vouchers {

// One line as entered, on a sale or a purchase alike.
struct LineInput {
    std::int64_t product_id = 0;
    std::int64_t unit_id = 0;
    std::int64_t quantity = 0;  // thousandths of `unit_id`
    std::int64_t rate = 0;      // paise per one `unit_id`
    DiscountKind discount_kind = DiscountKind::Percent;
    std::int64_t discount_percent = 0;  // hundredths of a percent
    std::int64_t discount_amount = 0;   // paise

    bool operator==(const LineInput&) const = default;
};

// What a sale input and a purchase input share: all but the party (a customer or a supplier) and
// the fourth field (the price list or the supplier's bill number), which each names its own way.
struct InputFields {
    std::optional<std::int64_t> original_id;
    std::string doc_date;
    std::optional<std::string> notes;
    std::int64_t paid_amount = 0;
    std::optional<std::string> payment_mode;
    DiscountKind bill_discount_kind = DiscountKind::Percent;
    std::int64_t bill_discount_percent = 0;
    std::int64_t bill_discount_amount = 0;
    std::vector<DiscountStep> extra_discounts;
    std::vector<LineInput> items;

    bool operator==(const InputFields&) const = default;
};

// The twelve fields of either input as read, the party and the fourth field under neutral names,
// so one reader serves both.
struct VoucherInputFields : InputFields {
    std::optional<std::int64_t> party_id;
    std::optional<std::string> text;
};

// The names a voucher input is read under: they appear in the keys it accepts and in the reader's
// messages ("expected struct PurchaseInput with 12 elements").
struct VoucherRecordNames {
    const char* record;     // "SaleInput"
    const char* line;       // "SaleItemInput"
    const char* party_key;  // "customer_id"
    const char* text_key;   // "price_tier"
};

// Reads a voucher input from its JSON object (or, positionally, from an array of its twelve
// fields), giving the reason in the dispatcher's words when it does not fit.
std::variant<VoucherInputFields, std::string> parse_voucher_input(const nlohmann::ordered_json& value,
                                                                  const VoucherRecordNames& names);

// One line read on its own (object or positional form), under the record name `record`.
std::variant<LineInput, std::string> parse_line_input(const nlohmann::ordered_json& value, const char* record);

// The discount on the total as entered, then each extra discount in order: never empty.
std::vector<DiscountStep> discount_steps_from_input(const InputFields& input);

// The checks of the lines and of the chain of bill-discount steps, in order; the first failure.
Status validate_lines_and_steps(std::span<const LineInput> items, std::span<const DiscountStep> steps);

// The most extra discounts a bill takes after its discount on the total.
inline constexpr std::size_t kMaxExtraDiscounts = 5;

}  // namespace ferovanta::services::vouchers
