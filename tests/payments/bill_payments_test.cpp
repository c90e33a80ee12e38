/*
 * Exercises the payments a bill raises for itself: recording one with the bill's direction, party
 * and table, and releasing it when the bill goes. record() and release() call the service inside a
 * write transaction, and the results are read back through the payment commands or by SQL.
 * Payment, allocation and voucher number stand or fall with that transaction. The numbers expected
 * depend on the order of calls, since a series counts up as payments are recorded.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "database/db.hpp"
#include "payments/support.hpp"
#include "services/payments/payments.hpp"

using namespace ferovanta;
using json = nlohmann::ordered_json;
using namespace ferovanta::test_support;
namespace payments = services::payments;

namespace {

// Handed to the service as the time of writing, so created_at and updated_at can be compared
// exactly instead of against a running clock.
constexpr std::int64_t kNow = 1'780'000'000'123;

// The arguments of record_bill_payment in one value, so a table of cases can hold them. The tests
// fill exactly one of customer_id and supplier_id; table and id together name the bill being paid.
struct Bill {
    const char* direction;
    std::optional<std::int64_t> customer_id;
    std::optional<std::int64_t> supplier_id;
    std::string date;
    std::int64_t amount;
    std::optional<std::string> mode;
    const char* table;
    std::int64_t id;
};

// Runs in a write transaction of its own; an error Status rolls it back.
Status record(Books& b, const Bill& bill) {
    return b.db->write([&](database::Tx& tx) {
        return payments::record_bill_payment(tx, bill.direction, bill.customer_id, bill.supplier_id, bill.date,
                                             bill.amount, bill.mode, bill.table, bill.id, kNow);
    });
}

Status release(Books& b, const char* table, std::int64_t id) {
    return b.db->write([&](database::Tx& tx) { return payments::release_document_payments(tx, table, id); });
}

// Uses EXPECT, as ASSERT can't be used in a function that returns a value. With no payment it
// answers a null json instead of indexing an empty list.
json only_payment(Books& b) {
    const json list = b.ok("payments_list");
    EXPECT_EQ(list.size(), 1u);
    return list.empty() ? json() : list[0];
}

}  // namespace

TEST(BillPayments, ASalePaidByUpiRaisesAReceiptTiedToIt) {
    Books b;
    const std::int64_t c = add_customer(b, "Asha");
    const std::int64_t sale = insert_sale(b, {.customer_id = c, .invoice_no = "INV/26-27/0007", .total = 80000,
                                              .paid = 50000, .payment_mode = "upi"});
    ASSERT_TRUE(record(b, {"in", c, std::nullopt, "2026-05-10", 50000, "upi", "sales", sale}).ok());
    const json p = only_payment(b);
    EXPECT_EQ(p["direction"], "in");
    EXPECT_EQ(p["customer_id"], c);
    EXPECT_EQ(p["mode"], "upi");
    EXPECT_EQ(p["voucher_no"], "RCP/26-27/0001");
    EXPECT_EQ(p["doc_date"], "2026-05-10");
    EXPECT_EQ(p["amount"], 50000);
    EXPECT_EQ(p["reference_no"], nullptr);
    EXPECT_EQ(p["notes"], nullptr);
    EXPECT_EQ(p["created_at"], kNow);
    EXPECT_EQ(p["updated_at"], kNow);
    EXPECT_EQ(b.ok("payments_get", {{"id", p["id"]}})["settles"], "INV/26-27/0007");
    // The allocation names the bill by table and id, since a sale and a purchase may share an id.
    // It carries the same amount and time as the payment: the 50000 paid, not the 80000 billed.
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM payment_allocations WHERE payment_id = " + p["id"].dump() +
                      " AND document_table = 'sales' AND document_id = " + std::to_string(sale) +
                      " AND amount = 50000 AND created_at = " + std::to_string(kNow)),
              1);
}

TEST(BillPayments, IsReadOnlyThroughThePaymentCommands) {
    Books b;
    const std::int64_t c = add_customer(b, "Asha");
    const std::int64_t sale = insert_sale(b, {.customer_id = c, .invoice_no = "INV/26-27/0007", .total = 500});
    ASSERT_TRUE(record(b, {"in", c, std::nullopt, "2026-05-10", 500, "cash", "sales", sale}).ok());
    const json p = only_payment(b);
    const std::string refusal =
        "This payment was recorded with INV/26-27/0007. Correct or cancel that bill to change it.";
    // The input asks for 900 in place of 500; the read at the end shows that neither call changed
    // the row.
    EXPECT_EQ(b.refusal("payments_update", {{"id", p["id"]}, {"input", payment("in", "customer_id", c, 900)}}),
              refusal);
    EXPECT_EQ(b.refusal("payments_delete", {{"id", p["id"]}}), refusal);
    EXPECT_EQ(b.ok("payments_get", {{"id", p["id"]}}), p);
}

TEST(BillPayments, EachKindOfBillHasItsDirectionAndSeries) {
    Books b;
    const std::int64_t c = add_customer(b, "Asha");
    const std::int64_t s = add_supplier(b, "Bharat Pipes");
    struct Case {
        Bill bill;
        const char* number;
        const char* settles;
    };
    const std::int64_t ret =
        insert_sale(b, {.customer_id = c, .doc_type = "sale_return", .invoice_no = "CRN/26-27/0001"});
    const std::int64_t pur = insert_purchase(b, {.supplier_id = s, .voucher_no = "PUR/26-27/0004"});
    const std::int64_t pret =
        insert_purchase(b, {.supplier_id = s, .doc_type = "purchase_return", .voucher_no = "PRET/26-27/0001"});
    const std::int64_t old =
        insert_sale(b, {.customer_id = c, .invoice_no = "INV/25-26/0900", .doc_date = "2026-03-31"});
    // Numbers follow direction, not party: the refund to a customer and the payment to a supplier
    // both draw on PAY and get 0001 and 0002, so the order of the cases matters. Money in from a
    // supplier starts RCP at 0001.
    const Case cases[] = {
        {{"out", c, std::nullopt, "2026-05-10", 200, "cash", "sales", ret}, "PAY/26-27/0001", "CRN/26-27/0001"},
        {{"out", std::nullopt, s, "2026-05-10", 300, "credit", "purchases", pur}, "PAY/26-27/0002", "PUR/26-27/0004"},
        {{"in", std::nullopt, s, "2026-05-10", 400, "bank", "purchases", pret}, "RCP/26-27/0001", "PRET/26-27/0001"},
        // A bill of the previous financial year takes its payment number from that year's series.
        {{"in", c, std::nullopt, "2026-03-31", 500, "cash", "sales", old}, "RCP/25-26/0001", "INV/25-26/0900"},
    };
    for (const auto& k : cases) {
        // Stops at the first failure, since a missed payment would shift the numbers after it.
        ASSERT_TRUE(record(b, k.bill).ok()) << k.number;
        const json p = b.ok("payments_list", {{"search", k.number}});
        ASSERT_EQ(p.size(), 1u) << k.number;
        EXPECT_EQ(p[0]["direction"], k.bill.direction);
        EXPECT_EQ(p[0]["settles"], k.settles);
        EXPECT_EQ(p[0]["doc_date"], k.bill.date);
    }
}

TEST(BillPayments, TheBillsModeIsKeptOnlyWhenItIsAPaymentMode) {
    const std::pair<std::optional<std::string>, const char*> cases[] = {
        {"upi", "upi"},     {"card", "card"},   {"cheque", "cheque"}, {"bank", "bank"},   {"cash", "cash"},
        {"UPI", "cash"},    {"mixed", "cash"},  {"credit", "cash"},   {" upi", "cash"},   {"", "cash"},
        {std::nullopt, "cash"},
    };
    // The match is exact: "UPI" and " upi" fall back to cash just as "credit" and an absent mode
    // do.
    for (const auto& [bill_mode, mode] : cases)
        EXPECT_EQ(payments::bill_payment_mode(bill_mode), mode) << bill_mode.value_or("(none)");
    // Through the service: a purchase marked "credit" with money paid on it.
    Books b;
    const std::int64_t s = add_supplier(b, "Bharat Pipes");
    const std::int64_t pur = insert_purchase(b, {.supplier_id = s, .voucher_no = "PUR/26-27/0001", .paid = 100});
    ASSERT_TRUE(record(b, {"out", std::nullopt, s, "2026-05-10", 100, "credit", "purchases", pur}).ok());
    EXPECT_EQ(only_payment(b)["mode"], "cash");
}

TEST(BillPayments, ReleasingAPaidSaleDeletesItsPaymentAndKeepsTheNumberUsed) {
    Books b;
    const std::int64_t c = add_customer(b, "Asha");
    const std::int64_t sale =
        insert_sale(b, {.customer_id = c, .invoice_no = "INV/26-27/0001", .total = 900, .paid = 900});
    ASSERT_TRUE(record(b, {"in", c, std::nullopt, "2026-05-10", 900, "cash", "sales", sale}).ok());
    EXPECT_EQ(b.ok("customer_outstanding", {{"id", c}}), 0);
    const json p = only_payment(b);
    ASSERT_TRUE(release(b, "sales", sale).ok());
    b.exec("UPDATE sales SET status = 'cancelled' WHERE id = " + std::to_string(sale));
    EXPECT_EQ(b.ok("payments_get", {{"id", p["id"]}}), nullptr);
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM payment_allocations"), 0);
    // The payment row stays, marked deleted, while its allocation is removed outright.
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM payments WHERE deleted_at IS NOT NULL AND deleted_at = updated_at"), 1);
    // The bill and its money leave the balance together.
    EXPECT_EQ(b.ok("customer_outstanding", {{"id", c}}), 0);
    // 0001 stays spent although its payment is deleted, so the next receipt is 0002.
    EXPECT_EQ(b.ok("payments_record", {{"input", payment("in", "customer_id", c, 5)}})["voucher_no"], "RCP/26-27/0002");
    // Releasing again, or a bill that paid nothing, changes nothing.
    EXPECT_TRUE(release(b, "sales", sale).ok());
    EXPECT_TRUE(release(b, "purchases", sale).ok());
    // The one live payment is the receipt of 5 recorded above, which neither release touched.
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM payments WHERE deleted_at IS NULL"), 1);
}

TEST(BillPayments, ReleaseIsRefusedWhenThePaymentAlsoSettlesAnotherBill) {
    Books b;
    const std::int64_t c = add_customer(b, "Asha");
    const std::int64_t first = insert_sale(b, {.customer_id = c, .invoice_no = "INV/26-27/0001", .total = 900});
    const std::int64_t second = insert_sale(b, {.customer_id = c, .invoice_no = "INV/26-27/0002", .total = 900});
    // Two payments on the first bill; the later one has since been applied to the second bill too.
    ASSERT_TRUE(record(b, {"in", c, std::nullopt, "2026-05-10", 300, "cash", "sales", first}).ok());
    ASSERT_TRUE(record(b, {"in", c, std::nullopt, "2026-05-10", 600, "cash", "sales", first}).ok());
    // The highest id is the later payment, the one of 600.
    const std::int64_t shared = b.count("SELECT MAX(id) FROM payments");
    b.exec("INSERT INTO payment_allocations (payment_id, document_table, document_id, amount, created_at) VALUES (" +
           std::to_string(shared) + ", 'sales', " + std::to_string(second) + ", 100, 1)");
    // The payment of 300 settles this bill alone, but the one of 600 also carries 100 for the
    // second bill, and that refuses the whole release.
    const Status s = release(b, "sales", first);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().display(), payments::kAppliedElsewhereMessage);
    // The payment deleted before the refusal comes back with the rollback.
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM payments WHERE deleted_at IS NULL"), 2);
    // Two allocations came with the payments and one was inserted by hand; a release kept halfway
    // would leave fewer.
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM payment_allocations"), 3);
}

TEST(BillPayments, RollsBackWithTheBill) {
    Books b;
    const std::int64_t c = add_customer(b, "Asha");
    const std::int64_t sale = insert_sale(b, {.customer_id = c, .invoice_no = "INV/26-27/0001", .total = 900});
    const Status s = b.db->write([&](database::Tx& tx) -> Status {
        FV_CHECK(payments::record_bill_payment(tx, "in", c, std::nullopt, "2026-05-10", 900, std::nullopt, "sales",
                                               sale, kNow));
        return AppError::message("a later step of the bill failed");
    });
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM payments"), 0);
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM payment_allocations"), 0);
    // The counter goes back too, so a number taken by a failed bill is free for the next one,
    // unlike that of a released payment.
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM document_sequences"), 0);
}
