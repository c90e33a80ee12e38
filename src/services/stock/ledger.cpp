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

// The same line with its texts borrowed from the statement's row, for a ledger written while it
// is stepped.
struct StockLedgerView {
    std::int64_t id = 0;
    std::int64_t product_id = 0;
    std::optional<std::string_view> product_name;
    std::string_view movement_type;
    std::optional<std::string_view> reference_table;
    std::optional<std::int64_t> reference_id;
    std::string_view doc_date;
    std::int64_t quantity_in = 0;
    std::int64_t quantity_out = 0;
    std::int64_t balance_quantity = 0;
    std::int64_t rate = 0;
    std::int64_t value_in = 0;
    std::int64_t value_out = 0;
    std::int64_t average_cost_after = 0;
    std::optional<std::string_view> notes;
    bool reversible = false;
    std::int64_t created_at = 0;
};

template <class L>
L read_line(const database::Row& r) {
    L row;
    row.id = r.get<std::int64_t>(0);
    row.product_id = r.get<std::int64_t>(1);
    row.product_name = r.get<decltype(row.product_name)>(2);
    row.movement_type = r.get<decltype(row.movement_type)>(3);
    row.reference_table = r.get<decltype(row.reference_table)>(4);
    row.reference_id = r.get<std::optional<std::int64_t>>(5);
    row.doc_date = r.get<decltype(row.doc_date)>(6);
    row.quantity_in = r.get<std::int64_t>(7);
    row.quantity_out = r.get<std::int64_t>(8);
    row.balance_quantity = r.get<std::int64_t>(9);
    row.rate = r.get<std::int64_t>(10);
    row.value_in = r.get<std::int64_t>(11);
    row.value_out = r.get<std::int64_t>(12);
    row.average_cost_after = r.get<std::int64_t>(13);
    row.notes = r.get<decltype(row.notes)>(14);
    row.reversible = r.get<bool>(15);
    row.created_at = r.get<std::int64_t>(16);
    return row;
}

StockLedgerRow ledger_row(const database::Row& r) { return read_line<StockLedgerRow>(r); }

template <class T>
json or_null(const std::optional<T>& v) {
    return v ? json(*v) : json(nullptr);
}

}  // namespace

namespace {

// The reply's keys in order, for the tree and the text writer alike.
template <class Out, class L>
void ledger_fields(Out& out, const L& r) {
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

namespace {

// The balance carried into a period that starts on `from`, when a movement came before it.
Result<std::optional<StockLedgerRow>> opening_line(database::Conn& conn, std::int64_t product_id,
                                                   const std::optional<std::string>& from) {
    if (!from) return std::optional<StockLedgerRow>();
    // A movement dated on `from` itself belongs to the period, not to the balance before it.
    FV_ASSIGN(const auto before, conn.query_optional(kOpeningBalance, {product_id, *from}, [](const database::Row& r) {
        return std::pair{r.get<std::int64_t>(0), r.get<std::int64_t>(1)};
    }));
    if (!before) return std::optional<StockLedgerRow>();
    StockLedgerRow opening;
    opening.product_id = product_id;
    opening.movement_type = std::string(kOpeningBalanceType);
    opening.doc_date = *from;
    opening.balance_quantity = before->first;
    opening.rate = before->second;
    opening.average_cost_after = before->second;
    return std::optional<StockLedgerRow>(std::move(opening));
}

}  // namespace

Result<std::vector<StockLedgerRow>> ledger_rows(database::Db& db, std::int64_t product_id,
                                                const std::optional<std::string>& from,
                                                const std::optional<std::string>& to) {
    return db.read([&](database::Conn& conn) -> Result<std::vector<StockLedgerRow>> {
        std::vector<StockLedgerRow> rows;
        FV_ASSIGN(auto opening, opening_line(conn, product_id, from));
        if (opening) rows.push_back(std::move(*opening));
        FV_CHECK(collect_ledger_rows(conn, kPeriod, {product_id, from, to}, rows));
        return rows;
    });
}

namespace {
util::ListSizeHint size_hint(384);
}

Result<std::string> ledger_text(database::Db& db, std::int64_t product_id, const std::optional<std::string>& from,
                                const std::optional<std::string>& to, std::string out) {
    const std::size_t start = out.size();
    return db.read([&](database::Conn& conn) -> Result<std::string> {
        // The product's movements of all time bound the lines from above; counted on its index, they
        // spare growing the buffer (and copying it) on the way. Room never written costs nothing.
        FV_ASSIGN(const auto movements,
                  conn.query_value<std::int64_t>("SELECT COUNT(*) FROM stock_movements WHERE product_id = ?1",
                                                 {product_id}));
        size_hint.reserve(out, static_cast<std::size_t>(movements) + 1);
        std::size_t rows_written = 0;
        util::JsonWriter w(out);
        w.begin_array();
        FV_ASSIGN(const auto opening, opening_line(conn, product_id, from));
        if (opening) {
            w.begin_object();
            ledger_fields(w, *opening);
            w.end_object();
        }
        FV_CHECK(conn.each_row(kPeriod, {product_id, from, to}, [&](const database::Row& r) {
            const auto line = read_line<StockLedgerView>(r);
            if (r.error()) return;  // the query's error; nothing of the line is written
            w.begin_object();
            ledger_fields(w, line);
            w.end_object();
            ++rows_written;
        }));
        w.end_array();
        size_hint.remember(out.size() - start, rows_written);
        return std::move(out);
    });
}

}  // namespace ferovanta::services::stock
