/*
 * Checks what happens when bought goods go back to a supplier: how much may be returned, at what
 * cost stock leaves and comes back, which GST rate applies and how the supplier's balance moves.
 * Each test starts from a fresh Shelf, enters a bill and, as a rule, passes its id to a note for
 * purchase_returns_create. Bills and notes are then cancelled or deleted through the same
 * purchases commands. Quantities are thousandths of a piece and money is in paise, so 10000 at
 * 6000 means ten pieces at ₹60.00.
 */
#include <gtest/gtest.h>

#include <string>

#include "purchases/support.hpp"

namespace ferovanta::purchases_test {
namespace {

// Ten pieces in stock at ₹50.00 since 1 April, and a supplier to buy more from.
struct Shelf {
    Books b;
    std::int64_t piece = 0, p = 0, supplier = 0;

    Shelf() {
        piece = base_unit(b);
        // Tax rates are hundredths of a percent, so 1200 is 12 %. The opening stock is worth 10 x
        // 5000 = 50000.
        p = new_product(b, "Hinge", {{"tax_rate_id", tax_rate_id(b, 1200)}, {"opening_stock", 10000},
                                     {"opening_stock_rate", 5000}});
        supplier = new_supplier(b, "Shah");
    }
    // Gives back the bill's id for later notes to point at, or 0 if the answer carries none.
    std::int64_t buy(std::int64_t quantity, std::int64_t rate, const std::string& date = "2026-05-10") {
        json input = bill(json::array({line(p, piece, quantity, rate)}), date);
        input["supplier_id"] = supplier;
        return b.ok("purchases_create", {{"input", input}}).value("id", std::int64_t{0});
    }
    // The note is dated two days after buy's default date. `paid` is the refund received from the
    // supplier, not money paid out.
    json note(std::int64_t bill_id, json items, std::int64_t paid = 0) {
        json n = bill(std::move(items), "2026-05-12");
        n["supplier_id"] = supplier;
        n["original_id"] = bill_id;
        n["paid_amount"] = paid;
        return n;
    }
    json note_of(std::int64_t bill_id, std::int64_t quantity) {
        return note(bill_id, json::array({line(p, piece, quantity, 6000)}));
    }
};

TEST(PurchaseReturns, NoMoreGoesBackThanTheBillBroughtIn) {
    Shelf s;
    const std::int64_t bill_id = s.buy(10000, 6000);
    s.b.ok("purchase_returns_create", {{"input", s.note_of(bill_id, 4000)}});
    // Two lines of the same product are summed before the test.
    s.b.ok("purchase_returns_create",
           {{"input", s.note(bill_id, json::array({line(s.p, s.piece, 1000, 6000), line(s.p, s.piece, 2000, 6000)}))}});
    // 4 + 1 + 2 = 7 pieces are already back, so 3 of the 10 remain and a note for 4 is refused.
    EXPECT_EQ(s.b.refusal("purchase_returns_create", {{"input", s.note_of(bill_id, 4000)}}),
              "Only 3 of Hinge can go back against PUR/26-27/0001: 10 bought, 7 already returned");
    const std::int64_t third = s.b.ok("purchase_returns_create", {{"input", s.note_of(bill_id, 3000)}})["id"];
    // A quantity of 1 is a thousandth of a piece: once all ten are back, even that is too much.
    EXPECT_EQ(s.b.refusal("purchase_returns_create", {{"input", s.note_of(bill_id, 1)}}),
              "Only 0 of Hinge can go back against PUR/26-27/0001: 10 bought, 10 already returned");
    // Cancelled and deleted notes no longer count as returned.
    s.b.ok("purchases_cancel", {{"id", third}});
    // With the note for 3 cancelled, 7 + 2.5 = 9.5 fits within 10. If it still counted, the sum
    // would be 12.5.
    s.b.ok("purchase_returns_create", {{"input", s.note_of(bill_id, 2500)}});
    // third + 1 is the note for 2.5 just made. This relies on ids running on without a gap,
    // although a refused note came between the two.
    s.b.ok("purchases_delete", {{"id", third + 1}});
    EXPECT_EQ(s.b.refusal("purchase_returns_create", {{"input", s.note_of(bill_id, 3500)}}),
              "Only 3 of Hinge can go back against PUR/26-27/0001: 10 bought, 7 already returned");
}

TEST(PurchaseReturns, ANoteGoesOutAtTheBillsRateAndComesBackAtTheAverage) {
    {
        Shelf s;
        const std::int64_t bill_id = s.buy(5000, 6000);
        // (10 x 5000 + 5 x 6000) / 15 = 5333.33, kept as 5333. The value is 15 x 5333 = 79995, not
        // the 80000 spent.
        EXPECT_EQ(stock_of(s.b, s.p), (Stock{15000, 5333, 79995}));
        const json saved = s.b.ok("purchase_returns_create", {{"input", s.note_of(bill_id, 5000)}});
        EXPECT_EQ(saved["doc_type"], "purchase_return");
        EXPECT_EQ(saved["voucher_no"], "PRET/26-27/0001");
        EXPECT_EQ(saved["original_voucher_no"], "PUR/26-27/0001");
        EXPECT_EQ(saved["original_doc_date"], "2026-05-10");
        // The movement must carry the bill's rate and point at the note's own line, not at the
        // bill's line.
        EXPECT_EQ(s.b.count("SELECT COUNT(*) FROM stock_movements WHERE movement_type = 'purchase_return' AND "
                            "costing = 'reverse' AND rate = 6000 AND quantity_out = 5000 AND reference_item_id = " +
                            std::to_string(saved["items"][0]["id"].get<std::int64_t>())),
                  1);
        // Taking 5 out at 6000 undoes the purchase exactly. At the average of 5333 the remaining
        // ten would be worth 53330.
        EXPECT_EQ(stock_of(s.b, s.p), (Stock{10000, 5000, 50000}));
        // Cancelling the note brings the stock back at the average of its date, not at ₹60.00.
        s.b.ok("purchases_cancel", {{"id", saved["id"]}});
        EXPECT_EQ(stock_of(s.b, s.p), (Stock{15000, 5000, 75000}));
    }
    {
        Shelf s;
        const std::int64_t bill_id = s.buy(5000, 6000);
        s.b.ok("purchases_cancel", {{"id", bill_id}});
        // Cancelling the bill itself also takes its pieces out at 6000, which restores the opening
        // average.
        EXPECT_EQ(stock_of(s.b, s.p), (Stock{10000, 5000, 50000}));
    }
}

TEST(PurchaseReturns, ANoteAgainstNoBillGoesOutAtTheAverage) {
    Shelf s;
    s.buy(5000, 6000);
    json loose = s.note_of(0, 3000);
    // The key is removed altogether, so the 0 passed to note_of never reaches the command.
    loose.erase("original_id");
    const json saved = s.b.ok("purchase_returns_create", {{"input", loose}});
    EXPECT_EQ(saved["original_purchase_id"], nullptr);
    EXPECT_EQ(s.b.count("SELECT COUNT(*) FROM stock_movements WHERE movement_type = 'purchase_return' AND "
                        "costing = 'average' AND quantity_out = 3000"),
              1);
    // 3 pieces leave at 5333 although the note's line says 6000: the average stays put and 12 x
    // 5333 = 63996.
    EXPECT_EQ(stock_of(s.b, s.p), (Stock{12000, 5333, 63996}));
}

TEST(PurchaseReturns, ANoteChargesTheBillsGstRates) {
    Shelf s;
    const std::int64_t bill_id = s.buy(5000, 6000);
    // The product moves to 28 % after the bill was entered, so the note's 12 % can only come from
    // the bill.
    s.b.exec(fmt::format("UPDATE products SET tax_rate_id = {} WHERE id = {}", tax_rate_id(s.b, 2800), s.p));
    const json saved = s.b.ok("purchase_returns_create", {{"input", s.note_of(bill_id, 1000)}});
    EXPECT_EQ(saved["items"][0]["tax_rate"], 1200);
}

TEST(PurchaseReturns, ARefundRaisesAReceiptThatCancellingTheNoteRemoves) {
    Shelf s;
    const std::int64_t bill_id = s.buy(5000, 6000);  // ₹300.00 + 12 % = ₹336.00, unpaid
    EXPECT_EQ(outstanding(s.b, s.supplier), 33600);
    const json saved = s.b.ok("purchase_returns_create",
                              {{"input", s.note(bill_id, json::array({line(s.p, s.piece, 1000, 6000)}), 3000)}});
    EXPECT_EQ(saved["total"], 6700);  // ₹60.00 + ₹7.20, rounded
    EXPECT_EQ(s.b.count("SELECT COUNT(*) FROM payments WHERE direction = 'in' AND voucher_no = 'RCP/26-27/0001' AND "
                        "amount = 3000 AND deleted_at IS NULL"),
              1);
    // Owed: the bill, less the note, plus the refund the supplier paid back.
    EXPECT_EQ(outstanding(s.b, s.supplier), 33600 - 6700 + 3000);
    s.b.ok("purchases_cancel", {{"id", saved["id"]}});
    // The bill was unpaid, so the refund's receipt was the only payment. A receipt marked as
    // deleted passes this count.
    EXPECT_EQ(s.b.count("SELECT COUNT(*) FROM payments WHERE deleted_at IS NULL"), 0);
    EXPECT_EQ(outstanding(s.b, s.supplier), 33600);
}

TEST(PurchaseReturns, WithoutASupplierOnBothSidesTheSupplierTestPasses) {
    Shelf s;
    json cash = bill(json::array({line(s.p, s.piece, 2000, 6000)}));
    const std::int64_t bill_id = s.b.ok("purchases_create", {{"input", cash}})["id"];
    json n = s.note_of(bill_id, 2000);
    n.erase("supplier_id");
    n["paid_amount"] = 100;
    EXPECT_EQ(s.b.ok("purchase_returns_create", {{"input", n}})["supplier_id"], nullptr);
    // Deleted rows are counted here too, so no payment was ever written, despite the paid_amount
    // of 100 on the note.
    EXPECT_EQ(s.b.count("SELECT COUNT(*) FROM payments"), 0);
}

}  // namespace
}  // namespace ferovanta::purchases_test
