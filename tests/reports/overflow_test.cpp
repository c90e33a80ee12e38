// Figures no real book reaches (the input caps keep vouchers far below them), written straight
// into the tables: the reports refuse them instead of answering a wrapped or rounded figure.
#include <fmt/format.h>

#include "reports/support.hpp"

namespace ferovanta::reports_test {
namespace {

struct Line {
    const char* doc_type;
    std::int64_t taxable, cost_price, base_quantity;
};

// One sale per line, all dated 2026-05-10.
void write_book(Books& b, const std::vector<Line>& lines) {
    const std::int64_t p = new_product(b, "Anvil");
    const std::int64_t unit = base_unit(b);
    int n = 0;
    for (const auto& l : lines) {
        ++n;
        b.exec(fmt::format("INSERT INTO sales (uuid, doc_type, invoice_no, doc_date, subtotal, total, created_at, "
                           "updated_at) VALUES ('s-{0}', '{1}', 'X/{0}', '2026-05-10', {2}, {2}, 1, 1);"
                           "INSERT INTO sale_items (uuid, sale_id, product_id, unit_id, quantity, base_quantity, "
                           "rate, cost_price, taxable_value, created_at) VALUES ('i-{0}', (SELECT MAX(id) FROM "
                           "sales), {3}, {4}, {5}, {5}, 0, {6}, {2}, 1);",
                           n, l.doc_type, l.taxable, p, unit, l.base_quantity, l.cost_price));
    }
}

constexpr std::int64_t kMax = INT64_MAX;

TEST(ReportOverflow, ProfitRefusesFiguresThatLeaveSixtyFourBits) {
    struct Case {
        const char* what;
        std::vector<Line> lines;
        std::string code, message_start;
    };
    const Case cases[] = {
        // Revenue near the limit less a negative cost (a credit note's cost) would pass it.
        {"difference",
         {{"sale", kMax - 500, 0, 1000}, {"sale_return", 0, 1000, 1000}},
         "MESSAGE",
         "The figures of this period are too large to add up."},
        {"difference below",
         {{"sale_return", kMax, 0, 1000}, {"sale", 0, 1000, 2000}},
         "MESSAGE",
         "The figures of this period are too large to add up."},
        // SQLite fails a SUM that overflows.
        {"sum", {{"sale", kMax - 10, 0, 1000}, {"sale", 20, 0, 1000}}, "DATABASE", "Database error: integer overflow"},
        // cost x quantity past 64 bits turns real in SQLite: refused, never rounded.
        {"product",
         {{"sale", 100, 9'000'000'000'000'000, 9'000'000}},
         "DATABASE",
         "Database error: Invalid column type Real at index: 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Books b;
        write_book(b, c.lines);
        const commands::Reply r = b.call("report_profit", {{"from", "2026-05-01"}});
        ASSERT_FALSE(r.ok) << r.value.dump();
        EXPECT_EQ(r.value["code"], c.code);
        EXPECT_EQ(r.value["message"].get<std::string>().rfind(c.message_start, 0), 0U) << r.value.dump();
    }
}

TEST(ReportOverflow, TheLargestFiguresThatFitAreAnswered) {
    Books b;
    write_book(b, {{"sale", kMax - 1000, 0, 1000}, {"sale_return", 0, 1000, 1000}});
    EXPECT_EQ(b.ok("report_profit").dump(),
              json({{"revenue", kMax - 1000}, {"cogs", -1000}, {"gross_profit", kMax}}).dump());
}

}  // namespace
}  // namespace ferovanta::reports_test
