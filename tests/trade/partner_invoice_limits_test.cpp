// What a wholesaler's invoice may hold, synced from the fake relay: a number no double can hold is
// an invoice that cannot be read, and an invoice number longer than a bill number may be is
// refused when posting; either way nothing is posted.
#include <gtest/gtest.h>

#include <future>

#include "fake_server.hpp"
#include "net/origin.hpp"
#include "purchases/support.hpp"
#include "trade/network.hpp"
#include "trade/support.hpp"

namespace ferovanta::trade_test {
namespace {

struct PartnerInvoices : ::testing::Test {
    // Members are destroyed in reverse order, so the books and their host are gone before the
    // server they talk to. Keep fake declared first.
    fakes::FakeServer fake;
    Books b;
    // Sends the requests of the net layer to the fake server for as long as the fixture lives. The
    // destructor takes the setting off again, or a later test in the same process would be sent to
    // a server that is gone.
    PartnerInvoices() { net::testing::set_test_origin(fake.origin()); }
    ~PartnerInvoices() override { net::testing::set_test_origin(std::nullopt); }

    // The answer of a command, waited for when it runs as a task.
    commands::Reply run(const std::string& name, json args = json::object()) {
        // The promise is shared with the callback because run() may give up after the time limit.
        // An answer that comes later still finds a living promise to set.
        auto answered = std::make_shared<std::promise<commands::Reply>>();
        auto answer = answered->get_future();
        EXPECT_TRUE(commands::invoke_handler(
            *b.host, commands::Request{name, std::move(args), "main",
                                       [answered](commands::Reply r) { answered->set_value(std::move(r)); }}));
        // A command that never answers becomes a failed reply after 60 seconds, so a test fails
        // instead of hanging.
        if (answer.wait_for(std::chrono::seconds(60)) != std::future_status::ready) return {false, "no answer"};
        return answer.get();
    }
    // The relay knows one active wholesaler, link L1, with these invoices in the shop's inbox.
    void sync_invoices(const json& inbox) {
        fake.script("POST", "/api/trade/links",
                    {.body = json{{"items", {{{"partner_org", "org-w"}, {"partner_name", "Wholesale Co"},
                                              {"status", "active"}, {"id", "L1"}}}}}
                                 .dump()});
        fake.script("POST", "/api/trade/inbox", {.body = json{{"items", inbox}}.dump()});
        const commands::Reply synced = run("trade_sync");
        ASSERT_TRUE(synced.ok) << synced.value.dump();
        // The count must equal the size of the inbox: even an invoice that cannot be read is
        // stored by the sync, and trouble shows only on preview or posting. A failed ASSERT in
        // this helper leaves only the helper, and the test body goes on.
        ASSERT_EQ(synced.value, (json{{"partners", 1}, {"documents", inbox.size()}}));
    }
    // Gives the id of the local row for a relay id, since the commands take the local one.
    std::int64_t document(const std::string& remote_id) {
        return b.count("SELECT id FROM partner_documents WHERE remote_id = '" + remote_id + "'");
    }
    // An error is either an object with a message or a plain value. The message is returned as it
    // is, but a plain string comes from dump() and so keeps its JSON quotes.
    std::string refusal(const std::string& name, json args) {
        const commands::Reply r = run(name, std::move(args));
        EXPECT_FALSE(r.ok) << name << " succeeded: " << r.value.dump();
        return r.value.is_object() ? r.value.value("message", r.value.dump()) : r.value.dump();
    }
};

// The largest double is about 1.8e308, so 1e400 and a run of 400 nines both fall outside it. Such
// a number spoils the whole invoice wherever it stands, even in a member that the invoice does not
// need, as the "unread" case shows.
TEST_F(PartnerInvoices, AnInvoiceWithANumberNoDoubleHoldsCannotBeReadNorPosted) {
    const std::int64_t paint = purchases_test::new_product(b, "Paint 1L", {{"sku", "PNT-1"}});
    const std::string digits400(400, '9');
    struct Case {
        std::string remote_id;
        std::string payload;
        std::string reason;  // after "That invoice could not be read: "
    };
    // The head is 86 characters long, and the columns in the messages follow from it. "qty_milli":
    // takes 12 more and 1e400 another 5, so the error is at column 103, the last character of the
    // number. With 400 digits it is 86 + 12 + 400 = 498.
    const std::string head = R"({"v":1,"invoice_no":"W/1","date":"2026-05-10","items":[{"code":"PNT-1","name":"Paint",)";
    const Case cases[] = {
        {"q-exp", head + R"("qty_milli":1e400,"rate_paise":100}]})", "number out of range at line 1 column 103"},
        {"q-digits", head + R"("qty_milli":)" + digits400 + R"(,"rate_paise":100}]})",
         "number out of range at line 1 column 498"},
        {"rate-neg", head + R"("qty_milli":1000,"rate_paise":-1e400}]})", "number out of range at line 1 column 122"},
        {"unread", R"({"v":1,"unread":)" + digits400 + R"(,"items":[]})", "number out of range at line 1 column 416"},
    };
    json inbox = json::array();
    for (const Case& c : cases) {
        // The payload travels as a string, so the number inside it is not parsed along with the
        // inbox answer, and the sync can store the text unread.
        inbox.push_back({{"id", c.remote_id}, {"link_id", "L1"}, {"doc_type", "invoice"}, {"payload", c.payload}});
    }
    sync_invoices(inbox);

    for (const Case& c : cases) {
        const std::int64_t id = document(c.remote_id);
        const std::string unreadable = "That invoice could not be read: " + c.reason;
        EXPECT_EQ(refusal("trade_preview_invoice", {{"documentId", id}}), unreadable) << c.remote_id;
        // The mapping names a real product and the date is valid, so the unreadable number is the
        // only reason left to refuse. Preview and posting must give the same message.
        EXPECT_EQ(refusal("trade_post_invoice", {{"documentId", id},
                                                 {"mappings", {{{"remote_code", "PNT-1"}, {"product_id", paint}}}},
                                                 {"today", "2026-05-12"}}),
                  unreadable)
            << c.remote_id;
        // The document stays pending without a purchase, so the failed attempt has not used it up.
        EXPECT_EQ(b.count("SELECT COUNT(*) FROM partner_documents WHERE id = " + std::to_string(id) +
                          " AND status = 'pending' AND purchase_id IS NULL"),
                  1)
            << c.remote_id;
    }
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM purchases"), 0);
    EXPECT_EQ(purchases_test::on_hand(b, paint), 0);
    EXPECT_TRUE(fake.requests("/api/trade/ack").empty()) << "nothing posted, nothing acknowledged";
}

TEST_F(PartnerInvoices, AnInvoiceNumberLongerThanABillNumberIsRefusedWhenPosting) {
    const std::int64_t paint = purchases_test::new_product(b, "Paint 1L", {{"sku", "PNT-1"}});
    // The three invoices differ only in their number, so the length alone decides which of them is
    // posted.
    const auto payload = [](const std::string& number) {
        return invoice({invoice_line("PNT-1", "Paint", 1000, 100)}, number).dump();
    };
    // Three bytes a character: the cap is counted in characters.
    std::string at_cap;
    // Fifty characters of three bytes each make 150 bytes. This number is exactly at the cap,
    // although a count of bytes would refuse it; with "1" added it has 51 characters and is one
    // too long.
    for (int i = 0; i < 50; ++i) at_cap += "\xE0\xA4\xA8";
    sync_invoices(json::array({
        {{"id", "long"}, {"link_id", "L1"}, {"doc_type", "invoice"}, {"payload", payload(at_cap + "1")}},
        {{"id", "huge"}, {"link_id", "L1"}, {"doc_type", "invoice"}, {"payload", payload(std::string(1 << 20, 'W'))}},
        {{"id", "fits"}, {"link_id", "L1"}, {"doc_type", "invoice"}, {"payload", payload(at_cap)}},
    }));
    const json mappings = {{{"remote_code", "PNT-1"}, {"product_id", paint}}};
    for (const char* remote : {"long", "huge"}) {
        const std::int64_t id = document(remote);
        // The invoice still shows, so the shop can see what was sent.
        EXPECT_TRUE(run("trade_preview_invoice", {{"documentId", id}}).ok) << remote;
        EXPECT_EQ(refusal("trade_post_invoice", {{"documentId", id}, {"mappings", mappings}, {"today", "2026-05-12"}}),
                  "Supplier bill no. can't be longer than 50 characters")
            << remote;
        EXPECT_EQ(b.count("SELECT COUNT(*) FROM partner_documents WHERE id = " + std::to_string(id) +
                          " AND status = 'pending' AND purchase_id IS NULL"),
                  1)
            << remote;
    }
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM purchases"), 0);
    EXPECT_EQ(purchases_test::on_hand(b, paint), 0);
    EXPECT_TRUE(fake.requests("/api/trade/ack").empty());

    // The same mappings and date now succeed with the number at the cap. It is stored whole, not
    // cut, and the stock goes from 0 to 1000, the quantity on the invoice's one line.
    const commands::Reply posted =
        run("trade_post_invoice", {{"documentId", document("fits")}, {"mappings", mappings}, {"today", "2026-05-12"}});
    ASSERT_TRUE(posted.ok) << posted.value.dump();
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM purchases WHERE supplier_invoice_no = '" + at_cap + "'"), 1);
    EXPECT_EQ(purchases_test::on_hand(b, paint), 1000);
}

// A requirement's texts go into the books and to the wholesaler: held to the product fields'
// caps, and its note to a voucher's, before the partner is looked up or anything is sent.
TEST(RequirementTexts, OverTheCapNothingIsSentOrKeptAtTheCapItIs) {
    Books b;
    ScriptedRelay relay;
    const std::int64_t partner = add_partner(b, "org-a", "A", "active", "L1");
    // Makes a text of n characters and 3n bytes. A cap counted in bytes would already refuse
    // text(50), which is 150 bytes long, so the call at the caps below would fail.
    const auto text = [](std::size_t n) {
        std::string out;
        for (std::size_t i = 0; i < n; ++i) out += "\xE0\xA4\xA8";
        return out;
    };
    // The quantity is a valid 1000 in each line, so only the length of a text can cause a refusal.
    const auto line = [](std::string name, std::optional<std::string> code, std::optional<std::string> unit) {
        return trade::RequirementLine{std::move(code), std::move(name), 1000, std::move(unit), std::nullopt};
    };
    struct Case {
        std::vector<trade::RequirementLine> lines;
        std::optional<std::string> note;
        std::string message;
    };
    // Each text is one character over its cap: 151, 51, 13 and 501. In the second case the first
    // line is fine, which shows that the message counts lines from 1 and names the one at fault.
    const Case cases[] = {
        {{line(text(151), std::nullopt, std::nullopt)}, std::nullopt, "Line 1: name can't be longer than 150 characters"},
        {{line("Paint", "P1", "L"), line("Nails", text(51), std::nullopt)}, std::nullopt,
         "Line 2: code can't be longer than 50 characters"},
        {{line("Paint", std::nullopt, text(13))}, std::nullopt, "Line 1: unit can't be longer than 12 characters"},
        {{line("Paint", std::nullopt, std::nullopt)}, text(501), "Note can't be longer than 500 characters"},
    };
    const std::filesystem::path dir = "/nonexistent-data-dir";
    for (const Case& c : cases) {
        auto got = trade::send_requirement(relay.post(), dir, *b.db, partner, c.lines, c.note);
        ASSERT_FALSE(got.ok()) << c.message;
        EXPECT_EQ(got.error().display(), c.message);
    }
    // Checked after all four cases, so a single request or row from any of them would show here.
    EXPECT_TRUE(relay.sent.empty());
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM partner_documents"), 0);

    // All four texts are at their caps at once, and the requirement is both sent and kept, so the
    // limits themselves are allowed.
    ASSERT_TRUE(trade::send_requirement(relay.post(), dir, *b.db, partner, {line(text(150), text(50), text(12))}, text(500))
                    .ok());
    EXPECT_EQ(relay.sent.size(), 1u);
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM partner_documents WHERE doc_type = 'requirement'"), 1);
}

}  // namespace
}  // namespace ferovanta::trade_test
