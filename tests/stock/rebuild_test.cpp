/*
 * Checks that a stock rebuild recomputes ledger figures, cache rows and sale costs from the
 * movements alone. A typical test posts movements or writes them raw, makes the cache disagree,
 * runs the rebuild and compares the ledger and the held quantity, average and value. Quantities
 * are in thousandths and rates in hundredths, so a value is quantity times rate divided by 1000:
 * 10000 at 5000 is worth 50000. The number a rebuild returns covers products whose final quantity
 * or average was wrong, which is narrower than the set of rows it rewrites.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "services/stock/costing.hpp"
#include "services/stock/rebuild.hpp"
#include "stock/support.hpp"

using namespace ferovanta;
using namespace ferovanta::stock_test;

namespace {

// An answer that is not an integer fails the expectation and yields -1, so the caller's own
// comparison fails too instead of the conversion throwing.
std::int64_t rebuild(Books& b) {
    const json n = b.ok("stock_rebuild");
    EXPECT_TRUE(n.is_number_integer()) << n.dump();
    return n.is_number_integer() ? n.get<std::int64_t>() : -1;
}

// Creates or overwrites the cache row without posting a movement, which is how a test makes cache
// and ledger disagree. The upsert lets it serve products with and without an existing row.
void set_cache(Books& b, std::int64_t product, std::int64_t quantity, std::int64_t average, std::int64_t value) {
    b.exec(fmt::format("INSERT INTO product_stock (product_id, quantity_on_hand, average_cost, stock_value, "
                       "last_movement_at, updated_at) VALUES ({0}, {1}, {2}, {3}, 1, 1) ON CONFLICT(product_id) DO "
                       "UPDATE SET quantity_on_hand = {1}, average_cost = {2}, stock_value = {3}, updated_at = 1, "
                       "last_movement_at = 1",
                       product, quantity, average, value));
}

// A movement written straight into the table, figures as given, as older versions left them.
void raw_movement(Books& b, std::int64_t product, const std::string& date, std::int64_t in, std::int64_t out,
                  std::int64_t rate, const std::string& costing, std::int64_t balance, std::int64_t average) {
    // Kept across calls so that raw rows in one book get different uuids.
    static int n = 0;
    // Both values are stored as 0, so a non-zero value read after a rebuild was computed by it.
    // The type follows the quantity: anything coming in is a purchase, the rest are sales.
    b.exec(fmt::format("INSERT INTO stock_movements (uuid, product_id, movement_type, doc_date, quantity_in, "
                       "quantity_out, balance_quantity, rate, value_in, value_out, average_cost_after, costing, "
                       "created_at) VALUES ('raw-{}', {}, '{}', '{}', {}, {}, {}, {}, 0, 0, {}, '{}', 0)",
                       ++n, product, in > 0 ? "purchase" : "sale", date, in, out, balance, rate, average, costing));
}

}  // namespace

TEST(StockRebuild, EmptyBooksCountNothingAndWriteNothing) {
    Books b;
    // A product without movements must not gain a cache row merely by existing.
    new_product(b, "Hex bolt M8");
    EXPECT_EQ(rebuild(b), 0);
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM product_stock"), 0);
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM stock_movements"), 0);
}

TEST(StockRebuild, ConsistentBooksCountZeroYetEveryCacheRowIsRewritten) {
    Books b;
    const std::int64_t p = new_product(b, "Hex bolt M8");
    const std::int64_t q = new_product(b, "Washer M8");
    stock_in(b, p, 10000, 5000, "2026-04-01");
    stock_in(b, p, 5000, 6000, "2026-04-02");
    stock_in(b, q, 1000, 100, "2026-04-01");
    const auto before = ledger(b, p);
    // Stamps of 1 make a rewrite visible even where the figures come out the same.
    b.exec("UPDATE product_stock SET updated_at = 1, last_movement_at = 1");

    EXPECT_EQ(rebuild(b), 0);
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM product_stock WHERE updated_at > 1 AND last_movement_at = updated_at"), 2);
    // 50000 plus 30000 over 15000 units gives 5333.33, rounded to 5333. The value is then quantity
    // times the rounded average, 79995 and not 80000.
    EXPECT_EQ(held(b, p), (std::vector<std::int64_t>{15000, 5333, 79995}));
    const auto after = ledger(b, p);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(figures(after[i]), figures(before[i])) << i;
}

TEST(StockRebuild, RepairsDamagedCacheRowsAndCountsEachProductOnce) {
    Books b;
    const std::int64_t intact = new_product(b, "Intact");
    const std::int64_t quantity = new_product(b, "Quantity changed");
    const std::int64_t average = new_product(b, "Average changed");
    const std::int64_t value_only = new_product(b, "Value changed");
    const std::int64_t gone = new_product(b, "Deleted later");
    // Each product ends with 10000 in and 4000 out at 5000, so 6000 remain, worth 30000.
    for (const std::int64_t p : {intact, quantity, average, value_only, gone}) {
        stock_in(b, p, 10000, 5000, "2026-04-01");
        posted(b, movement(p, MovementType::Sale, CostingKind::Average, 0, 4000, 0, "2026-04-03"));
    }
    // A deleted product still has its ledger, so the rebuild must put its cache right and count it
    // as well.
    b.exec("UPDATE products SET deleted_at = 1 WHERE id = " + std::to_string(gone));
    // 999 at 5000 is 4995, so this row agrees with itself and only the ledger shows it to be
    // wrong.
    set_cache(b, quantity, 999, 5000, 4995);
    set_cache(b, average, 6000, 1, 6);
    // Neither quantity nor average differs: the value is put right, the product is not counted.
    set_cache(b, value_only, 6000, 5000, 1);
    set_cache(b, gone, 0, 0, 0);

    // Counted are the changed quantity, the changed average and the zeroed row of the deleted
    // product. The zeroed row differs in both figures but adds one.
    EXPECT_EQ(rebuild(b), 3);
    for (const std::int64_t p : {intact, quantity, average, value_only, gone}) {
        SCOPED_TRACE(p);
        EXPECT_EQ(held(b, p), (std::vector<std::int64_t>{6000, 5000, 30000}));
    }
    // The first run left nothing to correct, so a second one finds no difference.
    EXPECT_EQ(rebuild(b), 0);
}

TEST(StockRebuild, RowsCostedOutOfDateOrderAreRewrittenWithoutCountingWhenTheEndAgrees) {
    Books b;
    const std::int64_t p = new_product(b, "Hex bolt M8");
    // Costed in id order: the purchase of the 5th first, then the one of the 1st.
    raw_movement(b, p, "2026-04-05", 10000, 0, 5000, "fixed", 10000, 5000);
    raw_movement(b, p, "2026-04-01", 10000, 0, 5000, "fixed", 20000, 5000);
    // The cache already holds the right end result, 20000 at 5000, so only the rows in between
    // need work.
    set_cache(b, p, 20000, 5000, 100000);

    EXPECT_EQ(rebuild(b), 0);
    const auto rows = ledger(b, p);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].doc_date, "2026-04-01");
    // The row of the 1st was written with a balance of 20000. Taken in date order it comes first
    // and must show 10000.
    EXPECT_EQ(figures(rows[0]), (std::vector<std::int64_t>{10000, 5000, 50000, 0, 5000}));
    EXPECT_EQ(figures(rows[1]), (std::vector<std::int64_t>{20000, 5000, 50000, 0, 5000}));
}

TEST(StockRebuild, CacheRowsAndLedgersThatDoNotMatchEachOther) {
    Books b;
    const std::int64_t orphan = new_product(b, "Cache without movements");
    const std::int64_t orphan_zero = new_product(b, "Zero cache without movements");
    const std::int64_t uncached = new_product(b, "Movements without cache");
    const std::int64_t uncached_zero = new_product(b, "Movements ending at nothing");
    set_cache(b, orphan, 10000, 5000, 50000);
    // Only the value is wrong here, so the row is cleared to zero without being counted.
    set_cache(b, orphan_zero, 0, 0, 7);
    // The stored balance and average of 0 are not what the movement yields: 1000 in at 100 must
    // end as 1000 held at 100.
    raw_movement(b, uncached, "2026-04-01", 1000, 0, 100, "fixed", 0, 0);
    raw_movement(b, uncached_zero, "2026-04-01", 1000, 0, 0, "fixed", 0, 0);
    raw_movement(b, uncached_zero, "2026-04-02", 0, 1000, 0, "average", 0, 0);

    // A missing cache row compares as zero. That counts the orphan with stock and the uncached
    // product ending at 1000, but not the two whose quantity and average are zero on both sides.
    EXPECT_EQ(rebuild(b), 2);
    EXPECT_EQ(held(b, orphan), (std::vector<std::int64_t>{0, 0, 0}));
    EXPECT_EQ(held(b, orphan_zero), (std::vector<std::int64_t>{0, 0, 0}));
    EXPECT_EQ(held(b, uncached), (std::vector<std::int64_t>{1000, 100, 100}));
    // Ending at nothing still creates a cache row, though the product is not counted.
    EXPECT_EQ(held(b, uncached_zero), (std::vector<std::int64_t>{0, 0, 0}));
}

TEST(StockRebuild, RepointsTheCostOfSaleLines) {
    Books b;
    const std::int64_t p = new_product(b, "Hex bolt M8");
    stock_in(b, p, 10000, 5000, "2026-04-01");
    const std::int64_t sale = add_sale(b, "2026-04-03");
    add_sale_line(b, sale, p, 2000, 1);
    posted(b, movement(p, MovementType::Sale, CostingKind::Average, 0, 2000, 0, "2026-04-03", "sales", sale));
    EXPECT_EQ(rebuild(b), 0);
    // The sale left at the average of its date, 5000, and its line must carry that cost after the
    // rebuild.
    EXPECT_EQ(b.count("SELECT cost_price FROM sale_items WHERE sale_id = " + std::to_string(sale)), 5000);
}

TEST(StockRebuild, AFailureInAnyProductRollsEverythingBack) {
    Books b;
    const std::int64_t damaged = new_product(b, "Damaged cache");
    const std::int64_t poisoned = new_product(b, "Figures beyond the books");
    stock_in(b, damaged, 10000, 5000, "2026-04-01");
    const std::int64_t sale = add_sale(b, "2026-04-03");
    add_sale_line(b, sale, damaged, 2000, 1);
    posted(b, movement(damaged, MovementType::Sale, CostingKind::Average, 0, 2000, 0, "2026-04-03", "sales", sale));
    // Set after posting, so that a cost of 5000 found later could only come from a rebuild that
    // was not rolled back.
    b.exec(fmt::format("UPDATE sale_items SET cost_price = 1 WHERE sale_id = {}", sale));
    set_cache(b, damaged, 1, 1, 0);
    // Re-costed, this row's value is far beyond 64 bits; the damaged product comes first.
    raw_movement(b, poisoned, "2026-04-01", 9'000'000'000'000'000'000, 0, 9'000'000'000'000'000'000, "fixed", 0, 0);

    // 9e18 fits in 64 bits as a quantity and as a rate, but their product divided by 1000 is about
    // 8e34, so the re-costing is refused.
    EXPECT_EQ(b.refusal("stock_rebuild"), services::stock::kFiguresTooLargeMessage);
    // The damaged figures must still be there: the repair of the first product is undone with the
    // failure of the second.
    EXPECT_EQ(held(b, damaged), (std::vector<std::int64_t>{1, 1, 0}));
    EXPECT_EQ(b.count(fmt::format("SELECT cost_price FROM sale_items WHERE sale_id = {}", sale)), 1);
    EXPECT_FALSE(cache(b, poisoned).has_value());
}

TEST(StockRebuild, ServiceTakesTheDbItself) {
    Books b;
    const std::int64_t p = new_product(b, "Hex bolt M8");
    stock_in(b, p, 10000, 5000, "2026-04-01");
    set_cache(b, p, 1, 1, 0);
    // Called without the command layer or a surrounding transaction, so the service has to open
    // and commit its own.
    const auto n = services::stock::rebuild_all(*b.db);
    ASSERT_TRUE(n.ok());
    EXPECT_EQ(n.value(), 1);
    // Committed: visible to a fresh read, and nothing is left open.
    EXPECT_EQ(held(b, p), (std::vector<std::int64_t>{10000, 5000, 50000}));
    EXPECT_TRUE(b.db->lock()->is_autocommit());
}
