// A shop and its wholesaler, each a test server with its own books, on one fake relay: the link
// asked for and accepted, an invoice synced, previewed, matched and posted, another declined, and
// a requirement reaching the wholesaler's inbox.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <httplib.h>

#include "backup/secrets.hpp"
#include "fake_server.hpp"
#include "net/origin.hpp"
#include "invoke_server.hpp"
#include "purchases/support.hpp"
#include "trade/support.hpp"

namespace ferovanta::trade_test {
namespace {

// A server on a free loopback port, listening on its own thread until it ends.
class Listening {
public:
    // Does not start the thread, so that routes can be added to the server before it begins to
    // listen.
    Listening() = default;
    void start() {
        // Binding here, before the thread starts, makes the port known to the caller as soon as
        // start() returns. The wait below makes sure the server is running, so that neither a
        // first request nor an early stop() comes too soon.
        port_ = server.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // stop() ends the listening loop, which lets the join return; destroying a thread that is
    // still joinable would end the process. If start() was never called there is nothing to join.
    ~Listening() {
        server.stop();
        if (thread_.joinable()) thread_.join();
    }
    int port() const { return port_; }
    httplib::Server server;

private:
    int port_ = 0;
    std::thread thread_;
};

// One installation: its books behind the test server's command route.
struct Installation {
    Books books;
    Listening listening;
    // Declared after the books and the server because it refers to both. The token must equal the
    // one invoke() sends in its header.
    testserver::InvokeServer route{listening.server, *books.host, "token"};
    std::string computer_id;

