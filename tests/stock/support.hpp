// Shared set-up for the stock tests: products made through the commands, movements posted through
// the ledger, voucher rows as the voucher services leave them, and reads of the ledger and cache.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "database/db.hpp"
#include "services/stock/posting.hpp"
#include "services/stock/types.hpp"
#include "test_support/books.hpp"

namespace ferovanta::stock_test {

using json = nlohmann::ordered_json;
using services::stock::CostingKind;
using services::stock::MovementType;
using services::stock::NewMovement;
using services::stock::ProductStock;
using services::stock::StockMovement;
using test_support::Books;

inline std::int64_t unit_id(Books& b) { return b.count("SELECT MIN(id) FROM units"); }

// A product made by `products_create`; `extra` adds or overrides input fields.
inline std::int64_t new_product(Books& b, const std::string& name, json extra = json::object()) {
    json input = {{"name", name}, {"base_unit_id", unit_id(b)}};
    for (auto it = extra.begin(); it != extra.end(); ++it) input[it.key()] = it.value();
    const json p = b.ok("products_create", {{"input", input}});
    return p.value("id", std::int64_t{0});
}

inline NewMovement movement(std::int64_t product, MovementType type, CostingKind costing, std::int64_t in,
                            std::int64_t out, std::int64_t rate, std::string date,
                            std::optional<std::string> table = {}, std::optional<std::int64_t> ref = {},
                            std::optional<std::int64_t> item = {}) {
    NewMovement m;
    m.product_id = product;
    m.movement_type = type;
    m.costing = costing;
    m.quantity_in = in;
    m.quantity_out = out;
    m.rate = rate;
    m.doc_date = std::move(date);
    m.reference.reference_table = std::move(table);
    m.reference.reference_id = ref;
    m.reference.reference_item_id = item;
    return m;
}

// Posts one movement in its own transaction; gives the rate it stands costed at.
inline std::int64_t posted(Books& b, const NewMovement& m) {
    const auto r = b.db->write([&](database::Tx& tx) { return services::stock::post_movement(tx, m); });
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().display());
    return r.ok() ? r.value() : -1;
}

// A purchase stock-in of `quantity` at `rate`, the simplest way to give a product stock.
inline void stock_in(Books& b, std::int64_t product, std::int64_t quantity, std::int64_t rate, std::string date) {
    posted(b, movement(product, MovementType::Purchase, CostingKind::Fixed, quantity, 0, rate, std::move(date),
                       "purchases", 0));
}

inline std::vector<StockMovement> ledger(Books& b, std::int64_t product) {
    auto rows = b.db->read([&](database::Conn& c) {
        return c.query_all(fmt::format("SELECT {} FROM stock_movements WHERE product_id = ?1 ORDER BY doc_date, id",
                                       services::stock::kStockMovementColumns),
                           {product}, services::stock::stock_movement_row);
    });
    EXPECT_TRUE(rows.ok());
    return rows.ok() ? rows.value() : std::vector<StockMovement>{};
}

inline std::optional<ProductStock> cache(Books& b, std::int64_t product) {
    auto row = b.db->read([&](database::Conn& c) { return services::stock::read_product_stock(c, product); });
    EXPECT_TRUE(row.ok());
    return row.ok() ? row.value() : std::nullopt;
}

// (quantity on hand, average cost, stock value) of the cache row; {} when there is none.
inline std::vector<std::int64_t> held(Books& b, std::int64_t product) {
    const auto c = cache(b, product);
    if (!c) return {};
    return {c->quantity_on_hand, c->average_cost, c->stock_value};
}

// (balance, rate, value in, value out, average after) of one ledger row.
inline std::vector<std::int64_t> figures(const StockMovement& m) {
    return {m.balance_quantity, m.rate, m.value_in, m.value_out, m.average_cost_after};
}

// A sale voucher header as the sale service leaves it; lines are added with add_sale_line.
inline std::int64_t add_sale(Books& b, const std::string& date, const std::string& doc_type = "sale") {
    static int n = 0;
    b.exec(fmt::format("INSERT INTO sales (uuid, doc_type, doc_date, created_at, updated_at) "
                       "VALUES ('sale-{}-{}', '{}', '{}', 0, 0)",
                       date, ++n, doc_type, date));
    return b.count("SELECT MAX(id) FROM sales");
}

inline std::int64_t add_sale_line(Books& b, std::int64_t sale, std::int64_t product, std::int64_t base_quantity,
                                  std::int64_t cost_price = 0) {
    static int n = 0;
    b.exec(fmt::format("INSERT INTO sale_items (uuid, sale_id, product_id, unit_id, quantity, base_quantity, rate, "
                       "cost_price, created_at) VALUES ('sale-line-{}', {}, {}, {}, {}, {}, 9000, {}, 0)",
                       ++n, sale, product, unit_id(b), base_quantity, base_quantity, cost_price));
    return b.count("SELECT MAX(id) FROM sale_items");
}

inline std::int64_t add_purchase(Books& b, const std::string& date, const std::string& doc_type = "purchase") {
    static int n = 0;
    b.exec(fmt::format("INSERT INTO purchases (uuid, doc_type, doc_date, created_at, updated_at) "
                       "VALUES ('purchase-{}-{}', '{}', '{}', 0, 0)",
                       date, ++n, doc_type, date));
    return b.count("SELECT MAX(id) FROM purchases");
}

inline std::int64_t add_purchase_line(Books& b, std::int64_t purchase, std::int64_t product,
                                      std::int64_t base_quantity) {
    static int n = 0;
    b.exec(fmt::format("INSERT INTO purchase_items (uuid, purchase_id, product_id, unit_id, quantity, base_quantity, "
                       "rate, created_at) VALUES ('purchase-line-{}', {}, {}, {}, {}, {}, 0, 0)",
                       ++n, purchase, product, unit_id(b), base_quantity, base_quantity));
    return b.count("SELECT MAX(id) FROM purchase_items");
}

inline void lock_books_until(Books& b, const std::string& date) {
    b.exec(fmt::format("UPDATE company_profile SET books_locked_until = '{}' WHERE id = 1", date));
}

inline std::string locked_message(const std::string& shown) {
    return fmt::format("The books are locked up to {}. Change the lock in Settings to add or change anything dated on "
                       "or before it.",
                       shown);
}

}  // namespace ferovanta::stock_test
