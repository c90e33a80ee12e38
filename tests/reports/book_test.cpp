// Every report's figures of the hand-worked book (reports/hand_book.hpp), worked out by hand.
#include <fmt/format.h>

#include "reports/hand_book.hpp"

namespace ferovanta::reports_test {
namespace {

// Adds nothing to the shared fixture; it gives these tests a suite name of their own. The book
// `b`, the party ids and the voucher numbers used below come from HandWorkedBook.
struct ReportHandWorkedBook : HandWorkedBook {};

// `inv` holds voucher numbers in the order the fixture keeps them. inv[5] is expected nowhere in
// the month's list, and inv[6] falls after May.
TEST_F(ReportHandWorkedBook, SalesRegisterListsTheMonthsLiveInvoicesOnly) {
    const json got = b.ok("report_sales_register", kMay);
    // Amounts are in paise and the rows must come in this order. A total need not be taxable plus
    // tax: for inv[3] that sum is 10000028, and the invoice total is rounded to 10000000.
    const json want = json::array({
        {{"date", "2026-05-02"}, {"voucher_no", inv[0]}, {"party", "Asha Traders"}, {"taxable", 100000}, {"tax", 18000},
         {"total", 118000}},
        {{"date", "2026-05-03"}, {"voucher_no", inv[1]}, {"party", "Bharat Hardware"}, {"taxable", 200000},
         {"tax", 36000}, {"total", 236000}},
        {{"date", "2026-05-04"}, {"voucher_no", inv[2]}, {"party", "Chetan"}, {"taxable", 10000000}, {"tax", 1800000},
         {"total", 11800000}},
        {{"date", "2026-05-05"}, {"voucher_no", inv[3]}, {"party", "Chetan"}, {"taxable", 8474600}, {"tax", 1525428},
         {"total", 10000000}},
        {{"date", "2026-05-09"}, {"voucher_no", inv[4]}, {"party", "Walk-in"}, {"taxable", 150000}, {"tax", 18000},
         {"total", 168000}},
    });
    // The answer is printed on failure, because a mismatch in so long a list is hard to find
    // otherwise.
    EXPECT_EQ(got, want) << got.dump(1);
    // One number is spelled out, since the rows above only compare the answer with the fixture's
    // own values.
    EXPECT_EQ(inv[0], "INV/26-27/0001");
    // The invoice after the period is in the open-ended register.
    EXPECT_EQ(b.ok("report_sales_register", {{"from", "2026-05-01"}}).back()["voucher_no"], inv[6]);
}

// The credit note lowers May's output and the debit note lowers its input. Revenue equals
// output_taxable, so GST is no part of the profit: 13924600 - 181000 = 13743600.
TEST_F(ReportHandWorkedBook, GstSummaryAndProfitOfTheMonth) {
    // Output: taxable 1,000 + 2,000 + 1,00,000 + 84,746 + 1,500 - 50,000 (the credit note).
    const json gst = b.ok("report_gst_summary", kMay);
    // Comparing dumped text checks the order of the keys as well as the figures. output_taxable
    // already includes the 50000 of nil-rated goods. CGST and SGST are 9000 each from Asha's
    // invoice and the walk-in's, while the other invoices carry IGST. Naresh's bill has no tax and
    // adds nothing to input_taxable.
    EXPECT_EQ(gst.dump(), json({{"output_taxable", 13924600},
                                {"output_nil_taxable", 50000},
                                {"output_cgst", 18000},
                                {"output_sgst", 18000},
                                {"output_igst", 36000 + 1800000 + 1525428 - 900000},
                                {"input_taxable", 200000 - 40000},
                                {"input_cgst", 18000 - 3600},
                                {"input_sgst", 18000 - 3600},
                                {"input_igst", 0}})
                              .dump());
    // Cost: seven hammers out at 300.00, one back, and one seed packet at 10.00.
    EXPECT_EQ(b.ok("report_profit", kMay).dump(),
              json({{"revenue", 13924600}, {"cogs", 7 * 30000 - 30000 + 1000}, {"gross_profit", 13924600 - 181000}})
                  .dump());
    // June holds only the late invoice.
    EXPECT_EQ(b.ok("report_profit", {{"from", "2026-06-01"}})["gross_profit"], 100000 - 30000);
}

// `value` is the document's amount, while `inflow` and `outflow` are money that moved with it. A
// credit sale therefore shows 0 in both, and Asha's payment appears later as a receipt of its own.
// The walk-in's sale was paid at once, so its 168000 of inflow sits on the sale's row.
TEST_F(ReportHandWorkedBook, DayBookOfTheMonth) {
    const json got = b.ok("report_daybook", kMay);
    // Order counts: on 9 May the purchase stands before the sale. Returns carry positive values,
    // and only doc_type tells their direction. bills[2] is the debit note, not a third bill.
    const json want = json::array({
        {{"date", "2026-05-02"}, {"doc_type", "Sale"}, {"reference", inv[0]}, {"party", "Asha Traders"},
         {"value", 118000}, {"inflow", 0}, {"outflow", 0}},
        {{"date", "2026-05-03"}, {"doc_type", "Sale"}, {"reference", inv[1]}, {"party", "Bharat Hardware"},
         {"value", 236000}, {"inflow", 0}, {"outflow", 0}},
        {{"date", "2026-05-04"}, {"doc_type", "Sale"}, {"reference", inv[2]}, {"party", "Chetan"},
         {"value", 11800000}, {"inflow", 0}, {"outflow", 0}},
        {{"date", "2026-05-05"}, {"doc_type", "Sale"}, {"reference", inv[3]}, {"party", "Chetan"},
         {"value", 10000000}, {"inflow", 0}, {"outflow", 0}},
        {{"date", "2026-05-08"}, {"doc_type", "Expense"}, {"reference", expense}, {"party", "Landlord"},
         {"value", 118000}, {"inflow", 0}, {"outflow", 118000}},
        {{"date", "2026-05-09"}, {"doc_type", "Purchase"}, {"reference", bills[0]}, {"party", "Western Tools"},
         {"value", 236000}, {"inflow", 0}, {"outflow", 0}},
        {{"date", "2026-05-09"}, {"doc_type", "Sale"}, {"reference", inv[4]}, {"party", "Walk-in"},
         {"value", 168000}, {"inflow", 168000}, {"outflow", 0}},
        {{"date", "2026-05-10"}, {"doc_type", "Receipt"}, {"reference", receipt_asha}, {"party", "Asha Traders"},
         {"value", 118000}, {"inflow", 118000}, {"outflow", 0}},
        {{"date", "2026-05-11"}, {"doc_type", "Purchase"}, {"reference", bills[1]}, {"party", "Naresh"},
         {"value", 100000}, {"inflow", 0}, {"outflow", 0}},
        {{"date", "2026-05-12"}, {"doc_type", "Receipt"}, {"reference", receipt_dev}, {"party", "Dev"},
         {"value", 50000}, {"inflow", 50000}, {"outflow", 0}},
        {{"date", "2026-05-15"}, {"doc_type", "Purchase Return"}, {"reference", bills[2]}, {"party", "Western Tools"},
         {"value", 47200}, {"inflow", 0}, {"outflow", 0}},
        {{"date", "2026-05-20"}, {"doc_type", "Sale Return"}, {"reference", credit_note}, {"party", "Chetan"},
         {"value", 5900000}, {"inflow", 0}, {"outflow", 0}},
    });
    EXPECT_EQ(got, want) << got.dump(1);
}

// The lists of balances take no period, whereas the dashboard's sales and purchases are bounded by
// the dates sent. The two must still give the same totals for money owed.
TEST_F(ReportHandWorkedBook, ReceivablesAndTheDashboardAgree) {
    // Asha is settled to 0 and left out; Dev's advance stays, negative.
    const json got = b.ok("report_receivables");
    // Rows are in order of name. Chetan owes two invoices less the credit note: 11800000 +
    // 10000000 - 5900000 = 15900000.
    const json want = json::array({
        {{"party_id", bharat}, {"name", "Bharat Hardware"}, {"phone", nullptr}, {"outstanding", 236000 + 118000}},
        {{"party_id", chetan}, {"name", "Chetan"}, {"phone", nullptr}, {"outstanding", 11800000 + 10000000 - 5900000}},
        {{"party_id", dev}, {"name", "Dev"}, {"phone", nullptr}, {"outstanding", -50000}},
    });
    EXPECT_EQ(got, want) << got.dump(1);
    // Dev's advance is summed with its sign, so the dashboard must show 16204000 net, not the
    // 16254000 owed by the other two.
    std::int64_t total = 0;
    for (const auto& r : got) total += r["outstanding"].get<std::int64_t>();

    // Today is set in the middle of the month on purpose: 9 May has both a sale and a purchase,
    // while later vouchers must stay out of the day and month figures.
    const json d = b.ok("dashboard_summary",
                        {{"today", "2026-05-09"}, {"month_start", "2026-05-01"}, {"trend_from", "2026-04-26"}});
    EXPECT_EQ(d["receivables"], total);
    EXPECT_EQ(d["today_sales"], 168000);
    EXPECT_EQ(d["month_sales"], 118000 + 236000 + 11800000 + 10000000 + 168000);
    EXPECT_EQ(d["today_purchases"], 236000);
    EXPECT_EQ(d["month_purchases"], 236000);  // Naresh's bill is after today, the debit note never counts
    // 93 hammers (100 - 8 sold + 1 back) at 300.00, 9 seed packets at 10.00, and 13 nail boxes at
    // 200.00 (the GST of a registered supplier is not part of the cost).
    EXPECT_EQ(d["stock_value"], 93 * 30000 + 9 * 1000 + 13 * 20000);
    // The stock figures follow the stock as it stands now, not as of `today`: the hammers already
    // reflect June's sale and the return of 20 May.
    EXPECT_EQ(d["low_stock_count"], 2);  // the seed packets below 20, and the washer with no stock row
    // The trend starts on 26 April, but days without a sale get no entry, so the first one is 2
    // May.
    EXPECT_EQ(d["trend"], json::parse(R"([{"date":"2026-05-02","sales":118000},{"date":"2026-05-03","sales":236000},)"
                                      R"({"date":"2026-05-04","sales":11800000},{"date":"2026-05-05","sales":10000000},)"
                                      R"({"date":"2026-05-09","sales":168000}])"));
    // The month's hammers (1,000 + 2,000 + 1,00,000 + 84,746 + 1,000) without June's invoice.
    EXPECT_EQ(d["top_products"], json::parse(R"([{"name":"Hammer","value":18874600},)"
                                             R"({"name":"Seed packet","value":50000}])"));
    // The doubled braces below are how fmt writes a literal brace; only the two party ids are
    // filled in. Western Tools is owed its bill less the debit note: 236000 - 47200 = 188800.
    const json payables = b.ok("report_payables");
    EXPECT_EQ(payables, json::parse(fmt::format(R"([{{"party_id":{},"name":"Naresh","phone":null,"outstanding":100000}},)"
                                                R"({{"party_id":{},"name":"Western Tools","phone":null,)"
                                                R"("outstanding":188800}}])",
                                                naresh, western)));
    // Naresh's bill of 11 May counts here although it is after `today` and missing from
    // month_purchases, because balances are not cut off at that date.
    EXPECT_EQ(d["payables"], 100000 + 188800);
}

// The debit note of 15 May lies inside the period, yet it must not appear: returns reach the GST
// summary and the day book, not this register.
TEST_F(ReportHandWorkedBook, PurchaseRegisterListsTheMonthsBillsOnly) {
    const json got = b.ok("report_purchase_register", kMay);
    // Naresh's bill is listed even though its tax is 0, unlike in the GST summary, where it leaves
    // input_taxable unchanged.
    const json want = json::array({
        {{"date", "2026-05-09"}, {"voucher_no", bills[0]}, {"party", "Western Tools"}, {"taxable", 200000},
         {"tax", 36000}, {"total", 236000}},
        {{"date", "2026-05-11"}, {"voucher_no", bills[1]}, {"party", "Naresh"}, {"taxable", 100000}, {"tax", 0},
         {"total", 100000}},
    });
    EXPECT_EQ(got, want) << got.dump(1);
    // Pins the format of the number itself, which the comparison with `bills` cannot do.
    EXPECT_EQ(bills[0], "PUR/26-27/0001");
}

}  // namespace
}  // namespace ferovanta::reports_test
