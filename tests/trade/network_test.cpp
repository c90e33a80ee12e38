// The trade operations that reach the relay, run against a scripted relay: what they send, what
// they store, and how they read the relay's answers.
#include <gtest/gtest.h>

#include "trade/network.hpp"
#include "trade/store.hpp"
#include "trade/support.hpp"

namespace ferovanta::trade_test {
namespace {

// Handed to each trade call that wants a data directory. Nothing is expected to exist there, so no
// result can depend on files kept in it.
const std::filesystem::path kDir = "/nonexistent-data-dir";

// Each test gets a new fixture, so the books and the relay's script start empty. The two counters
// include rows marked deleted, because they count the whole table.
struct Network : ::testing::Test {
    Books b;
    ScriptedRelay relay;
    std::int64_t partners() { return b.count("SELECT COUNT(*) FROM trade_partners"); }
    std::int64_t documents() { return b.count("SELECT COUNT(*) FROM partner_documents"); }
};

// Builds one element of the /links answer for an active partner. Members of extra are written
// last, so they add to the defaults or replace them: {"status", "declined"} replaces "active",
// while {"we_supply", true} is added.
json link(const std::string& org, const std::string& id, json extra = json::object()) {
    json l = {{"partner_org", org}, {"partner_name", "Name " + org}, {"status", "active"}, {"id", id}};
    for (auto it = extra.begin(); it != extra.end(); ++it) l[it.key()] = it.value();
    return l;
}

// The payload is a string that holds JSON text, not a nested object, and that is the form the sync
// expects. Members of extra replace the defaults here too, which is how the tests put in broken
// payloads.
json doc(const std::string& id, const std::string& link_id, json extra = json::object()) {
    json d = {{"id", id}, {"link_id", link_id}, {"doc_type", "invoice"}, {"payload", R"({"date":"2026-05-01","items":[]})"}};
    for (auto it = extra.begin(); it != extra.end(); ++it) d[it.key()] = it.value();
    return d;
}

// The links have to be recorded before the inbox is read, because a document finds its partner
// through the link id. Of the three documents only one is stored: the second d1 repeats an id, and
// d2 names link L9, which no partner has.
TEST_F(Network, SyncRecordsLinksThenStoresNewDocumentsOnce) {
    relay.answer("/links", json{{"items", {link("org-a", "L1"), link("org-b", "L2", {{"we_supply", true}})}}});
    // Only the first d1 carries remote_ref, so finding W/1 in the table shows that the first copy
    // was kept and the repeat did not overwrite it.
    relay.answer("/inbox", json{{"items", {doc("d1", "L1", {{"remote_ref", "W/1"}}), doc("d1", "L1"), doc("d2", "L9")}}});
    auto first = trade::sync(relay.post(), kDir, *b.db);
    ASSERT_TRUE(first.ok()) << first.error().display();
    EXPECT_EQ(first->to_json().dump(), R"({"partners":2,"documents":1})");
    EXPECT_EQ(relay.paths(), (std::vector<std::string>{"/links", "/inbox"}));
    EXPECT_EQ(relay.sent[0].fields, json::object());
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM trade_partners WHERE org_id = 'org-b' AND direction = 'customer'"), 1);
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM partner_documents WHERE remote_id = 'd1' AND status = 'pending' "
                      "AND direction = 'inbound' AND doc_date = '2026-05-01' AND remote_ref = 'W/1'"),
              1);
    // Nothing new: the same partners again, no documents.
    auto second = trade::sync(relay.post(), kDir, *b.db);
    ASSERT_TRUE(second.ok());
    // The partner count covers the links recorded in this run, not new rows, so it is 2 again,
    // while documents counts only the newly stored ones. The script was not refilled, so both
    // syncs read the same answers.
    EXPECT_EQ(second->to_json().dump(), R"({"partners":2,"documents":0})");
    EXPECT_EQ(documents(), 1);
}