    Installation() {
        // Runs once all members are built, so the command route is already in place when the first
        // request can arrive.
        listening.start();
        computer_id = *secrets::computer_id(books.dir.path());
    }
    // {"ok": …} or {"err": …}, as the test server answers.
    json invoke(const std::string& name, const json& args = json::object()) {
        // A new client for each call, with a long read timeout because a command may itself have
        // to wait for the relay. Without a reply the test is marked failed and the caller gets
        // null.
        httplib::Client c("127.0.0.1", listening.port());
        c.set_read_timeout(60, 0);
        auto res = c.Post("/invoke/" + name, {{"X-Ferovanta-Token", "token"}}, args.dump(), "application/json");
        EXPECT_TRUE(res) << name;
        return res ? json::parse(res->body) : json();
    }
    // A missing "ok" marks the test failed and gives null. Commands with nothing to report also
    // answer null, which callers check with is_null().
    json ok(const std::string& name, const json& args = json::object()) {
        json r = invoke(name, args);
        EXPECT_TRUE(r.contains("ok")) << name << ": " << r.dump();
        return r.value("ok", json());
    }
    // If the command did not fail as expected, the whole reply is returned, so the caller's
    // comparison shows what came instead.
    std::string refusal(const std::string& name, const json& args = json::object()) {
        json r = invoke(name, args);
        EXPECT_TRUE(r.contains("err")) << name << ": " << r.dump();
        return r.contains("err") && r["err"].is_object() ? r["err"].value("message", "") : r.dump();
    }
};

// The origin is one setting for the whole process, so both installations in the test talk to the
// same fake relay, which is what joins them. It is cleared at the end for the tests that follow.
struct Walk : ::testing::Test {
    fakes::FakeServer fake;
    Walk() { net::testing::set_test_origin(fake.origin()); }
    ~Walk() override { net::testing::set_test_origin(std::nullopt); }
    // Talks to the fake's own control routes, past both shops. A reply that is not JSON gives a
    // discarded value instead of an exception.
    json control(const std::string& path, const json& body) {
        httplib::Client c("127.0.0.1", fake.port());
        auto res = c.Post(path, body.dump(), "application/json");
        EXPECT_TRUE(res);
        return res ? json::parse(res->body, nullptr, false) : json();
    }
    json relay_state() {
        httplib::Client c("127.0.0.1", fake.port());
        auto res = c.Get("/_fake/relay/state");
        EXPECT_TRUE(res);
        return res ? json::parse(res->body, nullptr, false) : json();
    }
};

TEST_F(Walk, AShopAndItsWholesaler) {
    Installation shop;
    Installation wholesaler;
    // The relay must know an installation before it can be linked. The names given here are the
    // ones each side later sees for its partner.
    control("/_fake/relay/installations", {{"computer_id", shop.computer_id}, {"name", "Asha Hardware"}});
    control("/_fake/relay/installations", {{"computer_id", wholesaler.computer_id}, {"name", "Wholesale Co"}});

    // The shop asks; the wholesaler sees a pending customer and accepts.
    EXPECT_EQ(shop.refusal("trade_request_link", {{"computerId", std::string(64, 'f')}}),
              "No installation with that Computer ID is on the trade network.");
    // The id is wrapped in a blank and a line break, as a pasted one might be, and must still be
    // found.
    const json partner = shop.ok("trade_request_link", {{"computerId", " " + wholesaler.computer_id + "\n"}});
    ASSERT_TRUE(partner.is_number_integer());
    // The asking side has its own row at once, without a sync; the wholesaler learns of the
    // request only by syncing.
    EXPECT_EQ(shop.ok("trade_partners")[0]["status"], "pending");
    EXPECT_EQ(wholesaler.ok("trade_sync"), (json{{"partners", 1}, {"documents", 0}}));
    const json theirs = wholesaler.ok("trade_partners")[0];
    // Each side stores the link from its own point of view: the shop is a customer here, while the
    // wholesaler is a supplier in the shop's books.
    EXPECT_EQ(theirs["direction"], "customer");
    EXPECT_EQ(theirs["name"], "Asha Hardware");
    EXPECT_TRUE(wholesaler.ok("trade_respond", {{"remoteLinkId", theirs["remote_link_id"]}, {"action", "accept"}}).is_null());
    // The side that accepts is active straight away. The shop's row changes with its next sync,
    // which is why that comes before the check of its status.
    EXPECT_EQ(wholesaler.ok("trade_partners")[0]["status"], "active");
    EXPECT_EQ(shop.ok("trade_sync"), (json{{"partners", 1}, {"documents", 0}}));
    const json mine = shop.ok("trade_partners")[0];
    EXPECT_EQ(mine["status"], "active");
    EXPECT_EQ(mine["direction"], "supplier");

    // The shop ties the wholesaler to a supplier ledger.
    const std::int64_t supplier = purchases_test::new_supplier(shop.books, "Wholesale Co (ledger)");
    const std::int64_t paint = purchases_test::new_product(shop.books, "Paint 1L", {{"sku", "PNT-1"}});
    const std::int64_t nails = purchases_test::new_product(shop.books, "Nails");
    shop.ok("trade_link_supplier", {{"partnerId", partner}, {"supplierId", supplier}});

    // The wholesaler's billing sends two invoices over the link.
    const json link_id = mine["remote_link_id"];
    // "pnt-1" differs from the shop's SKU PNT-1 only in case, while NL-50 is unknown to the shop.
    // Together they give one line that matches and one that needs a choice.
    const json first = invoice({invoice_line("pnt-1", "Paint, 1 litre", 4000, 25000),
                                invoice_line("NL-50", "Nails 50mm", 2000, 9000)},
                               "WS/101");
    for (const json& doc : {first, invoice({invoice_line("pnt-1", "Paint", 1000, 25000)}, "WS/102")}) {
        // The fake sends in the wholesaler's name, and the invoice goes as JSON text inside the
        // JSON body.
        const json sent = control("/_fake/relay/act", {{"as", wholesaler.computer_id},
                                                       {"path", "/send"},
                                                       {"body", {{"link_id", link_id}, {"doc_type", "invoice"},
                                                                 {"payload", doc.dump()}}}});
        ASSERT_TRUE(sent.contains("id")) << sent.dump();
    }
    EXPECT_EQ(shop.ok("trade_sync"), (json{{"partners", 1}, {"documents", 2}}));
    const json inbound = shop.ok("trade_documents", {{"direction", "inbound"}});
    ASSERT_EQ(inbound.size(), 2u);
    // The documents are told apart by the number in their payload, so the test does not rest on
    // the order of the list.
    std::int64_t first_doc = 0, second_doc = 0;
    for (const json& d : inbound) {
        (d["payload_json"].get<std::string>().find("WS/101") != std::string::npos ? first_doc : second_doc) =
            d["id"].get<std::int64_t>();
    }

    // Preview: the SKU matches in other case; the nails need a choice.
    const json preview = shop.ok("trade_preview_invoice", {{"documentId", first_doc}});
    EXPECT_EQ(preview["lines"][0]["product_id"], paint);
    EXPECT_TRUE(preview["lines"][1]["product_id"].is_null());
    EXPECT_EQ(preview["ready"], false);
    // The refused attempt tells the relay nothing, so only two answers are counted further down.
    EXPECT_EQ(shop.refusal("trade_post_invoice", {{"documentId", first_doc}, {"mappings", json::array()}, {"today", "2026-05-12"}}),
              "Choose a product for: Nails 50mm");
    // Only the nails need a mapping; the paint is matched by its SKU again when posting.
    const json purchase = shop.ok("trade_post_invoice", {{"documentId", first_doc},
                                                         {"mappings", {{{"remote_code", "NL-50"}, {"product_id", nails}}}},
                                                         {"today", "2026-05-12"}});
    ASSERT_TRUE(purchase.is_number_integer());
    const json bill = shop.ok("purchases_get", {{"id", purchase}});
    EXPECT_EQ(bill["supplier_id"], supplier);
    EXPECT_EQ(bill["supplier_invoice_no"], "WS/101");
    // Quantities are in thousandths: 4000 is 4 of the paint, straight from the first invoice. The
    // second invoice's 1000 must not be added, as it is declined.
    EXPECT_EQ(purchases_test::on_hand(shop.books, paint), 4000);
    EXPECT_EQ(purchases_test::on_hand(shop.books, nails), 2000);

    // The other is declined; the relay heard both answers.
    EXPECT_TRUE(shop.ok("trade_decline", {{"documentId", second_doc}, {"note", "Ordered by mistake"}}).is_null());
    const json acks = relay_state()["acks"];
    ASSERT_EQ(acks.size(), 2u);
    EXPECT_EQ(acks[0]["status"], "posted");
    EXPECT_EQ(acks[1]["status"], "declined");
    EXPECT_EQ(acks[1]["note"], "Ordered by mistake");
    // Declined without a note, this time on the posted document: the refusal comes from the shop's
    // own books.
    EXPECT_EQ(shop.refusal("trade_decline", {{"documentId", first_doc}}), "This invoice has already been posted");
    // Acknowledged documents leave the inbox.
    EXPECT_EQ(shop.ok("trade_sync")["documents"], 0);

    // A requirement reaches the wholesaler's inbox.
    EXPECT_TRUE(shop.ok("trade_send_requirement",
                        {{"partnerId", partner},
                         {"items", {{{"code", "PNT-1"}, {"name", "Paint 1L"}, {"qty_milli", 10000}, {"unit", "Pcs"},
                                     {"on_hand_milli", 500}}}},
                         {"note", "Before Diwali"}})
                    .is_null());
    EXPECT_EQ(shop.ok("trade_documents", {{"direction", "outbound"}}).size(), 1u);
    EXPECT_EQ(wholesaler.ok("trade_sync"), (json{{"partners", 1}, {"documents", 1}}));
    const json got = wholesaler.ok("trade_documents", {{"direction", "inbound"}});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["doc_type"], "requirement");
    // The payload arrives with its keys sorted and a "v" of 1 added, although the item was given
    // as code, name, qty_milli, unit, on_hand_milli.
    EXPECT_EQ(got[0]["payload_json"],
              R"({"items":[{"code":"PNT-1","name":"Paint 1L","on_hand_milli":500,"qty_milli":10000,"unit":"Pcs"}],"note":"Before Diwali","v":1})");
}

}  // namespace
}  // namespace ferovanta::trade_test
