/*
 * Checks the balance a customer owes or a supplier is owed: opening balance, plus vouchers, less
 * payments. The tests seed parties and vouchers through the support helpers, record payments
 * through the real command, then read the balance back through the outstanding commands. States
 * such as a cancelled voucher are set by raw SQL on the same Books, so each later expectation
 * builds on the steps above it. Amounts are whole hundredths of a rupee.
 */
#include <gtest/gtest.h>

#include <string>

#include "database/db.hpp"
#include "payments/support.hpp"
#include "services/payments/outstanding.hpp"

using namespace ferovanta;
using json = nlohmann::ordered_json;
using namespace ferovanta::test_support;
namespace payments = services::payments;

namespace {

// The command replies with a bare number. The typed get throws on null or an object, so a changed
// reply shape fails the test instead of reading as zero.
std::int64_t customer_balance(Books& b, std::int64_t id) {
    return b.ok("customer_outstanding", {{"id", id}}).get<std::int64_t>();
}
std::int64_t supplier_balance(Books& b, std::int64_t id) {
    return b.ok("supplier_outstanding", {{"id", id}}).get<std::int64_t>();
}

}  // namespace

TEST(Outstanding, ExpressionsAreTheSharedText) {
    // Whitespace counts here, as the text is compared character by character. The surrounding
    // query must alias customers as c, because both subqueries refer to c.id. SUM over no rows
    // gives NULL, and without COALESCE that NULL would swallow the opening balance too.
    EXPECT_EQ(payments::CUSTOMER_OUTSTANDING_SQL,
              "(c.opening_balance\n"
              "    + COALESCE((SELECT SUM(CASE WHEN doc_type = 'sale' THEN total WHEN doc_type = 'sale_return' THEN "
              "-total ELSE 0 END)\n"
              "                FROM sales WHERE customer_id = c.id AND deleted_at IS NULL AND status <> 'cancelled'), "
              "0)\n"
              "    - COALESCE((SELECT SUM(CASE WHEN direction = 'in' THEN amount ELSE -amount END)\n"
              "                FROM payments WHERE customer_id = c.id AND deleted_at IS NULL), 0))");
    // Mirrors the customer text with the payment signs turned round: here money out lowers what is
    // owed and money in raises it. The outer alias must be s.
    EXPECT_EQ(payments::SUPPLIER_OUTSTANDING_SQL,
              "(s.opening_balance\n"
              "    + COALESCE((SELECT SUM(CASE WHEN doc_type = 'purchase' THEN total WHEN doc_type = "
              "'purchase_return' THEN -total ELSE 0 END)\n"
              "                FROM purchases WHERE supplier_id = s.id AND deleted_at IS NULL AND status <> "
              "'cancelled'), 0)\n"
              "    - COALESCE((SELECT SUM(CASE WHEN direction = 'out' THEN amount ELSE -amount END)\n"
              "                FROM payments WHERE supplier_id = s.id AND deleted_at IS NULL), 0))");
}

TEST(Outstanding, CustomerInvoiceReceiptCancelAndDelete) {
    Books b;
    const std::int64_t c = add_customer(b, "Asha", 30000);
    const std::int64_t inv = insert_sale(b, {.customer_id = c, .invoice_no = "INV/26-27/0001", .total = 90000,
                                             .paid = 12345});  // the voucher's own paid amount is not read
    const json receipt = b.ok("payments_record", {{"input", payment("in", "customer_id", c, 70000)}});
    // 30000 + 90000 - 70000 = 50000. Had the voucher's 12345 been counted, this would be 37655.
    EXPECT_EQ(customer_balance(b, c), 50000);
    b.exec("UPDATE sales SET status = 'cancelled' WHERE id = " + std::to_string(inv));
    // Cancelling the invoice does not cancel its receipt: 30000 - 70000 = -40000, so the customer
    // is now in credit.
    EXPECT_EQ(customer_balance(b, c), -40000);
    b.ok("payments_delete", {{"id", receipt["id"]}});
    EXPECT_EQ(customer_balance(b, c), 30000);
}

TEST(Outstanding, CustomerCreditNotesRefundsAndWhatDoesNotCount) {
    Books b;
    const std::int64_t c = add_customer(b, "Asha");
    const std::int64_t other = add_customer(b, "Other");
    insert_sale(b, {.customer_id = c, .invoice_no = "INV/26-27/0001", .total = 100000});
    insert_sale(b, {.customer_id = c, .doc_type = "sale_return", .invoice_no = "CRN/26-27/0001", .total = 20000});
    EXPECT_EQ(customer_balance(b, c), 80000);
    b.ok("payments_record", {{"input", payment("out", "customer_id", c, 20000)}});  // refund paid
    // A refund gives the customer's money back, so it adds to the balance: 80000 + 20000 = 100000.
    EXPECT_EQ(customer_balance(b, c), 100000);
    // Future-dated bills count at once; deleted ones, walk-in ones and other customers' never.
    insert_sale(b, {.customer_id = c, .invoice_no = "INV/99-00/0001", .doc_date = "2099-06-01", .total = 5});
    const std::int64_t gone = insert_sale(b, {.customer_id = c, .invoice_no = "INV/26-27/0002", .total = 777});
    // The expression tests deleted_at only for NULL, so any value marks the row as deleted.
    b.exec("UPDATE sales SET deleted_at = 9 WHERE id = " + std::to_string(gone));
    insert_sale(b, {.invoice_no = "INV/26-27/0003", .total = 999, .paid = 999});
    insert_sale(b, {.customer_id = other, .invoice_no = "INV/26-27/0004", .total = 888});
    // Only the future bill's 5 is added to 100000. The amounts left out all differ, so a wrong
    // total points to the row that leaked in.
    EXPECT_EQ(customer_balance(b, c), 100005);
    EXPECT_EQ(customer_balance(b, other), 888);
}