TEST_F(Network, SyncReadsMissingAndMistypedMembersAtTheirDefaults) {
    // Each member of the first link is missing or has the wrong type: the number 5 is no link id,
    // so it becomes an empty string, and the text "yes" is not true, so the partner is a supplier.
    // The missing name becomes empty and the missing status pending.
    relay.answer("/links", json{{"items", {json{{"partner_org", "org-a"}, {"id", 5}, {"we_supply", "yes"}}, 7}}});
    // A null answer from the inbox is read as a list without documents, not as a failure.
    relay.answer("/inbox", json(nullptr));
    auto got = trade::sync(relay.post(), kDir, *b.db);
    ASSERT_TRUE(got.ok()) << got.error().display();
    // The element that is not an object has an empty organisation and is passed over.
    EXPECT_EQ(got->partners, 1);
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM trade_partners WHERE org_id = 'org-a' AND name = '' AND status = 'pending' "
                      "AND remote_link_id = '' AND direction = 'supplier'"),
              1);
}

// The date is taken from the payload's text. When it is missing, is not a string, or the payload
// is not JSON, the document gets 1970-01-01 and is still stored. An empty date is a string, so n4
// keeps it as it is.
TEST_F(Network, DocumentDates) {
    relay.answer("/links", json{{"items", {link("org-a", "L1")}}});
    relay.answer("/inbox", json{{"items",
                                 {doc("n1", "L1", {{"payload", R"({"items":[]})"}}),
                                  doc("n2", "L1", {{"payload", R"({"date":20260501})"}}),
                                  doc("n3", "L1", {{"payload", "not json"}}),
                                  doc("n4", "L1", {{"payload", R"({"date":""})"}}),
                                  doc("n5", "L1", {{"payload", json{{"date", "2026-05-01"}}}})}}});
    ASSERT_TRUE(trade::sync(relay.post(), kDir, *b.db).ok());
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM partner_documents WHERE remote_id IN ('n1','n2','n3') AND doc_date = '1970-01-01'"), 3);
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM partner_documents WHERE remote_id = 'n4' AND doc_date = ''"), 1);
    // A payload that is not a string is stored as "{}".
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM partner_documents WHERE remote_id = 'n5' AND payload_json = '{}'"), 1);
}

// One element the tables cannot hold, or one without its ids, is passed over and the rest go on.
TEST_F(Network, SyncPassesOverElementsItCannotStore) {
    // Two of the four links are stored, org-a and org-e. The table refuses "declined", and a link
    // without an organisation has nothing to be filed under.
    relay.answer("/links", json{{"items",
                                 {link("org-x", "LX", {{"status", "declined"}}), link("", "L0"), link("org-a", "L1"),
                                  link("org-e", "")}}});
    // org-e is stored without a link id; a document whose link id is empty must not join it.
    relay.answer("/inbox", json{{"items",
                                 {doc("", "L1"), doc("", "L1"), doc("o1", "L1", {{"doc_type", "quote"}}),
                                  doc("e1", ""), doc("ok1", "L1")}}});
    auto got = trade::sync(relay.post(), kDir, *b.db);
    ASSERT_TRUE(got.ok()) << got.error().display();
    // Of the five documents only ok1 gets in: two have no id, "quote" is a type the table refuses,
    // and e1 has no link id.
    EXPECT_EQ(got->to_json().dump(), R"({"partners":2,"documents":1})");
    EXPECT_EQ(partners(), 2);
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM partner_documents WHERE remote_id = 'ok1'"), 1);
    EXPECT_EQ(documents(), 1);
    // The passed-over elements are not lost for later syncs: a fixed link is taken next time.
    relay.script.clear();
    relay.answer("/links", json{{"items", {link("org-x", "LX")}}});
    relay.answer("/inbox", json{{"items", {doc("x1", "LX")}}});
    // One sync takes both the link and its document, since org-x is recorded as LX before x1 is
    // looked at.
    got = trade::sync(relay.post(), kDir, *b.db);
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(got->documents, 1);
}

TEST_F(Network, SyncStopsAtTheFirstRelayFailure) {
    relay.answer("/links", json{{"items", {link("org-a", "L1")}}});
    relay.answer("/inbox", AppError::message("The trade network refused that request"));
    auto got = trade::sync(relay.post(), kDir, *b.db);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().display(), "The trade network refused that request");
    EXPECT_EQ(partners(), 1);  // kept: each partner is its own transaction

    // A second relay that already fails on /links shows that the inbox is not asked for once the
    // first request has failed.
    ScriptedRelay down;
    down.answer("/links", AppError::message("Cannot reach the trade network: x"));
    got = trade::sync(down.post(), kDir, *b.db);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(down.paths(), std::vector<std::string>{"/links"});
}

