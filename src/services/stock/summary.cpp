/*
 * Lists live products with their cached stock in a single read and renders the rows as JSON. The
 * query joins the cache and works out the low-stock flag, and each result row is copied by column
 * position into a struct. One shared field list then feeds both JSON forms, so the tree and the
 * direct text cannot drift apart in keys or order.
 */
#include "services/stock/summary.hpp"

#include "util/json_writer.hpp"
#include "database/db.hpp"

namespace ferovanta::services::stock {

using json = nlohmann::ordered_json;

namespace {

// A good is low while its stock (none counts as 0) is strictly below its reorder level, so one
// with no reorder level is low only while its stock is negative; a service is never low.
constexpr const char* kSummary =
    "SELECT p.id AS product_id, p.name, p.sku, u.symbol AS unit_symbol, "
    "COALESCE(s.quantity_on_hand, 0) AS quantity_on_hand, COALESCE(s.average_cost, 0) AS average_cost, "
    "COALESCE(s.stock_value, 0) AS stock_value, p.reorder_level, p.is_service, "
    "(CASE WHEN p.is_service = 0 AND COALESCE(s.quantity_on_hand, 0) < p.reorder_level THEN 1 ELSE 0 END) AS is_low "
    "FROM products p LEFT JOIN units u ON u.id = p.base_unit_id LEFT JOIN product_stock s ON s.product_id = p.id "
    "WHERE p.deleted_at IS NULL AND (?1 IS NULL OR p.name LIKE ?1 OR p.sku LIKE ?1) "
    "ORDER BY p.name COLLATE NOCASE";

StockSummaryRow summary_row(const database::Row& r) {
    StockSummaryRow row;
    // Positions follow the select list of `kSummary`, so a column moved there must move here too.
    // Products without a cache row still read as plain integers because the query turns their
    // missing figures into 0.
    row.product_id = r.get<std::int64_t>(0);
    row.name = r.get<std::string>(1);
    row.sku = r.get<std::optional<std::string>>(2);
    row.unit_symbol = r.get<std::optional<std::string>>(3);
    row.quantity_on_hand = r.get<std::int64_t>(4);
    row.average_cost = r.get<std::int64_t>(5);
    row.stock_value = r.get<std::int64_t>(6);
    row.reorder_level = r.get<std::int64_t>(7);
    row.is_service = r.get<bool>(8);
    row.is_low = r.get<bool>(9);
    return row;
}

template <class T>
json or_null(const std::optional<T>& v) {
    return v ? json(*v) : json(nullptr);
}

}  // namespace

namespace {

// The reply's keys in order, for the tree and the text writer alike.
template <class Out>
void summary_fields(Out& out, const StockSummaryRow& r) {
    out.field("product_id", r.product_id);
    out.field("name", r.name);
    out.field("sku", r.sku);
    out.field("unit_symbol", r.unit_symbol);
    out.field("quantity_on_hand", r.quantity_on_hand);
    out.field("average_cost", r.average_cost);
    out.field("stock_value", r.stock_value);
    out.field("reorder_level", r.reorder_level);
    // The flags go out in struct order, is_low first, although the query selects is_service before
    // it.
    out.field("is_low", r.is_low);
    out.field("is_service", r.is_service);
}

}  // namespace

json to_json(const StockSummaryRow& row) {
    return util::tree_of(row, [](auto& out, const StockSummaryRow& r) { summary_fields(out, r); });
}

std::string list_json_text(const std::vector<StockSummaryRow>& rows) {
    return util::list_text(rows, [](auto& out, const StockSummaryRow& r) { summary_fields(out, r); }, 220);
}

Result<std::vector<StockSummaryRow>> stock_summary_rows(database::Db& db, const std::optional<std::string>& search) {
    std::optional<std::string> pattern;
    // "tea" becomes "%tea%". With no search the pattern stays absent, so the query's `?1 IS NULL`
    // branch lets every live product through; an empty search gives "%%", which matches any name.
    if (search) pattern = "%" + *search + "%";
    return db.read([&](database::Conn& c) { return c.query_all(kSummary, {pattern}, summary_row); });
}

}  // namespace ferovanta::services::stock
