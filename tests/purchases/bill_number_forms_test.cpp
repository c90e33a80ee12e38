// A bill number is the same number whatever white space surrounds it and whatever the case of its
// letters: a supplier's bill typed again and a wholesaler's invoice sent again are both refused.
#include <gtest/gtest.h>

#include "purchases/support.hpp"
#include "trade/posting.hpp"
#include "trade/support.hpp"

namespace ferovanta::purchases_test {
namespace {

struct Form {
    const char* what;
    std::string bill;          // the hand-entered bill's number, typed again as...
    std::string invoice;       // the wholesaler's invoice's number, sent again as...
    std::string invoice_shown; // ...and as the refusal names it
};

const Form kForms[] = {
    {"a tab after it", "INV-7\t", "SW-500\t", "SW-500"},
    {"a tab before it", "\tINV-7", "\tSW-500", "SW-500"},
    {"a newline after it", "INV-7\n", "SW-500\n", "SW-500"},
    {"a carriage return and newline around it", "\r\nINV-7\r\n", "\r\nSW-500\r\n", "SW-500"},
    {"a no-break space before it", "\u00a0INV-7", "\u00a0SW-500", "SW-500"},
    {"an ideographic space after it", "INV-7\u3000", "SW-500\u3000", "SW-500"},
    {"other letter case", "inv-7", "sw-500", "sw-500"},
    {"mixed case between spaces of several kinds", " \u2003iNv-7\t\u00a0", "\u3000 sW-500\u202f\n", "sW-500"},
};

TEST(SupplierBillNumbers, EveryWhiteSpaceFormOfAnEnteredBillIsRefused) {
    Books b;
    const std::int64_t piece = base_unit(b);
    const std::int64_t nail = new_product(b, "Nail");
    const std::int64_t supplier = new_supplier(b, "Shah");
    json first = bill(json::array({line(nail, piece, 1000, 1000)}));
    first["supplier_id"] = supplier;
    first["supplier_invoice_no"] = "INV-7";
    ASSERT_EQ(b.ok("purchases_create", {{"input", first}})["voucher_no"], "PUR/26-27/0001");
    const Trail before = trail(b);
    for (const Form& f : kForms) {
        SCOPED_TRACE(f.what);
        json again = first;
        again["supplier_invoice_no"] = f.bill;
        EXPECT_EQ(b.refusal("purchases_create", {{"input", again}}),
                  fmt::format("Bill {} from this supplier is already entered as PUR/26-27/0001", f.bill));
        EXPECT_EQ(trail(b), before);
    }
    // A number that only contains the other inside is a different number.
    first["supplier_invoice_no"] = "INV-7 A";
    EXPECT_EQ(b.ok("purchases_create", {{"input", first}})["voucher_no"], "PUR/26-27/0002");
}

TEST(SupplierBillNumbers, EveryWhiteSpaceFormOfAResentInvoiceIsRefused) {
    Books b;
    trade_test::ScriptedRelay relay;
    const std::int64_t partner = trade_test::add_partner(b, "org-w", "Wholesale Co");
    new_product(b, "Paint", {{"sku", "P1"}});
    const json lines = json::array({trade_test::invoice_line("P1", "Paint", 1000, 100)});
    const auto post = [&](std::int64_t document) {
        return trade::post_invoice(relay.post(), "/nonexistent-data-dir", *b.db, document, {}, "2026-05-12");
    };
    auto posted = post(trade_test::add_document(b, partner, trade_test::invoice(lines, "SW-500"), "r0"));
    ASSERT_TRUE(posted.ok()) << posted.error().display();
    const Trail before = trail(b);
    int sent = 0;
    for (const Form& f : kForms) {
        SCOPED_TRACE(f.what);
        const std::int64_t resent =
            trade_test::add_document(b, partner, trade_test::invoice(lines, f.invoice), "r" + std::to_string(++sent));
        auto again = post(resent);
        ASSERT_FALSE(again.ok());
        EXPECT_EQ(again.error().display(),
                  fmt::format("Invoice {} from Wholesale Co is already posted as PUR/26-27/0001", f.invoice_shown));
        EXPECT_EQ(trail(b), before);
        EXPECT_EQ(b.count(fmt::format("SELECT COUNT(*) FROM partner_documents WHERE id = {} AND status = 'pending'",
                                      resent)),
                  1);
    }
}

}  // namespace
}  // namespace ferovanta::purchases_test
