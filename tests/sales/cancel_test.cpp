/*
 * Cancels, deletes and revises sale vouchers through the commands and checks what that leaves in
 * stock, payments and the sales rows. Each test starts from a `Sold`, a fresh set of books holding
 * one invoice for 4 Level, partly paid in cash, and adds the credit note, lock or row its case
 * needs. Commands that must succeed go through `ok`, those that must fail through `refusal`, which
 * answers the message. A `trail` taken before a refusal and compared after it tells whether the
 * refusal left a mark. Quantities are in thousandths and money is in paise.
 */
#include <gtest/gtest.h>

#include <string>

#include "sales/support.hpp"

namespace ferovanta::sales_test {
namespace {

// Opens Level with 10 pieces at 5.00 and sells 4 at 10.00, leaving 6 on hand. With 18 % GST the
// invoice comes to 47.20, of which 20.00 is paid, so one payment row exists for the tests to
// follow.
struct Sold {
    Books b;
    std::int64_t piece = 0, p = 0, q = 0, customer = 0, invoice = 0;

    Sold() {
        piece = base_unit(b);
        p = new_product(b, "Level", {{"tax_rate_id", tax_rate_id(b, 1800)}, {"opening_stock", 10000},
                                     {"opening_stock_rate", 500}});
        // Tape has another rate, 12 %, and no opening stock; the corrections use it as the product
        // that is new to the voucher.
        q = new_product(b, "Tape", {{"tax_rate_id", tax_rate_id(b, 1200)}});
        customer = new_customer(b, "Gopal");
        json input = sale(json::array({line(p, piece, 4000, 1000)}));
        input["customer_id"] = customer;
        input["paid_amount"] = 2000;
        input["payment_mode"] = "cash";
        invoice = b.ok("sales_create", {{"input", input}}).value("id", std::int64_t{0});
    }
    // Brings back part of the invoice with a credit note dated a day after it, for the same
    // customer and at the same rate, and answers the note's id. A quantity of 1000 is one piece.
    std::int64_t return_of(std::int64_t quantity) {
        json r = sale(json::array({line(p, piece, quantity, 1000)}), "2026-05-11");
        r["original_id"] = invoice;
        r["customer_id"] = customer;
        return b.ok("sale_returns_create", {{"input", r}}).value("id", std::int64_t{0});
    }
    std::string sql_id() const { return std::to_string(invoice); }
};

TEST(SalesCancel, ReversesStockReleasesPaymentAndKeepsTheRow) {
    Sold s;
    EXPECT_EQ(on_hand(s.b, s.p), 6000);
    ASSERT_EQ(s.b.count("SELECT COUNT(*) FROM payments"), 1);
    const json got = s.b.ok("sales_cancel", {{"id", s.invoice}, {"reason", "wrong item"}});
    EXPECT_EQ(got["status"], "cancelled");
    EXPECT_EQ(got["cancel_reason"], "wrong item");
    EXPECT_EQ(got["items"].size(), 1U);
    EXPECT_EQ(on_hand(s.b, s.p), 10000);
    // The stock comes back as an adjustment dated 10 May, the invoice's own date.
    EXPECT_EQ(s.b.count("SELECT COUNT(*) FROM stock_movements WHERE movement_type = 'adjustment' AND quantity_in = "
                        "4000 AND doc_date = '2026-05-10'"),
              1);
    EXPECT_EQ(s.b.count("SELECT COUNT(*) FROM payments WHERE deleted_at IS NULL"), 0);
    EXPECT_EQ(s.b.count("SELECT COUNT(*) FROM sales WHERE cancelled_at IS NOT NULL AND id = " + s.sql_id()), 1);
    EXPECT_EQ(s.b.refusal("sales_cancel", {{"id", s.invoice}}), "This voucher is already cancelled");
}

// An absent reason and a null one both give null, while an empty string stays empty and spaces are
// not trimmed. Each case needs its own `Sold`, because a second cancel of the same invoice is
// refused.
TEST(SalesCancel, ReasonIsStoredAsReceived) {
    const struct {
        const char* what;
        json args;
        json reason;
    } cases[] = {
        {"absent", json::object(), nullptr},
        {"null", {{"reason", nullptr}}, nullptr},
        {"empty", {{"reason", ""}}, ""},
        {"spaced", {{"reason", " x "}}, " x "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Sold s;
        json args = c.args;
        args["id"] = s.invoice;
        EXPECT_EQ(s.b.ok("sales_cancel", args)["cancel_reason"], c.reason);
    }
}

TEST(SalesCancel, GuardsInOrder) {
    Sold s;
    const std::int64_t note = s.return_of(1000);
    const Trail before = trail(s.b);
    EXPECT_EQ(s.b.refusal("sales_cancel", {{"id", s.invoice}}),
              "This invoice has returns against it. Cancel or delete those first.");
    EXPECT_EQ(s.b.refusal("sales_cancel", {{"id", 777}}), "Sale not found");
    EXPECT_EQ(trail(s.b), before);
    // The same command cancels a credit note. The note had put one piece back, 6 to 7, and
    // cancelling it takes that piece out again.
    s.b.ok("sales_cancel", {{"id", note}});
    EXPECT_EQ(on_hand(s.b, s.p), 6000);
    // The lock includes its last day, which is the invoice's date; set back to 30 April it lets
    // the same cancel through.
    lock_books_until(s.b, "2026-05-10");
    EXPECT_EQ(s.b.refusal("sales_cancel", {{"id", s.invoice}}),
              "The books are locked up to 10 May 2026. Change the lock in Settings to add or change anything dated on "
              "or before it.");
    EXPECT_EQ(s.b.count("SELECT COUNT(*) FROM sales WHERE status = 'confirmed' AND id = " + s.sql_id()), 1);
    lock_books_until(s.b, "2026-04-30");
    s.b.ok("sales_cancel", {{"id", s.invoice}});
}

TEST(SalesCancel, AReplacedVoucherPointsAtItsCorrection) {
    Sold s;
    // A state no command reaches on its own: a live voucher that a newer one replaced.
    const std::int64_t newer = s.b.ok("sales_create", {{"input", sale(json::array({line(s.q, s.piece, 1000, 5)}))}})
                                   .value("id", std::int64_t{0});
    // Links the newer voucher to the old one as a revise would. The refusal names the newer one by
    // its row id, not by its invoice number.
    s.b.exec("UPDATE sales SET revised_from_id = " + s.sql_id() + " WHERE id = " + std::to_string(newer));
    const Trail before = trail(s.b);
    EXPECT_EQ(s.b.refusal("sales_cancel", {{"id", s.invoice}}),
              "This voucher was already replaced by a newer one (#" + std::to_string(newer) +
                  "). Cancel that one instead.");
    EXPECT_EQ(trail(s.b), before);
}

TEST(SalesCancel, APaymentAppliedElsewhereBlocksTheCancel) {
    Sold s;
    // Ties the one payment to a second document, 999. Releasing the payment would take money from
    // that other document, so the cancel is refused with the stock still at 6.
    s.b.exec("INSERT INTO payment_allocations (payment_id, document_table, document_id, amount, created_at) "
             "SELECT id, 'sales', 999, 1, 0 FROM payments");
    EXPECT_EQ(s.b.refusal("sales_cancel", {{"id", s.invoice}}),
              "The payment recorded against this voucher has since been applied to other invoices. Adjust that "
              "payment first, then cancel or delete this voucher.");
    EXPECT_EQ(on_hand(s.b, s.p), 6000);
    EXPECT_EQ(s.b.count("SELECT COUNT(*) FROM sales WHERE status = 'confirmed'"), 1);
}

TEST(SalesDelete, LiveVoucherIsCancelledThenHidden) {
    Sold s;
    EXPECT_EQ(s.b.ok("sales_delete", {{"id", s.invoice}}), nullptr);
    EXPECT_EQ(s.b.count("SELECT COUNT(*) FROM sales WHERE status = 'cancelled' AND cancel_reason = 'Deleted' AND "
                        "cancelled_at IS NOT NULL AND deleted_at IS NOT NULL AND id = " + s.sql_id()),
              1);
    EXPECT_EQ(on_hand(s.b, s.p), 10000);
    EXPECT_EQ(s.b.count("SELECT COUNT(*) FROM payments WHERE deleted_at IS NULL"), 0);
    // A deleted voucher is gone for both commands: cancelling it answers "Sale not found", not
    // "already cancelled".
    EXPECT_EQ(s.b.refusal("sales_delete", {{"id", s.invoice}}), "Sale not found");
    EXPECT_EQ(s.b.refusal("sales_cancel", {{"id", s.invoice}}), "Sale not found");
}

TEST(SalesDelete, CancelledVoucherOnlyGetsHidden) {
    Sold s;
    s.b.ok("sales_cancel", {{"id", s.invoice}, {"reason", "kept"}});
    // Taken after the cancel: the delete must add nothing to the trail, and must keep the reason
    // "kept" rather than write "Deleted" over it.
    const Trail before = trail(s.b);
    s.b.ok("sales_delete", {{"id", s.invoice}});
    EXPECT_EQ(trail(s.b), before);
    EXPECT_EQ(s.b.count("SELECT COUNT(*) FROM sales WHERE cancel_reason = 'kept' AND deleted_at IS NOT NULL"), 1);
}

TEST(SalesDelete, RefusalsInOrder) {
    Sold s;
    s.return_of(1000);
    EXPECT_EQ(s.b.refusal("sales_delete", {{"id", 555}}), "Sale not found");
    EXPECT_EQ(s.b.refusal("sales_delete", {{"id", s.invoice}}),
              "This invoice has returns against it. Cancel or delete those first.");
    lock_books_until(s.b, "2026-05-10");
    // The lock is tested before the returns guard.
    EXPECT_EQ(s.b.refusal("sales_delete", {{"id", s.invoice}}).rfind("The books are locked up to 10 May 2026.", 0), 0U);
    // The invoice and its credit note are both still there.
    EXPECT_EQ(s.b.count("SELECT COUNT(*) FROM sales WHERE deleted_at IS NULL"), 2);
}

// A corrected invoice of 13 May with two lines, `quantity` of Level at 10.00 and one Tape at 2.00.
// It is on credit, so it records no payment of its own.
json correction(const Sold& s, std::int64_t quantity, std::optional<std::int64_t> customer) {
    json input = sale(json::array({line(s.p, s.piece, quantity, 1000), line(s.q, s.piece, 1000, 200)}), "2026-05-13");
    if (customer) input["customer_id"] = *customer;
    input["payment_mode"] = "credit";
    return input;
}

TEST(SalesRevise, IssuesANewNumberPointingBack) {
    Sold s;
    // The product's rate changes after the sale: the correction keeps the rate it was sold at,
    // while a product new to the voucher takes its current one.
    s.b.exec("UPDATE products SET tax_rate_id = (SELECT id FROM tax_rates WHERE rate = 500) WHERE id = " +
             std::to_string(s.p));
    const json got = s.b.ok("sales_revise", {{"id", s.invoice}, {"input", correction(s, 3000, s.customer)}});
    EXPECT_EQ(got["invoice_no"], "INV/26-27/0002");
    EXPECT_EQ(got["revised_from_id"], s.invoice);
    EXPECT_EQ(got["doc_date"], "2026-05-13");
    EXPECT_EQ(got["items"][0]["tax_rate"], 1800);
    EXPECT_EQ(got["items"][1]["tax_rate"], 1200);
    const json old = s.b.ok("sales_get", {{"id", s.invoice}});
    EXPECT_EQ(old["status"], "cancelled");
    EXPECT_EQ(old["cancel_reason"], "Replaced by a corrected voucher");
    // The old invoice gives back 4 pieces and the correction takes 3: 6 + 4 - 3 = 7.
    EXPECT_EQ(on_hand(s.b, s.p), 7000);
    EXPECT_EQ(s.b.count("SELECT COUNT(*) FROM payments WHERE deleted_at IS NULL"), 0);
    EXPECT_EQ(s.b.refusal("sales_revise", {{"id", s.invoice}, {"input", correction(s, 3000, s.customer)}}),
              "This voucher is already cancelled");
}

TEST(SalesRevise, ReturnsMoveToTheCorrection) {
    Sold s;
    const std::int64_t note = s.return_of(2000);
    // With 2 pieces returned, a correction to exactly 2 is the least that still covers the note.
    const json got = s.b.ok("sales_revise", {{"id", s.invoice}, {"input", correction(s, 2000, s.customer)}});
    EXPECT_EQ(s.b.count("SELECT original_sale_id FROM sales WHERE id = " + std::to_string(note)), got["id"]);
    // The note now points at the correction, so the returns guard holds for that voucher.
    EXPECT_EQ(s.b.refusal("sales_cancel", {{"id", got["id"]}}),
              "This invoice has returns against it. Cancel or delete those first.");
}

// Credit notes that a correction no longer covers would show more returned than was sold.
TEST(SalesRevise, RefusesACorrectionThatNoLongerCoversItsReturns) {
    Sold s;
    const std::int64_t note = s.return_of(2000);
    const std::int64_t other = new_customer(s.b, "Someone else");
    const std::string number = "CRN/26-27/0001";
    const Trail before = trail(s.b);
    const std::string answer = "The corrected invoice no longer covers the returns made against it (" + number +
                               "). Cancel those returns first, or keep their customer and items on the invoice.";
    const struct {
        const char* what;
        json input;
    } cases[] = {
        {"fewer units than returned", correction(s, 1000, s.customer)},
        {"another customer", correction(s, 4000, other)},
        {"the product dropped",
         [&] {
             json in = sale(json::array({line(s.q, s.piece, 1000, 200)}), "2026-05-13");
             in["customer_id"] = s.customer;
             return in;
         }()},
    };
    // One `Sold` serves all three cases, since each refusal must leave the books as it found them.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(s.b.refusal("sales_revise", {{"id", s.invoice}, {"input", c.input}}), answer);
        EXPECT_EQ(trail(s.b), before);
        EXPECT_EQ(s.b.count("SELECT original_sale_id FROM sales WHERE id = " + std::to_string(note)), s.invoice);
        EXPECT_EQ(s.b.count("SELECT COUNT(*) FROM sales WHERE status = 'confirmed' AND id = " + s.sql_id()), 1);
    }
}

TEST(SalesRevise, FailuresLeaveTheOldVoucherLive) {
    Sold s;
    const Trail before = trail(s.b);
    // The invoice of 10 May falls under this lock and the correction of 13 May does not: the old
    // voucher's date is enough to refuse.
    lock_books_until(s.b, "2026-05-12");
    EXPECT_EQ(s.b.refusal("sales_revise", {{"id", s.invoice}, {"input", correction(s, 3000, s.customer)}})
                  .rfind("The books are locked up to 12 May 2026.", 0),
              0U);
    lock_books_until(s.b, "2026-04-01");
    json undated = correction(s, 3000, s.customer);
    undated["doc_date"] = "13/05/2026";
    EXPECT_EQ(s.b.refusal("sales_revise", {{"id", s.invoice}, {"input", undated}}),
              "Enter a real date (YYYY-MM-DD) from the year 2000 on");
    EXPECT_EQ(s.b.refusal("sales_revise", {{"id", 321}, {"input", correction(s, 3000, s.customer)}}),
              "Sale not found");
    // An invoice's correction is an invoice: it names no original, and the refusal leaves it live.
    json naming = correction(s, 3000, s.customer);
    naming["original_id"] = s.invoice;
    EXPECT_EQ(s.b.refusal("sales_revise", {{"id", s.invoice}, {"input", naming}}),
              "Only a credit note can name an original invoice; send this invoice without original_id");
    // One comparison at the end covers all four refusals. `before` was taken with no lock set, so
    // moving the lock does not count as a change.
    EXPECT_EQ(trail(s.b), before);
    EXPECT_EQ(s.b.count("SELECT COUNT(*) FROM sales WHERE status = 'confirmed' AND id = " + s.sql_id()), 1);
}

TEST(SalesRevise, ACreditNoteIsCorrectedByACreditNote) {
    Sold s;
    const std::int64_t note = s.return_of(1000);
    json input = sale(json::array({line(s.p, s.piece, 2000, 1000)}), "2026-05-12");
    input["original_id"] = s.invoice;
    input["customer_id"] = s.customer;
    const json got = s.b.ok("sales_revise", {{"id", note}, {"input", input}});
    EXPECT_EQ(got["doc_type"], "sale_return");
    EXPECT_EQ(got["invoice_no"], "CRN/26-27/0002");
    // The sale left 6; the old note's piece goes out again and the new note brings 2 back, which
    // makes 8.
    EXPECT_EQ(on_hand(s.b, s.p), 8000);
    // The note being revised is not counted against itself: its 2 pieces drop out, which is why
    // the answer says 0 already returned and allows up to 4.
    input["items"][0]["quantity"] = 5000;
    EXPECT_EQ(s.b.refusal("sales_revise", {{"id", got["id"]}, {"input", input}}),
              "Only 4 of Level can come back against INV/26-27/0001: 4 sold, 0 already returned");
}

}  // namespace
}  // namespace ferovanta::sales_test
