/*
 * Checks manual stock adjustments and their reversal through the commands stock_adjust and
 * stock_adjust_reverse, each test on books of its own. Quantities are whole thousandths and rates
 * and values whole hundredths, so 10000 at 5000 means 10.000 units at 50.00. The usual path is to
 * create a product, bring stock in, adjust it, then read the ledger rows and the held stock. The
 * ledger runs in date order, so an entry dated back lands in the middle, and row numbers in the
 * tests follow the dates. The refusal tests also fix the order in which the checks run.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "services/dates.hpp"
#include "stock/support.hpp"

using namespace ferovanta;
using namespace ferovanta::stock_test;

namespace {

// Builds the smallest complete input: rate and notes are optional and left out. The default date
// is later than the stock-in of 1 April and outside the locked period used below.
json adjustment(std::int64_t product, const std::string& direction, std::int64_t quantity,
                const std::string& date = "2026-04-05") {
    return {{"product_id", product}, {"doc_date", date}, {"direction", direction}, {"quantity", quantity}};
}

// Works on a copy, so calls can be nested and a shared input such as `worst` is never changed. An
// existing key is overwritten and a missing one is added.
json with(json input, const std::string& key, json value) {
    input[key] = std::move(value);
    return input;
}

// The command answers with null on success and returns no id, which is why the tests fetch the new
// row through last_movement.
void adjust(Books& b, const json& input) { EXPECT_TRUE(b.ok("stock_adjust", {{"input", input}}).is_null()); }

// The id of the product's latest movement.
std::int64_t last_movement(Books& b, std::int64_t product) {
    // Latest means entered last, not dated last. An entry dated back still has the highest id, so
    // this must be read before anything else is posted for the product.
    return b.count("SELECT MAX(id) FROM stock_movements WHERE product_id = " + std::to_string(product));
}

}  // namespace

TEST(StockAdjust, PostsAManualAdjustmentByDirectionAndCost) {
    struct Case {
        const char* name;
        json input;  // over 10.000 held at 50.00
        std::int64_t in, out, rate;
        const char* costing;
        // Held stock after the adjustment, as quantity, average rate and value. The value is
        // worked out again from the rounded average. Adding 2.000 at 45.00 gives 500.00 + 90.00 =
        // 590.00 over 12.000, so the average is 49.17 and the value 12 × 49.17 = 590.04, stored as
        // 59004.
        std::vector<std::int64_t> after;
    };
    const std::int64_t p = 0;  // replaced per case
    const Case cases[] = {
        {"in with a cost", with(adjustment(p, "in", 2000), "rate", 4500), 2000, 0, 4500, "fixed", {12000, 4917, 59004}},
        {"in without a cost", adjustment(p, "in", 2000), 2000, 0, 5000, "average", {12000, 5000, 60000}},
        {"in with a null cost", with(adjustment(p, "in", 2000), "rate", nullptr), 2000, 0, 5000, "average",
         {12000, 5000, 60000}},
        {"in at no cost", with(adjustment(p, "in", 2000), "rate", 0), 2000, 0, 0, "fixed", {12000, 4167, 50004}},
        {"out ignores its rate", with(adjustment(p, "out", 2000), "rate", 9999), 0, 2000, 5000, "average",
         {8000, 5000, 40000}},
        {"out below zero", adjustment(p, "out", 15000), 0, 15000, 5000, "average", {-5000, 5000, -25000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Books b;
        const std::int64_t product = new_product(b, "Hex bolt M8");
        stock_in(b, product, 10000, 5000, "2026-04-01");
        // The table was built before any product existed, so the real id replaces the 0 here.
        adjust(b, with(c.input, "product_id", product));
        const auto rows = ledger(b, product);
        ASSERT_EQ(rows.size(), 2u);
        // Row 0 is the stock-in of 1 April; the adjustment is dated after it.
        const StockMovement& r = rows[1];
        EXPECT_EQ(r.movement_type, "adjustment");
        EXPECT_EQ(r.doc_date, "2026-04-05");
        // A manual adjustment refers to no document. The reversal tests below rely on this,
        // because an adjustment row that does refer to one is not accepted for reversal.
        EXPECT_FALSE(r.reference_table.has_value());
        EXPECT_FALSE(r.reference_id.has_value());
        EXPECT_FALSE(r.reference_item_id.has_value());
        EXPECT_EQ(r.quantity_in, c.in);
        EXPECT_EQ(r.quantity_out, c.out);
        // For an increase without a cost, and for any decrease, the rate is the average held at
        // that date and not something the caller sent. A cost of 0 is a real cost and lowers the
        // average.
        EXPECT_EQ(r.rate, c.rate);
        EXPECT_EQ(r.costing, c.costing);
        EXPECT_EQ(held(b, product), c.after);
    }
}

TEST(StockAdjust, NotesAreTrimmedAndABlankOneIsNone) {
    Books b;
    const std::int64_t p = new_product(b, "Hex bolt M8");
    // The trailing character is an ideographic space, so trimming has to know more than ASCII
    // blanks.
    adjust(b, with(adjustment(p, "in", 1000), "notes", "  Damaged in transit\u3000"));
    adjust(b, with(adjustment(p, "in", 1000), "notes", " \t "));
    adjust(b, with(adjustment(p, "in", 1000), "notes", nullptr));
    adjust(b, adjustment(p, "in", 1000));
    const auto rows = ledger(b, p);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].notes, "Damaged in transit");
    // Blank, null and absent notes end up the same way, with no value and not with an empty
    // string.
    for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_FALSE(rows[i].notes.has_value()) << i;
}

TEST(StockAdjust, InactiveProductsAreAdjusted) {
    Books b;
    const std::int64_t p = new_product(b, "Old stock", {{"is_active", false}});
    adjust(b, adjustment(p, "in", 3000));
    // Nothing was held before and no cost was given, so there is no average to use and the stock
    // comes in at rate 0.
    EXPECT_EQ(held(b, p), (std::vector<std::int64_t>{3000, 0, 0}));
}

TEST(StockAdjust, RefusalsComeInOrderAndPostNothing) {
    Books b;
    const std::int64_t goods = new_product(b, "Hex bolt M8");
    const std::int64_t service = new_product(b, "Fitting charge", {{"is_service", true}});
    const std::int64_t gone = new_product(b, "Discontinued");
    b.ok("products_delete", {{"id", gone}});
    // The lock includes its last day: 31 March is refused below, while 1 April gets past this
    // check and fails on the deleted product.
    lock_books_until(b, "2026-03-31");
    const std::string locked = locked_message("31 Mar 2026");
    const std::string invalid_date(services::validation::kInvalidDateMessage);

    // Each input also fails every check after its own, so it shows which check comes first.
    struct Case {
        const char* name;
        json input;
        std::string expected;
    };
    // Breaks several rules at once: deleted product, wrong direction, zero quantity, blank date
    // and negative cost. The cases repair one fault after another, so the message moves on to the
    // next check. The order is quantity, date present, negative cost, valid date, the two caps,
    // lock, product, service and direction last. Both caps are tested at the edge: a quantity of
    // 9'999'999'000 passes where one more thousandth is refused, and a cost of 99'999'999'900
    // passes where one more hundredth is refused.
    const json worst = with(with(adjustment(gone, "IN", 0, "  "), "rate", -1), "notes", "x");
    const Case cases[] = {
        {"zero quantity", worst, "Quantity must be positive"},
        {"negative quantity", with(worst, "quantity", -1000), "Quantity must be positive"},
        {"blank date", with(worst, "quantity", 1000), "Date is required"},
        {"empty date", with(with(worst, "quantity", 1000), "doc_date", ""), "Date is required"},
        {"negative cost", with(with(worst, "quantity", 1000), "doc_date", "2026-02-30"), "Cost can't be negative"},
        {"negative cost on a decrease", with(adjustment(goods, "out", 1000), "rate", -1), "Cost can't be negative"},
        {"not a real date",
         with(with(with(worst, "quantity", 99'999'999'999), "doc_date", "2026-02-30"), "rate", 99'999'999'999'999),
         invalid_date},
        {"date before 2000", with(with(with(worst, "quantity", 1000), "doc_date", "1999-12-31"), "rate", 0), invalid_date},
        {"date with spaces around it", with(with(with(worst, "quantity", 1000), "doc_date", " 2026-04-05"), "rate", 0),
         invalid_date},
        {"quantity beyond the cap",
         with(with(with(worst, "quantity", 9'999'999'001), "doc_date", "2026-03-31"), "rate", 99'999'999'999'999),
         "Quantity can't be more than 99,99,999.000"},
        {"cost beyond the cap",
         with(with(with(worst, "quantity", 9'999'999'000), "doc_date", "2026-03-31"), "rate", 99'999'999'901),
         "Cost can't be more than ₹99,99,99,999.00"},
        {"locked date",
         with(with(with(worst, "quantity", 1000), "doc_date", "2026-03-31"), "rate", 99'999'999'900), locked},
        {"deleted product", with(with(with(worst, "quantity", 1000), "doc_date", "2026-04-01"), "rate", 0),
         "Product not found"},
        {"unknown product", with(adjustment(999'999, "IN", 1000), "rate", 0), "Product not found"},
        {"service", with(adjustment(service, "IN", 1000), "rate", 0), "Services do not carry stock"},
        {"upper-case direction", adjustment(goods, "IN", 1000), "Direction must be 'in' or 'out'"},
        {"direction with a space", adjustment(goods, " in", 1000), "Direction must be 'in' or 'out'"},
        {"empty direction", adjustment(goods, "", 1000), "Direction must be 'in' or 'out'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const commands::Reply r = b.call("stock_adjust", {{"input", c.input}});
        // Stops at the first input that is accepted by mistake, since the reply would then hold no
        // message to compare.
        ASSERT_FALSE(r.ok);
        EXPECT_EQ(r.value.value("code", ""), "MESSAGE");
        EXPECT_EQ(r.value.value("message", ""), c.expected);
    }
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM stock_movements"), 0);
    // A refused call must not leave an empty stock row behind either.
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM product_stock"), 0);
}

TEST(StockAdjust, RecordMismatchesAreArgumentErrors) {
    Books b;
    const std::int64_t p = new_product(b, "Hex bolt M8");
    // These inputs fail while the record is being read, before the checks on its contents. That is
    // why the text names the argument and the command and not a rule about stock.
    const std::string prefix = "invalid args `input` for command `stock_adjust`: ";
    const std::pair<json, std::string> cases[] = {
        {json::object({{"product_id", p}, {"doc_date", "2026-04-05"}, {"direction", "in"}}),
         "missing field `quantity`"},
        {json::object({{"doc_date", "2026-04-05"}, {"direction", "in"}, {"quantity", 1000}}),
         "missing field `product_id`"},
        {with(adjustment(p, "in", 1000), "quantity", 1.5), "invalid type: floating point `1.5`, expected i64"},
        {with(adjustment(p, "in", 1000), "rate", "45.00"), "invalid type: string \"45.00\", expected i64"},
        {with(adjustment(p, "in", 1000), "direction", nullptr), "invalid type: null, expected a string"},
        {with(adjustment(p, "in", 1000), "notes", 7), "invalid type: integer `7`, expected a string"},
        {json::array(), "invalid type: a sequence, expected struct StockAdjustInput"},
    };
    for (const auto& [input, reason] : cases) {
        SCOPED_TRACE(input.dump());
        // Values are not converted: 1.5 is not rounded, and "45.00" is not read as a number
        // although it looks like a cost.
        EXPECT_EQ(b.refusal("stock_adjust", {{"input", input}}), prefix + reason);
    }
    // Keys the record does not have are ignored.
    adjust(b, with(adjustment(p, "in", 1000), "colour", "blue"));
    // The single row is the one with the extra key, which also shows that the refused inputs above
    // posted nothing.
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM stock_movements"), 1);
}

TEST(StockAdjust, ReversalPutsBackAnOutwardAdjustmentAtTheRateItLeftAt) {
    Books b;
    const std::int64_t p = new_product(b, "Hex bolt M8");
    stock_in(b, p, 10000, 5210, "2026-04-01");
    adjust(b, adjustment(p, "out", 1000));
    const std::int64_t adjusted = last_movement(b, p);
    // This later purchase moves the current average away from 52.10: 9 × 52.10 + 90.00 = 558.90
    // over 10.000 gives 55.89. The reversal must not pick that figure up.
    stock_in(b, p, 1000, 9000, "2026-04-07");

    EXPECT_TRUE(b.ok("stock_adjust_reverse", {{"movement_id", adjusted}}).is_null());
    const auto rows = ledger(b, p);
    ASSERT_EQ(rows.size(), 4u);
    // The reversal takes the date of the adjustment, so it stands right behind it and before the
    // purchase of 7 April, although it was entered last.
    const StockMovement& r = rows[2];
    EXPECT_EQ(r.doc_date, "2026-04-05");
    EXPECT_EQ(r.movement_type, "adjustment");
    EXPECT_EQ(r.reference_table, "stock_movements");
    // The reversal points at the row it undoes. This link tells it apart from a manual adjustment.
    EXPECT_EQ(r.reference_id, adjusted);
    EXPECT_FALSE(r.reference_item_id.has_value());
    EXPECT_EQ(r.notes, "Reversal of the 05 Apr 2026 adjustment");
    EXPECT_EQ(r.costing, "fixed");
    EXPECT_EQ(r.quantity_in, 1000);
    // The balance is back at 10.000 with 52.10 as the rate, as if the adjustment had not happened.
    EXPECT_EQ(figures(r), (std::vector<std::int64_t>{10000, 5210, 5210, 0, 5210}));
}

// An increase with a cost must leave at that same cost, or part of its value would stay in the
// average. An increase without one came in at the average and goes out the same way. Both then end
// with the stock they would have had without it: 500.00 + 600.00 = 1,100.00 over 20.000, an
// average of 55.00.
TEST(StockAdjust, ReversalOfAnInwardAdjustmentFollowsHowItCameIn) {
    struct Case {
        const char* name;
        json rate;
        const char* costing;
        std::int64_t reversal_rate;
        std::vector<std::int64_t> after;
    };
    // 10.000 at 50.00, 2.000 adjusted in on the 5th, 10.000 bought at 60.00 on the 6th.
    const Case cases[] = {
        // Its 60.00 a unit leaves the average again: (62004 − 12000) over 10.000 on the 5th.
        {"with a cost", 6000, "reverse", 6000, {20000, 5500, 110000}},
        // Out at the average of its own date (50.00), not of the end of the ledger.
        {"without a cost", nullptr, "average", 5000, {20000, 5500, 110000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Books b;
        const std::int64_t p = new_product(b, "Hex bolt M8");
        stock_in(b, p, 10000, 5000, "2026-04-01");
        // In the second case the rate is a JSON null, which counts as no cost given. For the first
        // case the 12.000 then stand at 620.00 / 12 = 51.67, which makes the value 620.04.
        adjust(b, with(adjustment(p, "in", 2000), "rate", c.rate));
        const std::int64_t adjusted = last_movement(b, p);
        stock_in(b, p, 10000, 6000, "2026-04-06");
        EXPECT_TRUE(b.ok("stock_adjust_reverse", {{"movement_id", adjusted}}).is_null());
        const auto rows = ledger(b, p);
        ASSERT_EQ(rows.size(), 4u);
        EXPECT_EQ(rows[2].reference_id, adjusted);
        EXPECT_EQ(rows[2].quantity_out, 2000);
        EXPECT_EQ(rows[2].quantity_in, 0);
        EXPECT_EQ(rows[2].costing, c.costing);
        EXPECT_EQ(rows[2].rate, c.reversal_rate);
        // The balance is the one at 5 April, before the purchase of the 6th is added.
        EXPECT_EQ(rows[2].balance_quantity, 10000);
        EXPECT_EQ(held(b, p), c.after);
    }
}

TEST(StockAdjust, ReversalUsesTheRateAsReCostedSince) {
    Books b;
    const std::int64_t p = new_product(b, "Hex bolt M8");
    stock_in(b, p, 10000, 5000, "2026-04-01");
    adjust(b, adjustment(p, "out", 1000, "2026-04-10"));
    const std::int64_t adjusted = last_movement(b, p);
    // Bought before it, entered after it: the adjustment now stands at 55.00.
    stock_in(b, p, 10000, 6000, "2026-04-05");
    // Makes sure the set-up did what the test needs: the back-dated purchase has changed the
    // stored rate of the later adjustment, (500.00 + 600.00) / 20.000 = 55.00. Without that the
    // final figures would prove nothing about the reversal.
    ASSERT_EQ(b.count("SELECT rate FROM stock_movements WHERE id = " + std::to_string(adjusted)), 5500);
    b.ok("stock_adjust_reverse", {{"movement_id", adjusted}});
    // The reversal is the only row that refers to stock_movements, so the query needs no id.
    EXPECT_EQ(b.count("SELECT rate FROM stock_movements WHERE reference_table = 'stock_movements'"), 5500);
    EXPECT_EQ(held(b, p), (std::vector<std::int64_t>{20000, 5500, 110000}));
}

TEST(StockAdjust, ReversalRefusalsComeInOrder) {
    Books b;
    const std::int64_t p = new_product(b, "Hex bolt M8");
    posted(b, movement(p, MovementType::Opening, CostingKind::Fixed, 10000, 0, 5000, "2026-03-01", "products", p));
    const std::int64_t opening = last_movement(b, p);
    const std::int64_t sale = add_sale(b, "2026-03-02");
    posted(b, movement(p, MovementType::Sale, CostingKind::Average, 0, 1000, 0, "2026-03-02", "sales", sale));
    const std::int64_t sale_row = last_movement(b, p);
    // This row has the type of an adjustment but belongs to a sale. It shows that the type alone
    // does not make a movement reversible here; the reference counts too.
    posted(b, movement(p, MovementType::Adjustment, CostingKind::Average, 1000, 0, 0, "2026-03-02", "sales", sale));
    const std::int64_t voucher_reversal = last_movement(b, p);
    adjust(b, adjustment(p, "out", 500, "2026-03-20"));
    const std::int64_t open_adjustment = last_movement(b, p);
    adjust(b, adjustment(p, "in", 700, "2026-03-25"));
    const std::int64_t reversed = last_movement(b, p);
    b.ok("stock_adjust_reverse", {{"movement_id", reversed}});
    const std::int64_t reversal = last_movement(b, p);
    // The lock comes after the set-up, because the adjustments above are dated in March and would
    // be refused under it.
    lock_books_until(b, "2026-03-31");
    const std::int64_t before = b.count("SELECT COUNT(*) FROM stock_movements");

    // All the real rows lie in the locked period, so each message that is not about the lock shows
    // a check that runs earlier. The order is existence, kind of movement, already reversed and
    // then the lock. A reversal cannot itself be reversed.
    const std::pair<std::int64_t, std::string> cases[] = {
        {999'999, "Movement not found"},
        {opening, "Only a manual stock adjustment can be reversed here"},
        {sale_row, "Only a manual stock adjustment can be reversed here"},
        {voucher_reversal, "Only a manual stock adjustment can be reversed here"},
        {reversal, "Only a manual stock adjustment can be reversed here"},
        // Reversed already, and inside the locked period as well.
        {reversed, "This adjustment has already been reversed"},
        {open_adjustment, locked_message("31 Mar 2026")},
    };
    for (const auto& [id, expected] : cases) {
        SCOPED_TRACE(id);
        EXPECT_EQ(b.refusal("stock_adjust_reverse", {{"movement_id", id}}), expected);
    }
    // None of the refused calls has posted a row.
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM stock_movements"), before);

    // Once the lock is lifted the open adjustment reverses, and only once.
    lock_books_until(b, "2026-03-01");
    b.ok("stock_adjust_reverse", {{"movement_id", open_adjustment}});
    // The second attempt meets the link left by the first and is refused, so the stock is put back
    // once.
    EXPECT_EQ(b.refusal("stock_adjust_reverse", {{"movement_id", open_adjustment}}),
              "This adjustment has already been reversed");
    // One row for the successful reversal and none for the repeated call.
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM stock_movements"), before + 1);
}
