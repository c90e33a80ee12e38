#include "services/stock/posting.hpp"

#include <string>
#include <vector>

#include <fmt/format.h>

#include "database/db.hpp"
#include "database/uuid.hpp"
#include "services/dates.hpp"
#include "services/stock/costing.hpp"
#include "util/time.hpp"

namespace ferovanta::services::stock {

namespace {

constexpr const char* kIsBackDated =
    "SELECT EXISTS(SELECT 1 FROM stock_movements WHERE product_id = ?1 AND doc_date > ?2)";

constexpr const char* kInsertMovement =
    "INSERT INTO stock_movements (uuid, product_id, movement_type, reference_table, reference_id, "
    "reference_item_id, doc_date, quantity_in, quantity_out, balance_quantity, rate, value_in, value_out, "
    "average_cost_after, costing, notes, created_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17)";

constexpr const char* kUpsertCache =
    "INSERT INTO product_stock (product_id, quantity_on_hand, average_cost, stock_value, last_movement_at, "
    "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?5) "
    "ON CONFLICT(product_id) DO UPDATE SET quantity_on_hand = excluded.quantity_on_hand, "
    "average_cost = excluded.average_cost, stock_value = excluded.stock_value, "
    "last_movement_at = excluded.last_movement_at, updated_at = excluded.updated_at";

#define FV_COSTING_COLUMNS                                                                                   \
    "SELECT id, movement_type, reference_table, reference_id, quantity_in, quantity_out, rate, value_in, " \
    "value_out, balance_quantity, average_cost_after, costing FROM stock_movements "

constexpr const char* kLedgerOfProduct = FV_COSTING_COLUMNS "WHERE product_id = ?1 ORDER BY doc_date, id";
// The rows from one position of the ledger on; the row values use the (product_id, doc_date, id)
// index for the range.
constexpr const char* kLedgerFrom =
    FV_COSTING_COLUMNS "WHERE product_id = ?1 AND (doc_date, id) >= (?2, ?3) ORDER BY doc_date, id";
#undef FV_COSTING_COLUMNS

constexpr const char* kHoldingBefore =
    "SELECT balance_quantity, average_cost_after FROM stock_movements "
    "WHERE product_id = ?1 AND (doc_date, id) < (?2, ?3) ORDER BY doc_date DESC, id DESC LIMIT 1";

constexpr const char* kRewriteFigures =
    "UPDATE stock_movements SET rate = ?2, value_in = ?3, value_out = ?4, balance_quantity = ?5, "
    "average_cost_after = ?6 WHERE id = ?1";

// The "+" keeps the planner on the voucher's index: without statistics it would otherwise walk every
// line of the product (all its sales) for each sale row, making a re-cost quadratic.
constexpr const char* kRepointSaleCost =
    "UPDATE sale_items SET cost_price = ?3 WHERE sale_id = ?1 AND +product_id = ?2 AND cost_price <> ?3";

// Costs `rows` in order from `start`, writing what changed, then the cache.
Result<Holding> recost_rows(database::Tx& tx, std::int64_t product_id, const std::vector<CostingRow>& rows,
                            Holding start) {
    auto [quantity, average] = start;
    for (const CostingRow& row : rows) {
        FV_ASSIGN(const CostedMovement c, cost_movement(quantity, average, row.costing, row.quantity_in,
                                                        row.quantity_out, row.rate));
        const CostedMovement stored{row.rate, row.value_in, row.value_out, row.balance_quantity,
                                    row.average_cost_after};
        if (c != stored) {
            FV_CHECK(tx.execute(kRewriteFigures,
                                {row.id, c.rate, c.value_in, c.value_out, c.balance_quantity, c.average_cost_after}));
        }
        // A sale line keeps the cost of goods it went out at; reversals of a voucher ("adjustment")
        // leave the lines alone.
        if (row.costing == CostingKind::Average && row.reference_table == "sales" &&
            (row.movement_type == "sale" || row.movement_type == "sale_return")) {
            FV_CHECK(tx.execute(kRepointSaleCost, {row.reference_id, product_id, c.rate}));
        }
        quantity = c.balance_quantity;
        average = c.average_cost_after;
    }
    FV_CHECK(write_stock_cache(tx, product_id, quantity, average, unix_now_millis()));
    return Holding{quantity, average};
}

// Re-costs from the movement at (`doc_date`, `id`) on. The rows before it were costed in order
// when they were posted and no earlier row changed since, so the row just before holds the
// running figures: the work grows with the later movements, not with the whole history.
Result<Holding> recost_from(database::Tx& tx, std::int64_t product_id, const std::string& doc_date, std::int64_t id) {
    FV_ASSIGN(const auto before, tx.query_optional(kHoldingBefore, {product_id, doc_date, id}, [](const database::Row& r) {
                  return Holding{r.get<std::int64_t>(0), r.get<std::int64_t>(1)};
              }));
    FV_ASSIGN(const auto rows, tx.query_all(kLedgerFrom, {product_id, doc_date, id}, read_costing_row));
    return recost_rows(tx, product_id, rows, before.value_or(Holding{0, 0}));
}

}  // namespace

CostingRow read_costing_row(const database::Row& r) {
    CostingRow row;
    row.id = r.get<std::int64_t>(0);
    row.movement_type = r.get<std::string>(1);
    row.reference_table = r.get<std::optional<std::string>>(2);
    row.reference_id = r.get<std::optional<std::int64_t>>(3);
    row.quantity_in = r.get<std::int64_t>(4);
    row.quantity_out = r.get<std::int64_t>(5);
    row.rate = r.get<std::int64_t>(6);
    row.value_in = r.get<std::int64_t>(7);
    row.value_out = r.get<std::int64_t>(8);
    row.balance_quantity = r.get<std::int64_t>(9);
    row.average_cost_after = r.get<std::int64_t>(10);
    row.costing = CostingKind::from_text(r.get<std::string>(11));
    return row;
}

Result<Holding> read_stock_cache(database::Conn& conn, std::int64_t product_id) {
    FV_ASSIGN(const auto cached,
              conn.query_optional("SELECT quantity_on_hand, average_cost FROM product_stock WHERE product_id = ?1",
                                  {product_id}, [](const database::Row& r) {
                                      return Holding{r.get<std::int64_t>(0), r.get<std::int64_t>(1)};
                                  }));
    return cached.value_or(Holding{0, 0});
}

Status write_stock_cache(database::Tx& tx, std::int64_t product_id, std::int64_t quantity, std::int64_t average,
                         std::int64_t time) {
    FV_ASSIGN(const std::int64_t value, stock_value(quantity, average));
    FV_CHECK(tx.execute(kUpsertCache, {product_id, quantity, average, value, time}));
    return {};
}

Result<Holding> recost_product(database::Tx& tx, std::int64_t product_id) {
    // Every row is read before the first one is rewritten.
    FV_ASSIGN(const auto rows, tx.query_all(kLedgerOfProduct, {product_id}, read_costing_row));
    return recost_rows(tx, product_id, rows, Holding{0, 0});
}

Result<std::int64_t> movement_rate(database::Conn& conn, std::int64_t movement_id) {
    return conn.query_value<std::int64_t>("SELECT rate FROM stock_movements WHERE id = ?1", {movement_id});
}

Result<std::optional<ProductStock>> read_product_stock(database::Conn& conn, std::int64_t product_id) {
    return conn.query_optional(fmt::format("SELECT {} FROM product_stock WHERE product_id = ?1", kProductStockColumns),
                               {product_id}, product_stock_row);
}

Result<std::int64_t> post_movement(database::Tx& tx, const NewMovement& m) {
    FV_CHECK(error::ensure(validation::is_valid_date(m.doc_date), validation::kInvalidDateMessage));

    // Only a strictly later date makes this back-dated: a row of the same date already in the
    // ledger stays before the new one, whose id is larger.
    FV_ASSIGN(const bool back_dated, tx.query_value<bool>(kIsBackDated, {m.product_id, m.doc_date}));
    FV_ASSIGN(const Holding holding, read_stock_cache(tx, m.product_id));
    FV_ASSIGN(const CostedMovement c, cost_movement(holding.first, holding.second, m.costing, m.quantity_in,
                                                    m.quantity_out, m.rate));

    const std::int64_t now = unix_now_millis();
    FV_ASSIGN(const std::string uuid, database::new_uuid_v4());
    const MovementReference& ref = m.reference;
    FV_CHECK(tx.execute(kInsertMovement,
                        {uuid, m.product_id, m.movement_type.text(), ref.reference_table, ref.reference_id,
                         ref.reference_item_id, m.doc_date, m.quantity_in, m.quantity_out, c.balance_quantity, c.rate,
                         c.value_in, c.value_out, c.average_cost_after, m.costing.text(), ref.notes, now}));
    if (!back_dated) {
        FV_CHECK(write_stock_cache(tx, m.product_id, c.balance_quantity, c.average_cost_after, now));
        return c.rate;
    }
    // The figures just inserted were costed against the end of the ledger; the re-cost puts them
    // at the movement's own date and moves every later row along.
    const std::int64_t id = tx.last_insert_rowid();
    FV_CHECK(recost_from(tx, m.product_id, m.doc_date, id));
    return movement_rate(tx, id);
}

}  // namespace ferovanta::services::stock
