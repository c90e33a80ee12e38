// Shared set-up for the report tests: vouchers made through the commands, and the report answers
// reduced to what a test compares.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sales/support.hpp"

namespace ferovanta::reports_test {

using json = nlohmann::ordered_json;
using sales_test::base_unit;
using sales_test::line;
using sales_test::new_customer;
using sales_test::new_product;
using sales_test::tax_rate_id;
using test_support::Books;
using test_support::keys_of;

// The period arguments as the page sends them: an absent side is left out.
inline json period(const std::optional<std::string>& from, const std::optional<std::string>& to) {
    json args = json::object();
    if (from) args["from"] = *from;
    if (to) args["to"] = *to;
    return args;
}

// An invoice (or, with `original`, a credit note) made through the sale commands; answers the
// saved voucher.
inline json sell(Books& b, const std::string& date, json items, std::optional<std::int64_t> customer = std::nullopt,
                 json extra = json::object()) {
    json input = sales_test::sale(std::move(items), date);
    if (customer) input["customer_id"] = *customer;
    for (auto it = extra.begin(); it != extra.end(); ++it) input[it.key()] = it.value();
    const bool is_return = input.contains("original_id");
    return b.ok(is_return ? "sale_returns_create" : "sales_create", {{"input", input}});
}

inline json receive(Books& b, std::int64_t customer, std::int64_t amount, const std::string& date) {
    return b.ok("payments_record", {{"input",
                                     {{"direction", "in"},
                                      {"customer_id", customer},
                                      {"doc_date", date},
                                      {"amount", amount},
                                      {"mode", "cash"}}}});
}

inline json spend(Books& b, std::int64_t amount, std::int64_t tax, const std::string& date, const std::string& payee) {
    return b.ok("expenses_create", {{"input",
                                     {{"doc_date", date},
                                      {"amount", amount},
                                      {"tax_amount", tax},
                                      {"payee", payee},
                                      {"mode", "cash"}}}});
}

inline std::int64_t id_of(const json& row) { return row.value("id", std::int64_t{0}); }
inline std::string number_of(const json& row) { return row.value("invoice_no", std::string()); }

// One field of every row of a list answer, in order.
template <class T = std::string>
std::vector<T> column(const json& rows, const char* key) {
    std::vector<T> out;
    for (const auto& r : rows) out.push_back(r[key].is_null() ? T{} : r[key].get<T>());
    return out;
}

}  // namespace ferovanta::reports_test
