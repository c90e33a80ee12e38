// Manual stock adjustments (damage, a recount, a top-up of opening stock) and their one-time
// reversal. Each command runs its own write transaction and posts through the ledger.
#pragma once

#include <any>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "error.hpp"

namespace ferovanta::database {
class Conn;
class Db;
}  // namespace ferovanta::database

namespace ferovanta::services::stock {

// The stock page's adjustment form. Quantity in thousandths of the base unit, rate in paise per
// base unit.
struct StockAdjustInput {
    std::int64_t product_id = 0;
    std::string doc_date;
    std::string direction;  // "in" or "out", exactly
    std::int64_t quantity = 0;
    std::optional<std::int64_t> rate;  // read only for "in"; none comes in at the running average
    std::optional<std::string> notes;

    // The checks made before the books are locked, in a fixed order; gives the input with its note
    // trimmed (blank becomes none). The date is kept as entered.
    Result<StockAdjustInput> validate() const;

    bool operator==(const StockAdjustInput&) const = default;
};

// Reads the `input` argument of `stock_adjust`; keys it does not know are ignored.
std::variant<std::any, std::string> read_stock_adjust_input(const nlohmann::ordered_json& value);

// The body of `stock_adjust` once `input` has passed validate().
Status adjust_stock(database::Db& db, const StockAdjustInput& input);

// The body of `stock_adjust_reverse`: posts the equal and opposite adjustment of a manual one, on
// its date, referencing it. An adjustment can be reversed once.
Status reverse_adjustment(database::Db& db, std::int64_t movement_id);

// The stored costing text of one movement.
Result<std::string> movement_costing(database::Conn& conn, std::int64_t movement_id);

inline constexpr std::string_view kQuantityMustBePositive = "Quantity must be positive";
inline constexpr std::string_view kDateRequired = "Date is required";
inline constexpr std::string_view kCostNegative = "Cost can't be negative";
inline constexpr std::string_view kQuantityTooLarge = "Quantity can't be more than 99,99,999.000";
inline constexpr std::string_view kCostTooLarge = "Cost can't be more than ₹99,99,99,999.00";
inline constexpr std::string_view kProductNotFound = "Product not found";
inline constexpr std::string_view kServicesCarryNoStock = "Services do not carry stock";
inline constexpr std::string_view kBadDirection = "Direction must be 'in' or 'out'";
inline constexpr std::string_view kMovementNotFound = "Movement not found";
inline constexpr std::string_view kOnlyManualAdjustments = "Only a manual stock adjustment can be reversed here";
inline constexpr std::string_view kAlreadyReversed = "This adjustment has already been reversed";
inline constexpr std::string_view kReversalNote = "Reversal of the {} adjustment";

}  // namespace ferovanta::services::stock
