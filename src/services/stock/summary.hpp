// The one-screen view of the catalogue's stock: every live product with its cached quantity,
// average cost, value and low-stock flag. Reads the per-product cache, never the ledger.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "error.hpp"

namespace ferovanta::database {
class Db;
}

namespace ferovanta::services::stock {

struct StockSummaryRow {
    std::int64_t product_id = 0;
    std::string name;
    std::optional<std::string> sku;
    std::optional<std::string> unit_symbol;  // of the base unit
    std::int64_t quantity_on_hand = 0;       // thousandths of the base unit; may be negative
    std::int64_t average_cost = 0;           // paise per base unit
    std::int64_t stock_value = 0;            // paise, as cached
    std::int64_t reorder_level = 0;          // thousandths of the base unit
    bool is_low = false;
    bool is_service = false;

    bool operator==(const StockSummaryRow&) const = default;
};

// Keys in field order, nulls included.
nlohmann::ordered_json to_json(const StockSummaryRow& row);
// The rows as the JSON array of their `to_json` objects, written straight into text.
std::string list_json_text(const std::vector<StockSummaryRow>& rows);

// Every product not deleted (inactive ones and services included), by name without regard to the
// case of ASCII letters. A `search` matches the name or the SKU anywhere, exactly as typed (not
// trimmed), with LIKE's own wildcards; none lists everything.
Result<std::vector<StockSummaryRow>> stock_summary_rows(database::Db& db, const std::optional<std::string>& search);

}  // namespace ferovanta::services::stock
