/*
 * Cancels, deletes and corrects purchase vouchers, then checks that stock, supplier balance,
 * payments and links between vouchers all end up right. Tests on `Bought` begin with one part-paid
 * bill over opening stock, so a wrong reversal shows up as a wrong quantity, average or balance.
 * Commands run through `ok` or `refusal`, and the outcome is read back through further commands,
 * `stock_of`, `outstanding` or SQL. Quantities are in thousandths of a unit, money in paise and
 * tax rates in hundredths of a percent. Voucher numbers are compared literally, so the order in
 * which a test creates vouchers matters.
 */
#include <gtest/gtest.h>

#include <string>

#include "purchases/support.hpp"

namespace ferovanta::purchases_test {
namespace {

// A paid bill of six hinges at ₹60.00 (5 % GST) on top of ten in stock at ₹50.00.
struct Bought {
    Books b;
    // `p` is the product on the bill. `q` is never bought and `other` starts without vouchers,
    // which gives the refusal cases a product and a supplier that do not match the bill.
    std::int64_t piece = 0, p = 0, q = 0, supplier = 0, other = 0, bill_id = 0;

    Bought() {
        piece = base_unit(b);
        p = new_product(b, "Hinge", {{"tax_rate_id", tax_rate_id(b, 500)}, {"opening_stock", 10000},
                                     {"opening_stock_rate", 5000}});
        q = new_product(b, "Latch", {{"tax_rate_id", tax_rate_id(b, 1800)}});
        supplier = new_supplier(b, "Shah");
        other = new_supplier(b, "Rao");
        // Six pieces at 6000 come to 36000, and 5 % GST adds 1800, so the bill totals 37800.
        // Paying 10000 of it leaves 27800 owed.
        json input = bill(json::array({line(p, piece, 6000, 6000)}));
        input["supplier_id"] = supplier;
        input["supplier_invoice_no"] = "SB-9";
        input["paid_amount"] = 10000;
        input["payment_mode"] = "upi";
        bill_id = b.ok("purchases_create", {{"input", input}}).value("id", std::int64_t{0});
    }
    // The input repeats the bill's own number SB-9, so it can be saved only if the bill it
    // replaces no longer holds that number. It carries no paid amount, which is why a corrected
    // voucher starts out unpaid.
    json correction(std::int64_t quantity, std::optional<std::int64_t> to = std::nullopt) const {
        json input = bill(json::array({line(p, piece, quantity, 6000)}), "2026-05-11");
        if (to) input["supplier_id"] = *to;
        input["supplier_invoice_no"] = "SB-9";
        return input;
    }
    // Returns `quantity` of the billed product at the bill's rate. The date falls after both the
    // bill and its correction, so the same helper can make a note against either one.
    std::int64_t note_of(std::int64_t quantity, std::int64_t against) {
        json n = bill(json::array({line(p, piece, quantity, 6000)}), "2026-05-12");
        n["supplier_id"] = supplier;
        n["original_id"] = against;
        return b.ok("purchase_returns_create", {{"input", n}}).value("id", std::int64_t{0});
    }
};

TEST(PurchaseCancel, TakesTheStockBackOutAtItsRateAndReleasesThePayment) {
    Bought s;
    // Ten pieces worth 50000 and six worth 36000 make 86000 for sixteen, an average of 5375.
    EXPECT_EQ(stock_of(s.b, s.p), (Stock{16000, 5375, 86000}));
    EXPECT_EQ(outstanding(s.b, s.supplier), 37800 - 10000);
    const json got = s.b.ok("purchases_cancel", {{"id", s.bill_id}, {"reason", "wrong supplier"}});
    EXPECT_EQ(got["status"], "cancelled");
    EXPECT_EQ(got["cancel_reason"], "wrong supplier");
    EXPECT_EQ(got["voucher_no"], "PUR/26-27/0001");
    EXPECT_EQ(got["items"].size(), 1U);
    // The reversal goes out at the billed rate of 6000 and on the bill's own date, not at the
    // current average or on the day of cancelling.
    EXPECT_EQ(s.b.count("SELECT COUNT(*) FROM stock_movements WHERE movement_type = 'adjustment' AND costing = "
                        "'reverse' AND rate = 6000 AND quantity_out = 6000 AND doc_date = '2026-05-10'"),
              1);
    // Taking out 6 × 6000 = 36000 leaves 50000 for ten pieces, the opening average of 5000. Taking
    // the six out at the average of 5375 would have left 53750 and a rate that never existed
    // before the bill.
    EXPECT_EQ(stock_of(s.b, s.p), (Stock{10000, 5000, 50000}));
    EXPECT_EQ(s.b.count("SELECT COUNT(*) FROM payments WHERE deleted_at IS NULL"), 0);
    // The allocation has to go along with the payment. With both gone and the bill cancelled, the
    // supplier's balance is zero and not minus 10000.
    EXPECT_EQ(s.b.count("SELECT COUNT(*) FROM payment_allocations"), 0);
    EXPECT_EQ(outstanding(s.b, s.supplier), 0);
    EXPECT_EQ(s.b.count("SELECT COUNT(*) FROM purchases WHERE cancelled_at IS NOT NULL"), 1);
    // Still answered and listed, with its status.
    EXPECT_EQ(s.b.ok("purchases_get", {{"id", s.bill_id}})["status"], "cancelled");
    EXPECT_EQ(s.b.ok("purchases_list")[0]["status"], "cancelled");
    // The same supplier bill number is free again.
    s.b.ok("purchases_create", {{"input", s.correction(1000, s.supplier)}});
}

// Each block uses its own book: first a live bill is deleted, then a cancelled one, then a debit
// note followed by its bill.
TEST(PurchaseCancel, DeletingCancelsALiveVoucherFirstAndKeepsAnEarlierReason) {
    {
        Bought s;
        EXPECT_EQ(s.b.ok("purchases_delete", {{"id", s.bill_id}}), nullptr);
        EXPECT_EQ(s.b.count("SELECT COUNT(*) FROM purchases WHERE status = 'cancelled' AND cancel_reason = 'Deleted' "
                            "AND deleted_at IS NOT NULL"),
                  1);
        EXPECT_EQ(stock_of(s.b, s.p), (Stock{10000, 5000, 50000}));
        // A deleted voucher is answered as null and drops out of the list, whereas one that is
        // only cancelled is still shown.
        EXPECT_EQ(s.b.ok("purchases_get", {{"id", s.bill_id}}), nullptr);
        EXPECT_EQ(s.b.ok("purchases_list"), json::array());
    }
    {
        Bought s;
        s.b.ok("purchases_cancel", {{"id", s.bill_id}, {"reason", "typo"}});
        // Counted after the cancel, so the reversal is already included. Were the delete to
        // reverse the stock a second time, this count would grow and the six pieces would leave
        // twice.
        const std::int64_t movements = s.b.count("SELECT COUNT(*) FROM stock_movements");
        s.b.ok("purchases_delete", {{"id", s.bill_id}});
        EXPECT_EQ(s.b.count("SELECT COUNT(*) FROM purchases WHERE cancel_reason = 'typo' AND deleted_at IS NOT NULL"), 1);
        EXPECT_EQ(s.b.count("SELECT COUNT(*) FROM stock_movements"), movements);
    }
    {
        // A debit note deleted brings its stock back; its bill can then be deleted too.
        Bought s;
        // Stock goes from 16000 to 14000 with the note, back to 16000 when the note is deleted,
        // and down to the opening 10000 when the bill is.
        const std::int64_t note = s.note_of(2000, s.bill_id);
        EXPECT_EQ(stock_of(s.b, s.p).quantity, 14000);
        s.b.ok("purchases_delete", {{"id", note}});
        EXPECT_EQ(stock_of(s.b, s.p).quantity, 16000);
        s.b.ok("purchases_delete", {{"id", s.bill_id}});
        EXPECT_EQ(stock_of(s.b, s.p).quantity, 10000);
    }
}

TEST(PurchaseCancel, APaymentAppliedElsewhereBlocksCancelDeleteAndCorrection) {
    Bought s;
    // The bill's payment is the only one in this book, so the SELECT adds exactly one row. One
    // paisa allocated to a document other than the bill is enough to block all three commands; the
    // payment's amount and its allocation to the bill stay as they were.
    s.b.exec("INSERT INTO payment_allocations (payment_id, document_table, document_id, amount, created_at) "
             "SELECT id, 'sales', 999, 1, 0 FROM payments");
    const std::string refusal =
        "The payment recorded against this voucher has since been applied to other invoices. Adjust that payment "
        "first, then cancel or delete this voucher.";
    EXPECT_EQ(s.b.refusal("purchases_cancel", {{"id", s.bill_id}}), refusal);
    EXPECT_EQ(s.b.refusal("purchases_delete", {{"id", s.bill_id}}), refusal);
    EXPECT_EQ(s.b.refusal("purchases_revise", {{"id", s.bill_id}, {"input", s.correction(6000, s.supplier)}}), refusal);
    // A refused correction must not leave the bill half reversed, so both the six pieces and the
    // confirmed status are checked after all three refusals.
    EXPECT_EQ(stock_of(s.b, s.p).quantity, 16000);
    EXPECT_EQ(s.b.ok("purchases_get", {{"id", s.bill_id}})["status"], "confirmed");
}

// The old bill is cancelled and kept with a standard reason, while the correction is a voucher of
// its own with the next number and `revised_from_id` naming the old one.
TEST(PurchaseRevise, IssuesTheCorrectionUnderANewNumberPointingBack) {
    Bought s;
    const json got = s.b.ok("purchases_revise", {{"id", s.bill_id}, {"input", s.correction(4000, s.supplier)}});
    EXPECT_EQ(got["voucher_no"], "PUR/26-27/0002");
    EXPECT_EQ(got["revised_from_id"], s.bill_id);
    EXPECT_EQ(got["doc_date"], "2026-05-11");
    EXPECT_EQ(got["supplier_invoice_no"], "SB-9");
    EXPECT_EQ(got["paid_amount"], 0);
    const json old = s.b.ok("purchases_get", {{"id", s.bill_id}});
    EXPECT_EQ(old["status"], "cancelled");
    EXPECT_EQ(old["cancel_reason"], "Replaced by a corrected voucher");
    // The old six pieces go out and the corrected four come in: 10000 + 4000 = 14000. The 10000
    // paid on the old bill is released and not carried over to the correction.
    EXPECT_EQ(stock_of(s.b, s.p).quantity, 14000);
    EXPECT_EQ(s.b.count("SELECT COUNT(*) FROM payments WHERE deleted_at IS NULL"), 0);
    // A bill can be replaced only once. A later change has to be made to the correction, which is
    // the live voucher.
    EXPECT_EQ(s.b.refusal("purchases_revise", {{"id", s.bill_id}, {"input", s.correction(4000, s.supplier)}}),
              "This voucher is already cancelled");
    // A correction of a debit note stays a debit note, whatever page sent it.
    const std::int64_t note = s.note_of(1000, got["id"]);
    // This has the shape of a bill and is sent to the bill's command, so only the stored type of
    // the voucher being revised can make the result a debit note. Its number therefore comes from
    // the PRET series.
    json fixed = s.correction(2000, s.supplier);
    fixed["original_id"] = got["id"];
    fixed.erase("supplier_invoice_no");
    const json note_fixed = s.b.ok("purchases_revise", {{"id", note}, {"input", fixed}});
    EXPECT_EQ(note_fixed["doc_type"], "purchase_return");
    EXPECT_EQ(note_fixed["voucher_no"], "PRET/26-27/0002");
    // The first note took 1000 out of 14000. Correcting it puts that back and takes out 2000,
    // which leaves 12000.
    EXPECT_EQ(stock_of(s.b, s.p).quantity, 12000);
}

// The rate of an old line is kept for its product unless it is zero. A zero there may only mean
// that the old supplier charged no GST, so the product's present rate is used instead.
TEST(PurchaseRevise, KeepsTheOldLinesGstRatesAboveZeroTheLastLineWinning) {
    const struct {
        const char* what;
        const char* first_supplier_registration;
        std::int64_t first_line_rate, second_line_rate;  // Hinge's rate when each old line was billed
        std::int64_t kept;
    } cases[] = {
        {"a 5 % line keeps 5 % after the product went to 28 %", "regular", 500, 500, 500},
        {"a 0 % line takes the product's current rate", "unregistered", 500, 500, 2800},
        {"two lines of the product: the last wins", "regular", 500, 1200, 1200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Books b;
        const std::int64_t piece = base_unit(b);
        const std::int64_t p = new_product(b, "Hinge", {{"tax_rate_id", tax_rate_id(b, c.first_line_rate)}});
        const std::int64_t seller = new_supplier(b, "Seller", {{"gst_registration", c.first_supplier_registration}});
        const std::int64_t regular = new_supplier(b, "Regular");
        // The old bill's two lines, each at the rate its line carried.
        json old = bill(json::array({line(p, piece, 1000, 100), line(p, piece, 1000, 100)}));
        old["supplier_id"] = seller;
        const std::int64_t id = b.ok("purchases_create", {{"input", old}})["id"];
        // Only the second line, which has the highest id, is changed. The `tax_rate > 0` condition
        // leaves the unregistered seller's zero alone, since that case depends on it.
        b.exec(fmt::format("UPDATE purchase_items SET tax_rate = {} WHERE id = (SELECT MAX(id) FROM purchase_items) "
                           "AND tax_rate > 0",
                           c.second_line_rate));
        // The product moves to 28 % after the bill, so a kept rate and a freshly looked-up one can
        // no longer be the same.
        b.exec(fmt::format("UPDATE products SET tax_rate_id = {} WHERE id = {}", tax_rate_id(b, 2800), p));
        json fixed = bill(json::array({line(p, piece, 1000, 100)}));
        // The correction is always for a regular supplier. An unregistered one would bring the tax
        // to zero and hide which rate was picked.
        fixed["supplier_id"] = regular;
        EXPECT_EQ(b.ok("purchases_revise", {{"id", id}, {"input", fixed}})["items"][0]["tax_rate"], c.kept);
    }
}

// The note returns two pieces, so the correction needs the same supplier and at least 2000 of the
// same product. Exactly 2000 still passes and 1000 does not.
TEST(PurchaseRevise, MovesLiveDebitNotesOntoTheCorrectionWhileItStillCoversThem) {
    const struct {
        const char* what;
        std::int64_t quantity;
        bool same_product, other_supplier, no_supplier_anywhere;
        bool refused;
    } cases[] = {
        {"the same units", 6000, true, false, false, false},
        {"just the units returned", 2000, true, false, false, false},
        {"fewer units than returned", 1000, true, false, false, true},
        {"without the product", 6000, false, false, false, true},
        {"for another supplier", 6000, true, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bought s;
        const std::int64_t note = s.note_of(2000, s.bill_id);
        json fixed = s.correction(c.quantity, c.other_supplier ? s.other : s.supplier);
        if (!c.same_product) fixed["items"][0]["product_id"] = s.q;
        // Taken after the note is made, so any row or number that a refused correction leaves
        // behind shows up as a difference.
        const Trail before = trail(s.b);
        if (c.refused) {
            EXPECT_EQ(s.b.refusal("purchases_revise", {{"id", s.bill_id}, {"input", fixed}}),
                      "The corrected bill no longer covers the returns made against it (PRET/26-27/0001). Cancel "
                      "those returns first, or keep their supplier and items on the bill.");
            EXPECT_EQ(trail(s.b), before);
            EXPECT_EQ(s.b.ok("purchases_get", {{"id", s.bill_id}})["status"], "confirmed");
            continue;
        }
        const json got = s.b.ok("purchases_revise", {{"id", s.bill_id}, {"input", fixed}});
        const json moved = s.b.ok("purchases_get", {{"id", note}});
        EXPECT_EQ(moved["original_purchase_id"], got["id"]);
        EXPECT_EQ(moved["original_voucher_no"], "PUR/26-27/0002");
        // Once moved, the note counts against the correction.
        json more = bill(json::array({line(s.p, s.piece, c.quantity - 2000 + 1, 6000)}), "2026-05-12");
        more["supplier_id"] = s.supplier;
        more["original_id"] = got["id"];
        // Asks for one thousandth more than is left: with 6000 on the correction and 2000
        // returned, 4001 against 4000. The rest of the message varies by case, so only its
        // beginning is compared.
        EXPECT_EQ(s.b.refusal("purchase_returns_create", {{"input", more}}).rfind("Only ", 0), 0U);
    }
}

// Neither voucher names a supplier. Two absent suppliers have to compare as equal, or a cash bill
// with a return could never be corrected.
TEST(PurchaseRevise, NoSupplierOnTheCorrectionAndItsNotesCountsAsTheSame) {
    Books b;
    const std::int64_t piece = base_unit(b);
    const std::int64_t p = new_product(b, "Hinge");
    const std::int64_t id = b.ok("purchases_create", {{"input", bill(json::array({line(p, piece, 5000, 100)}))}})["id"];
    json n = bill(json::array({line(p, piece, 2000, 100)}), "2026-05-11");
    n["original_id"] = id;
    b.ok("purchase_returns_create", {{"input", n}});
    const json got = b.ok("purchases_revise", {{"id", id}, {"input", bill(json::array({line(p, piece, 3000, 100)}))}});
    // `count` reads a single value here, the id the note points to. The book holds just one debit
    // note, so the query needs no other filter.
    EXPECT_EQ(b.count("SELECT original_purchase_id FROM purchases WHERE doc_type = 'purchase_return'"),
              got["id"].get<std::int64_t>());
}

}  // namespace
}  // namespace ferovanta::purchases_test
