/*
 * Exercises the stock ledger as its callers see it: movements are posted into a fresh book, then
 * read back through the stock_ledger command as JSON lines. A start date adds a made-up opening
 * line that carries the balance reached before it, provided the product has an earlier movement.
 * The tests also cover which lines may be reversed, what happens for deleted or unknown products,
 * and how bad arguments are refused. The last one goes below the command and compares the two
 * service routes that produce the same list, one through records and one straight to text.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "services/stock/ledger.hpp"
#include "stock/support.hpp"

using namespace ferovanta;
using namespace ferovanta::stock_test;
using test_support::keys_of;

namespace {

// A bound is left open by passing nullptr, which is sent as a JSON null under its key and not left
// out.
json ledger_of(Books& b, std::int64_t product, json from, json to) {
    return b.ok("stock_ledger", {{"product_id", product}, {"from", std::move(from)}, {"to", std::move(to)}});
}

// Boils a ledger down to "type date" strings, so that one comparison checks which lines came back
// and in what order.
std::vector<std::string> dates(const json& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.value("movement_type", "") + " " + r.value("doc_date", ""));
    return out;
}

// Movements on 2026-04-01 (in 10.000 at 50.00), 2026-04-05 (out 2.000) and 2026-04-10 (in 5.000 at 62.00).
std::int64_t three_movements(Books& b) {
    // The running figures the tests rely on: 10.000 at 50.00, then 8.000 at 50.00, then (40000 +
    // 31000) * 1000 / 13000 = 5461.5, which rounds to 5462 on a balance of 13.000.
    const std::int64_t p = new_product(b, "Hex bolt M8");
    stock_in(b, p, 10000, 5000, "2026-04-01");
    posted(b, movement(p, MovementType::Sale, CostingKind::Average, 0, 2000, 0, "2026-04-05", "sales", 1));
    stock_in(b, p, 5000, 6200, "2026-04-10");
    return p;
}

}  // namespace

TEST(StockLedger, OpeningLineCarriesTheBalanceBeforeFrom) {
    Books b;
    const std::int64_t p = three_movements(b);
    const json rows = ledger_of(b, p, "2026-04-05", nullptr);
    ASSERT_EQ(rows.size(), 3u);
    // The opening line is no stored row, hence id and created_at of 0 and null references. Its
    // date is the start asked for, not that of the movement it sums up, and its rate repeats the
    // average because nothing moved.
    const json opening = {{"id", 0},
                          {"product_id", p},
                          {"product_name", nullptr},
                          {"movement_type", "opening_balance"},
                          {"reference_table", nullptr},
                          {"reference_id", nullptr},
                          {"doc_date", "2026-04-05"},
                          {"quantity_in", 0},
                          {"quantity_out", 0},
                          {"balance_quantity", 10000},
                          {"rate", 5000},
                          {"value_in", 0},
                          {"value_out", 0},
                          {"average_cost_after", 5000},
                          {"notes", nullptr},
                          {"reversible", false},
                          {"created_at", 0}};
    EXPECT_EQ(rows[0], opening);
    // Opening and movement lines share one set of keys, so a reader needs no special case for the
    // first line.
    EXPECT_EQ(keys_of(rows[0]), keys_of(opening));
    EXPECT_EQ(keys_of(rows[1]), keys_of(opening));

    const json& sale = rows[1];
    EXPECT_GT(sale["id"].get<std::int64_t>(), 0);
    EXPECT_EQ(sale["product_name"], "Hex bolt M8");
    EXPECT_EQ(sale["movement_type"], "sale");
    EXPECT_EQ(sale["reference_table"], "sales");
    EXPECT_EQ(sale["reference_id"], 1);
    EXPECT_EQ(sale["doc_date"], "2026-04-05");
    EXPECT_EQ(sale["quantity_out"], 2000);
    EXPECT_EQ(sale["balance_quantity"], 8000);
    EXPECT_EQ(sale["rate"], 5000);
    EXPECT_EQ(sale["value_out"], 10000);
    EXPECT_EQ(sale["average_cost_after"], 5000);
    EXPECT_EQ(sale["reversible"], false);
    EXPECT_GT(sale["created_at"].get<std::int64_t>(), 0);
    // Each line follows on from the one before it.
    EXPECT_EQ(rows[2]["balance_quantity"], 13000);
    // The average is worked from the 8.000 left after the sale, so it would differ if the ledger
    // skipped that line: (50000 + 31000) * 1000 / 15000 is 5400.
    EXPECT_EQ(rows[2]["average_cost_after"], 5462);
}

TEST(StockLedger, PeriodBounds) {
    Books b;
    const std::int64_t p = three_movements(b);
    struct Case {
        json from, to;
        std::vector<std::string> expected;
    };
    // Both bounds are inclusive, as the case with the 5th at either end shows. The opening line
    // depends on the start alone: it appears even where the end comes before the start, and is
    // absent where there is no start or no movement before it.
    const Case cases[] = {
        {nullptr, nullptr, {"purchase 2026-04-01", "sale 2026-04-05", "purchase 2026-04-10"}},
        // Nothing is dated before the 1st: no opening line.
        {"2026-04-01", nullptr, {"purchase 2026-04-01", "sale 2026-04-05", "purchase 2026-04-10"}},
        {nullptr, "2026-04-05", {"purchase 2026-04-01", "sale 2026-04-05"}},
        {"2026-04-02", "2026-04-09", {"opening_balance 2026-04-02", "sale 2026-04-05"}},
        {"2026-04-05", "2026-04-05", {"opening_balance 2026-04-05", "sale 2026-04-05"}},
        // After every movement: the opening line alone.
        {"2026-05-01", nullptr, {"opening_balance 2026-05-01"}},
        // Start after end: the opening line and nothing else.
        {"2026-04-06", "2026-04-02", {"opening_balance 2026-04-06"}},
        {nullptr, "2026-03-31", {}},
        // An empty start is no bound and gives no opening line.
        {"", nullptr, {"purchase 2026-04-01", "sale 2026-04-05", "purchase 2026-04-10"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from.dump() + " .. " + c.to.dump());
        EXPECT_EQ(dates(ledger_of(b, p, c.from, c.to)), c.expected);
    }
    // With no movement line to lean on, the opening line has to hold the final balance and average
    // by itself.
    const json alone = ledger_of(b, p, "2026-05-01", nullptr);
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(alone[0]["balance_quantity"], 13000);
    EXPECT_EQ(alone[0]["average_cost_after"], 5462);
    EXPECT_EQ(alone[0]["rate"], 5462);
    // Absent dates read as null.
    EXPECT_EQ(b.ok("stock_ledger", {{"product_id", p}}).size(), 3u);
}

TEST(StockLedger, SameDateInIdOrderAndTheOpeningTakesTheLastOfTheDay) {
    Books b;
    const std::int64_t p = new_product(b, "Hex bolt M8");
    // Two receipts on one day followed by a sale dated earlier, so neither the order of entry nor
    // the date alone gives the right sequence. By date and then id the balances run -1.000, 9.000
    // and 11.000.
    stock_in(b, p, 10000, 5000, "2026-04-03");
    stock_in(b, p, 2000, 8000, "2026-04-03");
    posted(b, movement(p, MovementType::Sale, CostingKind::Average, 0, 1000, 0, "2026-04-01"));
    // Creation times run against the ids: the order must not follow them.
    b.exec("UPDATE stock_movements SET created_at = 1000000 - id");
    const json rows = ledger_of(b, p, nullptr, nullptr);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]["doc_date"], "2026-04-01");
    EXPECT_LT(rows[1]["id"].get<std::int64_t>(), rows[2]["id"].get<std::int64_t>());
    EXPECT_EQ(rows[2]["quantity_in"], 2000);

    // The opening must come from the second receipt of the 3rd, with 11.000 on hand. Stopping at
    // the first would give 9.000.
    const json later = ledger_of(b, p, "2026-04-04", nullptr);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0]["balance_quantity"], rows[2]["balance_quantity"]);
    EXPECT_EQ(later[0]["average_cost_after"], rows[2]["average_cost_after"]);
}

TEST(StockLedger, OnlyAnUnreversedManualAdjustmentIsReversible) {
    Books b;
    const std::int64_t p = new_product(b, "Hex bolt M8");
    // Neither of these can be reversed by hand: the first is not an adjustment, and the second is
    // an adjustment that refers to a voucher.
    posted(b, movement(p, MovementType::Opening, CostingKind::Fixed, 10000, 0, 5000, "2026-04-01", "products", p));
    posted(b, movement(p, MovementType::Adjustment, CostingKind::Average, 1000, 0, 0, "2026-04-02", "sales", 1));
    // Makes a manual adjustment through its command and takes the highest id as that of the new
    // row, so it must be called with no other posting in between.
    const auto adjust = [&](const char* direction) {
        b.ok("stock_adjust", {{"input",
                               {{"product_id", p},
                                {"doc_date", "2026-04-03"},
                                {"direction", direction},
                                {"quantity", 500},
                                {"notes", "recount"}}}});
        return b.count("SELECT MAX(id) FROM stock_movements");
    };
    const std::int64_t kept = adjust("in");
    const std::int64_t undone = adjust("out");

    // Reads the ledger afresh on each call, so the same helper serves before and after the
    // reversal.
    auto flags = [&] {
        std::vector<bool> out;
        for (const auto& r : ledger_of(b, p, nullptr, nullptr)) out.push_back(r["reversible"].get<bool>());
        return out;
    };
    EXPECT_EQ(flags(), (std::vector<bool>{false, false, true, true}));
    b.ok("stock_adjust_reverse", {{"movement_id", undone}});
    // The reversal is a new line at the end, not a deletion. The line it undoes loses its flag,
    // and the reversal has none either, so neither can be reversed again.
    EXPECT_EQ(flags(), (std::vector<bool>{false, false, true, false, false}));

    const json rows = ledger_of(b, p, nullptr, nullptr);
    EXPECT_EQ(rows[2]["id"], kept);
    EXPECT_EQ(rows[2]["notes"], "recount");
    EXPECT_TRUE(rows[2]["reference_table"].is_null());
    // The reversal points back at the movement it undoes, which ties the pair together.
    EXPECT_EQ(rows[4]["reference_table"], "stock_movements");
    EXPECT_EQ(rows[4]["reference_id"], undone);
    EXPECT_EQ(rows[4]["notes"], "Reversal of the 03 Apr 2026 adjustment");
}

TEST(StockLedger, DeletedProductsStayReadableAndUnknownIdsAreEmpty) {
    Books b;
    const std::int64_t p = three_movements(b);
    // The products page refuses to delete a product with history; older books hold such rows.
    b.exec("UPDATE products SET deleted_at = 1 WHERE id = " + std::to_string(p));
    // Marking the product as deleted takes away neither its lines nor its name.
    const json rows = ledger_of(b, p, nullptr, nullptr);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]["product_name"], "Hex bolt M8");
    // A start date alone does not conjure up an opening line: with no earlier movement the list
    // stays empty, and an unknown id is not an error.
    EXPECT_EQ(ledger_of(b, 999'999, "2026-04-05", nullptr), json::array());
}

TEST(StockLedger, ArgumentsAreRead) {
    Books b;
    // A missing key is refused by name, and a number given as a date is refused rather than turned
    // into text.
    EXPECT_EQ(b.refusal("stock_ledger", json::object()),
              "invalid args `product_id` for command `stock_ledger`: command stock_ledger missing required key "
              "product_id");
    EXPECT_EQ(b.refusal("stock_ledger", {{"product_id", 1}, {"from", 20260401}}),
              "invalid args `from` for command `stock_ledger`: invalid type: integer `20260401`, expected a string");
    EXPECT_EQ(b.refusal("stock_adjust_reverse", json::object()),
              "invalid args `movement_id` for command `stock_adjust_reverse`: command stock_adjust_reverse missing "
              "required key movement_id");
}

// The ledger is written while its lines are stepped; it must be the very text the records give,
// opening line included, on notes with escapes and broken bytes and on absent values.
TEST(StockLedger, WrittenAsSteppedIsTheRecordsText) {
    Books b;
    const std::int64_t p = three_movements(b);
    // The cast puts a lone FF byte, which is not valid UTF-8, into a text column, next to a quote
    // and a line feed that JSON must escape.
    b.exec("UPDATE stock_movements SET notes = 'quote \"q\"' || char(10) || CAST(X'FF' AS TEXT) || ' ₹' "
           "WHERE product_id = " + std::to_string(p) + " AND doc_date = '2026-04-05'");
    // The cases cover a list with no opening line, lists that have one before movements, and a
    // list that is the opening line alone.
    const struct {
        std::optional<std::string> from, to;
    } cases[] = {{std::nullopt, std::nullopt}, {"2026-04-05", std::nullopt}, {"2026-04-02", "2026-04-09"},
                 {"2026-05-01", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from.value_or("-") + " " + c.to.value_or("-"));
        // Two separate routes over the same rows: one builds records that are serialised
        // afterwards, the other writes text directly. A field added to one must be added to the
        // other in the same place.
        const auto records = services::stock::ledger_rows(*b.db, p, c.from, c.to);
        const auto text = services::stock::ledger_text(*b.db, p, c.from, c.to);
        ASSERT_TRUE(records.ok() && text.ok());
        EXPECT_EQ(text.value(), services::stock::list_json_text(records.value()));
    }
    // With no line to step, the brackets still have to be written.
    EXPECT_EQ(services::stock::ledger_text(*b.db, 999'999, std::nullopt, std::nullopt).value(), "[]");
}
