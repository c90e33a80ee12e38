// The record every sale write receives (a sale invoice, a credit note, or the correction of
// either), its JSON reader, and the checks it must pass before the database is locked.
#pragma once

#include <any>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "error.hpp"
#include "services/discount.hpp"
#include "services/vouchers/input.hpp"

namespace ferovanta::services::sales {

// A sale line is a voucher line.
using SaleItemInput = vouchers::LineInput;

struct SaleInput : vouchers::InputFields {
    std::optional<std::int64_t> customer_id;
    std::optional<std::string> price_tier;

    bool operator==(const SaleInput&) const = default;
};

inline constexpr vouchers::VoucherRecordNames kSaleRecordNames{"SaleInput", "SaleItemInput", "customer_id",
                                                               "price_tier"};

// Reads a SaleInput (the voucher input read under the sale's names).
std::variant<SaleInput, std::string> parse_sale_input(const nlohmann::ordered_json& value);
// The same, shaped as a command-table record reader.
std::variant<std::any, std::string> read_sale_input(const nlohmann::ordered_json& value);

// The discount on the total as entered, then each extra discount in order: never empty.
using vouchers::discount_steps_from_input;

// Every check a sale write runs before it locks the database; reads no table.
Status validate_sale_input(const SaleInput& input);

inline constexpr std::string_view kOriginalOnInvoice =
    "Only a credit note can name an original invoice; send this invoice without original_id";

// validate_sale_input, then, for an invoice (`is_return` false), that it names no original: the
// GST returns would size it by the invoice it names.
Status validate_new_sale_input(const SaleInput& input, bool is_return);

}  // namespace ferovanta::services::sales
