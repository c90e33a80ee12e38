// The stock ledger's only writer: posting a movement, keeping the per-product cache in step, and
// re-costing a product in date order. Everything runs inside the caller's open transaction and
// never commits; an error leaves the caller to roll the whole command back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "error.hpp"
#include "services/stock/types.hpp"

namespace ferovanta::database {
class Conn;
class Row;
class Tx;
}  // namespace ferovanta::database

namespace ferovanta::services::stock {

// (quantity on hand, average cost)
using Holding = std::pair<std::int64_t, std::int64_t>;

// Costs and writes one movement and brings the product's cache up to date; when movements dated
// after it exist, re-costs the ledger from its date on. Gives the rate at which the movement
// stands costed once all that is done (a sale line stores it as its `cost_price`).
// A date that is not a real date from 2000 on is refused: the ledger is ordered by the text.
Result<std::int64_t> post_movement(database::Tx& tx, const NewMovement& movement);

// The cached holding; (0, 0) when the product has no cache row.
Result<Holding> read_stock_cache(database::Conn& conn, std::int64_t product_id);

// Upserts the cache row with the stock value worked out from `quantity` and `average`; `time`
// becomes both `last_movement_at` and `updated_at`.
Status write_stock_cache(database::Tx& tx, std::int64_t product_id, std::int64_t quantity, std::int64_t average,
                         std::int64_t time);

// Re-costs the product's whole ledger in (doc_date, id) order, rewriting only the figures that
// changed and re-pointing the cost of the sale lines costed at the average; writes the cache and
// gives the final holding. A product without movements ends at (0, 0).
Result<Holding> recost_product(database::Tx& tx, std::int64_t product_id);

// The stored rate of one movement.
Result<std::int64_t> movement_rate(database::Conn& conn, std::int64_t movement_id);

// What the re-cost reads of one movement.
struct CostingRow {
    std::int64_t id = 0;
    std::string movement_type;
    std::optional<std::string> reference_table;
    std::optional<std::int64_t> reference_id;
    std::int64_t quantity_in = 0;
    std::int64_t quantity_out = 0;
    std::int64_t rate = 0;
    std::int64_t value_in = 0;
    std::int64_t value_out = 0;
    std::int64_t balance_quantity = 0;
    std::int64_t average_cost_after = 0;
    CostingKind costing = CostingKind::Average;
};
CostingRow read_costing_row(const database::Row& row);

// The cache row, or none when the product has never been posted or re-costed.
Result<std::optional<ProductStock>> read_product_stock(database::Conn& conn, std::int64_t product_id);

}  // namespace ferovanta::services::stock
