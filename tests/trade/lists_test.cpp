// The trade page's lists and the supplier link, through the dispatcher.
#include <gtest/gtest.h>

#include <future>

#include "purchases/support.hpp"
#include "trade/store.hpp"
#include "trade/support.hpp"

namespace ferovanta::trade_test {
namespace {

// Active partners come first and names are compared byte by byte, so "Zeta" (Z is 0x5A) sorts
// before "alpha" (a is 0x61), and the pending "beta" comes last although it was added first.
TEST(TradeLists, PartnersActiveFirstThenByNameInByteOrder) {
    Books b;
    add_partner(b, "o1", "beta", "pending", "L1");
    add_partner(b, "o2", "Zeta", "active", "L2");
    const std::int64_t alpha = add_partner(b, "o3", "alpha", "active", "L3");
    // A NULL link id in the table has to reach the page as an empty string, which the full
    // comparison of got[1] checks below.
    b.exec(fmt::format("UPDATE trade_partners SET remote_link_id = NULL WHERE id = {}", alpha));
    add_partner(b, "o4", "gone", "active", "L4");
    // Rows marked deleted stay in the table but must not be listed, so four partners give three
    // entries.
    b.exec("UPDATE trade_partners SET deleted_at = 1 WHERE org_id = 'o4'");
    const json got = b.ok("trade_partners");
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0]["name"], "Zeta");
    EXPECT_EQ(got[1]["name"], "alpha");
    EXPECT_EQ(got[2]["name"], "beta");
    // Comparing the dumped text is stricter than comparing values, since the library holds 1 and
    // 1.0 equal but prints them differently.
    EXPECT_EQ(got[1].dump(),
              json({{"id", alpha}, {"org_id", "o3"}, {"name", "alpha"}, {"status", "active"}, {"direction", "supplier"},
                    {"remote_link_id", ""}, {"supplier_id", nullptr}, {"inbound_policy", "propose"}})
                  .dump());
}

TEST(TradeLists, DocumentsPendingFirstNewestFirstAtMost200) {
    Books b;
    const std::int64_t p = add_partner(b, "o1", "Wholesale");
    // Every 25th document is pending, which makes ten of them, r25 to r250. They fill places 0 to
    // 9, newest first, so r250 leads and r25 is at 9. Place 10 is then r249, the newest posted
    // one, and the cap of 200 leaves room for 190 posted documents.
    for (int i = 1; i <= 250; ++i)
        add_document(b, p, json::object(), "r" + std::to_string(i), "invoice", "inbound", i % 25 == 0 ? "pending" : "posted",
                     1000 + i);
    // One outbound document, so that the filter on direction has something to leave out.
    add_document(b, p, json::object(), "out", "requirement", "outbound", "approved");
    const json got = b.ok("trade_documents", {{"direction", "inbound"}});
    ASSERT_EQ(got.size(), 200u);
    EXPECT_EQ(got[0]["remote_id"], "r250");
    EXPECT_EQ(got[9]["remote_id"], "r25");
    EXPECT_EQ(got[10]["remote_id"], "r249");
    EXPECT_EQ(got[199]["status"], "posted");
    const json first = got[0];
    EXPECT_EQ(test_support::keys_of(first),
              (std::vector<std::string>{"id", "partner_id", "partner_name", "remote_id", "direction", "doc_type",
                                        "remote_ref", "doc_date", "payload_json", "status", "purchase_id", "created_at"}));
    EXPECT_EQ(first["payload_json"], "{}");
    EXPECT_EQ(b.ok("trade_documents", {{"direction", "outbound"}}).size(), 1u);
    // The direction is matched with its exact case, and a value that matches nothing gives an
    // empty list, not an error.
    EXPECT_EQ(b.ok("trade_documents", {{"direction", "Inbound"}}), json::array());
}

