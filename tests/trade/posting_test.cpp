// Posting an inbound invoice as a purchase bill, and declining one.
#include <gtest/gtest.h>

#include "purchases/support.hpp"
#include "trade/posting.hpp"
#include "trade/support.hpp"

namespace ferovanta::trade_test {
namespace {

using purchases_test::new_product;
using purchases_test::new_supplier;
using purchases_test::trail;

// Runs trade::post_invoice and trade::decline on books with a partner, a supplier ledger and one
// product, while a scripted relay stands in for the network. Tests write a partner document with
// doc(), act on it through post(), refusal() or decline, then read back the purchase, the
// document's status, the stored code mappings and the requests the relay recorded. A refusal is
// checked for what it leaves behind as well as for its text. Books and relay are made anew for
// each test; within one test they carry over, so a second invoice needs its own number unless the
// clash is the point.
const std::filesystem::path kDir = "/nonexistent-data-dir";

struct Posting : ::testing::Test {
    // The books must stay the first member: the partner, supplier and product below are created in
    // them by member initialisers, which run in order of declaration.
    Books b;
    ScriptedRelay relay;
    std::int64_t partner = add_partner(b, "org-w", "Wholesale Co");
    std::int64_t supplier = new_supplier(b, "Wholesale Ledger");
    std::int64_t paint = new_product(b, "Paint", {{"sku", "P1"}});
    // Counts up before use, so a test's first document has the remote id r1, the next r2. The
    // relay checks rely on that.
    int docs = 0;

