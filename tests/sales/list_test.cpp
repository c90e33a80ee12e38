/*
 * Runs the sales list and detail commands over one small fixed book and compares the JSON they
 * answer. Shelf builds that book through the create commands, and its tests then filter, cancel,
 * delete or alter rows and look up the ids it kept. Where a state is easier to set than to reach
 * by commands, SQL writes it straight into the tables before the read. The last two tests go below
 * the commands: one compares the streamed list text with the text made from records, the other
 * steps a plain query to see where it stops.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "sales/support.hpp"
#include "services/sales/detail.hpp"

namespace ferovanta::sales_test {
namespace {

// Keeps the order of the rows, so a comparison checks sorting and count as well as membership. A
// row without an id becomes 0 instead of throwing, and shows up as a mismatch.
std::vector<std::int64_t> ids(const json& rows) {
    std::vector<std::int64_t> out;
    for (const auto& r : rows) out.push_back(r.value("id", std::int64_t{0}));
    return out;
}

// Four invoices and one credit note, made afresh for each test that declares one, so changes in
// one test can't reach another.
struct Shelf {
    Books b;
    std::int64_t p = 0, asha = 0, may = 0, june_a = 0, june_b = 0, walk_in = 0, note = 0;

    // Saves a one-line invoice and returns its id. The product in p must exist first, which is why
    // the constructor fills p before it calls this.
    std::int64_t issue(const std::string& date, std::optional<std::int64_t> customer) {
        json input = sale(json::array({line(p, base_unit(b), 1000, 100)}), date);
        // Without a customer both fields are left out rather than sent as null, which gives a
        // walk-in sale.
        if (customer) {
            input["customer_id"] = *customer;
            input["payment_mode"] = "credit";
        }
        return b.ok("sales_create", {{"input", input}}).value("id", std::int64_t{0});
    }

    // The order of creation fixes the numbers: may is INV/26-27/0001, june_a 0002, june_b 0003 and
    // walk_in 0004. Tests spell these out, so a new invoice belongs after them. walk_in is saved
    // last but dated first, so sorting by id and sorting by date give different answers.
    Shelf() {
        p = new_product(b, "Chisel");
        asha = new_customer(b, "Asha Traders");
        may = issue("2026-05-01", asha);
        june_a = issue("2026-06-01", std::nullopt);
        june_b = issue("2026-06-01", asha);
        walk_in = issue("2026-04-15", std::nullopt);
        json r = sale(json::array({line(p, base_unit(b), 1000, 100)}), "2026-06-02");
        // The note goes against the May invoice and must carry that invoice's customer, or it
        // would be refused.
        r["original_id"] = may;
        r["customer_id"] = asha;
        note = b.ok("sale_returns_create", {{"input", r}}).value("id", std::int64_t{0});
    }
};

TEST(SalesList, NewestFirstAndOneTypeEach) {
    Shelf s;
    // Sorted by date downwards, then by id downwards: the two invoices of 2026-06-01 come with the
    // later one first, and walk_in is last in spite of its highest invoice number. A null search
    // filters nothing.
    EXPECT_EQ(ids(s.b.ok("sales_list", {{"search", nullptr}})),
              (std::vector<std::int64_t>{s.june_b, s.june_a, s.may, s.walk_in}));
    EXPECT_EQ(ids(s.b.ok("sale_returns_list", json::object())), (std::vector<std::int64_t>{s.note}));
    const json row = s.b.ok("sale_returns_list")[0];
    // List rows carry the voucher's own fields without its lines; those come with sales_get.
    EXPECT_FALSE(row.contains("items"));
    EXPECT_EQ(row["original_invoice_no"], "INV/26-27/0001");
}

// The search is a case-blind "contains" match on the voucher's number or the customer's name.
// Spaces are not trimmed: " traders" is found inside "Asha Traders", while " asha" is not, as
// nothing precedes that word. The characters % and _ work as wildcards, so "0_04" matches the end
// of 0004.
TEST(SalesList, SearchLooksAtNumberAndCustomer) {
    Shelf s;
    const struct {
        const char* search;
        std::vector<std::int64_t> found;
    } cases[] = {
        {"inv/26-27/0002", {s.june_a}},
        {"traders", {s.june_b, s.may}},
        {" traders", {s.june_b, s.may}},
        {" asha", {}},
        {"%", {s.june_b, s.june_a, s.may, s.walk_in}},
        {"0_04", {s.walk_in}},
        {"nobody", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.search);
        EXPECT_EQ(ids(s.b.ok("sales_list", {{"search", c.search}})), c.found);
    }
    EXPECT_EQ(ids(s.b.ok("sale_returns_list", {{"search", "crn"}})), (std::vector<std::int64_t>{s.note}));
    // The note is against an INV number, but only its own number is searched, so this finds
    // nothing.
    EXPECT_EQ(ids(s.b.ok("sale_returns_list", {{"search", "INV"}})), (std::vector<std::int64_t>{}));
}

TEST(SalesList, CancelledShownDeletedHidden) {
    Shelf s;
    // Cancelling keeps the voucher in the list and readable with its reason. Deleting takes it out
    // of both, and sales_get then answers null just as it does for an id that never existed.
    s.b.ok("sales_cancel", {{"id", s.june_a}, {"reason", "typo"}});
    s.b.ok("sales_delete", {{"id", s.walk_in}});
    EXPECT_EQ(ids(s.b.ok("sales_list")), (std::vector<std::int64_t>{s.june_b, s.june_a, s.may}));
    const json cancelled = s.b.ok("sales_get", {{"id", s.june_a}});
    EXPECT_EQ(cancelled["status"], "cancelled");
    EXPECT_EQ(cancelled["cancel_reason"], "typo");
    EXPECT_EQ(s.b.ok("sales_get", {{"id", s.walk_in}}), nullptr);
    EXPECT_EQ(s.b.ok("sales_get", {{"id", 4242}}), nullptr);
}

TEST(SalesListGet, DetailShowsCurrentNamesAndStoredSteps) {
    Shelf s;
    // The detail takes names from the product and customer rows as they are now, even when those
    // rows are marked deleted. The invoice was saved with "Chisel" and must now show "Wood
    // chisel".
    s.b.exec("UPDATE products SET name = 'Wood chisel', deleted_at = 5 WHERE id = " + std::to_string(s.p));
    s.b.exec("UPDATE customers SET deleted_at = 5 WHERE id = " + std::to_string(s.asha));
    const json got = s.b.ok("sales_get", {{"id", s.june_b}});
    EXPECT_EQ(got["customer_name"], "Asha Traders");
    EXPECT_EQ(got["items"][0]["product_name"], "Wood chisel");
    EXPECT_EQ(got["bill_discount_steps"], json::array());
    // A walk-in invoice still has both customer keys, holding null.
    const json walk = s.b.ok("sales_get", {{"id", s.june_a}});
    EXPECT_EQ(walk["customer_id"], nullptr);
    EXPECT_EQ(walk["customer_name"], nullptr);
    const json note = s.b.ok("sales_get", {{"id", s.note}});
    EXPECT_EQ(note["doc_type"], "sale_return");
    EXPECT_EQ(note["original_doc_date"], "2026-05-01");

    // Text that isn't a list of steps reads as no steps, so the invoice can still be opened. A
    // proper list comes back with its steps in the stored order.
    s.b.exec("UPDATE sales SET bill_discount_extra = 'not a list' WHERE id = " + std::to_string(s.may));
    EXPECT_EQ(s.b.ok("sales_get", {{"id", s.may}})["bill_discount_steps"], json::array());
    s.b.exec("UPDATE sales SET bill_discount_extra = "
             "'[{\"kind\":\"percent\",\"percent\":1000,\"amount\":0},{\"kind\":\"amount\",\"percent\":0,\"amount\":5}]' "
             "WHERE id = " + std::to_string(s.may));
    EXPECT_EQ(s.b.ok("sales_get", {{"id", s.may}})["bill_discount_steps"],
              json::parse(R"([{"kind":"percent","percent":1000,"amount":0},{"kind":"amount","percent":0,"amount":5}])"));
}

TEST(SalesListGet, AnUnreadableDiscountKindIsADatabaseError) {
    Shelf s;
    // Checks are switched off just for this update, so that SQLite stores a kind the table would
    // otherwise turn away, and are back on before the commands run.
    s.b.exec("PRAGMA ignore_check_constraints = ON; UPDATE sales SET bill_discount_kind = 'flat' WHERE id = " +
             std::to_string(s.may) + "; PRAGMA ignore_check_constraints = OFF;");
    EXPECT_EQ(s.b.refusal("sales_get", {{"id", s.may}}), "Database error: unknown discount kind 'flat'");
    // One such row fails the whole list instead of being skipped.
    EXPECT_EQ(s.b.refusal("sales_list"), "Database error: unknown discount kind 'flat'");
}

}  // namespace
}  // namespace ferovanta::sales_test

namespace ferovanta::sales_test {
namespace {

// The list is written while its rows are stepped; it must be the very text the records give, on
// texts with escapes, Unicode and broken bytes, absent values and stored discount steps.
TEST(SalesList, WrittenAsSteppedIsTheRecordsText) {
    Shelf s;
    s.b.exec("UPDATE customers SET name = 'ग्राहक \"Asha\"' || char(10) || 'Traders' WHERE id = " + std::to_string(s.asha));
    // The cast keeps the bytes as they are, which is how an FF byte, never valid in UTF-8, gets
    // into a text column.
    s.b.exec("UPDATE sales SET notes = CAST(X'6C6F6E6520FF2062797465' AS TEXT), cancel_reason = 'tab' || char(9) || "
             "'\\back', bill_discount_extra = '[{\"kind\":\"percent\",\"percent\":1000,\"amount\":0},"
             "{\"kind\":\"amount\",\"percent\":0,\"amount\":2500}]' WHERE id = " + std::to_string(s.may));
    s.b.exec("UPDATE sales SET notes = '₹ 1,00,000 — \xF0\x9F\x94\xA8', bill_discount_extra = 'not a list' WHERE id = " +
             std::to_string(s.june_a));
    // "traders" still matches the renamed customer, and "nobody" covers the text of an empty list.
    const struct {
        const char* doc_type;
        std::optional<std::string> search;
    } cases[] = {{"sale", std::nullopt}, {"sale", "traders"}, {"sale", "nobody"}, {"sale_return", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.doc_type) + " " + c.search.value_or("(all)"));
        const auto records =
            s.b.db->read([&](database::Conn& conn) { return services::sales::list_sales(conn, c.doc_type, c.search); });
        const auto text =
            s.b.db->read([&](database::Conn& conn) { return services::sales::list_sales_text(conn, c.doc_type, c.search); });
        // Both results must be good before value() is called on them below.
        ASSERT_TRUE(records.ok() && text.ok());
        EXPECT_EQ(text.value(), services::sales::list_json_text(records.value()));
    }
    // The reply carries it whole, steps included.
    const json listed = s.b.ok("sales_list");
    // Index 2 is the May invoice, after june_b and june_a.
    EXPECT_EQ(listed[2]["id"], s.may);
    EXPECT_EQ(listed[2]["bill_discount_steps"].size(), 2u);
    // The invalid byte reaches the reply as U+FFFD, written here as its three UTF-8 bytes.
    EXPECT_EQ(listed[2]["notes"], "lone \xEF\xBF\xBD byte");
}

// A row read wrongly ends the stepping with that row's error, as it ends a query into records.
TEST(SalesList, EachRowStopsAtARowReadWrongly) {
    Books b;
    std::vector<std::int64_t> seen;
    const Status done = b.db->read([&](database::Conn& c) {
        // The callback does run for 'two': the read gives 0 and the error is noticed once the
        // callback returns. That leaves 1 and 0 in seen, and the third row is never reached.
        return c.each_row("SELECT 1 UNION ALL SELECT 'two' UNION ALL SELECT 3", {},
                          [&](const database::Row& r) { seen.push_back(r.get<std::int64_t>(0)); });
    });
    ASSERT_FALSE(done.ok());
    EXPECT_NE(done.error().display().find("Invalid column type"), std::string::npos) << done.error().display();
    EXPECT_EQ(seen, (std::vector<std::int64_t>{1, 0}));
}

}  // namespace
}  // namespace ferovanta::sales_test
