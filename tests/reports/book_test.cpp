// One hand-worked month of a registered shop in Maharashtra (state 27), made through the
// commands, and every report's figures worked out by hand from the vouchers below.
//
//   02 May  INV/0001  Asha Traders (27, registered)   1 Hammer @ 1,000.00      CGST 90 + SGST 90   1,180.00
//   03 May  INV/0002  Bharat Hardware (24, registered) 2 Hammer @ 1,000.00     IGST 360            2,360.00
//   04 May  INV/0003  Chetan (29, unregistered)        2 Hammer @ 50,000.00    IGST 18,000        1,18,000.00
//   05 May  INV/0004  Chetan                           1 Hammer @ 84,746.00    IGST 15,254.28     1,00,000.00
//                                                      (1,00,000.28 rounded off by -0.28)
//   07 May  INV/0006  Asha Traders, cancelled          1 Hammer @ 1,000.00
//   08 May  EXP/0001  expense to Landlord              1,000.00 + tax 180.00
//   09 May  INV/0005  walk-in                          1 Hammer @ 1,000.00 (18 %) + 1 Seed packet @ 500.00 (0 %)
//                                                      CGST 90 + SGST 90                   1,680.00, paid in full
//   10 May  RCP/0001  Asha Traders pays 1,180.00: settled to exactly 0
//   12 May  RCP/0002  Dev pays 500.00 with nothing billed: an advance
//   20 May  CRN/0001  Chetan returns 1 Hammer of INV/0003 @ 50,000.00   IGST 9,000           59,000.00
//   05 Jun  INV/0007  Bharat Hardware, after the period 1 Hammer @ 1,000.00                   1,180.00
//   09 May  PUR/0001  Western Tools (GSTIN)            10 Nail box @ 200.00    CGST 180 + SGST 180  2,360.00
//   11 May  PUR/0002  Naresh (no GSTIN, unregistered)   5 Nail box @ 200.00    no GST               1,000.00
//   15 May  PRET/0001 Western Tools, against PUR/0001    2 Nail box @ 200.00    CGST 36 + SGST 36      472.00
//
// Hammers cost 300.00 each (100 in opening stock), seed packets 10.00 (10 in stock); the nail
// boxes bought are never sold, so nothing bought changes what the sales cost.
#include <fmt/format.h>

#include "reports/support.hpp"

namespace ferovanta::reports_test {
namespace {

const json kMay = {{"from", "2026-05-01"}, {"to", "2026-05-31"}};

struct ReportHandWorkedBook : ::testing::Test {
    Books b;
    std::int64_t hammer = 0, seeds = 0, washer = 0;
    std::int64_t asha = 0, bharat = 0, chetan = 0, dev = 0;
    std::vector<std::string> inv;  // invoice numbers in the order above, [0] = INV/0001
    std::int64_t nails = 0, western = 0, naresh = 0;
    std::string credit_note, expense, receipt_asha, receipt_dev;
    std::vector<std::string> bills;  // PUR/0001, PUR/0002, PRET/0001

