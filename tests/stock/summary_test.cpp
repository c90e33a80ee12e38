/*
 * Checks what the stock summary lists for each live product: the cached figures, the low-stock
 * flag, the row's shape and order, and which rows a search keeps. The tests create products
 * through the support helper, move stock with the adjustment command where a cache row is needed,
 * and read the result as JSON. Products without a cache row must appear with zeros, and deleted
 * ones must not appear.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "stock/support.hpp"

using namespace ferovanta;
using namespace ferovanta::stock_test;
using test_support::keys_of;

namespace {

// Takes JSON and not a string so that a test can also pass null.
json summary(Books& b, json search) { return b.ok("stock_summary", {{"search", std::move(search)}}); }

std::vector<std::string> names(const json& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.value("name", ""));
    return out;
}

// The quantity is given as a positive number and the direction carries the sign. The rate of 2000
// matters for stock coming in; an issue goes out at the average.
void adjust(Books& b, std::int64_t product, const std::string& direction, std::int64_t quantity) {
    b.ok("stock_adjust", {{"input",
                           {{"product_id", product},
                            {"doc_date", "2026-04-01"},
                            {"direction", direction},
                            {"quantity", quantity},
                            {"rate", 2000}}}});
}

}  // namespace

TEST(StockSummary, RowsCarryTheCachedFiguresAndTheLowFlag) {
    Books b;
    struct Case {
        const char* name;
        json extra;
        std::int64_t stock;  // adjusted in (positive) or out (negative); 0 leaves no stock row
        bool low;
    };
    // Low means strictly below the reorder level: 499 against 500 is low, 500 is not. Without a
    // level, stock below zero is low and zero is not. A service is not flagged even at 0 against
    // 1000, while an inactive product is still listed and flagged.
    const Case cases[] = {
        {"Below reorder", {{"reorder_level", 500}}, 499, true},
        {"At reorder", {{"reorder_level", 500}}, 500, false},
        {"Negative without reorder", json::object(), -1000, true},
        {"Never moved", json::object(), 0, false},
        {"Labour", {{"is_service", true}, {"reorder_level", 1000}}, 0, false},
        {"Inactive", {{"is_active", false}, {"reorder_level", 1}}, 0, true},
    };
    std::map<std::string, std::int64_t> ids;
    for (const Case& c : cases) {
        const std::int64_t id = new_product(b, c.name, c.extra);
        ids[c.name] = id;
        if (c.stock > 0) adjust(b, id, "in", c.stock);
        if (c.stock < 0) adjust(b, id, "out", -c.stock);
    }
    const std::int64_t gone = new_product(b, "Deleted");
    b.ok("products_delete", {{"id", gone}});

    // No search argument at all lists every live product.
    const json rows = b.ok("stock_summary");
    // The deleted product would make this one more than the number of cases.
    ASSERT_EQ(rows.size(), std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows come sorted by name and not in the order of the cases, so each is looked up.
        const auto it = std::find_if(rows.begin(), rows.end(), [&](const json& r) { return r["name"] == c.name; });
        ASSERT_NE(it, rows.end());
        const json& r = *it;
        EXPECT_EQ(r["product_id"], ids[c.name]);
        EXPECT_EQ(r["is_low"], c.low);
        EXPECT_EQ(r["quantity_on_hand"], c.stock);
        // With no cache row behind them, these must be plain zeros and not null.
        if (c.stock == 0) {
            EXPECT_EQ(r["average_cost"], 0);
            EXPECT_EQ(r["stock_value"], 0);
        }
    }
    const auto labour = std::find_if(rows.begin(), rows.end(), [](const json& r) { return r["name"] == "Labour"; });
    EXPECT_EQ((*labour)["is_service"], true);
    // The cache as stock posting left it: an issue from nothing goes out at the average of nothing.
    const auto negative =
        std::find_if(rows.begin(), rows.end(), [](const json& r) { return r["name"] == "Negative without reorder"; });
    EXPECT_EQ((*negative)["average_cost"], 0);
    EXPECT_EQ((*negative)["stock_value"], 0);
    const auto below = std::find_if(rows.begin(), rows.end(), [](const json& r) { return r["name"] == "Below reorder"; });
    EXPECT_EQ((*below)["average_cost"], 2000);
    // 499 at 2000 is 998000, divided by 1000 for the thousandths in the quantity.
    EXPECT_EQ((*below)["stock_value"], 998);
}

TEST(StockSummary, RowShapeAndOrder) {
    Books b;
    const std::int64_t unit = unit_id(b);
    const std::string symbol = b.db
                                   ->read([&](database::Conn& c) {
                                       return c.query_value<std::string>("SELECT symbol FROM units WHERE id = ?1",
                                                                         {unit});
                                   })
                                   .value();
    new_product(b, "washer", {{"sku", "W-1"}});
    new_product(b, "Anchor bolt");
    new_product(b, "Bracket");
    const json rows = summary(b, nullptr);
    EXPECT_EQ(names(rows), (std::vector<std::string>{"Anchor bolt", "Bracket", "washer"}));
    ASSERT_EQ(rows.size(), 3u);
    // The comparison covers the order of the keys as well as their names.
    EXPECT_EQ(keys_of(rows[0]),
              (std::vector<std::string>{"product_id", "name", "sku", "unit_symbol", "quantity_on_hand", "average_cost",
                                        "stock_value", "reorder_level", "is_low", "is_service"}));
    EXPECT_TRUE(rows[0]["sku"].is_null());
    EXPECT_EQ(rows[2]["sku"], "W-1");
    EXPECT_EQ(rows[0]["unit_symbol"], symbol);
    // SQLite has no boolean type, so this makes sure the flags do not arrive as the numbers 0 and
    // 1.
    EXPECT_TRUE(rows[0]["is_low"].is_boolean());
    EXPECT_TRUE(rows[0]["is_service"].is_boolean());
}

TEST(StockSummary, SearchMatchesNameOrSkuAsTyped) {
    Books b;
    new_product(b, "LAB Tape");
    new_product(b, "Hinge", {{"sku", "xAbx"}});
    // Only the barcode contains the text here, so this product must stay out of the results for
    // "ab" and "ab123".
    new_product(b, "Chain", {{"barcode", "ab123"}});
    new_product(b, "Pipe 50mm");
    new_product(b, "Clamp", {{"sku", "C5"}});
    new_product(b, "Lab  coat");
    const std::string gone = "Abandoned";
    b.ok("products_delete", {{"id", new_product(b, gone)}});

    // The order ignores case: "Lab  coat" comes before "LAB Tape" because a space sorts before a
    // letter. Comparing bytes would put the capitals first.
    const std::vector<std::string> every = {"Chain", "Clamp", "Hinge", "Lab  coat", "LAB Tape", "Pipe 50mm"};
    // The text is not trimmed, so " ab" finds nothing and two spaces find only the name containing
    // two. The signs % and _ act as wildcards: "5%" finds any 5, as in C5, and "b_T" matches the
    // space in "LAB Tape". Null and empty text both list everything.
    const std::pair<json, std::vector<std::string>> cases[] = {
        {"ab", {"Hinge", "Lab  coat", "LAB Tape"}},
        {" ab", {}},
        {"", every},
        {nullptr, every},
        {"5%", {"Clamp", "Pipe 50mm"}},
        {"b_T", {"LAB Tape"}},
        {"  ", {"Lab  coat"}},
        {"ab123", {}},
    };
    for (const auto& [search, expected] : cases) {
        SCOPED_TRACE(search.dump());
        EXPECT_EQ(names(summary(b, search)), expected);
    }
    // A number is refused and not converted to text, although "5" as a string would be a valid
    // search.
    EXPECT_EQ(b.refusal("stock_summary", {{"search", 5}}),
              "invalid args `search` for command `stock_summary`: invalid type: integer `5`, expected a string");
}