    // Not part of the set-up: a test that skips it posts from a partner with no supplier ledger,
    // which is allowed.
    void link_supplier() { b.ok("trade_link_supplier", {{"partnerId", partner}, {"supplierId", supplier}}); }
    std::int64_t doc(const json& payload, const std::string& type = "invoice", const std::string& direction = "inbound",
                     const std::string& status = "pending") {
        return add_document(b, partner, payload, "r" + std::to_string(++docs), type, direction, status);
    }
    // The default day differs from the 2026-05-10 that invoice() writes, so a bill dated from the
    // wrong source shows up.
    Result<std::int64_t> post(std::int64_t id, std::vector<trade::CodeMapping> mappings = {},
                              const std::string& today = "2026-05-12") {
        return trade::post_invoice(relay.post(), kDir, *b.db, id, mappings, today);
    }
    // Uses EXPECT because an ASSERT cannot return from a function that gives a value. If the post
    // went through, the text "posted" makes the caller's comparison fail legibly.
    std::string refusal(std::int64_t id, std::vector<trade::CodeMapping> mappings = {},
                        const std::string& today = "2026-05-12") {
        auto got = post(id, std::move(mappings), today);
        EXPECT_FALSE(got.ok());
        return got.ok() ? "posted" : got.error().display();
    }
    std::string status_of(std::int64_t id) {
        auto r = b.db->read([&](database::Conn& c) {
            return c.query_value<std::string>("SELECT status FROM partner_documents WHERE id = ?1", {id});
        });
        return r.ok() ? r.value() : "?";
    }
    // Counts over all partners, so 0 means that no mapping was stored for anyone.
    std::int64_t mappings() { return b.count("SELECT COUNT(*) FROM partner_product_map"); }
};

TEST_F(Posting, AnInvoiceBecomesAPurchaseAndTheRelayHearsPosted) {
    link_supplier();
    const std::int64_t nails = new_product(b, "Nails");
    // The first line matches paint by its SKU. The second is written out because invoice_line()
    // has no discount, and its padded code matches no product until a mapping is given.
    const std::int64_t id = doc(invoice({invoice_line("P1", "Paint 1L", 2000, 15000),
                                         {{"code", " N-7 "}, {"name", "Nails"}, {"qty_milli", 500}, {"rate_paise", 8000},
                                          {"discount_percent", 1000}}}));
    auto got = post(id, {{" N-7 ", nails}});
    ASSERT_TRUE(got.ok()) << got.error().display();
    const json p = b.ok("purchases_get", {{"id", *got}});
    EXPECT_EQ(p["supplier_id"], supplier);
    EXPECT_EQ(p["supplier_invoice_no"], "W-1");
    // The bill takes the invoice's own date, not the 2026-05-12 passed as today.
    EXPECT_EQ(p["doc_date"], "2026-05-10");
    EXPECT_EQ(p["notes"], "Received over the trade network from Wholesale Co");
    EXPECT_EQ(p["paid_amount"], 0);
    ASSERT_EQ(p["items"].size(), 2u);
    EXPECT_EQ(p["items"][1]["discount_percent"], 1000);
    EXPECT_EQ(purchases_test::on_hand(b, paint), 2000);
    EXPECT_EQ(status_of(id), "posted");
    EXPECT_EQ(b.count(fmt::format("SELECT purchase_id FROM partner_documents WHERE id = {}", id)), *got);
    // The code is remembered without its blanks.
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM partner_product_map WHERE remote_code = 'N-7'"), 1);
    ASSERT_EQ(relay.paths(), std::vector<std::string>{"/ack"});
    // These objects keep insertion order and compare in that order, so this fixes doc_id before
    // status as well as the values.
    EXPECT_EQ(relay.sent[0].fields, (json{{"doc_id", "r1"}, {"status", "posted"}}));
}

// The purchase is kept whether or not the relay hears of it: the scripted error neither fails the
// call nor puts the document back to pending. The single request shows that the call does not
// retry by itself.
TEST_F(Posting, TheAcknowledgementFailingDoesNotChangeTheAnswer) {
    relay.answer("/ack", AppError::message("Cannot reach the trade network: error sending request for url (x)"));
    const std::int64_t id = doc(invoice({invoice_line("P1", "Paint", 1000, 100)}));
    auto got = post(id);
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(status_of(id), "posted");
    EXPECT_EQ(relay.sent.size(), 1u);
}

TEST_F(Posting, Refusals) {
    const std::int64_t posted = doc(invoice({invoice_line("P1", "Paint", 1000, 100)}));
    ASSERT_TRUE(post(posted).ok());
    // Drops the acknowledgement of the successful post, so that the emptiness test below speaks
    // for the refused call alone.
    relay.sent.clear();
    // The mapping sent along tells how far the call got. None is stored, so the status is tested
    // before any mapping is written.
    EXPECT_EQ(refusal(posted, {{"Z", paint}}), "This invoice has already been posted");
    EXPECT_EQ(mappings(), 0);
    EXPECT_TRUE(relay.sent.empty());
    EXPECT_EQ(refusal(999), "Document not found");

    // Only an inbound invoice posts; an order would become a bill.
    const std::int64_t order = doc(invoice({invoice_line("P1", "Paint", 1000, 100)}, "W-2"), "order");
    const std::int64_t outbound = doc(json{{"items", json::array()}, {"note", nullptr}, {"v", 1}}, "requirement", "outbound",
                                      "approved");
    for (std::int64_t d : {order, outbound}) {
        EXPECT_EQ(refusal(d, {{"Z", paint}}), "Only an invoice received from a partner can be posted.");
    }
    EXPECT_EQ(mappings(), 0);

    // Only P1 finds a product. The refusal names the other two lines by their names, in line
    // order, which also serves a line whose code is empty.
    const std::int64_t two_unmatched =
        doc(invoice({invoice_line("X1", "Alpha", 1000, 1), invoice_line("P1", "Paint", 1000, 1), invoice_line("", "Beta", 1, 1)}, "W-3"));
    EXPECT_EQ(refusal(two_unmatched), "Choose a product for: Alpha, Beta");
    const std::int64_t empty = doc(invoice(json::array(), "W-4"));
    // Mappings are committed before the items are looked at, so this one outlives the refusal,
    // unlike those sent with a posted or wrong-typed document above.
    EXPECT_EQ(refusal(empty, {{"LATER", paint}}), "Add at least one item");
    EXPECT_EQ(mappings(), 1);  // stored all the same
    EXPECT_EQ(status_of(two_unmatched), "pending");
}

// Each mapping is stored by itself, so a failure keeps the earlier ones and skips the later ones.
// Q goes to paint, then " Q " trims to the same code and moves it to the other product; R names a
// product that does not exist and fails; S is not reached. One row is left, pointing at the other
// product.
TEST_F(Posting, MappingsAreStoredInOrderUntilOneFails) {
    const std::int64_t other = new_product(b, "Other");
    const std::int64_t id = doc(invoice({invoice_line("Q", "Q item", 1000, 1)}));
    auto bad = post(id, {{"Q", paint}, {" Q ", other}, {"R", 99999}, {"S", paint}});
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().kind(), AppError::Kind::Database);
    EXPECT_EQ(b.count(fmt::format("SELECT product_id FROM partner_product_map WHERE remote_code = 'Q'")), other);
    EXPECT_EQ(mappings(), 1);
    EXPECT_EQ(status_of(id), "pending");
    // The stored choice serves the next try without being sent again.
    ASSERT_TRUE(post(id).ok());
}

// The invoice's date wins, and today is used only when the date is absent, which is why "garbage"
// does no harm in the second case. An empty date counts as present and is refused rather than
// replaced. A bad date from the partner names the partner in its message; a bad today gets the
// general one.
TEST_F(Posting, Dates) {
    struct Case {
        json date;  // absent when null
        const char* today;
        const char* problem;  // nullptr: posts, on `posted_on`
        const char* posted_on;
    } cases[] = {
        {nullptr, "2026-05-12", nullptr, "2026-05-12"},
        {"2026-05-01", "garbage", nullptr, "2026-05-01"},
        {"", "2026-05-12", "Document date is required", nullptr},
        {"01/04/2025", "2026-05-12",
         "The invoice date \"01/04/2025\" is not a real date (YYYY-MM-DD). Ask Wholesale Co to send it again, or enter "
         "this bill by hand.",
         nullptr},
        {"2026-02-30", "2026-05-12",
         "The invoice date \"2026-02-30\" is not a real date (YYYY-MM-DD). Ask Wholesale Co to send it again, or enter "
         "this bill by hand.",
         nullptr},
        {nullptr, "12/05/2026", "Enter a real date (YYYY-MM-DD) from the year 2000 on", nullptr},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A fresh number for each case, D-1, D-2 and so on, keeps the test for already posted
        // invoices out of the way.
        json payload = {{"invoice_no", "D-" + std::to_string(++n)}, {"items", {invoice_line("P1", "Paint", 1000, 1)}}};
        // The key is left out altogether for a null case, so what is tested is a missing date and
        // not a JSON null.
        if (!c.date.is_null()) payload["date"] = c.date;
        const std::int64_t id = doc(payload);
        auto got = post(id, {}, c.today);
        if (c.problem == nullptr) {
            ASSERT_TRUE(got.ok()) << got.error().display();
            EXPECT_EQ(b.ok("purchases_get", {{"id", *got}})["doc_date"], c.posted_on);
        } else {
            ASSERT_FALSE(got.ok()) << c.date;
            EXPECT_EQ(got.error().display(), c.problem);
            EXPECT_EQ(status_of(id), "pending");
        }
    }
}

// A missing or empty unit means the product's base unit; names are compared without outer blanks
// or case. Quantities and the factor are in thousandths: 2000 is 2 boxes, 10000 is 10 pieces a
// box, so the base quantity is 2 x 10 = 20 pieces, stored as 20000. A unit the product lacks is
// refused, since no factor is known for it.
TEST_F(Posting, TheInvoicedUnitDecidesTheLine) {
    const std::int64_t box = b.count("SELECT id FROM units WHERE name = 'Box'");
    const std::int64_t pcs = purchases_test::base_unit(b);
    const std::int64_t tiles = new_product(b, "Tiles", {{"sku", "T1"}, {"secondary_unit_id", box}, {"conversion_factor", 10000}});
    struct Case {
        json unit;
        std::int64_t unit_id;  // 0: refused
        std::int64_t base_quantity;
    } cases[] = {
        {nullptr, pcs, 2000},  {"", pcs, 2000},   {" pcs ", pcs, 2000}, {"PIECES", pcs, 2000},
        {"box", box, 20000},   {" Box", box, 20000}, {"Bag", 0, 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        json line = invoice_line("T1", "Floor tiles", 2000, 50000);
        if (!c.unit.is_null()) line["unit"] = c.unit;
        const std::int64_t id = doc(invoice({line}, "U-" + std::to_string(++n)));
        auto got = post(id);
        if (c.unit_id == 0) {
            ASSERT_FALSE(got.ok());
            EXPECT_EQ(got.error().display(),
                      "Line 1: Floor tiles is invoiced in \"Bag\", which is not a unit of Tiles. Set that unit on the "
                      "product, or enter this bill by hand.");
            continue;
        }
        ASSERT_TRUE(got.ok()) << c.unit << ": " << got.error().display();
        const json item = b.ok("purchases_get", {{"id", *got}})["items"][0];
        EXPECT_EQ(item["unit_id"], c.unit_id) << c.unit;
        EXPECT_EQ(item["base_quantity"], c.base_quantity) << c.unit;
    }
    // A product without a second unit refuses another unit's name.
    const std::int64_t id = doc(invoice({{{"code", "P1"}, {"name", "Paint"}, {"qty_milli", 1}, {"unit", "Box"}, {"rate_paise", 1}}}, "U-X"));
    // Finding the text at position 0 makes this a test of the beginning only; the advice that
    // follows it is checked in full above.
    EXPECT_EQ(refusal(id).rfind("Line 1: Paint is invoiced in \"Box\", which is not a unit of Paint.", 0), 0u);
    (void)tiles;
}

TEST_F(Posting, AResentInvoiceIsNotPostedTwice) {
    const std::int64_t first = doc(invoice({invoice_line("P1", "Paint", 1000, 100)}, "W-77"));
    auto posted = post(first);
    ASSERT_TRUE(posted.ok());
    const std::string voucher = b.ok("purchases_get", {{"id", *posted}})["voucher_no"].get<std::string>();
    const auto before = trail(b);
    // No linked supplier, so the supplier's duplicate-bill test does not apply; the partner's does.
    const std::int64_t resent = doc(invoice({invoice_line("P1", "Paint", 1000, 100)}, " w-77 "));
    EXPECT_EQ(refusal(resent), "Invoice w-77 from Wholesale Co is already posted as " + voucher);
    // An unchanged trail shows that the refused post wrote nothing there.
    EXPECT_EQ(trail(b), before);
    EXPECT_EQ(status_of(resent), "pending");
    // Another partner's invoice with the same number is its own.
    const std::int64_t other = add_partner(b, "org-o", "Other Co", "active", "L2");
    const std::int64_t theirs = add_document(b, other, invoice({invoice_line("P1", "Paint", 1000, 100)}, "W-77"), "o1");
    ASSERT_TRUE(post(theirs).ok());
    // A correction of the first purchase still stands for it; cancelling it frees the number.
    b.ok("purchases_revise", {{"id", *posted}, {"input", {{"doc_date", "2026-05-10"}, {"items", {purchases_test::line(paint, purchases_test::base_unit(b), 1000, 90)}}}}});
    // Only the beginning is compared, because the message may now carry the revision's voucher
    // number instead of the first one.
    EXPECT_EQ(refusal(resent).rfind("Invoice w-77 from Wholesale Co is already posted as ", 0), 0u);
    // Revising makes a new purchase row that points back at the old one, and it is this row that
    // has to be cancelled to free the number.
    const std::int64_t revised = b.count(fmt::format("SELECT id FROM purchases WHERE revised_from_id = {}", *posted));
    b.ok("purchases_cancel", {{"id", revised}});
    ASSERT_TRUE(post(resent).ok());
}

// Declining is not final for the shop: a rejected document may still be posted, while a posted one
// may not be declined.
TEST_F(Posting, ARejectedInvoiceCanStillBePosted) {
    const std::int64_t id = doc(invoice({invoice_line("P1", "Paint", 1000, 100)}), "invoice", "inbound", "rejected");
    ASSERT_TRUE(post(id).ok());
    EXPECT_EQ(status_of(id), "posted");
}

TEST_F(Posting, Declining) {
    const std::int64_t id = doc(invoice({invoice_line("P1", "Paint", 1000, 100)}));
    ASSERT_TRUE(trade::decline(relay.post(), kDir, *b.db, id, std::nullopt).ok());
    // The two sides use different words: the books store "rejected" while the relay is told
    // "declined".
    EXPECT_EQ(status_of(id), "rejected");
    EXPECT_EQ(b.count(fmt::format("SELECT COUNT(*) FROM partner_documents WHERE id = {} AND note IS NULL", id)), 1);
    ASSERT_EQ(relay.sent.size(), 1u);
    // A missing note is sent as an explicit null, not left out; the dump fixes the order of the
    // keys too.
    EXPECT_EQ(relay.sent[0].fields.dump(), R"({"doc_id":"r1","status":"declined","note":null})");
    relay.answer("/ack", AppError::message("The trade network refused that request"));
    // Declining an already rejected document works and is sent again. The relay's refusal does not
    // change the answer, and the note goes out with its blanks as typed.
    ASSERT_TRUE(trade::decline(relay.post(), kDir, *b.db, id, std::string(" too dear ")).ok());
    EXPECT_EQ(relay.sent[1].fields["note"], " too dear ");
    auto missing = trade::decline(relay.post(), kDir, *b.db, 999, std::nullopt);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().display(), "Document not found");
}

TEST_F(Posting, APostedInvoiceCannotBeDeclined) {
    const std::int64_t id = doc(invoice({invoice_line("P1", "Paint", 1000, 100)}));
    ASSERT_TRUE(post(id).ok());
    relay.sent.clear();
    auto got = trade::decline(relay.post(), kDir, *b.db, id, std::string("no"));
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().display(), "This invoice has already been posted");
    EXPECT_EQ(status_of(id), "posted");
    EXPECT_TRUE(relay.sent.empty());
    // And so it cannot be posted a second time either.
    EXPECT_EQ(refusal(id), "This invoice has already been posted");
}