// Spaces, tabs and line breaks around the Computer ID are cut off before it is sent. In the
// answer, a mistyped or null org or name becomes an empty string, but a mistyped link_status
// becomes null, so it stays apart from a real status.
TEST_F(Network, LookupTrimsAndReadsLeniently) {
    relay.answer("/lookup", json{{"org", 5}, {"name", nullptr}, {"link_status", 3}});
    auto got = trade::lookup(relay.post(), kDir, " \tABC \n");
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(got->to_json().dump(), R"({"org":"","name":"","link_status":null})");
    EXPECT_EQ(relay.sent[0].fields, (json{{"computer_id", "ABC"}}));
}

// The organisation and name come from /lookup, while the link id, status and direction come from
// /link. In the first answer the id is a number and we_supply is text, so neither counts: the id
// is stored empty and the direction is supplier. The missing status is stored as pending.
TEST_F(Network, RequestLinkRecordsThePartnerOncePerOrganisation) {
    relay.answer("/lookup", json{{"org", "org-w"}, {"name", "Wholesale Co"}, {"link_status", "none"}});
    relay.answer("/link", json{{"id", 44}, {"we_supply", "true"}});
    auto first = trade::request_link(relay.post(), kDir, *b.db, "cid");
    ASSERT_TRUE(first.ok()) << first.error().display();
    // The link is asked for with the organisation that the lookup returned, not with the Computer
    // ID.
    EXPECT_EQ(relay.sent[1].fields, (json{{"partner_org", "org-w"}}));
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM trade_partners WHERE org_id = 'org-w' AND name = 'Wholesale Co' "
                      "AND status = 'pending' AND remote_link_id = '' AND direction = 'supplier'"),
              1);
    relay.script.clear();
    relay.answer("/lookup", json{{"org", "org-w"}, {"name", "Wholesale Co."}});
    relay.answer("/link", json{{"id", "L7"}, {"status", "active"}, {"we_supply", true}});
    auto second = trade::request_link(relay.post(), kDir, *b.db, "cid");
    ASSERT_TRUE(second.ok());
    // Both calls return the same value because the second one updates the row of org-w and adds
    // none.
    EXPECT_EQ(*second, *first);
    // Direction is the first call's; the rest follows the relay.
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM trade_partners WHERE name = 'Wholesale Co.' AND status = 'active' "
                      "AND remote_link_id = 'L7' AND direction = 'supplier'"),
              1);
    EXPECT_EQ(partners(), 1);
}

// An answer without an org means that nobody has that Computer ID. The call must stop there, since
// going on would ask for a link to an empty organisation and record a partner for it.
TEST_F(Network, RequestLinkRefusesAnUnknownComputerIdBeforeLinking) {
    relay.answer("/lookup", json::object());
    auto got = trade::request_link(relay.post(), kDir, *b.db, "0000");
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().display(), "No installation with that Computer ID is on the trade network.");
    EXPECT_EQ(relay.paths(), std::vector<std::string>{"/lookup"});
    EXPECT_EQ(partners(), 0);
}

// The status that is stored comes from the relay's reply, not from the action that was sent. Only
// the partner with the given link id changes, so L2 is still pending after L1 is accepted.
TEST_F(Network, RespondStoresTheAnsweredStatus) {
    add_partner(b, "org-a", "A", "pending", "L1");
    add_partner(b, "org-b", "B", "pending", "L2");
    relay.answer("/link/respond", json{{"status", "active"}});
    ASSERT_TRUE(trade::respond(relay.post(), kDir, *b.db, "L1", "accept").ok());
    EXPECT_EQ(relay.sent[0].fields, (json{{"link_id", "L1"}, {"action", "accept"}}));
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM trade_partners WHERE status = 'active'"), 1);
    // No status in the reply: pending. A status the table refuses: the database error, no change.
    relay.script.clear();
    relay.answer("/link/respond", json::object());
    // The action is not checked against a list before it is sent, so "x" gets through. The reply
    // has no status, which takes the active L1 back to pending.
    ASSERT_TRUE(trade::respond(relay.post(), kDir, *b.db, "L1", "x").ok());
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM trade_partners WHERE status = 'active'"), 0);
    relay.script.clear();
    relay.answer("/link/respond", json{{"status", "declined"}});
    auto bad = trade::respond(relay.post(), kDir, *b.db, "L2", "decline");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().kind(), AppError::Kind::Database);
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM trade_partners WHERE org_id = 'org-b' AND status = 'pending'"), 1);
}