    void SetUp() override {
        b.ok("company_update", {{"input",
                                 {{"name", "Ferovanta Hardware"},
                                  {"gstin", "27AAPFU0939F1ZV"},
                                  {"gst_registration", "regular"}}}});
        const std::int64_t piece = base_unit(b);
        hammer = new_product(b, "Hammer",
                             {{"tax_rate_id", tax_rate_id(b, 1800)}, {"opening_stock", 100000},
                              {"opening_stock_rate", 30000}});
        seeds = new_product(b, "Seed packet",
                            {{"tax_rate_id", tax_rate_id(b, 0)}, {"opening_stock", 10000}, {"opening_stock_rate", 1000},
                             {"reorder_level", 20000}});
        washer = new_product(b, "Washer", {{"reorder_level", 5000}});  // no stock at all
        asha = new_customer(b, "Asha Traders", {{"gstin", "27AAACG1234K1ZT"}});
        bharat = new_customer(b, "Bharat Hardware", {{"gstin", "24AAACR5055K1ZD"}});
        chetan = new_customer(b, "Chetan", {{"state_code", "29"}, {"gst_registration", "unregistered"}});
        dev = new_customer(b, "Dev");

        auto hammers = [&](std::int64_t qty, std::int64_t rate) { return json::array({line(hammer, piece, qty, rate)}); };
        inv.push_back(number_of(sell(b, "2026-05-02", hammers(1000, 100000), asha)));
        inv.push_back(number_of(sell(b, "2026-05-03", hammers(2000, 100000), bharat)));
        const json big = sell(b, "2026-05-04", hammers(2000, 5000000), chetan);
        inv.push_back(number_of(big));
        const json at_limit = sell(b, "2026-05-05", hammers(1000, 8474600), chetan);
        EXPECT_EQ(at_limit["total"], 10000000);
        inv.push_back(number_of(at_limit));
        const json counter = sell(b, "2026-05-09",
                                  json::array({line(hammer, piece, 1000, 100000), line(seeds, piece, 1000, 50000)}));
        inv.push_back(number_of(counter));
        const json cancelled = sell(b, "2026-05-07", hammers(1000, 100000), asha);
        b.ok("sales_cancel", {{"id", id_of(cancelled)}, {"reason", "typed twice"}});
        inv.push_back(number_of(cancelled));
        inv.push_back(number_of(sell(b, "2026-06-05", hammers(1000, 100000), bharat)));
        credit_note = number_of(
            sell(b, "2026-05-20", hammers(1000, 5000000), chetan, {{"original_id", id_of(big)}}));
        expense = spend(b, 100000, 18000, "2026-05-08", "Landlord").value("voucher_no", std::string());
        receipt_asha = receive(b, asha, 118000, "2026-05-10").value("voucher_no", std::string());
        receipt_dev = receive(b, dev, 50000, "2026-05-12").value("voucher_no", std::string());

        nails = new_product(b, "Nail box", {{"tax_rate_id", tax_rate_id(b, 1800)}});
        western = b.ok("suppliers_create", {{"input", {{"name", "Western Tools"}, {"gstin", "27AAACW4321K1ZB"}}}})
                      .value("id", std::int64_t{0});
        naresh = b.ok("suppliers_create",
                      {{"input", {{"name", "Naresh"}, {"state_code", "27"}, {"gst_registration", "unregistered"}}}})
                     .value("id", std::int64_t{0});
        auto boxes = [&](std::int64_t qty, std::int64_t rate) { return json::array({line(nails, piece, qty, rate)}); };
        const json bill = b.ok("purchases_create", {{"input",
                                                     {{"supplier_id", western},
                                                      {"doc_date", "2026-05-09"},
                                                      {"supplier_invoice_no", "WT-77"},
                                                      {"items", boxes(10000, 20000)}}}});
        bills.push_back(bill.value("voucher_no", std::string()));
        bills.push_back(b.ok("purchases_create", {{"input",
                                                   {{"supplier_id", naresh},
                                                    {"doc_date", "2026-05-11"},
                                                    {"items", boxes(5000, 20000)}}}})
                            .value("voucher_no", std::string()));
        bills.push_back(b.ok("purchase_returns_create", {{"input",
                                                          {{"supplier_id", western},
                                                           {"original_id", id_of(bill)},
                                                           {"doc_date", "2026-05-15"},
                                                           {"items", boxes(2000, 20000)}}}})
                            .value("voucher_no", std::string()));
    }
};

TEST_F(ReportHandWorkedBook, SalesRegisterListsTheMonthsLiveInvoicesOnly) {
    const json got = b.ok("report_sales_register", kMay);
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
    EXPECT_EQ(got, want) << got.dump(1);
    EXPECT_EQ(inv[0], "INV/26-27/0001");
    // The invoice after the period is in the open-ended register.
    EXPECT_EQ(b.ok("report_sales_register", {{"from", "2026-05-01"}}).back()["voucher_no"], inv[6]);
}

TEST_F(ReportHandWorkedBook, GstSummaryAndProfitOfTheMonth) {
    // Output: taxable 1,000 + 2,000 + 1,00,000 + 84,746 + 1,500 - 50,000 (the credit note).
    const json gst = b.ok("report_gst_summary", kMay);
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

TEST_F(ReportHandWorkedBook, DayBookOfTheMonth) {
    const json got = b.ok("report_daybook", kMay);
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

TEST_F(ReportHandWorkedBook, ReceivablesAndTheDashboardAgree) {
    // Asha is settled to 0 and left out; Dev's advance stays, negative.
    const json got = b.ok("report_receivables");
    const json want = json::array({
        {{"party_id", bharat}, {"name", "Bharat Hardware"}, {"phone", nullptr}, {"outstanding", 236000 + 118000}},
        {{"party_id", chetan}, {"name", "Chetan"}, {"phone", nullptr}, {"outstanding", 11800000 + 10000000 - 5900000}},
        {{"party_id", dev}, {"name", "Dev"}, {"phone", nullptr}, {"outstanding", -50000}},
    });
    EXPECT_EQ(got, want) << got.dump(1);
    std::int64_t total = 0;
    for (const auto& r : got) total += r["outstanding"].get<std::int64_t>();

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
    EXPECT_EQ(d["low_stock_count"], 2);  // the seed packets below 20, and the washer with no stock row
    EXPECT_EQ(d["trend"], json::parse(R"([{"date":"2026-05-02","sales":118000},{"date":"2026-05-03","sales":236000},)"
                                      R"({"date":"2026-05-04","sales":11800000},{"date":"2026-05-05","sales":10000000},)"
                                      R"({"date":"2026-05-09","sales":168000}])"));
    // No upper date: the June invoice counts among the best sellers.
    EXPECT_EQ(d["top_products"], json::parse(R"([{"name":"Hammer","value":18974600},)"
                                             R"({"name":"Seed packet","value":50000}])"));
    const json payables = b.ok("report_payables");
    EXPECT_EQ(payables, json::parse(fmt::format(R"([{{"party_id":{},"name":"Naresh","phone":null,"outstanding":100000}},)"
                                                R"({{"party_id":{},"name":"Western Tools","phone":null,)"
                                                R"("outstanding":188800}}])",
                                                naresh, western)));
    EXPECT_EQ(d["payables"], 100000 + 188800);
}

TEST_F(ReportHandWorkedBook, PurchaseRegisterListsTheMonthsBillsOnly) {
    const json got = b.ok("report_purchase_register", kMay);
    const json want = json::array({
        {{"date", "2026-05-09"}, {"voucher_no", bills[0]}, {"party", "Western Tools"}, {"taxable", 200000},
         {"tax", 36000}, {"total", 236000}},
        {{"date", "2026-05-11"}, {"voucher_no", bills[1]}, {"party", "Naresh"}, {"taxable", 100000}, {"tax", 0},
         {"total", 100000}},
    });
    EXPECT_EQ(got, want) << got.dump(1);
    EXPECT_EQ(bills[0], "PUR/26-27/0001");
}

}  // namespace
}  // namespace ferovanta::reports_test
