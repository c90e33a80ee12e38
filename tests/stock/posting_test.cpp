/*
 * Checks posting against a real database: a movement goes in within a write transaction, is
 * costed, and leaves a ledger row and an updated product_stock row, called the cache here. A
 * posting dated on or after the latest one continues from the cache, while an earlier date makes
 * the later rows be costed again, along with the cost prices of the sale lines they belong to. The
 * helpers set up products and sale vouchers, post movements and read the tables back directly, so
 * the tests see what was stored and not what a service reports. The last tests call recost_product
 * by itself, on an empty ledger, a consistent one and a damaged one.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "database/db.hpp"
#include "services/dates.hpp"
#include "services/stock/costing.hpp"
#include "services/stock/posting.hpp"
#include "test_support/books.hpp"

using namespace ferovanta;
using namespace ferovanta::services::stock;
using test_support::Books;
using json = nlohmann::ordered_json;

namespace {

// A product needs a base unit, so the lowest unit id in the book is taken. A reply with no id
// gives 0.
std::int64_t new_product(Books& b, const std::string& name = "Hex bolt M8") {
    const json p = b.ok("products_create",
                        {{"input", {{"name", name}, {"base_unit_id", b.count("SELECT MIN(id) FROM units")}}}});
    return p.value("id", std::int64_t{0});
}

NewMovement movement(std::int64_t product, MovementType type, CostingKind costing, std::int64_t in,
                     std::int64_t out, std::int64_t rate, std::string date, std::optional<std::string> table = {},
                     std::optional<std::int64_t> ref = {}) {
    // The item id and the notes are not parameters; a test that needs them sets them on the
    // returned movement.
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
    return m;
}

// Runs each posting in a write transaction of its own, so a refused one is rolled back before the
// next step looks at the tables. The result is the rate the movement was costed at.
Result<std::int64_t> post(Books& b, const NewMovement& m) {
    return b.db->write([&](database::Tx& tx) { return post_movement(tx, m); });
}

// A refusal is recorded as a failure but does not stop the test. The -1 returned then matches none
// of the rates the tests expect.
std::int64_t posted(Books& b, const NewMovement& m) {
    const auto r = post(b, m);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().display());
    return r.ok() ? r.value() : -1;
}

// A sale voucher with one line of the product at the given cost, as the sale service leaves it.
std::int64_t add_sale(Books& b, std::int64_t product, const std::string& date, std::int64_t cost_price) {
    // Writes the voucher and its line but posts no stock movement; the test does that itself, with
    // the returned id as the reference. The uuid is made from the date and the cost, so two sales
    // in one book should differ in one of them.
    auto id = b.db->write([&](database::Tx& tx) -> Result<std::int64_t> {
        FV_CHECK(tx.execute("INSERT INTO sales (uuid, doc_date, created_at, updated_at) VALUES (?1, ?2, 0, 0)",
                            {"sale-" + date + "-" + std::to_string(cost_price), date}));
        // Read before the line is inserted, because that insert changes the last row id.
        const std::int64_t sale = tx.last_insert_rowid();
        FV_CHECK(tx.execute("INSERT INTO sale_items (uuid, sale_id, product_id, unit_id, quantity, base_quantity, rate, "
                            "cost_price, created_at) VALUES (?1, ?2, ?3, (SELECT MIN(id) FROM units), 1000, 1000, "
                            "9000, ?4, 0)",
                            {"line-" + std::to_string(sale), sale, product, cost_price}));
        return sale;
    });
    EXPECT_TRUE(id.ok());
    return id.ok() ? id.value() : -1;
}

std::int64_t sale_cost(Books& b, std::int64_t sale) {
    return b.count(fmt::format("SELECT cost_price FROM sale_items WHERE sale_id = {}", sale));
}

std::vector<StockMovement> ledger(Books& b, std::int64_t product) {
    // Date and then id is the order in which balances build up, so neighbouring rows can be
    // checked against each other. The column list and the row reader belong together and must be
    // changed together.
    auto rows = b.db->read([&](database::Conn& c) {
        return c.query_all(
            fmt::format("SELECT {} FROM stock_movements WHERE product_id = ?1 ORDER BY doc_date, id",
                        kStockMovementColumns),
            {product}, stock_movement_row);
    });
    EXPECT_TRUE(rows.ok());
    return rows.ok() ? rows.value() : std::vector<StockMovement>{};
}

// An empty optional means that the product has no cache row. A failed read gives the same value
// but is also recorded as a failure.
std::optional<ProductStock> cache(Books& b, std::int64_t product) {
    auto row = b.db->read([&](database::Conn& c) { return read_product_stock(c, product); });
    EXPECT_TRUE(row.ok());
    return row.ok() ? row.value() : std::nullopt;
}

// (balance, rate, value in, value out, average after) of one ledger row.
std::vector<std::int64_t> figures(const StockMovement& m) {
    return {m.balance_quantity, m.rate, m.value_in, m.value_out, m.average_cost_after};
}

}  // namespace

TEST(StockPosting, FirstMovementIsCostedFromNothingAndStartsTheCache) {
    Books b;
    const std::int64_t p = new_product(b);
    // Creating a product writes no cache row, so the first posting has to insert one and not just
    // update it.
    ASSERT_FALSE(cache(b, p).has_value());
    NewMovement m = movement(p, MovementType::Purchase, CostingKind::Fixed, 10000, 0, 5000, "2025-04-01", "purchases", 7);
    m.reference.reference_item_id = 70;
    m.reference.notes = "first lot";
    // For fixed costing the returned rate is the one given.
    EXPECT_EQ(posted(b, m), 5000);

    const auto rows = ledger(b, p);
    ASSERT_EQ(rows.size(), 1u);
    const StockMovement& r = rows[0];
    EXPECT_EQ(r.movement_type, "purchase");
    EXPECT_EQ(r.costing, "fixed");
    EXPECT_EQ(r.reference_table, "purchases");
    EXPECT_EQ(r.reference_id, 7);
    EXPECT_EQ(r.reference_item_id, 70);
    EXPECT_EQ(r.notes, "first lot");
    EXPECT_EQ(r.doc_date, "2025-04-01");
    EXPECT_EQ(r.quantity_in, 10000);
    EXPECT_EQ(r.quantity_out, 0);
    EXPECT_EQ(figures(r), (std::vector<std::int64_t>{10000, 5000, 50000, 0, 5000}));
    // The uuid is in its canonical form of 36 characters with lower-case digits, and the character
    // at index 14 is the version, here 4.
    ASSERT_EQ(r.uuid.size(), 36u);
    EXPECT_EQ(r.uuid[14], '4');
    EXPECT_EQ(r.uuid.find_first_not_of("0123456789abcdef-"), std::string::npos);
    EXPECT_GT(r.created_at, 0);

    const auto c = cache(b, p);
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->quantity_on_hand, 10000);
    EXPECT_EQ(c->average_cost, 5000);
    EXPECT_EQ(c->stock_value, 50000);
    // Row and cache carry one and the same time, so the clock must be read once per posting.
    EXPECT_EQ(c->last_movement_at, r.created_at);
    EXPECT_EQ(c->updated_at, r.created_at);

    // Absent references are stored as NULL.
    posted(b, movement(p, MovementType::Adjustment, CostingKind::Average, 0, 1000, 0, "2025-04-02"));
    const auto later = ledger(b, p);
    ASSERT_EQ(later.size(), 2u);
    EXPECT_FALSE(later[1].reference_table.has_value());
    EXPECT_FALSE(later[1].reference_id.has_value());
    EXPECT_FALSE(later[1].reference_item_id.has_value());
    EXPECT_FALSE(later[1].notes.has_value());
}

TEST(StockPosting, PostingsInDateOrderFollowTheCache) {
    Books b;
    const std::int64_t p = new_product(b);
    struct Step {
        NewMovement m;
        std::int64_t rate, quantity, average, value;
    };
    // The value is worked out again from quantity and rounded average after each step and is not a
    // running sum: after the second step it is 15000 * 5333 / 1000 = 79995, not 80000. The sale
    // return is given a rate of 12345 and ignores it, since average costing uses the 4777 already
    // held.
    const Step steps[] = {
        {movement(p, MovementType::Opening, CostingKind::Fixed, 10000, 0, 5000, "2025-04-01"), 5000, 10000, 5000, 50000},
        {movement(p, MovementType::Purchase, CostingKind::Fixed, 5000, 0, 6000, "2025-04-02"), 6000, 15000, 5333, 79995},
        {movement(p, MovementType::Sale, CostingKind::Average, 0, 4000, 0, "2025-04-03"), 5333, 11000, 5333, 58663},
        // Out at the purchase's own rate: (58663 − 30000) spread over 6.000 units.
        {movement(p, MovementType::PurchaseReturn, CostingKind::Reverse, 0, 5000, 6000, "2025-04-03"), 6000, 6000, 4777,
         28662},
        {movement(p, MovementType::SaleReturn, CostingKind::Average, 1000, 0, 12345, "2025-04-04"), 4777, 7000, 4777,
         33439},
        {movement(p, MovementType::Sale, CostingKind::Average, 0, 9000, 0, "2025-04-05"), 4777, -2000, 4777, -9554},
        // Negative stock carries no value into the new average.
        {movement(p, MovementType::Purchase, CostingKind::Fixed, 5000, 0, 6000, "2025-04-06"), 6000, 3000, 6000, 18000},
    };
    // The steps build on one another in one book, and their dates never go back, so no step is a
    // back-dated posting.
    for (const auto& s : steps) {
        SCOPED_TRACE(std::string(s.m.movement_type.text()) + " " + s.m.doc_date);
        EXPECT_EQ(posted(b, s.m), s.rate);
        const auto c = cache(b, p);
        ASSERT_TRUE(c.has_value());
        EXPECT_EQ(c->quantity_on_hand, s.quantity);
        EXPECT_EQ(c->average_cost, s.average);
        EXPECT_EQ(c->stock_value, s.value);
    }
}

TEST(StockPosting, BackDatedMovementRecostsLaterRowsAndSaleCosts) {
    Books b;
    const std::int64_t p = new_product(b);
    const std::int64_t other = new_product(b, "Washer M8");
    posted(b, movement(p, MovementType::Purchase, CostingKind::Fixed, 10000, 0, 5000, "2025-04-01", "purchases", 1));
    const std::int64_t s1 = add_sale(b, p, "2025-04-10", 5000);
    // The sale is first costed at 50.00, the one price known so far. The purchase entered below
    // for an earlier date is what makes that figure out of date.
    EXPECT_EQ(posted(b, movement(p, MovementType::Sale, CostingKind::Average, 0, 4000, 0, "2025-04-10", "sales", s1)),
              5000);
    // Another product's line on the same voucher is none of this product's business.
    b.exec(fmt::format("INSERT INTO sale_items (uuid, sale_id, product_id, unit_id, quantity, base_quantity, rate, "
                       "cost_price, created_at) VALUES ('other-line', {}, {}, (SELECT MIN(id) FROM units), 1000, 1000, "
                       "100, 77, 0)",
                       s1, other));

    // A purchase at 60.00 entered for the 5th: the returned rate is the row's own.
    EXPECT_EQ(posted(b, movement(p, MovementType::Purchase, CostingKind::Fixed, 10000, 0, 6000, "2025-04-05",
                                 "purchases", 2)),
              6000);
    auto rows = ledger(b, p);
    // The purchase slots in between the other two: (50000 + 60000) * 1000 / 20000 = 5500. The sale
    // after it then takes out 4000 * 5500 / 1000 = 22000 where it had taken 20000.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(figures(rows[0]), (std::vector<std::int64_t>{10000, 5000, 50000, 0, 5000}));
    EXPECT_EQ(figures(rows[1]), (std::vector<std::int64_t>{20000, 6000, 60000, 0, 5500}));
    EXPECT_EQ(figures(rows[2]), (std::vector<std::int64_t>{16000, 5500, 0, 22000, 5500}));
    // The new rate has to reach the sale line as well, or the voucher and the ledger would
    // disagree on what the goods cost.
    EXPECT_EQ(sale_cost(b, s1), 5500);
    EXPECT_EQ(b.count("SELECT cost_price FROM sale_items WHERE uuid = 'other-line'"), 77);
    // The cache must end at the last row by date, the sale, and not at the row just inserted:
    // 16000 * 5500 / 1000 = 88000.
    auto c = cache(b, p);
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->quantity_on_hand, 16000);
    EXPECT_EQ(c->average_cost, 5500);
    EXPECT_EQ(c->stock_value, 88000);

    // A sale entered for the 2nd is costed at the average of the 2nd (50.00), although the cache
    // held 55.00 when it was inserted.
    const std::int64_t s2 = add_sale(b, p, "2025-04-02", 0);
    EXPECT_EQ(posted(b, movement(p, MovementType::Sale, CostingKind::Average, 0, 1000, 0, "2025-04-02", "sales", s2)),
              5000);
    rows = ledger(b, p);
    // Taking 1.000 out first leaves 9.000 at 50.00, so the purchase now gives (45000 + 60000) *
    // 1000 / 19000 = 5526 and the later sale follows at that rate.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(figures(rows[1]), (std::vector<std::int64_t>{9000, 5000, 0, 5000, 5000}));
    EXPECT_EQ(figures(rows[2]), (std::vector<std::int64_t>{19000, 6000, 60000, 0, 5526}));
    EXPECT_EQ(figures(rows[3]), (std::vector<std::int64_t>{15000, 5526, 0, 22104, 5526}));
    EXPECT_EQ(sale_cost(b, s1), 5526);
    // The line was written with a cost of 0, so this figure was put there by the posting itself.
    EXPECT_EQ(sale_cost(b, s2), 5000);
    c = cache(b, p);
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->quantity_on_hand, 15000);
    EXPECT_EQ(c->average_cost, 5526);
    EXPECT_EQ(c->stock_value, 82890);
}

TEST(StockPosting, VoucherReversalRowsLeaveSaleLinesAlone) {
    Books b;
    const std::int64_t p = new_product(b);
    posted(b, movement(p, MovementType::Opening, CostingKind::Fixed, 10000, 0, 5000, "2025-04-01", "products", p));
    // The sale and its cancellation both refer to this voucher, so the reference alone does not
    // tell the two rows apart; the movement type does.
    const std::int64_t s = add_sale(b, p, "2025-04-10", 5000);
    posted(b, movement(p, MovementType::Sale, CostingKind::Average, 0, 2000, 0, "2025-04-10", "sales", s));
    posted(b, movement(p, MovementType::Purchase, CostingKind::Fixed, 2000, 0, 8000, "2025-04-11", "purchases", 1));
    // The sale is cancelled on the 12th: its stock comes back at the average of that day.
    posted(b, movement(p, MovementType::Adjustment, CostingKind::Average, 2000, 0, 0, "2025-04-12", "sales", s));
    // 8.000 at 50.00 and 2.000 at 80.00 average (40000 + 16000) * 1000 / 10000 = 5600. The check
    // matters because the test proves something just as long as this rate differs from the sale's
    // 5000.
    ASSERT_EQ(b.count("SELECT rate FROM stock_movements WHERE movement_type = 'adjustment'"), 5600);

    // A back-dated posting re-costs every row; the line keeps the sale's rate, not the reversal's.
    posted(b, movement(p, MovementType::Adjustment, CostingKind::Average, 0, 1, 0, "2025-04-05"));
    // The cancellation comes after the sale in the ledger, so if its rate were copied to the line
    // too, it would win and leave 5600 here.
    EXPECT_EQ(sale_cost(b, s), 5000);
}

TEST(StockPosting, SameDayPostingIsNotBackDated) {
    Books b;
    const std::int64_t p = new_product(b);
    posted(b, movement(p, MovementType::Purchase, CostingKind::Fixed, 10000, 0, 5000, "2025-04-01", "purchases", 1));
    const std::int64_t s = add_sale(b, p, "2025-04-10", 5000);
    posted(b, movement(p, MovementType::Sale, CostingKind::Average, 0, 4000, 0, "2025-04-10", "sales", s));
    // A mark that only a re-cost would overwrite.
    b.exec(fmt::format("UPDATE sale_items SET cost_price = 1 WHERE sale_id = {}", s));

    // A date equal to the latest one counts as in order: the row takes the next id, lands at the
    // end and can be costed from the cache without touching earlier rows.
    EXPECT_EQ(posted(b, movement(p, MovementType::Purchase, CostingKind::Fixed, 6000, 0, 6000, "2025-04-10",
                                 "purchases", 2)),
              6000);
    EXPECT_EQ(sale_cost(b, s), 1);
    const auto rows = ledger(b, p);
    ASSERT_EQ(rows.size(), 3u);
    // The new row follows the sale of the same day.
    EXPECT_EQ(rows[2].quantity_in, 6000);
    // It starts from the 6.000 left by the sale: (30000 + 36000) * 1000 / 12000 = 5500.
    EXPECT_EQ(figures(rows[2]), (std::vector<std::int64_t>{12000, 6000, 36000, 0, 5500}));
    const auto c = cache(b, p);
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->quantity_on_hand, 12000);
    EXPECT_EQ(c->average_cost, 5500);
    EXPECT_EQ(c->last_movement_at, rows[2].created_at);

    // One day earlier is back-dated: the re-cost reaches the sale and restores its cost.
    posted(b, movement(p, MovementType::Adjustment, CostingKind::Average, 0, 1000, 0, "2025-04-09"));
    // The adjustment takes out stock at the average, so the average the sale meets is still 50.00
    // and the mark gives way to the original cost.
    EXPECT_EQ(sale_cost(b, s), 5000);
}

TEST(StockPosting, RefusesDatesThatAreNotRealDates) {
    Books b;
    const std::int64_t p = new_product(b);
    // Being a day in the calendar is not enough: 1999-12-31 is one and is refused. A missing zero,
    // another order of the parts or a time after the date is refused too, which matters because
    // dates are put in order as text.
    for (const char* date : {"", "2025-4-1", "1999-12-31", "2025-02-29", "01-04-2025", "2025-04-01T00:00"}) {
        const auto r = post(b, movement(p, MovementType::Opening, CostingKind::Fixed, 1000, 0, 100, date));
        ASSERT_FALSE(r.ok()) << date;
        EXPECT_EQ(r.error().kind(), AppError::Kind::Message) << date;
        EXPECT_EQ(r.error().display(), services::validation::kInvalidDateMessage) << date;
    }
    // The refusal leaves neither a ledger row nor a cache row behind.
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM stock_movements"), 0);
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM product_stock"), 0);
}

TEST(StockPosting, NegativeStockValueTruncatesTowardZero) {
    Books b;
    const std::int64_t p = new_product(b);
    posted(b, movement(p, MovementType::Opening, CostingKind::Fixed, 1000, 0, 333, "2025-04-01"));
    posted(b, movement(p, MovementType::Sale, CostingKind::Average, 0, 2500, 0, "2025-04-02"));
    // The sale takes the holding from 1.000 to -1.500 without changing the average. The value is
    // -1500 * 333 / 1000 = -499.5, cut to -499.
    const auto c = cache(b, p);
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->quantity_on_hand, -1500);
    EXPECT_EQ(c->average_cost, 333);
    EXPECT_EQ(c->stock_value, -499);
}

TEST(StockPosting, FiguresBeyondTheRangeAreRefusedAndLeaveNothing) {
    Books b;
    const std::int64_t p = new_product(b);
    // A huge negative holding at no cost, then one thousandth in at a rate that makes the holding's
    // value far larger than 64 bits.
    posted(b, movement(p, MovementType::Adjustment, CostingKind::Average, 0, 9'000'000'000'000'000'000, 0,
                       "2025-04-01"));
    // The costing itself succeeds: the value in is 1e15 and the new average 1e18. It is the value
    // of the whole holding, about -9e18 thousandths at that average, that does not fit, hence the
    // message about stock value.
    auto r = post(b, movement(p, MovementType::Purchase, CostingKind::Fixed, 1, 0, 1'000'000'000'000'000'000,
                              "2025-04-02"));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().display(), kStockValueTooLargeMessage);

    // Here the value in overflows already, so costing refuses with its own message before any
    // stock value is worked out.
    r = post(b, movement(p, MovementType::Purchase, CostingKind::Fixed, 9'000'000'000'000'000'000, 0,
                         9'000'000'000'000'000'000, "2025-04-02"));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().display(), kFiguresTooLargeMessage);

    // Inside a re-cost: entered before the issue, the same thousandth would make the value
    // out far larger than 64 bits.
    r = post(b, movement(p, MovementType::Purchase, CostingKind::Fixed, 1, 0, 1'000'000'000'000'000'000, "2025-03-01"));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().display(), kFiguresTooLargeMessage);

    // After three refusals the one accepted movement is left, and the cache stands where that
    // movement put it, with a value of 0 because its average is 0.
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM stock_movements"), 1);
    const auto c = cache(b, p);
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->quantity_on_hand, -9'000'000'000'000'000'000);
    EXPECT_EQ(c->stock_value, 0);
}

TEST(StockPosting, RecostWithoutMovementsZeroesTheCache) {
    Books b;
    const std::int64_t p = new_product(b);
    // Planted by hand, since posting would also have written a movement: a cache row with stock
    // that no ledger row explains.
    b.exec(fmt::format("INSERT INTO product_stock (product_id, quantity_on_hand, average_cost, stock_value, "
                       "last_movement_at, updated_at) VALUES ({}, 10000, 5000, 50000, 1, 1)",
                       p));
    const auto r = b.db->write([&](database::Tx& tx) { return recost_product(tx, p); });
    ASSERT_TRUE(r.ok());
    // Holding is a quantity and an average cost. The extra parentheses keep the macro from reading
    // the comma between the braces as one between arguments.
    EXPECT_EQ(r.value(), (Holding{0, 0}));
    const auto c = cache(b, p);
    // The row is set to zero and kept, not deleted, so the optional still has a value.
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->quantity_on_hand, 0);
    EXPECT_EQ(c->average_cost, 0);
    EXPECT_EQ(c->stock_value, 0);
    // The planted time was 1, so a larger one shows that the row was written.
    EXPECT_GT(c->updated_at, 1);
}

TEST(StockPosting, FullRecostRepairsOnlyWhatDiffers) {
    Books b;
    const std::int64_t p = new_product(b);
    posted(b, movement(p, MovementType::Opening, CostingKind::Fixed, 10000, 0, 5000, "2025-04-01"));
    posted(b, movement(p, MovementType::Purchase, CostingKind::Fixed, 5000, 0, 6000, "2025-04-02"));
    posted(b, movement(p, MovementType::Sale, CostingKind::Average, 0, 4000, 0, "2025-04-03"));
    const auto before = ledger(b, p);

    // A consistent ledger: only the cache row is written.
    auto changed = b.db->write([&](database::Tx& tx) -> Result<std::int64_t> {
        // total_changes() counts the rows changed on this connection since it was opened, so it is
        // read before and after the re-cost and within one transaction. The difference is what the
        // re-cost itself wrote.
        FV_ASSIGN(const std::int64_t start, tx.query_value<std::int64_t>("SELECT total_changes()"));
        FV_ASSIGN(const Holding h, recost_product(tx, p));
        EXPECT_EQ(h, (Holding{11000, 5333}));
        FV_ASSIGN(const std::int64_t end, tx.query_value<std::int64_t>("SELECT total_changes()"));
        return end - start;
    });
    ASSERT_TRUE(changed.ok());
    // Rewriting the three movements regardless would give 4.
    EXPECT_EQ(changed.value(), 1);

    // Damaged figures on the second row are put right, and the rows after it follow.
    b.exec(fmt::format("UPDATE stock_movements SET balance_quantity = 1, average_cost_after = 1, value_in = 1 "
                       "WHERE id = {}",
                       before[1].id));
    // The rate of the sale can be damaged because average costing derives it again. The purchase
    // keeps its rate of 6000 above, as that price is what fixed costing works from.
    b.exec(fmt::format("UPDATE stock_movements SET rate = 0 WHERE id = {}", before[2].id));
    changed = b.db->write([&](database::Tx& tx) -> Result<std::int64_t> {
        FV_ASSIGN(const std::int64_t start, tx.query_value<std::int64_t>("SELECT total_changes()"));
        FV_CHECK(recost_product(tx, p));
        FV_ASSIGN(const std::int64_t end, tx.query_value<std::int64_t>("SELECT total_changes()"));
        return end - start;
    });
    ASSERT_TRUE(changed.ok());
    // The two damaged movements and the cache row; the undamaged opening row is not written.
    EXPECT_EQ(changed.value(), 3);
    const auto after = ledger(b, p);
    ASSERT_EQ(after.size(), before.size());
    // Equal to the figures before the damage, so the repair restores the old state and does not
    // merely reach some consistent one.
    for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(figures(after[i]), figures(before[i])) << i;
    // movement_rate reads the stored rate of a single movement, here the one that had been set to
    // 0.
    EXPECT_EQ(b.db->read([&](database::Conn& c) { return movement_rate(c, before[2].id); }).value(), 5333);
}