TEST(Outstanding, SupplierPurchaseDebitNotePaymentAndRefund) {
    Books b;
    const std::int64_t s = add_supplier(b, "Bharat Pipes");
    insert_purchase(b, {.supplier_id = s, .voucher_no = "PUR/26-27/0001", .total = 90000});
    insert_purchase(b,
                    {.supplier_id = s, .doc_type = "purchase_return", .voucher_no = "PRET/26-27/0001", .total = 10000});
    b.ok("payments_record", {{"input", payment("out", "supplier_id", s, 50000)}});
    // 90000 bought - 10000 returned - 50000 paid = 30000.
    EXPECT_EQ(supplier_balance(b, s), 30000);
    b.ok("payments_record", {{"input", payment("in", "supplier_id", s, 5000)}});  // refund received
    EXPECT_EQ(supplier_balance(b, s), 35000);
    // A total of 1 is enough: if the cancelled purchase counted, the balance would be 35001.
    const std::int64_t cancelled = insert_purchase(b, {.supplier_id = s, .voucher_no = "PUR/26-27/0002", .total = 1});
    b.exec("UPDATE purchases SET status = 'cancelled' WHERE id = " + std::to_string(cancelled));
    EXPECT_EQ(supplier_balance(b, s), 35000);
}

TEST(Outstanding, PartiesWithoutVouchersMissingAndDeleted) {
    Books b;
    const std::int64_t c = add_customer(b, "Advance", -25000);
    const std::int64_t s = add_supplier(b, "Owed", 40000);
    EXPECT_EQ(customer_balance(b, c), -25000);
    EXPECT_EQ(supplier_balance(b, s), 40000);
    // An id with no row answers zero, not null or an error.
    EXPECT_EQ(customer_balance(b, 4040), 0);
    EXPECT_EQ(supplier_balance(b, 4040), 0);
    b.exec("UPDATE customers SET deleted_at = 1, is_active = 0 WHERE id = " + std::to_string(c));
    // Soft deletion of the party leaves its balance readable.
    EXPECT_EQ(customer_balance(b, c), -25000);
    // The two tables number their rows apart: a customer's payment is never a supplier's.
    ASSERT_EQ(c, s);
    // Equal ids give this check its force, hence the ASSERT before it. With different ids, a
    // payment matched by number alone to the wrong table would go unnoticed.
    b.ok("payments_record", {{"input", payment("in", "customer_id", c, 500)}});
    EXPECT_EQ(customer_balance(b, c), -25500);
    EXPECT_EQ(supplier_balance(b, s), 40000);
}

TEST(Outstanding, TheExpressionEmbedsInAReportQuery) {
    Books b;
    const std::int64_t a = add_customer(b, "Asha", 100);
    const std::int64_t z = add_customer(b, "Zeal", 0);
    insert_sale(b, {.customer_id = z, .invoice_no = "INV/26-27/0001", .total = 900});
    b.ok("payments_record", {{"input", payment("in", "customer_id", a, 40)}});
    // The expression sits inside an aggregate, so its subqueries run for each customer row before
    // the outer SUM adds the results.
    const std::string q = "SELECT SUM(" + std::string(payments::CUSTOMER_OUTSTANDING_SQL) +
                          ") FROM customers c WHERE c.deleted_at IS NULL";
    EXPECT_EQ(b.count(q), customer_balance(b, a) + customer_balance(b, z));
    // Asha 100 - 40 = 60 and Zeal 900 make 960. The fixed figure catches an error shared by both
    // sides of the comparison above.
    EXPECT_EQ(b.count(q), 960);
}

TEST(Outstanding, LargestAmountsStillSum) {
    Books b;
    // Every figure at its cap: the sums the balance makes stay far inside 64 bits.
    const std::int64_t max = 99'999'999'900;
    const std::int64_t c = add_customer(b, "Big", max);
    // Payments out add to a customer's balance, so three of them pile onto the opening figure
    // instead of cancelling it.
    for (int i = 0; i < 3; ++i) b.ok("payments_record", {{"input", payment("out", "customer_id", c, max)}});
    EXPECT_EQ(customer_balance(b, c), 4 * max);
    // The cap itself was accepted three times above; one unit more is refused.
    EXPECT_EQ(b.refusal("payments_record", {{"input", payment("out", "customer_id", c, max + 1)}}),
              "Amount can't be more than ₹99,99,99,999.00");
}
