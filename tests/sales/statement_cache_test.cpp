// The connection keeps the statements of the busiest writes prepared: once warm, a voucher of the
// same shape prepares nothing again.
#include <gtest/gtest.h>

#include <functional>

#include "sales/support.hpp"

namespace ferovanta::sales_test {
namespace {

std::uint64_t prepared(Books& b) {
    auto guard = b.db->lock();
    return guard->statements_prepared();
}

struct Case {
    const char* what;
    std::function<void(Books&, std::int64_t customer, std::int64_t first, std::int64_t second)> run;
};

TEST(StatementCache, TheBusiestWritesPrepareNothingOnceWarm) {
    const auto invoice = [](Books& b, std::int64_t customer, std::int64_t p1, std::int64_t p2) {
        json input = sale(json::array({line(p1, base_unit(b), 2000, 15000), line(p2, base_unit(b), 1000, 9900)}));
        input["customer_id"] = customer;
        input["paid_amount"] = 10000;
        input["payment_mode"] = "upi";
        return b.ok("sales_create", {{"input", input}}).value("id", std::int64_t{0});
    };
    const Case cases[] = {
        {"an invoice with a customer and a payment",
         [&](Books& b, std::int64_t c, std::int64_t p1, std::int64_t p2) { invoice(b, c, p1, p2); }},
        {"a credit note against an invoice",
         [&](Books& b, std::int64_t c, std::int64_t p1, std::int64_t p2) {
             const std::int64_t original = invoice(b, c, p1, p2);
             json input = sale(json::array({line(p1, base_unit(b), 1000, 15000)}));
             input["customer_id"] = c;
             input["original_id"] = original;
             b.ok("sale_returns_create", {{"input", input}});
         }},
        {"a corrected invoice",
         [&](Books& b, std::int64_t c, std::int64_t p1, std::int64_t p2) {
             const std::int64_t original = invoice(b, c, p1, p2);
             json input = sale(json::array({line(p2, base_unit(b), 3000, 9900)}));
             input["customer_id"] = c;
             b.ok("sales_revise", {{"id", original}, {"input", input}});
         }},
        {"a cancelled invoice",
         [&](Books& b, std::int64_t c, std::int64_t p1, std::int64_t p2) {
             b.ok("sales_cancel", {{"id", invoice(b, c, p1, p2)}, {"reason", "wrong rate"}});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Books b;
        const std::int64_t customer = new_customer(b, "Asha");
        const std::int64_t p1 = new_product(b, "Hinge", {{"opening_stock", 100000}});
        const std::int64_t p2 = new_product(b, "Bolt", {{"opening_stock", 100000}});
        // The first voucher of a year inserts its number sequence and the second updates it, and
        // only a product that has movements is checked for back-dating: two runs meet every
        // statement.
        c.run(b, customer, p1, p2);
        c.run(b, customer, p1, p2);
        const std::uint64_t warm = prepared(b);
        c.run(b, customer, p1, p2);
        EXPECT_EQ(prepared(b), warm);
    }
}

}  // namespace
}  // namespace ferovanta::sales_test
