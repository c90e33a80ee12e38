// The record every purchase write receives (a purchase bill, a debit note, the correction of
// either, or an invoice the trade network posts), its JSON reader, and the checks it must pass
// before the database is locked. A purchase input has the sale input's shape, so both are read by
// the voucher input reader under their own names.
#pragma once

#include <any>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "error.hpp"
#include "services/discount.hpp"
#include "services/vouchers/input.hpp"

namespace ferovanta::services::purchases {

using PurchaseItemInput = vouchers::LineInput;

struct PurchaseInput : vouchers::InputFields {
    std::optional<std::int64_t> supplier_id;
    std::optional<std::string> supplier_invoice_no;

    bool operator==(const PurchaseInput&) const = default;
};

inline constexpr vouchers::VoucherRecordNames kPurchaseRecordNames{"PurchaseInput", "PurchaseItemInput",
                                                                   "supplier_id", "supplier_invoice_no"};

// Reads a PurchaseInput from its JSON object or the array of its twelve fields.
std::variant<PurchaseInput, std::string> parse_purchase_input(const nlohmann::ordered_json& value);
// The same, shaped as a command-table record reader.
std::variant<std::any, std::string> read_purchase_input(const nlohmann::ordered_json& value);

// The discount on the total as entered, then each extra discount in order: never empty.
using vouchers::discount_steps_from_input;

// The largest line the pages can show exactly.
inline constexpr std::string_view kLineQuantityCap = "Line {}: quantity can't be more than 99,99,999.000";
inline constexpr std::string_view kLineRateCap = "Line {}: rate can't be more than ₹99,99,99,999.00";

// Every check a purchase write runs before it locks the database; reads no table, so the trade
// network runs it on an input it built itself.
Status validate_purchase_input(const PurchaseInput& input);

}  // namespace ferovanta::services::purchases
