/*
 * Checks what a credit note does to stock, payments and tax, and when it is refused against its
 * invoice. Invoiced sells five bolts to a customer on credit and builds the inputs for notes
 * against that sale. The tests send them through sale_returns_create and read the saved note, the
 * tables or the refusal text. Quantities are in thousandths, so 5000 is five pieces. Refusals are
 * framed by two trail() readings, which must be equal for the book to count as untouched.
 */
#include <gtest/gtest.h>

#include <string>

#include "sales/support.hpp"

namespace ferovanta::sales_test {
namespace {

// The starting book for each test: one invoice, INV-numbered and dated 2026-05-10 by the default
// of sale(), with no opening stock behind it.
struct Invoiced {
    Books b;
    std::int64_t piece = 0, box = 0, bolt = 0, nut = 0, customer = 0, invoice = 0;
    std::string number;

    Invoiced() {
        piece = base_unit(b);
        box = other_unit(b);
        // A factor of 2000 makes one box two pieces, so a return in boxes has to be converted
        // before it is compared with the pieces sold.
        bolt = new_product(b, "Bolt", {{"tax_rate_id", tax_rate_id(b, 1800)}, {"secondary_unit_id", box},
                                       {"conversion_factor", 2000}});
        // Nut is never on the customer's invoice, which lets it stand for a product that can't
        // come back against it.
        nut = new_product(b, "Nut");
        customer = new_customer(b, "Farid");
        json input = sale(json::array({line(bolt, piece, 5000, 1000)}));
        input["customer_id"] = customer;
        input["payment_mode"] = "credit";
        const json saved = b.ok("sales_create", {{"input", input}});
        invoice = saved.value("id", std::int64_t{0});
        number = saved.value("invoice_no", std::string());
    }

