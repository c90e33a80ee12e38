// The movements of one product in costing order, opened by a carried-forward balance line; read
// only. The stock page's ledger dialog shows it and offers the reversal of manual adjustments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "error.hpp"

namespace ferovanta::database {
class Conn;
class Db;
class Params;
}  // namespace ferovanta::database

namespace ferovanta::services::stock {

// One line of the ledger. Quantities in thousandths of the base unit, money in paise.
struct StockLedgerRow {
    std::int64_t id = 0;  // 0 on the opening line
    std::int64_t product_id = 0;
    std::optional<std::string> product_name;
    std::string movement_type;  // a MovementType's text, or "opening_balance" on the opening line
    std::optional<std::string> reference_table;
    std::optional<std::int64_t> reference_id;
    std::string doc_date;
    std::int64_t quantity_in = 0;
    std::int64_t quantity_out = 0;
    std::int64_t balance_quantity = 0;
    std::int64_t rate = 0;
    std::int64_t value_in = 0;
    std::int64_t value_out = 0;
    std::int64_t average_cost_after = 0;
    std::optional<std::string> notes;
    bool reversible = false;
    std::int64_t created_at = 0;

    bool operator==(const StockLedgerRow&) const = default;
};

// Keys in field order, nulls included.
nlohmann::ordered_json to_json(const StockLedgerRow& row);
// The rows as the JSON array of their `to_json` objects, written straight into text.
std::string list_json_text(const std::vector<StockLedgerRow>& rows);

inline constexpr std::string_view kOpeningBalanceType = "opening_balance";

// Runs `sql`, whose columns are those of a StockLedgerRow in field order, and appends each row
// to `out`. A row that cannot be read ends the collection with that error.
Status collect_ledger_rows(database::Conn& conn, std::string_view sql, const database::Params& params,
                           std::vector<StockLedgerRow>& out);

// One movement as a ledger line (without the product's name), or none.
Result<std::optional<StockLedgerRow>> read_movement(database::Conn& conn, std::int64_t movement_id);

// The product's movements dated from `from` to `to` (both inclusive, compared as text, each end
// open when absent), in (doc_date, id) order; when `from` is given and a movement is dated before
// it, an opening line carrying the balance and average after the last such movement comes first.
// Locks `db` for both statements, so no write lands between the opening balance and the lines.
Result<std::vector<StockLedgerRow>> ledger_rows(database::Db& db, std::int64_t product_id,
                                                const std::optional<std::string>& from,
                                                const std::optional<std::string>& to);
// The same ledger as `list_json_text(ledger_rows(...))` gives, written while the rows are stepped,
// after whatever `out` already holds (the start of the answer, for the command).
Result<std::string> ledger_text(database::Db& db, std::int64_t product_id, const std::optional<std::string>& from,
                                const std::optional<std::string>& to, std::string out = {});

}  // namespace ferovanta::services::stock
