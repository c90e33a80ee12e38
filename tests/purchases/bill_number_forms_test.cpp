// A bill number is the same number whatever white space, control characters or invisible marks
// surround it and whatever the case of its letters: a supplier's bill typed again and a
// wholesaler's invoice sent again are both refused, and the refusal names the number as it reads.
#include <gtest/gtest.h>

#include "purchases/support.hpp"
#include "trade/posting.hpp"
#include "trade/support.hpp"
#include "util/text.hpp"

namespace ferovanta::purchases_test {
namespace {

struct Form {
    const char* what;
    std::string bill;          // the hand-entered bill's number "INV-7", typed again as...
    std::string bill_shown;    // ...and as the refusal names it
    std::string invoice;       // the wholesaler's invoice's number "SW-500", sent again as...
    std::string invoice_shown; // ...and as the refusal names it
};

const Form kForms[] = {
    {"a tab after it", "INV-7\t", "INV-7", "SW-500\t", "SW-500"},
    {"a tab before it", "\tINV-7", "INV-7", "\tSW-500", "SW-500"},
    {"a newline after it", "INV-7\n", "INV-7", "SW-500\n", "SW-500"},
    {"a carriage return and newline around it", "\r\nINV-7\r\n", "INV-7", "\r\nSW-500\r\n", "SW-500"},
    {"a no-break space before it", "\u00a0INV-7", "INV-7", "\u00a0SW-500", "SW-500"},
    {"an ideographic space after it", "INV-7\u3000", "INV-7", "SW-500\u3000", "SW-500"},
    {"other letter case", "inv-7", "inv-7", "sw-500", "sw-500"},
    {"mixed case between spaces of several kinds", " \u2003iNv-7\t\u00a0", "iNv-7", "\u3000 sW-500\u202f\n",
     "sW-500"},
    // Invisible marks that a copy from a PDF or an export file brings along.
    {"a byte-order mark before it", "\ufeffINV-7", "INV-7", "\ufeffSW-500", "SW-500"},
    {"a zero-width space after it", "INV-7\u200b", "INV-7", "SW-500\u200b", "SW-500"},
    {"a word joiner on both sides", "\u2060INV-7\u2060", "INV-7", "\u2060SW-500\u2060", "SW-500"},
    {"marks and spaces interleaved", " \ufeff INV-7\u200b ", "INV-7", " \ufeff SW-500\u200b ", "SW-500"},
    {"every mark and a C1 line break", "\u0085\u200b\u2060\ufeffinv-7\ufeff\u2060\u200b\u0085", "inv-7",
     "\u200b\u0085\ufeff\u2060SW-500\u2060\u0085", "SW-500"},
    // Control characters and the other invisible marks: direction marks and isolates from a chat
    // or a PDF, joiners, a soft hyphen, a Mongolian vowel separator.
    {"a bell after it", "INV-7\x07", "INV-7", "SW-500\x07", "SW-500"},
    {"a zero-width non-joiner before it", "\u200cINV-7", "INV-7", "\u200cSW-500", "SW-500"},
    {"a zero-width joiner after it", "INV-7\u200d", "INV-7", "SW-500\u200d", "SW-500"},
    {"a left-to-right mark after it", "INV-7\u200e", "INV-7", "SW-500\u200e", "SW-500"},
    {"a right-to-left mark before it", "\u200fINV-7", "INV-7", "\u200fSW-500", "SW-500"},
    {"a soft hyphen after it", "INV-7\u00ad", "INV-7", "SW-500\u00ad", "SW-500"},
    {"a pop directional formatting after it", "INV-7\u202c", "INV-7", "SW-500\u202c", "SW-500"},
    {"a left-to-right isolate before it", "\u2066INV-7", "INV-7", "\u2066SW-500", "SW-500"},
    {"a Mongolian vowel separator on both sides", "\u180eINV-7\u180e", "INV-7", "\u180eSW-500\u180e", "SW-500"},
    {"an isolate, marks, controls and spaces interleaved", "\u2066\u200e INV-7\u2069\x07\u00ad ", "INV-7",
     "\x07\u200f\tSW-500\u202c \u200e\x1b", "SW-500"},
};

// A wholesaler, "Wholesale Co", whose invoices of one tin of paint arrive under any number.
struct Wholesaler {
    Books& b;
    trade_test::ScriptedRelay relay;
    std::int64_t partner = trade_test::add_partner(b, "org-w", "Wholesale Co");
    json lines;
    int received = 0;