    // Leaves out the fields that have no value: without `against` the note names no invoice,
    // without `who` it is for a walk-in. Its date is two days after the invoice.
    json credit_note(json items, std::optional<std::int64_t> against, std::optional<std::int64_t> who) {
        json input = sale(std::move(items), "2026-05-12");
        if (against) input["original_id"] = *against;
        if (who) input["customer_id"] = *who;
        return input;
    }
    // The plain valid case: bolts in pieces, against the fixture's invoice and for its customer.
    // Only the quantity varies.
    json bolts(std::int64_t quantity) {
        return credit_note(json::array({line(bolt, piece, quantity, 1000)}), invoice, customer);
    }
};

TEST(SaleReturns, CreditNoteBringsStockBackAndRefunds) {
    Invoiced s;
    json input = s.bolts(2000);
    // A customer's note refunds just what is stated here, and this amount becomes the outgoing
    // payment counted below.
    input["paid_amount"] = 1000;
    input["payment_mode"] = "cash";
    const json note = s.b.ok("sale_returns_create", {{"input", input}});
    EXPECT_EQ(note["doc_type"], "sale_return");
    EXPECT_EQ(note["invoice_no"], "CRN/26-27/0001");
    EXPECT_EQ(note["original_sale_id"], s.invoice);
    EXPECT_EQ(note["original_invoice_no"], s.number);
    EXPECT_EQ(note["original_doc_date"], "2026-05-10");
    EXPECT_EQ(note["items"][0]["tax_rate"], 1800);
    // With no opening stock the invoice left -5000, and the 2000 returned bring it to -3000.
    EXPECT_EQ(on_hand(s.b, s.bolt), -3000);
    EXPECT_EQ(s.b.count("SELECT COUNT(*) FROM stock_movements WHERE movement_type = 'sale_return' AND quantity_in = "
                        "2000"),
              1);
    EXPECT_EQ(s.b.count("SELECT COUNT(*) FROM payments WHERE direction = 'out' AND amount = 1000"), 1);
}

// What can still come back is the quantity sold less the quantity on earlier notes: 5 - 2 = 3.
// Asking for 4 is refused, and the message states all three figures in pieces.
TEST(SaleReturns, QuantitiesBeyondTheInvoiceAreRefused) {
    Invoiced s;
    s.b.ok("sale_returns_create", {{"input", s.bolts(2000)}});
    const Trail before = trail(s.b);
    EXPECT_EQ(s.b.refusal("sale_returns_create", {{"input", s.bolts(4000)}}),
              "Only 3 of Bolt can come back against " + s.number + ": 5 sold, 2 already returned");
    // Two boxes of two are four pieces: together with the two returned that is more than five.
    EXPECT_EQ(s.b.refusal("sale_returns_create",
                          {{"input", s.credit_note(json::array({line(s.bolt, s.box, 2000, 1000)}), s.invoice,
                                                   s.customer)}}),
              "Only 3 of Bolt can come back against " + s.number + ": 5 sold, 2 already returned");
    // One reading after both refusals is enough, as a row or a number used by either would show.
    EXPECT_EQ(trail(s.b), before);
    s.b.ok("sale_returns_create", {{"input", s.bolts(3000)}});  // equality is allowed
}

TEST(SaleReturns, CancelledAndDeletedNotesDoNotCount) {
    Invoiced s;
    // The two notes use up the whole invoice, 4 + 1 = 5. The last note asks for all five again, so
    // it passes only if both the cancelled and the deleted one have stopped counting.
    const std::int64_t first = s.b.ok("sale_returns_create", {{"input", s.bolts(4000)}}).value("id", std::int64_t{0});
    const std::int64_t second = s.b.ok("sale_returns_create", {{"input", s.bolts(1000)}}).value("id", std::int64_t{0});
    s.b.ok("sales_cancel", {{"id", first}});
    s.b.ok("sales_delete", {{"id", second}});
    s.b.ok("sale_returns_create", {{"input", s.bolts(5000)}});
}

// Each case breaks one rule and keeps the others. The earlier note takes one bolt of five, so the
// one bolt asked for below is within the limit and the quantity can't be the cause of a refusal.
TEST(SaleReturns, RefusalsAgainstTheInvoice) {
    Invoiced s;
    const std::int64_t other = new_customer(s.b, "Other");
    const std::int64_t earlier_note = s.b.ok("sale_returns_create", {{"input", s.bolts(1000)}}).value("id", std::int64_t{0});
    // Saved without a customer, so that the walk-in note against it has a matching customer and
    // only the cancellation stands in its way.
    const std::int64_t cancelled = s.b.ok("sales_create", {{"input", sale(json::array({line(s.nut, s.piece, 1, 1)}))}})
                                       .value("id", std::int64_t{0});
    s.b.ok("sales_cancel", {{"id", cancelled}});
    // Taken after the set-up vouchers, so it holds them and their numbers. The trail sums the
    // number sequences too, which shows that a refused note uses up no number.
    const Trail before = trail(s.b);
    const struct {
        const char* what;
        json input;
        // A std::string, because some answers are joined with the invoice number at run time.
        std::string answer;
    } cases[] = {
        {"no such invoice", s.credit_note(json::array({line(s.bolt, s.piece, 1000, 1)}), 999, s.customer),
         "The invoice this return is against is no longer a live sale"},
        {"a credit note is not an invoice",
         s.credit_note(json::array({line(s.bolt, s.piece, 1000, 1)}), earlier_note, s.customer),
         "The invoice this return is against is no longer a live sale"},
        {"a cancelled invoice", s.credit_note(json::array({line(s.nut, s.piece, 1, 1)}), cancelled, std::nullopt),
         "The invoice this return is against is no longer a live sale"},
        {"another customer", s.credit_note(json::array({line(s.bolt, s.piece, 1000, 1)}), s.invoice, other),
         "A return must be for the same customer as invoice " + s.number},
        {"walk-in against a customer's invoice",
         s.credit_note(json::array({line(s.bolt, s.piece, 1000, 1)}), s.invoice, std::nullopt),
         "A return must be for the same customer as invoice " + s.number},
        {"product not on the invoice", s.credit_note(json::array({line(s.nut, s.piece, 1000, 1)}), s.invoice,
                                                     s.customer),
         "Nut isn't on invoice " + s.number},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(s.b.refusal("sale_returns_create", {{"input", c.input}}), c.answer);
        EXPECT_EQ(trail(s.b), before);
    }
}

TEST(SaleReturns, InvoiceRateWinsAndANoteWithoutInvoiceChecksNothing) {
    Invoiced s;
    // The product's rate changes after the invoice; the credit note keeps the invoice's.
    s.b.exec("UPDATE products SET tax_rate_id = (SELECT id FROM tax_rates WHERE rate = 500) WHERE id = " +
             std::to_string(s.bolt));
    EXPECT_EQ(s.b.ok("sale_returns_create", {{"input", s.bolts(1000)}})["items"][0]["tax_rate"], 1800);
    // Ninety-nine bolts come back although five were sold: with no invoice named there is no limit
    // to compare with, and the rate is the product's current 500.
    const json loose = s.b.ok("sale_returns_create",
                              {{"input", s.credit_note(json::array({line(s.bolt, s.piece, 99000, 1000)}), std::nullopt,
                                                       std::nullopt)}});
    EXPECT_EQ(loose["items"][0]["tax_rate"], 500);
    EXPECT_EQ(loose["original_sale_id"], nullptr);
    // A walk-in credit note is refunded in full and raises no payment.
    EXPECT_EQ(loose["paid_amount"], loose["total"]);
    // This counts the whole book: the invoice was on credit and the first note stated no paid
    // amount, so they add none either.
    EXPECT_EQ(s.b.count("SELECT COUNT(*) FROM payments"), 0);
    // Only a credit note names an original invoice.
    json odd = sale(json::array({line(s.nut, s.piece, 1000, 1)}));
    // The invoice named here is a live one, so the refusal is about the kind of voucher and not
    // about the id.
    odd["original_id"] = s.invoice;
    EXPECT_EQ(s.b.refusal("sales_create", {{"input", odd}}),
              "Only a credit note can name an original invoice; send this invoice without original_id");
}

}  // namespace
}  // namespace ferovanta::sales_test
