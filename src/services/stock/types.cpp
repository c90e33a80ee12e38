/*
 * Converts the ledger's enumerations to and from their stored text, and result rows into ledger
 * and cache records. Movement kinds go through a table indexed by the enum, costing kinds through
 * explicit comparisons with a default. The row readers take columns by position, so they depend on
 * a select that uses the matching column list from the header.
 */
#include "services/stock/types.hpp"

#include <array>

#include "database/statement.hpp"

namespace ferovanta::services::stock {

namespace {
// Indexed by `MovementType::Value`, so the order must stay that of the enum: Sale is 2 and so is
// "sale". A new kind needs its text at the same position.
constexpr std::array<std::string_view, 6> kMovementTexts = {"opening",         "purchase",    "sale",
                                                            "purchase_return", "sale_return", "adjustment"};
}  // namespace

std::string_view MovementType::text() const { return kMovementTexts[v_]; }

std::optional<MovementType> MovementType::from_text(std::string_view text) {
    for (std::size_t i = 0; i < kMovementTexts.size(); ++i) {
        // The position found is the enum value itself, the inverse of the indexing in `text()`.
        if (kMovementTexts[i] == text) return MovementType(static_cast<Value>(i));
    }
    return std::nullopt;
}

std::string_view CostingKind::text() const {
    switch (v_) {
        case Fixed: return "fixed";
        case Reverse: return "reverse";
        // Leaves the switch for the shared return below, which also gives every path a result.
        case Average: break;
    }
    return "average";
}

CostingKind CostingKind::from_text(std::string_view text) {
    if (text == "fixed") return Fixed;
    if (text == "reverse") return Reverse;
    return Average;
}

StockMovement stock_movement_row(const database::Row& r) {
    StockMovement m;
    // Positions are those of `kStockMovementColumns`; inserting a column there shifts every later
    // index here.
    m.id = r.get<std::int64_t>(0);
    m.uuid = r.get<std::string>(1);
    m.product_id = r.get<std::int64_t>(2);
    m.movement_type = r.get<std::string>(3);
    m.reference_table = r.get<std::optional<std::string>>(4);
    m.reference_id = r.get<std::optional<std::int64_t>>(5);
    m.reference_item_id = r.get<std::optional<std::int64_t>>(6);
    m.doc_date = r.get<std::string>(7);
    m.quantity_in = r.get<std::int64_t>(8);
    m.quantity_out = r.get<std::int64_t>(9);
    m.balance_quantity = r.get<std::int64_t>(10);
    m.rate = r.get<std::int64_t>(11);
    m.value_in = r.get<std::int64_t>(12);
    m.value_out = r.get<std::int64_t>(13);
    m.average_cost_after = r.get<std::int64_t>(14);
    m.costing = r.get<std::string>(15);
    m.notes = r.get<std::optional<std::string>>(16);
    m.created_at = r.get<std::int64_t>(17);
    return m;
}

ProductStock product_stock_row(const database::Row& r) {
    ProductStock s;
    // Positions are those of `kProductStockColumns`. Only last_movement_at may be null.
    s.product_id = r.get<std::int64_t>(0);
    s.quantity_on_hand = r.get<std::int64_t>(1);
    s.average_cost = r.get<std::int64_t>(2);
    s.stock_value = r.get<std::int64_t>(3);
    s.last_movement_at = r.get<std::optional<std::int64_t>>(4);
    s.updated_at = r.get<std::int64_t>(5);
    return s;
}

}  // namespace ferovanta::services::stock