TEST(TradeLists, LinkSupplier) {
    Books b;
    const std::int64_t p = add_partner(b, "o1", "Wholesale");
    const std::int64_t s = purchases_test::new_supplier(b, "Ledger");
    // Setting the stamp back to 1 lets the check below see a new one whatever the clock says, and
    // the same is done again before the link is cleared.
    b.exec("UPDATE trade_partners SET updated_at = 1");
    EXPECT_TRUE(b.ok("trade_link_supplier", {{"partnerId", p}, {"supplierId", s}}).is_null());
    EXPECT_EQ(b.count("SELECT supplier_id FROM trade_partners"), s);
    EXPECT_GT(b.count("SELECT updated_at FROM trade_partners"), 1);
    b.exec("UPDATE trade_partners SET updated_at = 1");
    // Leaving out supplierId clears the link, and that counts as a change, so updated_at moves as
    // well.
    b.ok("trade_link_supplier", {{"partnerId", p}});
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM trade_partners WHERE supplier_id IS NULL AND updated_at > 1"), 1);
    // A deleted supplier still exists; one that never did is refused by the database.
    b.ok("suppliers_delete", {{"id", s}});
    b.ok("trade_link_supplier", {{"partnerId", p}, {"supplierId", s}});
    commands::Reply bad = b.call("trade_link_supplier", {{"partnerId", p}, {"supplierId", 9999}});
    ASSERT_FALSE(bad.ok);
    EXPECT_EQ(bad.value["code"], "DATABASE");
    // The refused call must leave the earlier link to the deleted supplier in place.
    EXPECT_EQ(b.count("SELECT supplier_id FROM trade_partners"), s);
    // An unknown partner is not an error here: the call answers null, just as it does when a link
    // is made.
    EXPECT_TRUE(b.ok("trade_link_supplier", {{"partnerId", 999}, {"supplierId", s}}).is_null());
    // A fraction is refused while the arguments are read, with the message naming both the
    // argument and the command.
    EXPECT_EQ(b.refusal("trade_link_supplier", {{"partnerId", p}, {"supplierId", 1.5}}),
              "invalid args `supplierId` for command `trade_link_supplier`: invalid type: floating point `1.5`, expected i64");
}

// The organisation id decides whether a partner is new. A second call with "org" rewrites the
// name, status and link id of the row, but the direction stays what the first call made it:
// customer, even though the last argument is now false.
TEST(TradeLists, UpsertKeepsOneRowPerOrganisation) {
    Books b;
    auto first = trade::upsert_partner(*b.db, "org", "One", "pending", "L1", true);
    auto second = trade::upsert_partner(*b.db, "org", "Two", "active", "L2", false);
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_EQ(*first, *second);
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM trade_partners WHERE name = 'Two' AND status = 'active' AND remote_link_id = 'L2' "
                      "AND direction = 'customer'"),
              1);
    // The table does not take the status "declined", so the error is a database one and no row for
    // org2 is left behind.
    auto bad = trade::upsert_partner(*b.db, "org2", "X", "declined", "L3", false);
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().kind(), AppError::Kind::Database);
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM trade_partners"), 1);
}

// These arguments fail before any partner or document is looked up, which is why the books can
// stay empty. Each refusal is a plain string, not an object with a code.
TEST(TradeLists, RecordArgumentsAreReadByTheDispatcher) {
    Books b;
    struct Case {
        const char* command;
        json args;
        const char* message;
    } cases[] = {
        {"trade_post_invoice", {{"documentId", 1}, {"mappings", 5}, {"today", "2026-05-10"}},
         "invalid args `mappings` for command `trade_post_invoice`: invalid type: integer `5`, expected a sequence"},
        {"trade_post_invoice", {{"documentId", 1}, {"mappings", {{{"product_id", 1}}}}, {"today", "2026-05-10"}},
         "invalid args `mappings` for command `trade_post_invoice`: missing field `remote_code`"},
        {"trade_post_invoice", {{"documentId", 1}, {"mappings", {"x"}}, {"today", "2026-05-10"}},
         "invalid args `mappings` for command `trade_post_invoice`: invalid type: string \"x\", expected struct CodeMapping"},
        {"trade_send_requirement", {{"partnerId", 1}, {"items", {{{"name", "x"}}}}},
         "invalid args `items` for command `trade_send_requirement`: missing field `qty_milli`"},
        {"trade_request_link", json::object(),
         "invalid args `computerId` for command `trade_request_link`: command trade_request_link missing required key computerId"},
    };
    for (const auto& c : cases) {
        // The answer may come after invoke_handler has returned. The callback holds the promise by
        // reference, so reply.get() below has to wait for the answer before the promise goes out
        // of scope at the end of the round.
        std::promise<commands::Reply> answered;
        auto reply = answered.get_future();
        ASSERT_TRUE(commands::invoke_handler(
            *b.host, commands::Request{c.command, c.args, "main", [&](commands::Reply r) { answered.set_value(std::move(r)); }}));
        const commands::Reply r = reply.get();
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.value, c.message);
    }
}

}  // namespace
}  // namespace ferovanta::trade_test
