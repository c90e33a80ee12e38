/*
 * Checks that undoing a voucher posts opposite adjustment movements, dated and costed so that the
 * ledger reads as if the goods had gone back on the given date. A test builds a voucher with its
 * lines, usually posts the matching movements, calls the reversal inside one write transaction and
 * then reads the ledger and the holding. The direction is passed in by the caller, while the
 * quantities come from the voucher's lines. Goods leaving a purchase go out at the rate of their
 * own purchase movement where one exists; the other reversals use the average.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "services/stock/costing.hpp"
#include "services/stock/reversal.hpp"
#include "stock/support.hpp"

using namespace ferovanta;
using namespace ferovanta::stock_test;
using services::stock::reverse_document_stock;

namespace {

// The whole reversal shares one transaction, so an error status returned from the lambda undoes
// the lines already posted.
Status reverse(Books& b, const std::string& table, std::int64_t id, const std::string& date, bool into_stock) {
    return b.db->write([&](database::Tx& tx) { return reverse_document_stock(tx, table, id, date, into_stock); });
}

// Counts over all products, so it also catches an adjustment posted to the wrong one.
std::int64_t adjustments(Books& b) {
    return b.count("SELECT COUNT(*) FROM stock_movements WHERE movement_type = 'adjustment'");
}

}  // namespace

TEST(StockReversal, CancelledSaleComesBackAtTheAverageOfItsDateAndLaterRowsFollow) {
    Books b;
    const std::int64_t p = new_product(b, "Hex bolt M8");
    stock_in(b, p, 10000, 5000, "2026-04-01");
    const std::int64_t sale = add_sale(b, "2026-04-05");
    add_sale_line(b, sale, p, 2000, 5000);
    posted(b, movement(p, MovementType::Sale, CostingKind::Average, 0, 2000, 0, "2026-04-05", "sales", sale));
    stock_in(b, p, 10000, 6000, "2026-04-08");
    // 8000 left at 5000 plus 10000 at 6000 is 100000 over 18000 units, an average of 5555.56
    // rounded to 5556. Times 18000 that gives a value of 100008.
    ASSERT_EQ(held(b, p), (std::vector<std::int64_t>{18000, 5556, 100008}));

    ASSERT_TRUE(reverse(b, "sales", sale, "2026-04-05", true).ok());

    const auto rows = ledger(b, p);
    ASSERT_EQ(rows.size(), 4u);
    // Posted last but dated the 5th, the reversal sorts after the sale of that day and before the
    // purchase of the 8th.
    const StockMovement& back = rows[2];
    EXPECT_EQ(back.movement_type, "adjustment");
    EXPECT_EQ(back.costing, "average");
    EXPECT_EQ(back.doc_date, "2026-04-05");
    EXPECT_EQ(back.reference_table, "sales");
    EXPECT_EQ(back.reference_id, sale);
    // The adjustment points to the voucher as a whole and not to one of its lines.
    EXPECT_FALSE(back.reference_item_id.has_value());
    EXPECT_FALSE(back.notes.has_value());
    EXPECT_EQ(back.quantity_in, 2000);
    EXPECT_EQ(back.quantity_out, 0);
    // At the average after the sale (50.00), not the 55.56 the cache held when it was posted.
    EXPECT_EQ(figures(back), (std::vector<std::int64_t>{10000, 5000, 10000, 0, 5000}));
    // The purchase of the 8th now lands on 10.000 held instead of 8.000.
    EXPECT_EQ(figures(rows[3]), (std::vector<std::int64_t>{20000, 6000, 60000, 0, 5500}));
    // 50000 held before the last purchase plus 60000 is 110000 over 20000 units, so the average is
    // 5500.
    EXPECT_EQ(held(b, p), (std::vector<std::int64_t>{20000, 5500, 110000}));
    // The sale line keeps its cost: a reversal is no sale.
    EXPECT_EQ(b.count("SELECT cost_price FROM sale_items WHERE sale_id = " + std::to_string(sale)), 5000);
}

TEST(StockReversal, CancelledPurchaseLeavesAtItsOwnRateAndRestoresTheHoldingExactly) {
    Books b;
    const std::int64_t p = new_product(b, "Hex bolt M8");
    // The opening stock has a different rate from the bill, so that leaving at the average and
    // leaving at the bill's own rate give different results.
    posted(b, movement(p, MovementType::Opening, CostingKind::Fixed, 10000, 0, 5000, "2026-04-01", "products", p));
    const std::int64_t bill = add_purchase(b, "2026-04-02");
    const std::int64_t line = add_purchase_line(b, bill, p, 5000);
    // The line id ties this movement to the bill line, and the reversal needs it to find the rate
    // of 6000.
    posted(b, movement(p, MovementType::Purchase, CostingKind::Fixed, 5000, 0, 6000, "2026-04-02", "purchases", bill,
                       line));
    ASSERT_EQ(held(b, p), (std::vector<std::int64_t>{15000, 5333, 79995}));

    ASSERT_TRUE(reverse(b, "purchases", bill, "2026-04-02", false).ok());

    const auto rows = ledger(b, p);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].costing, "reverse");
    EXPECT_EQ(rows[2].quantity_out, 5000);
    EXPECT_EQ(rows[2].reference_table, "purchases");
    EXPECT_EQ(rows[2].reference_id, bill);
    // 5000 units leave at 6000, taking 30000 with them. At the average of 5333 they would take
    // only 26665, and the remaining 10000 would stay at 5333 instead of returning to 5000.
    EXPECT_EQ(figures(rows[2]), (std::vector<std::int64_t>{10000, 6000, 0, 30000, 5000}));
    EXPECT_EQ(held(b, p), (std::vector<std::int64_t>{10000, 5000, 50000}));
}

TEST(StockReversal, EachVoucherKindIsUndoneTheOppositeWay) {
    struct Case {
        const char* name;
        const char* table;
        const char* doc_type;
        bool into_stock;
        bool posted_purchase;  // the line came in by its own purchase movement
        std::int64_t in, out, rate;
        const char* costing;
        std::vector<std::int64_t> after;  // the holding once reversed
    };
    // In the bill that was posted, 2000 came in at 6000 and leave at 6000. Without its movement
    // there is no own rate to use, so 2000 leave the opening stock at the average of 5000 and 8000
    // remain.
    const Case cases[] = {
        {"sale invoice", "sales", "sale", true, false, 2000, 0, 5000, "average", {10000, 5000, 50000}},
        {"sale return", "sales", "sale_return", false, false, 0, 2000, 5000, "average", {10000, 5000, 50000}},
        {"purchase bill", "purchases", "purchase", false, true, 0, 2000, 6000, "reverse", {10000, 5000, 50000}},
        {"purchase bill without its movement", "purchases", "purchase", false, false, 0, 2000, 5000, "average",
         {8000, 5000, 40000}},
        {"purchase return", "purchases", "purchase_return", true, false, 2000, 0, 5000, "average",
         {10000, 5000, 50000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New books for each case keep the ledger of one voucher kind out of the averages of the
        // next.
        Books b;
        const std::int64_t p = new_product(b, "Hex bolt M8");
        stock_in(b, p, 10000, 5000, "2026-04-01");
        const std::string date = "2026-04-02";
        std::int64_t voucher = 0;
        if (std::string(c.table) == "sales") {
            voucher = add_sale(b, date, c.doc_type);
            add_sale_line(b, voucher, p, 2000);
            // An invoice takes goods out and a return brings them in, so the movement's type and
            // both quantities turn on this flag.
            const bool out = std::string(c.doc_type) == "sale";
            posted(b, movement(p, out ? MovementType::Sale : MovementType::SaleReturn, CostingKind::Average,
                               out ? 0 : 2000, out ? 2000 : 0, 0, date, "sales", voucher));
        } else {
            voucher = add_purchase(b, date, c.doc_type);
            const std::int64_t line = add_purchase_line(b, voucher, p, 2000);
            // A purchase return leaves at the average, so its reversal comes back at the average
            // too, even though its movement carries the line id.
            if (std::string(c.doc_type) == "purchase_return") {
                posted(b, movement(p, MovementType::PurchaseReturn, CostingKind::Average, 0, 2000, 0, date, "purchases",
                                   voucher, line));
            } else if (c.posted_purchase) {
                // Posted at 6000 against a holding at 5000, so the expected rate shows which of
                // the two the reversal used.
                posted(b, movement(p, MovementType::Purchase, CostingKind::Fixed, 2000, 0, 6000, date, "purchases",
                                   voucher, line));
            }
        }
        ASSERT_TRUE(reverse(b, c.table, voucher, date, c.into_stock).ok());
        const auto rows = ledger(b, p);
        ASSERT_FALSE(rows.empty());
        // The reversal shares the voucher's date and was posted after it, so it is the last row.
        const StockMovement& r = rows.back();
        EXPECT_EQ(r.movement_type, "adjustment");
        EXPECT_EQ(r.reference_table, c.table);
        EXPECT_EQ(r.reference_id, voucher);
        EXPECT_EQ(r.doc_date, date);
        EXPECT_EQ(r.quantity_in, c.in);
        EXPECT_EQ(r.quantity_out, c.out);
        // The average movements were posted with a rate of 0; the reversal must show the average
        // actually applied.
        EXPECT_EQ(r.rate, c.rate);
        EXPECT_EQ(r.costing, c.costing);
        EXPECT_EQ(held(b, p), c.after);
    }
}

TEST(StockReversal, TwoLinesOfOneBillLeaveEachAtItsOwnRateInLineOrder) {
    Books b;
    const std::int64_t p = new_product(b, "Hex bolt M8");
    stock_in(b, p, 10000, 5000, "2026-04-01");
    const std::int64_t bill = add_purchase(b, "2026-04-03");
    // Both lines are for the same product, so product and voucher alone cannot tell their rates
    // apart. Only the line id can.
    const std::int64_t first = add_purchase_line(b, bill, p, 2000);
    const std::int64_t second = add_purchase_line(b, bill, p, 3000);
    posted(b, movement(p, MovementType::Purchase, CostingKind::Fixed, 2000, 0, 6000, "2026-04-03", "purchases", bill,
                       first));
    posted(b, movement(p, MovementType::Purchase, CostingKind::Fixed, 3000, 0, 4000, "2026-04-03", "purchases", bill,
                       second));
    ASSERT_TRUE(reverse(b, "purchases", bill, "2026-04-03", false).ok());
    const auto rows = ledger(b, p);
    ASSERT_EQ(rows.size(), 5u);
    // Rows 0 to 2 are the opening stock and the two purchases. The reversals follow in line order,
    // first 2000 at 6000, then 3000 at 4000.
    EXPECT_EQ(rows[3].quantity_out, 2000);
    EXPECT_EQ(rows[3].rate, 6000);
    EXPECT_EQ(rows[4].quantity_out, 3000);
    EXPECT_EQ(rows[4].rate, 4000);
    EXPECT_EQ(rows[3].costing, "reverse");
    EXPECT_EQ(rows[4].costing, "reverse");
    EXPECT_EQ(rows[4].balance_quantity, 10000);
}

TEST(StockReversal, LinesWithoutStockPostNothing) {
    Books b;
    const std::int64_t p = new_product(b, "Hex bolt M8");
    const std::int64_t labour = new_product(b, "Fitting charge", {{"is_service", true}});
    stock_in(b, p, 10000, 5000, "2026-04-01");
    const std::int64_t sale = add_sale(b, "2026-04-02");
    // A line with quantity zero moves nothing, so it must not leave an empty adjustment behind.
    add_sale_line(b, sale, p, 0);
    add_sale_line(b, sale, labour, 1000);  // a service was never posted, so it is not reversed
    add_sale_line(b, sale, p, 1000);
    add_sale_line(b, sale, p, 2000);
    // The sale itself was not posted here, yet its lines are brought back: the reversal works from
    // the lines and does not look for sale movements.
    ASSERT_TRUE(reverse(b, "sales", sale, "2026-04-02", true).ok());
    const auto rows = ledger(b, p);
    // One row for the stock that came in and one for each of the two lines with a quantity.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].quantity_in, 1000);
    EXPECT_EQ(rows[2].quantity_in, 2000);
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM stock_movements WHERE product_id = " + std::to_string(labour)), 0);

    // A voucher without lines succeeds and posts nothing.
    const std::int64_t empty = add_purchase(b, "2026-04-02");
    ASSERT_TRUE(reverse(b, "purchases", empty, "2026-04-02", false).ok());
    // Still the two from the sale, so the empty bill added none.
    EXPECT_EQ(adjustments(b), 2);
}

TEST(StockReversal, OtherTablesAreRefused) {
    Books b;
    const std::int64_t p = new_product(b, "Hex bolt M8");
    const std::int64_t sale = add_sale(b, "2026-04-02");
    add_sale_line(b, sale, p, 1000);
    // The name has to match exactly. Another case, a trailing space or an empty name is refused
    // like an unrelated table.
    for (const char* table : {"payments", "Sales", "sales ", "stock_movements", ""}) {
        const Status s = reverse(b, table, sale, "2026-04-02", true);
        ASSERT_FALSE(s.ok()) << table;
        EXPECT_EQ(s.error().kind(), AppError::Kind::Message);
        EXPECT_EQ(s.error().display(), std::string("Cannot reverse ") + table);
    }
    // The sale has a line that could be reversed, so a count of zero shows that the refusal comes
    // before any posting.
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM stock_movements"), 0);
}

TEST(StockReversal, AFailingLineLeavesTheWholeVoucherUnreversed) {
    Books b;
    const std::int64_t p = new_product(b, "Hex bolt M8");
    stock_in(b, p, 10000, 5000, "2026-04-01");
    const std::int64_t sale = add_sale(b, "2026-04-02");
    // This line can be reversed by itself and comes first, so there is something to undo when the
    // next one fails.
    add_sale_line(b, sale, p, 1000);
    // Brought back at 50.00 a unit, this quantity's value is far beyond 64 bits.
    add_sale_line(b, sale, p, 9'000'000'000'000'000'000);
    const Status s = reverse(b, "sales", sale, "2026-04-02", true);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().display(), services::stock::kFiguresTooLargeMessage);
    // Not even the first line's adjustment may remain, and the holding below must be as it was
    // before the attempt.
    EXPECT_EQ(adjustments(b), 0);
    EXPECT_EQ(held(b, p), (std::vector<std::int64_t>{10000, 5000, 50000}));
}
