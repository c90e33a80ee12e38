// The reports' edge cases, each on the smallest book that shows it.
#include <algorithm>

#include "reports/support.hpp"

namespace ferovanta::reports_test {
namespace {

// Runs report and dashboard commands against small books and compares the answers with figures
// worked out by hand. Each test enters its vouchers first, through the same commands a shop uses,
// and then reads the reports back; one test also changes a table directly. The fixture serves the
// tests that need a product taxed at 18 %, while the later tests build their own book. Money is in
// hundredths, quantities in thousandths and tax rates in hundredths of a percent, so 1000 at
// 100000 with rate 1800 is one unit at 1,000.00 and comes to 118000.
struct ReportShop : ::testing::Test {
    Books b;
    std::int64_t piece = 0, hammer = 0;
    // GoogleTest makes a new fixture for each test and runs this before the body, so no voucher
    // carries over between tests. hammers() depends on both ids being set here.
    void SetUp() override {
        piece = base_unit(b);
        hammer = new_product(b, "Hammer", {{"tax_rate_id", tax_rate_id(b, 1800)}});
    }
    // The rate is before tax: hammers(1000, 10000) is one hammer at 100.00, which bills 10000 +
    // 1800 = 11800.
    json hammers(std::int64_t qty, std::int64_t rate) { return json::array({line(hammer, piece, qty, rate)}); }
};

TEST_F(ReportShop, DayBookMoneyIsWhatChangedHands) {
    const json walk_in = sell(b, "2026-05-10", hammers(1000, 100000));
    const std::int64_t ravi = new_customer(b, "Ravi");
    // The part payment gets a Receipt row of its own, so the sale's row must show an inflow of 0;
    // otherwise the same 50000 would be counted twice. The walk-in sale has no such row and
    // carries its full 118000 itself.
    const json named = sell(b, "2026-05-10", hammers(1000, 100000), ravi, {{"paid_amount", 50000}});
    spend(b, 100000, 18000, "2026-05-10", "Electrician");
    const json got = b.ok("report_daybook");
    // An ASSERT rather than an EXPECT, because the lines below index rows 0 to 3 and must not run
    // on a shorter answer.
    ASSERT_EQ(got.size(), 4U) << got.dump(1);
    // Within the day: Expense, Receipt, then the two sales.
    EXPECT_EQ(column(got, "doc_type"), (std::vector<std::string>{"Expense", "Receipt", "Sale", "Sale"}));
    EXPECT_EQ(got[0]["party"], "Electrician");
    EXPECT_EQ(got[0]["value"], 118000);
    EXPECT_EQ(got[0]["outflow"], 118000);
    EXPECT_EQ(got[1]["party"], "Ravi");
    EXPECT_EQ(got[1]["value"], 50000);
    EXPECT_EQ(got[1]["inflow"], 50000);
    // Two sales on one day come in the engine's order: compared as a set.
    std::vector<json> sales = {got[2], got[3]};
    // "Ravi" sorts before "Walk-in", which fixes sales[0] as the part-paid bill and sales[1] as
    // the counter sale.
    std::sort(sales.begin(), sales.end(), [](const json& l, const json& r) { return l["party"] < r["party"]; });
    EXPECT_EQ(sales[0], json({{"date", "2026-05-10"}, {"doc_type", "Sale"}, {"reference", number_of(named)},
                              {"party", "Ravi"}, {"value", 118000}, {"inflow", 0}, {"outflow", 0}}));
    EXPECT_EQ(sales[1], json({{"date", "2026-05-10"}, {"doc_type", "Sale"}, {"reference", number_of(walk_in)},
                              {"party", "Walk-in"}, {"value", 118000}, {"inflow", 118000}, {"outflow", 0}}));
}

TEST_F(ReportShop, AWalkInCreditNoteIsMoneyOutAndARefundToACustomerIsItsOwnRow) {
    const json counter = sell(b, "2026-05-10", hammers(2000, 10000));
    // original_id turns the sale into a credit note. It returns one of the two hammers, so 11800
    // of the 23600 goes back, and with no customer account to credit it shows as outflow on the
    // note's own row.
    sell(b, "2026-05-11", hammers(1000, 10000), std::nullopt, {{"original_id", id_of(counter)}});
    const std::int64_t ravi = new_customer(b, "Ravi");
    const json bill = sell(b, "2026-05-12", hammers(1000, 10000), ravi);
    // For a named customer the money paid back becomes a "Refund paid" row, and the credit note
    // itself stays at 0/0.
    sell(b, "2026-05-13", hammers(1000, 10000), ravi,
         {{"original_id", id_of(bill)}, {"paid_amount", 11800}, {"payment_mode", "cash"}});
    // Only the start is given, so the period is open at the end; the counter sale of 10 May falls
    // outside it.
    const json got = b.ok("report_daybook", {{"from", "2026-05-11"}});
    std::vector<std::string> summary;
    // Each row becomes one string, "date type party inflow/outflow", so a single comparison checks
    // the row order along with the figures.
    for (const auto& r : got)
        summary.push_back(r["date"].get<std::string>() + " " + r["doc_type"].get<std::string>() + " " +
                          r["party"].get<std::string>() + " " + std::to_string(r["inflow"].get<std::int64_t>()) + "/" +
                          std::to_string(r["outflow"].get<std::int64_t>()));
    EXPECT_EQ(summary, (std::vector<std::string>{"2026-05-11 Sale Return Walk-in 0/11800", "2026-05-12 Sale Ravi 0/0",
                                                 "2026-05-13 Refund paid Ravi 0/11800",
                                                 "2026-05-13 Sale Return Ravi 0/0"}));
}

TEST_F(ReportShop, CancelledDeletedAndReturnedVouchersStayOutOfTheRegisters) {
    const std::int64_t ravi = new_customer(b, "Ravi");
    const json kept = sell(b, "2026-05-10", hammers(1000, 10000), ravi);
    const json cancelled = sell(b, "2026-05-10", hammers(1000, 10000), ravi);
    b.ok("sales_cancel", {{"id", id_of(cancelled)}});
    const json deleted = sell(b, "2026-05-10", hammers(1000, 10000), ravi);
    b.ok("sales_delete", {{"id", id_of(deleted)}});
    // Dated a day after the invoice, so that a period starting on 11 May holds the return without
    // the sale it reverses.
    sell(b, "2026-05-11", hammers(1000, 10000), ravi, {{"original_id", id_of(kept)}});
    const json pay = receive(b, ravi, 500, "2026-05-12");
    b.ok("payments_delete", {{"id", id_of(pay)}});
    const json exp = spend(b, 700, 0, "2026-05-12", "Tea");
    b.ok("expenses_delete", {{"id", id_of(exp)}});

    // The three invoices share date, customer and amounts, so only the voucher number tells which
    // one is left. The credit note is not listed here, although the day book shows it.
    EXPECT_EQ(column(b.ok("report_sales_register"), "voucher_no"), std::vector<std::string>{number_of(kept)});
    EXPECT_EQ(column(b.ok("report_daybook"), "doc_type"), (std::vector<std::string>{"Sale", "Sale Return"}));
    // The invoice and its full return cancel out in the GST summary and the profit.
    const json gst = b.ok("report_gst_summary");
    for (const auto& [k, v] : gst.items()) EXPECT_EQ(v, 0) << k;
    EXPECT_EQ(b.ok("report_profit")["revenue"], 0);
    // The return alone in its period is negative.
    const json alone = b.ok("report_gst_summary", {{"from", "2026-05-11"}});
    EXPECT_EQ(alone["output_taxable"], -10000);
    // 18 % of 10000 is 1800, split equally into 900 CGST and 900 SGST, with the sign of the
    // return.
    EXPECT_EQ(alone["output_cgst"], -900);
    EXPECT_EQ(alone["output_sgst"], -900);
    // The bill of 11800 less its credit note of 11800 leaves 0, and a customer who owes nothing
    // gets no row.
    EXPECT_EQ(b.ok("report_receivables"), json::array());
}

TEST_F(ReportShop, ADeletedCustomerKeepsItsNameInTheRegisterAndDayBookButLeavesReceivables) {
    const std::int64_t gone = new_customer(b, "Gone Traders");
    sell(b, "2026-05-10", hammers(1000, 10000), gone);
    // The delete command refuses a customer with bills; books from before that rule can hold one.
    b.exec("UPDATE customers SET deleted_at = 1 WHERE id = " + std::to_string(gone));
    EXPECT_EQ(column(b.ok("report_sales_register"), "party"), std::vector<std::string>{"Gone Traders"});
    EXPECT_EQ(column(b.ok("report_daybook"), "party"), std::vector<std::string>{"Gone Traders"});
    EXPECT_EQ(b.ok("report_receivables"), json::array());
    // The bill of 11800 is still unpaid, so a 0 here shows that the dashboard leaves the customer
    // out just as the receivables report does.
    EXPECT_EQ(b.ok("dashboard_summary", {{"today", "2026-05-10"}, {"month_start", "2026-05-01"},
                                         {"trend_from", "2026-05-01"}})["receivables"],
              0);
}

TEST(ReportEdges, ReceivablesRunByNameWithoutRegardToCase) {
    Books b;
    const std::int64_t p = new_product(b, "Nail");
    // Created in reverse order, so rows in order of entry would fail. A plain byte comparison
    // would fail too, since it puts "Banana" before "apple".
    for (const char* name : {"cherry", "Banana", "apple"}) {
        const std::int64_t c = new_customer(b, name, {{"phone", std::string("98") + name[0]}});
        sell(b, "2026-05-10", json::array({line(p, base_unit(b), 1000, 10000)}), c);
    }
    const json got = b.ok("report_receivables");
    EXPECT_EQ(column(got, "name"), (std::vector<std::string>{"apple", "Banana", "cherry"}));
    EXPECT_EQ(keys_of(got[0]), (std::vector<std::string>{"party_id", "name", "phone", "outstanding"}));
    EXPECT_EQ(got[0]["phone"], "98a");
    EXPECT_EQ(got[0]["outstanding"], 10000);
}

// A line's cost is truncated on its own: 1.5 units at 3.33 cost 4.99, not 4.995.
TEST(ReportEdges, ProfitTruncatesEachLinesCost) {
    Books b;
    const std::int64_t p = new_product(b, "Rivet", {{"opening_stock", 10000}, {"opening_stock_rate", 333}});
    const std::int64_t c = new_customer(b, "Ravi");
    const json bill = sell(b, "2026-05-10", json::array({line(p, base_unit(b), 1500, 1000)}), c);
    sell(b, "2026-05-11", json::array({line(p, base_unit(b), 1500, 1000)}), c, {{"original_id", id_of(bill)}});
    // 1500 x 333 / 1000 is 499.5, cut to 499, and 1500 - 499 = 1001. Comparing the dumped text
    // also pins the order of the keys.
    EXPECT_EQ(b.ok("report_profit", {{"to", "2026-05-10"}}).dump(),
              R"({"revenue":1500,"cogs":499,"gross_profit":1001})");
    // The return's cost is cut towards zero as well. Rounding down would give -500, and the two
    // periods together would no longer come to 0.
    EXPECT_EQ(b.ok("report_profit", {{"from", "2026-05-11"}}).dump(),
              R"({"revenue":-1500,"cogs":-499,"gross_profit":-1001})");
    EXPECT_EQ(b.ok("report_profit").dump(), R"({"revenue":0,"cogs":0,"gross_profit":0})");
}

TEST(ReportEdges, DashboardStockTopProductsAndDates) {
    Books b;
    const std::int64_t piece = base_unit(b);
    std::vector<std::int64_t> products;
    for (int i = 1; i <= 6; ++i)
        products.push_back(new_product(b, "Item " + std::to_string(i),
                                       {{"opening_stock", 10000}, {"opening_stock_rate", 100 * i}}));
    // Item i sells i units at 10.00 this month; Item 1 is sold below zero.
    for (int i = 1; i <= 6; ++i)
        sell(b, "2026-05-1" + std::to_string(i - 1), json::array({line(products[i - 1], piece, i * 1000, 1000)}));
    // Twenty units at 0.01 take Item 1 from 9 to -11 but add only 20 to its sales, so its 1020
    // stays below Item 2's 2000.
    sell(b, "2026-05-15", json::array({line(products[0], piece, 20000, 1)}));
    new_product(b, "Reorder zero", {{"reorder_level", 0}});
    new_product(b, "Service", {{"reorder_level", 5000}, {"is_service", true}});
    new_product(b, "No stock row", {{"reorder_level", 5000}});

    const json d = b.ok("dashboard_summary",
                        {{"today", "2026-05-12"}, {"month_start", "2026-05-01"}, {"trend_from", "2026-05-11"}});
    // Five of six, largest first; the sale after today counts here.
    EXPECT_EQ(column(d["top_products"], "name"),
              (std::vector<std::string>{"Item 6", "Item 5", "Item 4", "Item 3", "Item 2"}));
    EXPECT_EQ(d["top_products"][0]["value"], 6000);
    // The trend is bounded on both sides: the sale of 10 May is before trend_from, and those from
    // 13 May on are after today.
    EXPECT_EQ(column(d["trend"], "date"), (std::vector<std::string>{"2026-05-11", "2026-05-12"}));
    // Unlike the best sellers, the month's sales stop at today, so only Items 1 to 3, sold on 10
    // to 12 May, count.
    EXPECT_EQ(d["month_sales"], 1000 + 2000 + 3000);
    // Item 1 is at -11 and adds nothing; Item i holds 10 - i at its cost.
    std::int64_t value = 0;
    // 1600 + 2100 + 2400 + 2500 + 2400 = 11000.
    for (int i = 2; i <= 6; ++i) value += (10 - i) * 100 * i;
    EXPECT_EQ(d["stock_value"], value);
    // Only "No stock row" counts. A reorder level of 0 and a service are both passed over, and
    // Item 1, though below zero, was given no level.
    EXPECT_EQ(d["low_stock_count"], 1);

    // trend_from after today: no trend; month_start after today: no month, yet best sellers since.
    const json late = b.ok("dashboard_summary",
                           {{"today", "2026-05-12"}, {"month_start", "2026-05-14"}, {"trend_from", "2026-05-13"}});
    EXPECT_EQ(late["trend"], json::array());
    EXPECT_EQ(late["month_sales"], 0);
    // From 14 May on, Item 6 sold 6000, Item 5 sold 5000 and Item 1 only the 20 of its second
    // sale.
    EXPECT_EQ(column(late["top_products"], "name"), (std::vector<std::string>{"Item 6", "Item 5", "Item 1"}));
}

TEST(ReportEdges, BestSellersStopAtTheEndOfTheMonth) {
    Books b;
    const std::int64_t piece = base_unit(b);
    std::vector<std::int64_t> p;
    for (const char* name : {"May late", "June", "December", "January"}) p.push_back(new_product(b, name));
    sell(b, "2026-05-31", json::array({line(p[0], piece, 1000, 100)}));
    // Nine units against one: if this sale leaked into May it would take first place there. The
    // January sale does the same for December, where the end of the month also crosses into a new
    // year.
    sell(b, "2026-06-01", json::array({line(p[1], piece, 9000, 100)}));
    sell(b, "2026-12-31", json::array({line(p[2], piece, 1000, 100)}));
    sell(b, "2027-01-01", json::array({line(p[3], piece, 9000, 100)}));
    const struct {
        const char* today;
        const char* month_start;
        std::vector<std::string> names;
    } cases[] = {
        // After today but within the month still counts; the next month's first day does not.
        {"2026-05-20", "2026-05-01", {"May late"}},
        {"2026-06-10", "2026-06-01", {"June"}},
        // A month that does not start on its first day ends with its month all the same.
        {"2026-05-20", "2026-05-15", {"May late"}},
        {"2026-12-05", "2026-12-01", {"December"}},
        // A start that is not a date keeps the old reading: everything on or after it.
        {"2026-12-05", "2026-12", {"January", "December"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.month_start);
        const json d = b.ok("dashboard_summary", {{"today", c.today}, {"month_start", c.month_start}, {"trend_from", c.today}});
        EXPECT_EQ(column(d["top_products"], "name"), c.names);
    }
}

TEST(ReportEdges, ACreditNoteTodayLeavesTheDashboardsSalesAlone) {
    Books b;
    const std::int64_t p = new_product(b, "Nail");
    const json bill = sell(b, "2026-05-10", json::array({line(p, base_unit(b), 2000, 10000)}));
    const json dates = {{"today", "2026-05-10"}, {"month_start", "2026-05-01"}, {"trend_from", "2026-05-01"}};
    const json before = b.ok("dashboard_summary", dates);
    const json note = sell(b, "2026-05-10", json::array({line(p, base_unit(b), 1000, 10000)}), std::nullopt,
                           {{"original_id", id_of(bill)}});
    const json after = b.ok("dashboard_summary", dates);
    // The note has the same date as the bill, so any figure that subtracted returns would differ
    // from the one read before it.
    for (const char* k : {"today_sales", "month_sales", "trend", "top_products"}) EXPECT_EQ(after[k], before[k]) << k;
    // A cancelled invoice drops out of every sales figure.
    b.ok("sales_cancel", {{"id", id_of(note)}});
    b.ok("sales_cancel", {{"id", id_of(bill)}});
    const json cancelled = b.ok("dashboard_summary", dates);
    EXPECT_EQ(cancelled["today_sales"], 0);
    // A day without sales is missing from the trend rather than listed with 0.
    EXPECT_EQ(cancelled["trend"], json::array());
    EXPECT_EQ(cancelled["top_products"], json::array());
}

}  // namespace
}  // namespace ferovanta::reports_test
