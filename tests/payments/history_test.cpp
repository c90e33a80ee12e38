/*
 * Checks the payment history, one list that joins recorded payments with the money paid on sales
 * and purchases that name no party. The rows are read through the payments_history command, as
 * records from the service, and as text written while stepping; the last test holds these against
 * each other. Order is by date, then time written, then source, then id, oldest first, and tests
 * index rows by that order. Money on a bill with a named party shows up once, as its payment.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/db.hpp"
#include "payments/support.hpp"
#include "services/payments/history.hpp"
#include "services/payments/payments.hpp"

using namespace ferovanta;
using json = nlohmann::ordered_json;
using namespace ferovanta::test_support;
namespace payments = services::payments;

namespace {

// The command requires the filter key, so a call without conditions sends an empty object.
json history(Books& b, json filter = json::object()) { return b.ok("payments_history", {{"filter", filter}}); }

// Each row as its number, or its source and id when it has none.
std::vector<std::string> labels(const json& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows)
        out.push_back(r["voucher_no"].is_string() ? r["voucher_no"].get<std::string>()
                                                  : r["source"].get<std::string>() + ":" + r["id"].dump());
    return out;
}

// Writes the row by SQL because the tests need to choose created_at, even the same one for two
// rows. party is the column to fill, customer_id or supplier_id, and number is stored as given.
void insert_payment_row(Books& b, const std::string& direction, const char* party, std::int64_t party_id,
                        const std::string& number, const std::string& date, std::int64_t created_at) {
    b.exec("INSERT INTO payments (uuid, direction, " + std::string(party) +
           ", voucher_no, doc_date, amount, mode, created_at, updated_at) VALUES (lower(hex(randomblob(16))), '" +
           direction + "', " + std::to_string(party_id) + ", '" + number + "', '" + date + "', 100, 'cash', " +
           std::to_string(created_at) + ", " + std::to_string(created_at) + ")");
}

}  // namespace

TEST(PaymentHistory, KindsAndSidesOfPayments) {
    Books b;
    const std::int64_t c = add_customer(b, "Asha");
    const std::int64_t s = add_supplier(b, "Bharat Pipes");
    json receipt = payment("in", "customer_id", c, 100, "2026-05-01", "upi");
    receipt["reference_no"] = "UTR1";
    receipt["notes"] = "advance";
    b.ok("payments_record", {{"input", receipt}});
    b.ok("payments_record", {{"input", payment("out", "supplier_id", s, 200, "2026-05-02")}});
    b.ok("payments_record", {{"input", payment("out", "customer_id", c, 300, "2026-05-03")}});
    b.ok("payments_record", {{"input", payment("in", "supplier_id", s, 400, "2026-05-04")}});
    const json rows = history(b);
    ASSERT_EQ(rows.size(), 4u);
    // Side follows the party, and kind follows party and direction: money in from a customer is a
    // Receipt, money out to one a Refund paid. The dates run from 1 to 4 May, so the rows come
    // back in the order recorded.
    const std::pair<const char*, const char*> expected[] = {
        {"Receipt", "sale"}, {"Payment", "purchase"}, {"Refund paid", "sale"}, {"Refund received", "purchase"}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(rows[i]["kind"], expected[i].first) << i;
        EXPECT_EQ(rows[i]["side"], expected[i].second) << i;
    }
    // Compared whole, so a field that is added, dropped or renamed shows up. The ids are 1 because
    // the database is new.
    EXPECT_EQ(rows[0], json::parse(R"({"source": "payment", "id": 1, "side": "sale", "direction": "in",
        "kind": "Receipt", "doc_date": "2026-05-01", "voucher_no": "RCP/26-27/0001", "customer_id": 1,
        "supplier_id": null, "party_name": "Asha", "mode": "upi", "reference_no": "UTR1", "against": null,
        "notes": "advance", "amount": 100})"));
    EXPECT_EQ(keys_of(rows[0]),
              (std::vector<std::string>{"source", "id", "side", "direction", "kind", "doc_date", "voucher_no",
                                        "customer_id", "supplier_id", "party_name", "mode", "reference_no",
                                        "against", "notes", "amount"}));
    EXPECT_EQ(rows[3]["supplier_id"], s);
    EXPECT_EQ(rows[3]["direction"], "in");
}

TEST(PaymentHistory, CounterRowsComeFromVouchersWithoutAParty) {
    Books b;
    const std::int64_t c = add_customer(b, "Asha");
    // direction and mode go unread when expected is empty. The sales share one default date, so
    // created_at settles their order.
    struct Sale {
        SaleRow row;
        const char* expected;  // kind, or "" for no row
        const char* direction;
        const char* mode;
    };
    // A row needs money paid, no named customer, and a sale that is neither cancelled nor deleted.
    // Direction follows doc_type: a sale brings money in, a return pays it out. The mode is kept
    // when it is a payment mode spelt exactly; otherwise, as with "credit", "mixed", "UPI" or
    // none, it is cash.
    const Sale sales[] = {
        {{.invoice_no = "INV/26-27/0001", .total = 100, .paid = 0, .created_at = 1}, "", "", ""},
        {{.invoice_no = "INV/26-27/0002", .total = 50000, .paid = 50000, .payment_mode = "upi", .created_at = 2},
         "Counter sale", "in", "upi"},
        {{.doc_type = "sale_return", .invoice_no = "CRN/26-27/0001", .paid = 3000, .payment_mode = "credit",
          .created_at = 3},
         "Counter refund", "out", "cash"},
        {{.invoice_no = "INV/26-27/0003", .paid = 10, .payment_mode = "mixed", .created_at = 4}, "Counter sale", "in",
         "cash"},
        {{.invoice_no = "INV/26-27/0004", .paid = 10, .created_at = 5}, "Counter sale", "in", "cash"},
        {{.invoice_no = "INV/26-27/0005", .paid = 10, .payment_mode = "UPI", .created_at = 6}, "Counter sale", "in",
         "cash"},
        {{.invoice_no = "INV/26-27/0006", .paid = 10, .payment_mode = "bank", .status = "cancelled", .created_at = 7},
         "", "", ""},
        // A sale to a named customer carries its money as a payment row, never as a counter row.
        {{.customer_id = c, .invoice_no = "INV/26-27/0007", .paid = 10, .created_at = 8}, "", "", ""},
    };
    for (const auto& s : sales) insert_sale(b, s.row);
    const std::int64_t deleted = insert_sale(b, {.invoice_no = "INV/26-27/0008", .paid = 10, .created_at = 9});
    b.exec("UPDATE sales SET deleted_at = 1 WHERE id = " + std::to_string(deleted));
    insert_purchase(b, {.voucher_no = "PUR/26-27/0001", .paid = 7000, .payment_mode = "cheque", .created_at = 10});
    insert_purchase(b, {.doc_type = "purchase_return", .voucher_no = "PRET/26-27/0001", .paid = 700, .created_at = 11});
    insert_purchase(b, {.voucher_no = "PUR/26-27/0002", .paid = 0, .created_at = 12});

    const json rows = history(b);
    std::size_t i = 0;
    for (const auto& s : sales) {
        // i moves on only for sales that should give a row, so an extra or misplaced row fails at
        // the next comparison.
        if (*s.expected == '\0') continue;
        ASSERT_LT(i, rows.size());
        EXPECT_EQ(rows[i]["source"], "sale") << s.row.invoice_no;
        EXPECT_EQ(rows[i]["voucher_no"], s.row.invoice_no);
        EXPECT_EQ(rows[i]["kind"], s.expected) << s.row.invoice_no;
        EXPECT_EQ(rows[i]["direction"], s.direction) << s.row.invoice_no;
        EXPECT_EQ(rows[i]["mode"], s.mode) << s.row.invoice_no;
        EXPECT_EQ(rows[i]["party_name"], "Walk-in customer");
        EXPECT_EQ(rows[i]["side"], "sale");
        EXPECT_EQ(rows[i]["amount"], s.row.paid);
        EXPECT_EQ(rows[i]["customer_id"], nullptr);
        ++i;
    }
    // Five sale rows, then the two purchases with money paid, written at times 10 and 11; the
    // third purchase paid 0 and gives none.
    ASSERT_EQ(rows.size(), i + 2);
    EXPECT_EQ(rows[i], json::parse(R"({"source": "purchase", "id": 1, "side": "purchase", "direction": "out",
        "kind": "Cash purchase", "doc_date": "2026-05-10", "voucher_no": "PUR/26-27/0001", "customer_id": null,
        "supplier_id": null, "party_name": "No supplier", "mode": "cheque", "reference_no": null, "against": null,
        "notes": null, "amount": 7000})"));
    // A purchase return brings money in, and with no mode set it falls back to cash.
    EXPECT_EQ(rows[i + 1]["kind"], "Cash purchase refund");
    EXPECT_EQ(rows[i + 1]["direction"], "in");
    EXPECT_EQ(rows[i + 1]["mode"], "cash");
}

TEST(PaymentHistory, APaymentRaisedWithABillNamesIt) {
    Books b;
    const std::int64_t c = add_customer(b, "Asha");
    const std::int64_t sale = insert_sale(b, {.customer_id = c, .invoice_no = "INV/26-27/0042", .paid = 900});
    ASSERT_TRUE(b.db->write([&](database::Tx& tx) {
                    return payments::record_bill_payment(tx, "in", c, std::nullopt, "2026-05-10", 900, "card", "sales",
                                                         sale, 5);
                }).ok());
    b.ok("payments_record", {{"input", payment("in", "customer_id", c, 100)}});
    const json rows = history(b);
    // The sale itself has paid 900 as well, yet there are two rows and not three: with a customer
    // named, the money counts through its payment alone.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["source"], "payment");
    EXPECT_EQ(rows[0]["against"], "INV/26-27/0042");
    EXPECT_EQ(rows[0]["mode"], "card");
    EXPECT_EQ(rows[1]["against"], nullptr);
    // The search matches the bill's number in against, while the label is the payment's own
    // number.
    EXPECT_EQ(labels(history(b, {{"search", "0042"}})), (std::vector<std::string>{"RCP/26-27/0001"}));
}

TEST(PaymentHistory, Filters) {
    Books b;
    const std::int64_t c = add_customer(b, "Asha");
    const std::int64_t s = add_supplier(b, "Bharat Pipes");
    json first = payment("in", "customer_id", c, 100, "2026-05-01");
    first["reference_no"] = "UTR-A";
    first["notes"] = "first of May";
    b.ok("payments_record", {{"input", first}});                                                      // RCP/26-27/0001
    b.ok("payments_record",
         {{"input", payment("out", "supplier_id", s, 100, "2026-05-02", "bank")}});                    // PAY/26-27/0001
    b.ok("payments_record", {{"input", payment("out", "customer_id", c, 100, "2026-05-03", "upi")}});  // PAY/26-27/0002
    b.ok("payments_record",
         {{"input", payment("in", "supplier_id", s, 100, "2026-05-04", "cheque")}});  // RCP/26-27/0002
    insert_sale(b, {.invoice_no = "INV/26-27/0001", .doc_date = "2026-05-02", .paid = 1000, .payment_mode = "upi"});
    insert_sale(b, {.doc_type = "sale_return", .invoice_no = "CRN/26-27/0001", .doc_date = "2026-05-05", .paid = 200});
    // The far date shows that without a `to` there is no upper bound.
    insert_sale(b, {.invoice_no = "INV/99-00/0001", .doc_date = "2099-12-31", .paid = 1});
    insert_purchase(b, {.voucher_no = "PUR/26-27/0001", .doc_date = "2026-05-03", .paid = 500});
    // Counter rows were written at time 1, before the payments of the same date.
    const std::vector<std::string> all = {"RCP/26-27/0001", "INV/26-27/0001", "PAY/26-27/0001", "PUR/26-27/0001",
                                          "PAY/26-27/0002", "RCP/26-27/0002", "CRN/26-27/0001", "INV/99-00/0001"};
    struct Case {
        json filter;
        std::vector<std::string> expected;
    };
    // An unknown side such as "Sale" or " sale" is ignored and gives the whole list, but an
    // unknown mode such as "UPI" finds nothing; a mode is trimmed first, a side is not. Dates are
    // trimmed too, both ends count, and a blank means no bound. walk_in keeps the counter rows of
    // sales, so the cash purchase is left out; joined with a customer_id it finds nothing, as a
    // counter row has no customer. Conditions add up: sale side, upi and from 3 May leave
    // PAY/26-27/0002, since INV/26-27/0001 is dated 2 May.
    const Case cases[] = {
        {json::object(), all},
        {{{"from", nullptr}, {"to", nullptr}, {"side", nullptr}, {"walk_in", false}, {"search", nullptr}}, all},
        {{{"side", "sale"}},
         {"RCP/26-27/0001", "INV/26-27/0001", "PAY/26-27/0002", "CRN/26-27/0001", "INV/99-00/0001"}},
        {{{"side", "purchase"}}, {"PAY/26-27/0001", "PUR/26-27/0001", "RCP/26-27/0002"}},
        {{{"side", "Sale"}}, all},
        {{{"side", " sale"}}, all},
        {{{"customer_id", c}}, {"RCP/26-27/0001", "PAY/26-27/0002"}},
        {{{"supplier_id", s}}, {"PAY/26-27/0001", "RCP/26-27/0002"}},
        {{{"walk_in", true}}, {"INV/26-27/0001", "CRN/26-27/0001", "INV/99-00/0001"}},
        {{{"walk_in", true}, {"customer_id", c}}, {}},
        {{{"mode", "upi"}}, {"INV/26-27/0001", "PAY/26-27/0002"}},
        {{{"mode", " upi "}}, {"INV/26-27/0001", "PAY/26-27/0002"}},
        {{{"mode", "UPI"}}, {}},
        {{{"mode", "credit"}}, {}},
        {{{"mode", "  "}}, all},
        {{{"from", "2026-05-03"}},
         {"PUR/26-27/0001", "PAY/26-27/0002", "RCP/26-27/0002", "CRN/26-27/0001", "INV/99-00/0001"}},
        {{{"to", "2026-05-02"}}, {"RCP/26-27/0001", "INV/26-27/0001", "PAY/26-27/0001"}},
        {{{"from", "2026-05-03"}, {"to", "2026-05-03"}}, {"PUR/26-27/0001", "PAY/26-27/0002"}},
        {{{"from", " 2026-05-03 "}, {"to", "2026-05-03\t"}}, {"PUR/26-27/0001", "PAY/26-27/0002"}},
        {{{"from", "   "}, {"to", ""}}, all},
        {{{"from", "2026-05-04"}, {"to", "2026-05-02"}}, {}},
        {{{"search", "walk"}}, {"INV/26-27/0001", "CRN/26-27/0001", "INV/99-00/0001"}},
        {{{"search", "WALK-IN"}}, {"INV/26-27/0001", "CRN/26-27/0001", "INV/99-00/0001"}},
        {{{"search", "   "}}, all},
        {{{"search", " utr-a "}}, {"RCP/26-27/0001"}},  // the reference, trimmed
        {{{"search", "of may"}}, {"RCP/26-27/0001"}},   // the notes
        {{{"search", "no supp"}}, {"PUR/26-27/0001"}},  // the counter text of a purchase
        {{{"search", "bharat"}}, {"PAY/26-27/0001", "RCP/26-27/0002"}},
        {{{"search", "100"}}, {}},      // amounts are not searched
        {{{"search", "Receipt"}}, {}},  // nor kinds
        {{{"side", "sale"}, {"mode", "upi"}, {"from", "2026-05-03"}}, {"PAY/26-27/0002"}},
    };
    for (const auto& k : cases) EXPECT_EQ(labels(history(b, k.filter)), k.expected) << k.filter.dump();
}

TEST(PaymentHistory, SameDateRowsByTimeWrittenThenSourceThenId) {
    Books b;
    const std::int64_t c = add_customer(b, "Asha");
    // The rows are inserted out of the expected order, so insertion order alone would not pass.
    insert_payment_row(b, "in", "customer_id", c, "P-late", "2026-05-10", 9);
    insert_sale(b, {.invoice_no = "S-5", .paid = 10, .created_at = 5});
    // Written before P-5a, this row has the lower id and comes first, although its number sorts
    // after.
    insert_payment_row(b, "in", "customer_id", c, "P-5b", "2026-05-10", 5);
    insert_purchase(b, {.voucher_no = "U-5", .paid = 10, .created_at = 5});
    insert_payment_row(b, "in", "customer_id", c, "P-5a", "2026-05-10", 5);
    insert_payment_row(b, "in", "customer_id", c, "P-early", "2026-05-10", 1);
    // The latest time but the earlier date: the date wins, so this row leads the list.
    insert_payment_row(b, "in", "customer_id", c, "P-before", "2026-05-09", 99);
    // Written in the same millisecond: "payment" before "purchase" before "sale", then by id.
    EXPECT_EQ(labels(history(b)),
              (std::vector<std::string>{"P-before", "P-early", "P-5b", "P-5a", "U-5", "S-5", "P-late"}));
}

TEST(PaymentHistory, PartiesDeletedOrMissingAndDeletedPayments) {
    Books b;
    const std::int64_t c = add_customer(b, "Gone Away");
    b.ok("payments_record", {{"input", payment("in", "customer_id", c, 100)}});
    // This payment takes 0002 and then drops out of the list, which leaves the first one and the
    // row inserted below.
    const json dropped = b.ok("payments_record", {{"input", payment("in", "customer_id", c, 100)}});
    b.ok("payments_delete", {{"id", dropped["id"]}});
    b.exec("UPDATE customers SET deleted_at = 1 WHERE id = " + std::to_string(c));
    // A row whose party was lost (only reachable with the foreign keys off).
    b.exec("PRAGMA foreign_keys = OFF");
    // SQLite ignores a change of foreign_keys inside a transaction, so exec() has to run these
    // statements outside one. No supplier has id 4040.
    insert_payment_row(b, "out", "supplier_id", 4040, "PAY/X", "2026-05-11", 1);
    b.exec("PRAGMA foreign_keys = ON");
    const json rows = history(b);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["party_name"], "Gone Away");
    EXPECT_EQ(rows[0]["voucher_no"], "RCP/26-27/0001");
    EXPECT_EQ(rows[1]["party_name"], "—");
    // The side rests on supplier_id being filled, not on finding the supplier.
    EXPECT_EQ(rows[1]["side"], "purchase");
}

TEST(PaymentHistory, FilterArgumentErrors) {
    Books b;
    const std::string pre = "invalid args `filter` for command `payments_history`: ";
    // A missing filter and a null one are both refused, with different reasons. walk_in may be
    // left out but not null, while from, to, side and search accept null, as the Filters test
    // shows.
    const std::pair<json, std::string> cases[] = {
        {json::object(), pre + "command payments_history missing required key filter"},
        {{{"filter", nullptr}}, pre + "invalid type: null, expected struct PaymentHistoryFilter"},
        {{{"filter", "all"}}, pre + "invalid type: string \"all\", expected struct PaymentHistoryFilter"},
        {{{"filter", {{"from", 5}}}}, pre + "invalid type: integer `5`, expected a string"},
        {{{"filter", {{"customer_id", "3"}}}}, pre + "invalid type: string \"3\", expected i64"},
        {{{"filter", {{"walk_in", nullptr}}}}, pre + "invalid type: null, expected a boolean"},
        {{{"filter", {{"walk_in", "true"}}}}, pre + "invalid type: string \"true\", expected a boolean"},
    };
    for (const auto& [args, expected] : cases) EXPECT_EQ(b.refusal("payments_history", args), expected) << args.dump();
    // Unknown keys inside the filter are passed over, not refused.
    EXPECT_TRUE(b.call("payments_history", {{"filter", {{"unknown", 1}}}}).ok);
}

TEST(PaymentHistory, TheDateRangeWalksEachBranchsDateIndex) {
    Books b;
    // EXPLAIN QUERY PLAN lists the steps of the service's own statement without running it.
    const std::string plan_sql = "EXPLAIN QUERY PLAN " + std::string(payments::PAYMENT_HISTORY_SQL);
    auto r = b.db->read([&](database::Conn& c) {
        // The two dates are bound and the remaining values are null or 0, the case of a plain date
        // range. Column 3 of a plan row is its description.
        return c.query_all(plan_sql,
                           {"2026-05-01", "2026-05-31", nullptr, nullptr, nullptr, 0, nullptr, nullptr},
                           [](const database::Row& row) { return row.get<std::string>(3); });
    });
    ASSERT_TRUE(r.ok()) << r.error().display();
    std::string plan;
    // The line end matters below: with it, "SCAN p\n" can't match "SCAN pu".
    for (const auto& line : r.value()) plan += line + "\n";
    // The aliases p, sa, pu and a and the index names come from the SQL and the schema; renaming
    // one there needs the same change here. Three searches walk a date range, one per source, and
    // the last looks up allocations by payment id.
    for (const char* index : {"SEARCH p USING INDEX ix_payments_date (doc_date>? AND doc_date<?)",
                              "SEARCH sa USING INDEX ix_sales_date (doc_date>? AND doc_date<?)",
                              "SEARCH pu USING INDEX ix_purchases_date (doc_date>? AND doc_date<?)",
                              "SEARCH a USING INDEX ix_payment_alloc_payment (payment_id=?)"})
        EXPECT_NE(plan.find(index), std::string::npos) << index << " not in\n" << plan;
    for (const char* scan : {"SCAN p\n", "SCAN sa\n", "SCAN pu\n"})
        EXPECT_EQ(plan.find(scan), std::string::npos) << scan << " in\n" << plan;
}

// The list is written while its rows are stepped; it must be the very text the records give, on
// texts with escapes, Unicode and broken bytes and on absent values, whatever the filter.
TEST(PaymentHistory, WrittenAsSteppedIsTheRecordsText) {
    Books b;
    // The quotes need escaping and the Devanagari letters have to come through intact. Below, the
    // reference adds a backslash and the notes a character of four UTF-8 bytes.
    const std::int64_t c = add_customer(b, "ग्राहक \"Asha\"");
    const std::int64_t s = add_supplier(b, "Bharat Pipes");
    const std::int64_t sale = insert_sale(b, {.customer_id = c, .invoice_no = "INV/26-27/0042", .paid = 900});
    ASSERT_TRUE(b.db->write([&](database::Tx& tx) {
                    return payments::record_bill_payment(tx, "in", c, std::nullopt, "2026-05-10", 900, "card", "sales",
                                                         sale, 5);
                }).ok());
    json receipt = payment("in", "customer_id", c, 100, "2026-05-01", "upi");
    receipt["reference_no"] = "UTR\\1";
    receipt["notes"] = "₹ 1,00,000 — \xF0\x9F\x94\xA8";
    b.ok("payments_record", {{"input", receipt}});
    b.ok("payments_record", {{"input", payment("out", "supplier_id", s, 200, "2026-05-02")}});
    // The cast stores the bytes as text unchecked, which puts a lone 0xFF, not valid UTF-8, into
    // the notes.
    b.exec("UPDATE payments SET notes = CAST(X'6C6F6E6520FF2062797465' AS TEXT) WHERE supplier_id = " +
           std::to_string(s));
    // JSON allows no raw control character in a string, so the line break in the name has to be
    // escaped too.
    b.exec("UPDATE customers SET name = name || char(10) || 'Traders' WHERE id = " + std::to_string(c));
    insert_sale(b, {.invoice_no = "INV/26-27/0001", .doc_date = "2026-05-02", .paid = 1000, .payment_mode = "upi"});
    insert_purchase(b, {.voucher_no = "PUR/26-27/0001", .doc_date = "2026-05-03", .paid = 500});

    // Left at its defaults, a filter lets the five rows pass; nothing matches none, so the text of
    // an empty list is compared too.
    payments::PaymentHistoryFilter everything, may_two, walk_in, nothing;
    may_two.from = "2026-05-02";
    may_two.to = "2026-05-02";
    walk_in.walk_in = true;
    nothing.search = "nobody";
    // Both forms are read from the same data with the same filter and must match byte for byte,
    // key order and escapes included.
    for (const auto* f : {&everything, &may_two, &walk_in, &nothing}) {
        const auto records = b.db->read([&](database::Conn& conn) { return payments::payment_history(conn, *f); });
        const auto text = b.db->read([&](database::Conn& conn) { return payments::payment_history_text(conn, *f); });
        ASSERT_TRUE(records.ok() && text.ok());
        EXPECT_EQ(text.value(), payments::list_json_text(records.value()));
    }
    const auto whole = b.db->read([&](database::Conn& conn) { return payments::payment_history_text(conn, everything); });
    ASSERT_TRUE(whole.ok());
    // Two receipts, one payment out, the counter sale and the cash purchase; the sale to the named
    // customer adds no row of its own.
    EXPECT_EQ(json::parse(whole.value()).size(), 5u);
    // The reply is that text, after what the caller put first.
    const auto after = b.db->read(
        [&](database::Conn& conn) { return payments::payment_history_text(conn, everything, "{\"ok\":"); });
    ASSERT_TRUE(after.ok());
    // The prefix goes in unchanged and nothing is added after the list, so the caller has to close
    // the object it opened.
    EXPECT_EQ(after.value(), "{\"ok\":" + whole.value());
    const json rows = history(b);
    EXPECT_EQ(rows, json::parse(whole.value()));
    // Row 2 is the supplier's payment of 2 May, after the receipt of 1 May and the counter sale of
    // 2 May with its earlier time. The bad byte has become U+FFFD, written here as its three UTF-8
    // bytes.
    EXPECT_EQ(rows[2]["notes"], "lone \xEF\xBF\xBD byte");
}