// Calls the inner steps directly, because post_invoice would stop at its early status test. The
// purchase and the change of status share a transaction, so when the update finds the document
// already posted, the new purchase goes with it.
TEST_F(Posting, TheConditionalUpdateUndoesASecondPurchase) {
    const std::int64_t id = doc(invoice({invoice_line("P1", "Paint", 1000, 100)}));
    ASSERT_TRUE(post(id).ok());
    const auto before = trail(b);
    // A second post that got past the first test (two at once): its transaction is undone.
    auto preview = trade::invoice_preview(*b.db, id);
    ASSERT_TRUE(preview.ok());
    auto items = trade::purchase_items_for_invoice(*b.db, preview->lines);
    ASSERT_TRUE(items.ok());
    services::purchases::PurchaseInput input;
    input.doc_date = "2026-05-10";
    input.items = *items;
    auto again = trade::post_invoice_as_purchase(*b.db, input, id, partner, "Wholesale Co");
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().display(), "This invoice has already been posted");
    EXPECT_EQ(trail(b), before);
}

TEST_F(Posting, FiguresBeyondTheCapsAreRefused) {
    // 10,000,000,000 thousandths are 1,00,00,000 units in Indian grouping, just above the cap of
    // 99,99,999.
    const std::int64_t id = doc(invoice({invoice_line("P1", "Paint", 10'000'000'000, 100)}));
    EXPECT_EQ(refusal(id), "Line 1: quantity can't be more than 99,99,999.000");
    // The largest 64-bit rate times a quantity of 1000 would not fit in 64 bits. The test asks for
    // a refusal that names the line, whichever limit gives it.
    const std::int64_t rate = doc(invoice({invoice_line("P1", "Paint", 1000, INT64_MAX)}, "W-2"));
    EXPECT_EQ(refusal(rate).rfind("Line 1:", 0), 0u);
}

}  // namespace
}  // namespace ferovanta::trade_test