// Both partners have an empty link id, so an update that looked for it would change the two of
// them at once. That is why the empty id is refused before anything is sent.
TEST_F(Network, RespondRefusesALinkWithoutIdBeforeSending) {
    add_partner(b, "org-a", "A", "pending", "");
    add_partner(b, "org-b", "B", "pending", "");
    auto got = trade::respond(relay.post(), kDir, *b.db, "", "accept");
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().display(),
              "This link has no id on the trade network yet. Press Check for updates and try again.");
    EXPECT_TRUE(relay.sent.empty());
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM trade_partners WHERE status = 'pending'"), 2);
}

TEST_F(Network, RequirementGoesOutThenIsKept) {
    // This partner has an empty link id and is a customer, and neither stops a requirement; an
    // active status is enough. Answering a link, by contrast, is refused without an id.
    const std::int64_t p = add_partner(b, "org-a", "A", "active", "", "customer");
    const std::vector<trade::RequirementLine> lines{{std::nullopt, "Paint", 10000, "L", 1500}};
    ASSERT_TRUE(trade::send_requirement(relay.post(), kDir, *b.db, p, lines, std::nullopt).ok());
    ASSERT_EQ(relay.sent.size(), 1u);
    const json& sent = relay.sent[0].fields;
    EXPECT_EQ(sent["link_id"], "");
    EXPECT_EQ(sent["doc_type"], "requirement");
    // The keys come out in alphabetical order, and an optional field without a value is written as
    // null, not left out. The same text is sent to the relay and stored in the books.
    const std::string payload =
        R"({"items":[{"code":null,"name":"Paint","on_hand_milli":1500,"qty_milli":10000,"unit":"L"}],"note":null,"v":1})";
    EXPECT_EQ(sent["payload"], payload);
    // The uuid sent as client_uuid is also the uuid of the stored row, which ties the two copies
    // together, as remote_id stays NULL. The date depends on the day of the run, so only its
    // length is checked: 10 characters for YYYY-MM-DD.
    const std::string uuid = sent["client_uuid"].get<std::string>();
    EXPECT_EQ(b.count(fmt::format("SELECT COUNT(*) FROM partner_documents WHERE uuid = '{}' AND direction = 'outbound' "
                                  "AND doc_type = 'requirement' AND status = 'approved' AND remote_id IS NULL "
                                  "AND note IS NULL AND payload_json = '{}' AND length(doc_date) = 10",
                                  uuid, payload)),
              1);
}

// Each case must be refused before the relay is asked. A deleted partner gets the same message as
// an id that never existed, and a pending one is told that the link is not accepted yet.
TEST_F(Network, RequirementRefusals) {
    const std::int64_t active = add_partner(b, "org-a", "A", "active", "L1");
    const std::int64_t pending = add_partner(b, "org-p", "P", "pending", "L2");
    const std::int64_t deleted = add_partner(b, "org-d", "D", "active", "L3");
    b.exec(fmt::format("UPDATE trade_partners SET deleted_at = 5 WHERE id = {}", deleted));
    const std::vector<trade::RequirementLine> one{{std::nullopt, "Paint", 1, std::nullopt, std::nullopt}};
    struct Case {
        std::int64_t partner;
        std::vector<trade::RequirementLine> lines;
        const char* message;
    } cases[] = {
        {active, {}, "Add at least one item to the requirement"},
        {999, one, "Partner not found"},
        {deleted, one, "Partner not found"},
        {pending, one, "That partner has not accepted the link yet."},
    };
    for (const auto& c : cases) {
        auto got = trade::send_requirement(relay.post(), kDir, *b.db, c.partner, c.lines, std::nullopt);
        ASSERT_FALSE(got.ok()) << c.message;
        EXPECT_EQ(got.error().display(), c.message);
    }
    EXPECT_TRUE(relay.sent.empty());
    // When the relay refuses the document, no row may stay behind; otherwise the books would show
    // a requirement that was never sent.
    relay.answer("/send", AppError::message("The trade network refused that request"));
    ASSERT_FALSE(trade::send_requirement(relay.post(), kDir, *b.db, active, one, std::nullopt).ok());
    EXPECT_EQ(documents(), 0);
}

}  // namespace
}  // namespace ferovanta::trade_test
