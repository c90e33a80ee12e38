// Shared set-up for the purchase tests: products and suppliers made through the commands, bills
// built as the pages send them, and reads of what a voucher left behind.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "sales/support.hpp"
#include "test_support/books.hpp"

namespace ferovanta::purchases_test {

using json = nlohmann::ordered_json;
using sales_test::base_unit;
using sales_test::line;
using sales_test::lock_books_until;
using sales_test::new_product;
using sales_test::on_hand;
using sales_test::tax_rate_id;
using test_support::Books;

inline std::int64_t unit_named(Books& b, const std::string& name) {
    return b.count(fmt::format("SELECT id FROM units WHERE name = '{}'", name));
}

inline std::int64_t new_supplier(Books& b, const std::string& name, json extra = json::object()) {
    json input = {{"name", name}};
    for (auto it = extra.begin(); it != extra.end(); ++it) input[it.key()] = it.value();
    return b.ok("suppliers_create", {{"input", input}}).value("id", std::int64_t{0});
}

inline json bill(json items, const std::string& date = "2026-05-10") {
    return {{"doc_date", date}, {"items", std::move(items)}};
}

// Everything a voucher can leave behind, so that a refusal can be shown to leave nothing.
struct Trail {
    std::int64_t purchases, items, movements, payments, allocations, sequences;
    bool operator==(const Trail&) const = default;
};
inline Trail trail(Books& b) {
    return {b.count("SELECT COUNT(*) FROM purchases"),
            b.count("SELECT COUNT(*) FROM purchase_items"),
            b.count("SELECT COUNT(*) FROM stock_movements"),
            b.count("SELECT COUNT(*) FROM payments"),
            b.count("SELECT COUNT(*) FROM payment_allocations"),
            b.count("SELECT COALESCE(SUM(next_number), 0) FROM document_sequences")};
}

// The product's cached stock as products_get answers it.
struct Stock {
    std::int64_t quantity, average, value;
    bool operator==(const Stock&) const = default;
};
inline Stock stock_of(Books& b, std::int64_t product) {
    const json p = b.ok("products_get", {{"id", product}});
    return {p.value("quantity_on_hand", std::int64_t{-1}), p.value("average_cost", std::int64_t{-1}),
            p.value("stock_value", std::int64_t{-1})};
}

inline std::int64_t outstanding(Books& b, std::int64_t supplier) {
    const json o = b.ok("supplier_outstanding", {{"id", supplier}});
    return o.is_number_integer() ? o.get<std::int64_t>() : -1;
}

}  // namespace ferovanta::purchases_test
