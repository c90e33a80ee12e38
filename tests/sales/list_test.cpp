#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sales/support.hpp"

namespace ferovanta::sales_test {
namespace {

std::vector<std::int64_t> ids(const json& rows) {
    std::vector<std::int64_t> out;
    for (const auto& r : rows) out.push_back(r.value("id", std::int64_t{0}));
    return out;
}

struct Shelf {
    Books b;
    std::int64_t p = 0, asha = 0, may = 0, june_a = 0, june_b = 0, walk_in = 0, note = 0;

    std::int64_t issue(const std::string& date, std::optional<std::int64_t> customer) {
        json input = sale(json::array({line(p, base_unit(b), 1000, 100)}), date);
        if (customer) {
            input["customer_id"] = *customer;
            input["payment_mode"] = "credit";
        }
        return b.ok("sales_create", {{"input", input}}).value("id", std::int64_t{0});
    }

    Shelf() {
        p = new_product(b, "Chisel");
        asha = new_customer(b, "Asha Traders");
        may = issue("2026-05-01", asha);
        june_a = issue("2026-06-01", std::nullopt);
        june_b = issue("2026-06-01", asha);
        walk_in = issue("2026-04-15", std::nullopt);
        json r = sale(json::array({line(p, base_unit(b), 1000, 100)}), "2026-06-02");
        r["original_id"] = may;
        r["customer_id"] = asha;
        note = b.ok("sale_returns_create", {{"input", r}}).value("id", std::int64_t{0});
    }
};

TEST(SalesList, NewestFirstAndOneTypeEach) {
    Shelf s;
    EXPECT_EQ(ids(s.b.ok("sales_list", {{"search", nullptr}})),
              (std::vector<std::int64_t>{s.june_b, s.june_a, s.may, s.walk_in}));
    EXPECT_EQ(ids(s.b.ok("sale_returns_list", json::object())), (std::vector<std::int64_t>{s.note}));
    const json row = s.b.ok("sale_returns_list")[0];
    EXPECT_FALSE(row.contains("items"));
    EXPECT_EQ(row["original_invoice_no"], "INV/26-27/0001");
}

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
    EXPECT_EQ(ids(s.b.ok("sale_returns_list", {{"search", "INV"}})), (std::vector<std::int64_t>{}));
}

TEST(SalesList, CancelledShownDeletedHidden) {
    Shelf s;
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
    s.b.exec("UPDATE products SET name = 'Wood chisel', deleted_at = 5 WHERE id = " + std::to_string(s.p));
    s.b.exec("UPDATE customers SET deleted_at = 5 WHERE id = " + std::to_string(s.asha));
    const json got = s.b.ok("sales_get", {{"id", s.june_b}});
    EXPECT_EQ(got["customer_name"], "Asha Traders");
    EXPECT_EQ(got["items"][0]["product_name"], "Wood chisel");
    EXPECT_EQ(got["bill_discount_steps"], json::array());
    const json walk = s.b.ok("sales_get", {{"id", s.june_a}});
    EXPECT_EQ(walk["customer_id"], nullptr);
    EXPECT_EQ(walk["customer_name"], nullptr);
    const json note = s.b.ok("sales_get", {{"id", s.note}});
    EXPECT_EQ(note["doc_type"], "sale_return");
    EXPECT_EQ(note["original_doc_date"], "2026-05-01");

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
    s.b.exec("PRAGMA ignore_check_constraints = ON; UPDATE sales SET bill_discount_kind = 'flat' WHERE id = " +
             std::to_string(s.may) + "; PRAGMA ignore_check_constraints = OFF;");
    EXPECT_EQ(s.b.refusal("sales_get", {{"id", s.may}}), "Database error: unknown discount kind 'flat'");
    EXPECT_EQ(s.b.refusal("sales_list"), "Database error: unknown discount kind 'flat'");
}

}  // namespace
}  // namespace ferovanta::sales_test