    explicit Wholesaler(Books& books) : b(books) {
        new_product(b, "Paint", {{"sku", "P1"}});
        lines = json::array({trade_test::invoice_line("P1", "Paint", 1000, 100)});
    }
    // The invoice numbered `number` as it reaches the inbox: its document's id.
    std::int64_t receive(const std::string& number) {
        return trade_test::add_document(b, partner, trade_test::invoice(lines, number), "r" + std::to_string(received++));
    }
    auto post(std::int64_t document) {
        return trade::post_invoice(relay.post(), "/nonexistent-data-dir", *b.db, document, {}, "2026-05-12");
    }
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
                  fmt::format("Bill {} from this supplier is already entered as PUR/26-27/0001", f.bill_shown));
        EXPECT_EQ(trail(b), before);
    }
    // A number that only contains the other inside is a different number, a mark inside it too.
    first["supplier_invoice_no"] = "INV-7 A";
    EXPECT_EQ(b.ok("purchases_create", {{"input", first}})["voucher_no"], "PUR/26-27/0002");
    first["supplier_invoice_no"] = "INV\u200b-7";
    EXPECT_EQ(b.ok("purchases_create", {{"input", first}})["voucher_no"], "PUR/26-27/0003");
    first["supplier_invoice_no"] = "INV-\u200e7";
    EXPECT_EQ(b.ok("purchases_create", {{"input", first}})["voucher_no"], "PUR/26-27/0004");
}

// The other way round: the bill entered first carries the mark, the clean number comes after.
TEST(SupplierBillNumbers, ABillEnteredWithAMarkRefusesTheCleanNumber) {
    Books b;
    const std::int64_t piece = base_unit(b);
    const std::int64_t nail = new_product(b, "Nail");
    const std::int64_t supplier = new_supplier(b, "Shah");
    const struct {
        std::string first, again, shown;
    } pairs[] = {
        {"CT-1\x07", "CT-1", "CT-1"},
        {"\u200eSW-9", "SW-9", "SW-9"},
        {"\u2066TW-3\u2069", "tw-3\u00ad", "tw-3"},
    };
    int n = 0;
    for (const auto& p : pairs) {
        SCOPED_TRACE(p.again);
        json input = bill(json::array({line(nail, piece, 1000, 1000)}));
        input["supplier_id"] = supplier;
        input["supplier_invoice_no"] = p.first;
        const std::string voucher = fmt::format("PUR/26-27/{:04}", ++n);
        ASSERT_EQ(b.ok("purchases_create", {{"input", input}})["voucher_no"], voucher);
        const Trail before = trail(b);
        input["supplier_invoice_no"] = p.again;
        EXPECT_EQ(b.refusal("purchases_create", {{"input", input}}),
                  fmt::format("Bill {} from this supplier is already entered as {}", p.shown, voucher));
        EXPECT_EQ(trail(b), before);
    }

    // A wholesaler's invoice too: posted with a bell after its number, the clean number resent.
    Wholesaler w(b);
    auto posted = w.post(w.receive("TW-700\x07"));
    ASSERT_TRUE(posted.ok()) << posted.error().display();
    const Trail before = trail(b);
    auto again = w.post(w.receive("TW-700"));
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().display(), "Invoice TW-700 from Wholesale Co is already posted as PUR/26-27/0004");
    EXPECT_EQ(trail(b), before);
}

TEST(SupplierBillNumbers, EveryWhiteSpaceFormOfAResentInvoiceIsRefused) {
    Books b;
    Wholesaler w(b);
    auto posted = w.post(w.receive("SW-500"));
    ASSERT_TRUE(posted.ok()) << posted.error().display();
    const Trail before = trail(b);
    for (const Form& f : kForms) {
        SCOPED_TRACE(f.what);
        const std::int64_t resent = w.receive(f.invoice);
        auto again = w.post(resent);
        ASSERT_FALSE(again.ok());
        EXPECT_EQ(again.error().display(),
                  fmt::format("Invoice {} from Wholesale Co is already posted as PUR/26-27/0001", f.invoice_shown));
        EXPECT_EQ(trail(b), before);
        EXPECT_EQ(b.count(fmt::format("SELECT COUNT(*) FROM partner_documents WHERE id = {} AND status = 'pending'",
                                      resent)),
                  1);
    }
}

// A number that holds control characters is named without them: a message box would show them as
// boxes or break the line. The number itself still compares with them, as stored.
TEST(SupplierBillNumbers, RefusalsNameTheNumberWithoutControlCharacters) {
    Books b;
    const std::int64_t piece = base_unit(b);
    const std::int64_t nail = new_product(b, "Nail");
    const std::int64_t supplier = new_supplier(b, "Shah");
    json first = bill(json::array({line(nail, piece, 1000, 1000)}));
    first["supplier_id"] = supplier;
    first["supplier_invoice_no"] = "INV\x01-9\x7f\u0090";
    b.ok("purchases_create", {{"input", first}});
    json again = first;
    again["supplier_invoice_no"] = "\ufeff inv\x01-9\x7f\u0090\t";
    EXPECT_EQ(b.refusal("purchases_create", {{"input", again}}),
              "Bill inv-9 from this supplier is already entered as PUR/26-27/0001");
    again["supplier_invoice_no"] = "INV-9";
    EXPECT_EQ(b.ok("purchases_create", {{"input", again}})["voucher_no"], "PUR/26-27/0002");

    Wholesaler w(b);
    auto posted = w.post(w.receive("SW\x1b-5\u0085\x02"));
    ASSERT_TRUE(posted.ok()) << posted.error().display();
    auto again_posted = w.post(w.receive("\u200bSW\x1b-5\u0085\x02\r\n"));
    ASSERT_FALSE(again_posted.ok());
    EXPECT_EQ(again_posted.error().display(), "Invoice SW-5 from Wholesale Co is already posted as PUR/26-27/0003");
}

