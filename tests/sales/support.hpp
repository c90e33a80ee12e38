// Shared set-up for the sale tests: products, customers and stock made through the commands and
// the ledger, sale inputs built as the pages send them, and reads of what a voucher left behind.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "test_support/books.hpp"

namespace ferovanta::sales_test {

using json = nlohmann::ordered_json;
using test_support::Books;

inline std::int64_t base_unit(Books& b) { return b.count("SELECT MIN(id) FROM units"); }
inline std::int64_t other_unit(Books& b) { return b.count("SELECT MAX(id) FROM units"); }
inline std::int64_t tax_rate_id(Books& b, std::int64_t rate) {
    return b.count(fmt::format("SELECT id FROM tax_rates WHERE rate = {}", rate));
}

// A goods product in the base unit; `extra` adds or overrides input fields.
inline std::int64_t new_product(Books& b, const std::string& name, json extra = json::object()) {
    json input = {{"name", name}, {"base_unit_id", base_unit(b)}};
    for (auto it = extra.begin(); it != extra.end(); ++it) input[it.key()] = it.value();
    if (input.contains("opening_stock") && !input.contains("opening_stock_date"))
        input["opening_stock_date"] = "2026-04-01";
    return b.ok("products_create", {{"input", input}}).value("id", std::int64_t{0});
}

inline std::int64_t new_customer(Books& b, const std::string& name, json extra = json::object()) {
    json input = {{"name", name}};
    for (auto it = extra.begin(); it != extra.end(); ++it) input[it.key()] = it.value();
    return b.ok("customers_create", {{"input", input}}).value("id", std::int64_t{0});
}

inline json line(std::int64_t product, std::int64_t unit, std::int64_t quantity, std::int64_t rate) {
    return {{"product_id", product}, {"unit_id", unit}, {"quantity", quantity}, {"rate", rate}};
}

inline json sale(json items, const std::string& date = "2026-05-10") {
    return {{"doc_date", date}, {"items", std::move(items)}};
}

// Everything a voucher can leave behind, so that a refusal can be shown to leave nothing.
struct Trail {
    std::int64_t sales, items, movements, payments, allocations, sequences;
    bool operator==(const Trail&) const = default;
};
inline Trail trail(Books& b) {
    return {b.count("SELECT COUNT(*) FROM sales"),
            b.count("SELECT COUNT(*) FROM sale_items"),
            b.count("SELECT COUNT(*) FROM stock_movements"),
            b.count("SELECT COUNT(*) FROM payments"),
            b.count("SELECT COUNT(*) FROM payment_allocations"),
            b.count("SELECT COALESCE(SUM(next_number), 0) FROM document_sequences")};
}

inline std::int64_t on_hand(Books& b, std::int64_t product) {
    return b.count(fmt::format("SELECT COALESCE(SUM(quantity_in) - SUM(quantity_out), 0) FROM stock_movements "
                               "WHERE product_id = {}",
                               product));
}

inline void lock_books_until(Books& b, const std::string& date) {
    b.exec(fmt::format("UPDATE company_profile SET books_locked_until = '{}' WHERE id = 1", date));
}

}  // namespace ferovanta::sales_test
