// The records of the stock ledger: movement kinds, costing rules, one ledger row, the per-product
// stock cache, and what a caller hands to the posting.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ferovanta::database {
class Row;
}

namespace ferovanta::services::stock {

// Stored as text in `stock_movements.movement_type`.
class MovementType {
public:
    enum Value : std::uint8_t { Opening, Purchase, Sale, PurchaseReturn, SaleReturn, Adjustment };

    constexpr MovementType(Value v) : v_(v) {}  // NOLINT(implicit)
    constexpr operator Value() const { return v_; }  // NOLINT(implicit)

    std::string_view text() const;
    // The stored text back as a type; none for a text the schema's check would not allow.
    static std::optional<MovementType> from_text(std::string_view text);

private:
    Value v_;
};

// Stored as text in `stock_movements.costing`.
//   Fixed:   the movement carries its own rate (opening stock, a purchase, an inward adjustment
//            with a cost).
//   Average: costed at the running average at its date (sales, returns, issues).
//   Reverse: goes out at its own rate and takes that value back out of the average (undoing an
//            inward movement at the rate it came in at).
class CostingKind {
public:
    enum Value : std::uint8_t { Fixed, Average, Reverse };

    constexpr CostingKind(Value v) : v_(v) {}  // NOLINT(implicit)
    constexpr operator Value() const { return v_; }  // NOLINT(implicit)

    std::string_view text() const;
    // Exactly "fixed" or "reverse"; any other text reads as average, which is how rows from
    // before costing kinds existed were costed.
    static CostingKind from_text(std::string_view text);

private:
    Value v_;
};

struct MovementReference {
    std::optional<std::int64_t> reference_id;
    std::optional<std::int64_t> reference_item_id;
    std::optional<std::string> reference_table;
    std::optional<std::string> notes;
};

// What a caller posts. Quantities are thousandths of the base unit: one of the two is positive,
// the other 0. `rate` (paise per base unit) is read only by fixed inward and reverse outward
// movements; callers pass 0 otherwise.
struct NewMovement {
    std::int64_t product_id = 0;
    MovementType movement_type = MovementType::Adjustment;
    CostingKind costing = CostingKind::Average;
    std::int64_t quantity_in = 0;
    std::int64_t quantity_out = 0;
    std::int64_t rate = 0;
    std::string doc_date;
    MovementReference reference;
};

// The derived figures of one movement, costed against the holding before it.
struct CostedMovement {
    std::int64_t rate = 0;
    std::int64_t value_in = 0;
    std::int64_t value_out = 0;
    std::int64_t balance_quantity = 0;
    std::int64_t average_cost_after = 0;

    bool operator==(const CostedMovement&) const = default;
};

// One row of `stock_movements`. Only the five derived figures (balance, rate, values, average)
// are ever rewritten, by a re-cost; rows are never deleted.
struct StockMovement {
    std::int64_t id = 0;
    std::string uuid;
    std::int64_t product_id = 0;
    std::string movement_type;
    std::optional<std::string> reference_table;
    std::optional<std::int64_t> reference_id;
    std::optional<std::int64_t> reference_item_id;
    std::string doc_date;
    std::int64_t quantity_in = 0;
    std::int64_t quantity_out = 0;
    std::int64_t balance_quantity = 0;
    std::int64_t rate = 0;
    std::int64_t value_in = 0;
    std::int64_t value_out = 0;
    std::int64_t average_cost_after = 0;
    std::string costing;
    std::optional<std::string> notes;
    std::int64_t created_at = 0;
};

// The columns of a StockMovement, in field order, for "SELECT {} FROM stock_movements …".
inline constexpr std::string_view kStockMovementColumns =
    "id, uuid, product_id, movement_type, reference_table, reference_id, reference_item_id, doc_date, "
    "quantity_in, quantity_out, balance_quantity, rate, value_in, value_out, average_cost_after, costing, notes, "
    "created_at";
StockMovement stock_movement_row(const database::Row& row);

// One row of the `product_stock` cache. A product without a row holds 0 at an average of 0.
struct ProductStock {
    std::int64_t product_id = 0;
    std::int64_t quantity_on_hand = 0;
    std::int64_t average_cost = 0;
    std::int64_t stock_value = 0;
    std::optional<std::int64_t> last_movement_at;
    std::int64_t updated_at = 0;
};

inline constexpr std::string_view kProductStockColumns =
    "product_id, quantity_on_hand, average_cost, stock_value, last_movement_at, updated_at";
ProductStock product_stock_row(const database::Row& row);

}  // namespace ferovanta::services::stock
