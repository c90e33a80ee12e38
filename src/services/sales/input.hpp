// The record every sale write receives (a sale invoice, a credit note, or the correction of
// either), its JSON reader, and the checks it must pass before the database is locked.
#pragma once

#include <any>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "error.hpp"
#include "services/discount.hpp"

namespace ferovanta::services::sales {

struct SaleItemInput {
    std::int64_t product_id = 0;
    std::int64_t unit_id = 0;
    std::int64_t quantity = 0;  // thousandths of `unit_id`
    std::int64_t rate = 0;      // paise per one `unit_id`
    DiscountKind discount_kind = DiscountKind::Percent;
    std::int64_t discount_percent = 0;  // hundredths of a percent
    std::int64_t discount_amount = 0;   // paise

    bool operator==(const SaleItemInput&) const = default;
};

struct SaleInput {
    std::optional<std::int64_t> customer_id;
    std::optional<std::int64_t> original_id;
    std::string doc_date;
    std::optional<std::string> price_tier;
    std::optional<std::string> notes;
    std::int64_t paid_amount = 0;
    std::optional<std::string> payment_mode;
    DiscountKind bill_discount_kind = DiscountKind::Percent;
    std::int64_t bill_discount_percent = 0;
    std::int64_t bill_discount_amount = 0;
    std::vector<DiscountStep> extra_discounts;
    std::vector<SaleItemInput> items;

    bool operator==(const SaleInput&) const = default;
};

// The twelve fields a sale input and a purchase input share, in their order. The two records
// differ only in the names of the party (a customer or a supplier) and of the fourth field (the
// price list or the supplier's bill number), so one reader serves both.
struct VoucherInputFields {
    std::optional<std::int64_t> party_id;
    std::optional<std::int64_t> original_id;
    std::string doc_date;
    std::optional<std::string> text;
    std::optional<std::string> notes;
    std::int64_t paid_amount = 0;
    std::optional<std::string> payment_mode;
    DiscountKind bill_discount_kind = DiscountKind::Percent;
    std::int64_t bill_discount_percent = 0;
    std::int64_t bill_discount_amount = 0;
    std::vector<DiscountStep> extra_discounts;
    std::vector<SaleItemInput> items;
};

// The names a voucher input is read under: they appear in the keys it accepts and in the reader's
// messages ("expected struct PurchaseInput with 12 elements").
struct VoucherRecordNames {
    const char* record;     // "SaleInput"
    const char* line;       // "SaleItemInput"
    const char* party_key;  // "customer_id"
    const char* text_key;   // "price_tier"
};
inline constexpr VoucherRecordNames kSaleRecordNames{"SaleInput", "SaleItemInput", "customer_id", "price_tier"};

// Reads a voucher input from its JSON object (or, positionally, from an array of its twelve
// fields), giving the reason in the dispatcher's words when it does not fit.
std::variant<VoucherInputFields, std::string> parse_voucher_input(const nlohmann::ordered_json& value,
                                                                  const VoucherRecordNames& names);

// Reads a SaleInput (parse_voucher_input under the sale's names).
std::variant<SaleInput, std::string> parse_sale_input(const nlohmann::ordered_json& value);
// The same, shaped as a command-table record reader.
std::variant<std::any, std::string> read_sale_input(const nlohmann::ordered_json& value);
// One line read on its own (object or positional form), under the record name `record`.
std::variant<SaleItemInput, std::string> parse_sale_item_input(const nlohmann::ordered_json& value,
                                                               const char* record = "SaleItemInput");

// The discount on the total as entered, then each extra discount in order: never empty.
std::vector<DiscountStep> collect_discount_steps(DiscountKind kind, std::int64_t percent, std::int64_t amount,
                                                 std::span<const DiscountStep> extra_discounts);
std::vector<DiscountStep> discount_steps_from_input(const SaleInput& input);

// The checks of the lines and of the chain of bill-discount steps, in order; the first failure.
Status validate_lines_and_steps(std::span<const SaleItemInput> items, std::span<const DiscountStep> steps);

// Every check a sale write runs before it locks the database; reads no table.
Status validate_sale_input(const SaleInput& input);

inline constexpr std::string_view kOriginalOnInvoice =
    "Only a credit note can name an original invoice; send this invoice without original_id";

// validate_sale_input, then, for an invoice (`is_return` false), that it names no original: the
// GST returns would size it by the invoice it names.
Status validate_new_sale_input(const SaleInput& input, bool is_return);

// The most extra discounts a bill takes after its discount on the total.
inline constexpr std::size_t kMaxExtraDiscounts = 5;

}  // namespace ferovanta::services::sales
