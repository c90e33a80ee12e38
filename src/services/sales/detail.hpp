// Saved sale vouchers read back: one voucher with its lines, and the lists of invoices and of
// credit notes. The loaders run on whatever connection they are given, so the sale services use
// them inside their own open transaction and see their own uncommitted rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "database/db.hpp"
#include "error.hpp"
#include "services/discount.hpp"
#include "services/vouchers/record.hpp"

namespace ferovanta::services::sales {

// The shared header fields (vouchers::HeaderFields) and the sale's own. `Text` as there: a record
// kept owns its texts, a list row being written borrows them from the statement.
template <class Text>
struct SaleHeaderOf : vouchers::HeaderFields<Text> {
    std::optional<std::int64_t> customer_id;
    std::optional<Text> customer_name;
    std::optional<Text> invoice_no;
    Text price_tier;
    std::optional<std::int64_t> original_sale_id;
    std::optional<Text> original_invoice_no;
    // The state code the voucher was billed for; none on vouchers saved before it was kept. Read
    // with the header, answered only with the whole voucher (list rows leave it out).
    std::optional<Text> place_of_supply_state;
    // The buyer's GSTIN the voucher was made for; none when the buyer had none. Read and answered
    // as the state above.
    std::optional<Text> buyer_gstin;
};
using SaleHeader = SaleHeaderOf<std::string>;

// The shared line fields (vouchers::LineFields) and the sale's own.
struct SaleItemRow : vouchers::LineFields {
    std::int64_t sale_id = 0;
    std::optional<std::string> hsn_code;
    std::optional<std::int64_t> mrp;
    std::int64_t cost_price = 0;
};

struct SaleDetail {
    SaleHeader header;
    std::vector<SaleItemRow> items;
};

// Keys in field order, nulls included; a detail is its header's keys followed by
// `place_of_supply_state`, `buyer_gstin` and `items`.
nlohmann::ordered_json to_json(const SaleHeader& h);
nlohmann::ordered_json to_json(const SaleItemRow& i);
nlohmann::ordered_json to_json(const SaleDetail& d);
// The rows as the JSON array of their `to_json` objects, written straight into text.
std::string list_json_text(const std::vector<SaleHeader>& rows);

// The live voucher with that id, of either type and status; none when absent or soft-deleted.
Result<std::optional<SaleHeader>> load_sale_header(database::Conn& conn, std::int64_t id);
// The voucher's lines in id order.
Result<std::vector<SaleItemRow>> load_sale_items(database::Conn& conn, std::int64_t sale_id);
// Header and lines under one lock of `db`; none when there is no live voucher with that id.
Result<std::optional<SaleDetail>> load_sale(database::Db& db, std::int64_t id);
// Live vouchers of `doc_type` ("sale" or "sale_return") whose number or customer's name contains
// `search` (untrimmed, LIKE wildcards live), newest date first, then newest id first.
Result<std::vector<SaleHeader>> list_sales(database::Conn& conn, std::string_view doc_type,
                                           const std::optional<std::string>& search);
// The same list as `list_json_text(list_sales(...))` gives, written while the rows are stepped,
// after whatever `out` already holds (the start of the answer, for the command).
Result<std::string> list_sales_text(database::Conn& conn, std::string_view doc_type,
                                    const std::optional<std::string>& search, std::string out = {});

}  // namespace ferovanta::services::sales
