#include "services/stock/ledger.hpp"

#include "util/json_writer.hpp"
#include "database/db.hpp"

namespace ferovanta::services::stock {

using json = nlohmann::ordered_json;

namespace {

// True only for an adjustment entered by hand that no movement yet points back at as its reversal.
#define FV_REVERSIBLE                                                                  \
    "(m.movement_type = 'adjustment' AND m.reference_table IS NULL AND NOT EXISTS "  \
    "(SELECT 1 FROM stock_movements r WHERE r.reference_table = 'stock_movements' " \
    "AND r.reference_id = m.id))"

// The columns of a StockLedgerRow in field order; `name` gives the product's name.
#define FV_LEDGER_COLUMNS(name)                                                                          \
    "SELECT m.id, m.product_id, " name " AS product_name, m.movement_type, m.reference_table, "          \
    "m.reference_id, m.doc_date, m.quantity_in, m.quantity_out, m.balance_quantity, m.rate, m.value_in, " \
    "m.value_out, m.average_cost_after, m.notes, " FV_REVERSIBLE " AS reversible, m.created_at "

// One indexed row: every movement stores the balance and average after it, so the balance
// carried into the period never needs a sum over the earlier movements.
constexpr const char* kOpeningBalance =
    "SELECT balance_quantity, average_cost_after FROM stock_movements "
    "WHERE product_id = ?1 AND doc_date < ?2 ORDER BY doc_date DESC, id DESC LIMIT 1";

// The name is looked up whether or not the product is deleted: its ledger stays readable.
constexpr const char* kPeriod = FV_LEDGER_COLUMNS("p.name")
    "FROM stock_movements m LEFT JOIN products p ON p.id = m.product_id "
    "WHERE m.product_id = ?1 AND (?2 IS NULL OR m.doc_date >= ?2) AND (?3 IS NULL OR m.doc_date <= ?3) "
    "ORDER BY m.doc_date, m.id";

constexpr const char* kOneMovement = FV_LEDGER_COLUMNS("NULL") "FROM stock_movements m WHERE m.id = ?1";

#undef FV_LEDGER_COLUMNS
#undef FV_REVERSIBLE

StockLedgerRow ledger_row(const database::Row& r) {
    StockLedgerRow row;
    row.id = r.get<std::int64_t>(0);
    row.product_id = r.get<std::int64_t>(1);
    row.product_name = r.get<std::optional<std::string>>(2);
    row.movement_type = r.get<std::string>(3);
    row.reference_table = r.get<std::optional<std::string>>(4);
    row.reference_id = r.get<std::optional<std::int64_t>>(5);
    row.doc_date = r.get<std::string>(6);
    row.quantity_in = r.get<std::int64_t>(7);
    row.quantity_out = r.get<std::int64_t>(8);
    row.balance_quantity = r.get<std::int64_t>(9);
    row.rate = r.get<std::int64_t>(10);
    row.value_in = r.get<std::int64_t>(11);
    row.value_out = r.get<std::int64_t>(12);
    row.average_cost_after = r.get<std::int64_t>(13);
    row.notes = r.get<std::optional<std::string>>(14);
    row.reversible = r.get<bool>(15);
    row.created_at = r.get<std::int64_t>(16);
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
void ledger_fields(Out& out, const StockLedgerRow& r) {
    out.field("id", r.id);
    out.field("product_id", r.product_id);
    out.field("product_name", r.product_name);
    out.field("movement_type", r.movement_type);
    out.field("reference_table", r.reference_table);
    out.field("reference_id", r.reference_id);
    out.field("doc_date", r.doc_date);
    out.field("quantity_in", r.quantity_in);
    out.field("quantity_out", r.quantity_out);
    out.field("balance_quantity", r.balance_quantity);
    out.field("rate", r.rate);
    out.field("value_in", r.value_in);
    out.field("value_out", r.value_out);
    out.field("average_cost_after", r.average_cost_after);
    out.field("notes", r.notes);
    out.field("reversible", r.reversible);
    out.field("created_at", r.created_at);
}

}  // namespace

json to_json(const StockLedgerRow& row) {
    return util::tree_of(row, [](auto& out, const StockLedgerRow& r) { ledger_fields(out, r); });
}

std::string list_json_text(const std::vector<StockLedgerRow>& rows) {
    return util::list_text(rows, [](auto& out, const StockLedgerRow& r) { ledger_fields(out, r); }, 360);
}

Status collect_ledger_rows(database::Conn& conn, std::string_view sql, const database::Params& params,
                           std::vector<StockLedgerRow>& out) {
    FV_ASSIGN(database::Statement stmt, conn.prepare_cached(sql));
    FV_CHECK(stmt.bind(params));
    for (;;) {
        FV_ASSIGN(const bool has_row, stmt.step());
        if (!has_row) return {};
        const database::Row r = stmt.row();
        StockLedgerRow row = ledger_row(r);
        if (r.error()) return *r.error();
        out.push_back(std::move(row));
    }
}

Result<std::optional<StockLedgerRow>> read_movement(database::Conn& conn, std::int64_t movement_id) {
    std::vector<StockLedgerRow> rows;
    FV_CHECK(collect_ledger_rows(conn, kOneMovement, {movement_id}, rows));
    if (rows.empty()) return std::optional<StockLedgerRow>();
    return std::optional<StockLedgerRow>(std::move(rows.front()));
}

Result<std::vector<StockLedgerRow>> ledger_rows(database::Db& db, std::int64_t product_id,
                                                const std::optional<std::string>& from,
                                                const std::optional<std::string>& to) {
    return db.read([&](database::Conn& conn) -> Result<std::vector<StockLedgerRow>> {
        std::vector<StockLedgerRow> rows;
        if (from) {
            // A movement dated on `from` itself belongs to the period, not to the balance before it.
            FV_ASSIGN(const auto before, conn.query_optional(kOpeningBalance, {product_id, *from},
                                                             [](const database::Row& r) {
                                                                 return std::pair{r.get<std::int64_t>(0),
                                                                                  r.get<std::int64_t>(1)};
                                                             }));
            if (before) {
                StockLedgerRow opening;
                opening.product_id = product_id;
                opening.movement_type = std::string(kOpeningBalanceType);
                opening.doc_date = *from;
                opening.balance_quantity = before->first;
                opening.rate = before->second;
                opening.average_cost_after = before->second;
                rows.push_back(std::move(opening));
            }
        }
        FV_CHECK(collect_ledger_rows(conn, kPeriod, {product_id, from, to}, rows));
        return rows;
    });
}

}  // namespace ferovanta::services::stock
