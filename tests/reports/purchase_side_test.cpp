// The purchase side of the reports: the purchase register, the GST input figures, payables, the
// day book's purchase and supplier-payment rows and the dashboard's purchases. The bills are
// written as rows, with the figures the purchase commands store; suppliers and payments go
// through their commands.
#include <fmt/format.h>

#include "reports/support.hpp"

namespace ferovanta::reports_test {
namespace {

struct Bill {
    const char* doc_type;
    std::optional<std::int64_t> supplier;
    const char* voucher_no;
    const char* date;
    std::int64_t subtotal, cgst, sgst, igst, paid;
    const char* status = "confirmed";
};

std::int64_t write_bill(Books& b, const Bill& p) {
    const std::int64_t total = p.subtotal + p.cgst + p.sgst + p.igst;
    b.exec(fmt::format("INSERT INTO purchases (uuid, doc_type, supplier_id, voucher_no, doc_date, subtotal, "
                       "cgst_amount, sgst_amount, igst_amount, total, paid_amount, status, created_at, updated_at) "
                       "VALUES (lower(hex(randomblob(16))), '{}', {}, '{}', '{}', {}, {}, {}, {}, {}, {}, '{}', 1, 1)",
                       p.doc_type, p.supplier ? std::to_string(*p.supplier) : "NULL", p.voucher_no, p.date,
                       p.subtotal, p.cgst, p.sgst, p.igst, total, p.paid, p.status));
    return b.count("SELECT MAX(id) FROM purchases");
}

std::int64_t new_supplier(Books& b, const std::string& name, json extra = json::object()) {
    json input = {{"name", name}};
    for (auto it = extra.begin(); it != extra.end(); ++it) input[it.key()] = it.value();
    return b.ok("suppliers_create", {{"input", input}}).value("id", std::int64_t{0});
}

json pay_supplier(Books& b, const std::string& direction, std::int64_t supplier, std::int64_t amount,
                  const std::string& date) {
    return b.ok("payments_record", {{"input",
                                     {{"direction", direction},
                                      {"supplier_id", supplier},
                                      {"doc_date", date},
                                      {"amount", amount},
                                      {"mode", "bank"}}}});
}

struct ReportPurchaseSide : ::testing::Test {
    Books b;
    std::int64_t gupta = 0, naresh = 0, blank = 0;
    std::string payment, refund;
    void SetUp() override {
        gupta = new_supplier(b, "Gupta Wholesale", {{"gstin", "27AAACG1234K1ZT"}, {"phone", "9820000001"}});
        naresh = new_supplier(b, "Naresh", {{"gst_registration", "unregistered"}});
        blank = new_supplier(b, "blank gstin traders");
        // A GSTIN of spaces only: written as a row, as the form would store it as none.
        b.exec(fmt::format("UPDATE suppliers SET gstin = '   ' WHERE id = {}", blank));
        write_bill(b, {"purchase", gupta, "PUR/1", "2026-05-09", 200000, 18000, 18000, 0, 0});
        write_bill(b, {"purchase_return", gupta, "DBN/1", "2026-05-15", 40000, 3600, 3600, 0, 0});
        write_bill(b, {"purchase", naresh, "PUR/2", "2026-05-11", 50000, 0, 0, 0, 0});
        write_bill(b, {"purchase", std::nullopt, "PUR/3", "2026-05-11", 30000, 2700, 2700, 0, 35400});
        write_bill(b, {"purchase", gupta, "PUR/4", "2026-05-12", 100000, 9000, 9000, 0, 0, "cancelled"});
        write_bill(b, {"purchase", blank, "PUR/5", "2026-05-13", 10000, 900, 900, 0, 0});
        const std::int64_t deleted = write_bill(b, {"purchase", gupta, "PUR/6", "2026-05-14", 70000, 0, 0, 0, 0});
        b.exec(fmt::format("UPDATE purchases SET deleted_at = 2 WHERE id = {}", deleted));
        write_bill(b, {"purchase", gupta, "PUR/7", "2026-06-02", 10000, 0, 0, 1800, 0});
        payment = pay_supplier(b, "out", gupta, 100000, "2026-05-16").value("voucher_no", std::string());
        refund = pay_supplier(b, "in", gupta, 5000, "2026-05-17").value("voucher_no", std::string());
    }
};

TEST_F(ReportPurchaseSide, PurchaseRegisterListsLiveBillsOnly) {
    const json got = b.ok("report_purchase_register", {{"from", "2026-05-01"}, {"to", "2026-05-31"}});
    const json want = json::array({
        {{"date", "2026-05-09"}, {"voucher_no", "PUR/1"}, {"party", "Gupta Wholesale"}, {"taxable", 200000},
         {"tax", 36000}, {"total", 236000}},
        {{"date", "2026-05-11"}, {"voucher_no", "PUR/2"}, {"party", "Naresh"}, {"taxable", 50000}, {"tax", 0},
         {"total", 50000}},
        {{"date", "2026-05-11"}, {"voucher_no", "PUR/3"}, {"party", nullptr}, {"taxable", 30000}, {"tax", 5400},
         {"total", 35400}},
        {{"date", "2026-05-13"}, {"voucher_no", "PUR/5"}, {"party", "blank gstin traders"}, {"taxable", 10000},
         {"tax", 1800}, {"total", 11800}},
    });
    EXPECT_EQ(got, want) << got.dump(1);
}

TEST_F(ReportPurchaseSide, GstInputCountsBillsFromSuppliersWithAGstinLessTheirDebitNotes) {
    const json gst = b.ok("report_gst_summary", {{"from", "2026-05-01"}, {"to", "2026-05-31"}});
    EXPECT_EQ(gst["input_taxable"], 200000 - 40000);
    EXPECT_EQ(gst["input_cgst"], 18000 - 3600);
    EXPECT_EQ(gst["input_sgst"], 18000 - 3600);
    EXPECT_EQ(gst["input_igst"], 0);
    EXPECT_EQ(gst["output_taxable"], 0);
    EXPECT_EQ(b.ok("report_gst_summary", {{"from", "2026-06-01"}})["input_igst"], 1800);
    // Purchases are no part of the profit.
    EXPECT_EQ(b.ok("report_profit").dump(), R"({"revenue":0,"cogs":0,"gross_profit":0})");
}

TEST_F(ReportPurchaseSide, PayablesAndTheDashboardAgree) {
    // Gupta: 2,360 - 472 + 118 (June) - 1,000 paid + 50 refunded.
    const json got = b.ok("report_payables");
    const json want = json::array({
        {{"party_id", blank}, {"name", "blank gstin traders"}, {"phone", nullptr}, {"outstanding", 11800}},
        {{"party_id", gupta}, {"name", "Gupta Wholesale"}, {"phone", "9820000001"},
         {"outstanding", 236000 - 47200 + 11800 - 100000 + 5000}},
        {{"party_id", naresh}, {"name", "Naresh"}, {"phone", nullptr}, {"outstanding", 50000}},
    });
    EXPECT_EQ(got, want) << got.dump(1);
    const json d = b.ok("dashboard_summary",
                        {{"today", "2026-05-11"}, {"month_start", "2026-05-01"}, {"trend_from", "2026-05-01"}});
    EXPECT_EQ(d["payables"], 11800 + 105600 + 50000);
    EXPECT_EQ(d["today_purchases"], 50000 + 35400);
    EXPECT_EQ(d["month_purchases"], 236000 + 50000 + 35400);
    EXPECT_EQ(d["today_sales"], 0);
}

TEST_F(ReportPurchaseSide, DayBookPurchasesCarryNoMoneyOfTheirOwn) {
    const json got = b.ok("report_daybook", {{"from", "2026-05-01"}, {"to", "2026-05-31"}});
    std::vector<std::string> rows;
    for (const auto& r : got)
        rows.push_back(fmt::format("{} {} {} {} {} {}/{}", r["date"].get<std::string>(), r["doc_type"].get<std::string>(),
                                   r["reference"].get<std::string>(),
                                   r["party"].is_null() ? "-" : r["party"].get<std::string>(),
                                   r["value"].get<std::int64_t>(), r["inflow"].get<std::int64_t>(),
                                   r["outflow"].get<std::int64_t>()));
    // Two purchases of 11 May come in the engine's order.
    ASSERT_EQ(rows.size(), 7U);
    std::sort(rows.begin() + 1, rows.begin() + 3);
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "2026-05-09 Purchase PUR/1 Gupta Wholesale 236000 0/0",
                        "2026-05-11 Purchase PUR/2 Naresh 50000 0/0",
                        "2026-05-11 Purchase PUR/3 - 35400 0/0",
                        "2026-05-13 Purchase PUR/5 blank gstin traders 11800 0/0",
                        "2026-05-15 Purchase Return DBN/1 Gupta Wholesale 47200 0/0",
                        "2026-05-16 Payment " + payment + " Gupta Wholesale 100000 0/100000",
                        "2026-05-17 Refund received " + refund + " Gupta Wholesale 5000 5000/0",
                    }));
}

}  // namespace
}  // namespace ferovanta::reports_test