// Books kept before bill numbers were compared by key hold one supplier's bill several times under
// forms of one number. Each row is written as such a book keeps it: the number as typed then, its
// key as the upgrade fills it in.
struct OldBook {
    Books b;
    std::int64_t piece = 0, nail = 0, shah = 0, rao = 0;
    std::vector<std::int64_t> ids;  // "INV-7", "INV-7\t", "\u00a0INV-7", "INV-8" from Shah; "INV-7" from Rao

    OldBook() {
        piece = base_unit(b);
        nail = new_product(b, "Nail");
        shah = new_supplier(b, "Shah");
        rao = new_supplier(b, "Rao");
        const std::pair<std::int64_t, std::string> rows[] = {
            {shah, "INV-7"}, {shah, "INV-7\t"}, {shah, "\u00a0INV-7"}, {shah, "INV-8"}, {rao, "INV-7"}};
        int n = 0;
        for (const auto& [supplier, number] : rows) {
            json input = bill(json::array({line(nail, piece, 1000, 1000)}));
            input["supplier_id"] = supplier;
            input["supplier_invoice_no"] = "placeholder-" + std::to_string(++n);
            const std::int64_t id = b.ok("purchases_create", {{"input", input}}).value("id", std::int64_t{0});
            const Status kept = b.db->write([&](database::Tx& tx) -> Status {
                FV_CHECK(tx.execute("UPDATE purchases SET supplier_invoice_no = ?2, supplier_invoice_key = ?3 WHERE id = ?1",
                                    {id, number, util::bill_number_key(number)}));
                return {};
            });
            EXPECT_TRUE(kept.ok());
            ids.push_back(id);
        }
    }
    json correction(std::int64_t supplier, const std::string& number) const {
        json input = bill(json::array({line(nail, piece, 2000, 1000)}), "2026-05-11");
        input["supplier_id"] = supplier;
        input["supplier_invoice_no"] = number;
        return input;
    }
};

TEST(SupplierBillNumbers, ACorrectionKeepsItsOwnNumberAmongOldDuplicates) {
    OldBook o;
    ASSERT_EQ(o.b.count("SELECT COUNT(*) FROM purchases WHERE supplier_invoice_key = 'inv-7' AND status = 'confirmed'"),
              4);
    const struct {
        const char* what;
        std::size_t bill;
        std::string number;
    } kept[] = {
        {"the second, under its number exactly", 1, "INV-7\t"},
        {"the third, under another form of its number", 2, "inv-7\ufeff"},
        {"the first, whose number the others share", 0, "INV-7"},
    };
    int next = 6;
    for (const auto& k : kept) {
        SCOPED_TRACE(k.what);
        const json got = o.b.ok("purchases_revise", {{"id", o.ids[k.bill]}, {"input", o.correction(o.shah, k.number)}});
        EXPECT_EQ(got["voucher_no"], fmt::format("PUR/26-27/{:04}", next++));
        EXPECT_EQ(got["revised_from_id"], o.ids[k.bill]);
        EXPECT_EQ(got["supplier_invoice_no"], k.number);
        EXPECT_EQ(o.b.count(fmt::format("SELECT COUNT(*) FROM purchases WHERE id = {} AND status = 'cancelled'",
                                        o.ids[k.bill])),
                  1);
        o.ids[k.bill] = got.value("id", std::int64_t{0});
    }
    // A correction can itself be corrected again under the same number.
    EXPECT_EQ(o.b.ok("purchases_revise", {{"id", o.ids[1]}, {"input", o.correction(o.shah, "INV-7")}})["voucher_no"],
              "PUR/26-27/0009");
}

TEST(SupplierBillNumbers, ACorrectionToAnotherBillsNumberIsStillRefused) {
    OldBook o;
    const Trail before = trail(o.b);
    const struct {
        const char* what;
        std::size_t bill;
        std::int64_t supplier;
        std::string number, message;
    } refused[] = {
        {"one of the old duplicates to the supplier's next bill", 1, o.shah, "INV-8",
         "Bill INV-8 from this supplier is already entered as PUR/26-27/0004"},
        {"the next bill to the old duplicates' number", 3, o.shah, "\u200binv-7 ",
         "Bill inv-7 from this supplier is already entered as PUR/26-27/0001"},
        {"keeping its number but moved to a supplier who has that bill", 0, o.rao, "INV-7",
         "Bill INV-7 from this supplier is already entered as PUR/26-27/0005"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(o.b.refusal("purchases_revise", {{"id", o.ids[r.bill]}, {"input", o.correction(r.supplier, r.number)}}),
                  r.message);
        EXPECT_EQ(trail(o.b), before);
        EXPECT_EQ(o.b.count("SELECT COUNT(*) FROM purchases WHERE status = 'cancelled'"), 0);
    }
}

}  // namespace
}  // namespace ferovanta::purchases_test
