// The purchase side of the reports: the purchase register, the GST input figures, payables, the
// day book's purchase and supplier-payment rows and the dashboard's purchases, on bills made
// through the purchase commands.
#include <fmt/format.h>

#include "reports/support.hpp"

namespace ferovanta::reports_test {
namespace {

// Creates a supplier through the command and answers its id, or 0 when the answer has none. Fields
// in `extra` are copied over the base input last, so one called `name` would replace the argument.
std::int64_t new_supplier(Books& b, const std::string& name, json extra = json::object()) {
    json input = {{"name", name}};
    for (auto it = extra.begin(); it != extra.end(); ++it) input[it.key()] = it.value();
    return b.ok("suppliers_create", {{"input", input}}).value("id", std::int64_t{0});
}

// A bill (or, with `original_id` in `extra`, a debit note) through the purchase commands.
json buy(Books& b, const std::string& date, json items, std::optional<std::int64_t> supplier,
         json extra = json::object()) {
    json input = {{"doc_date", date}, {"items", std::move(items)}};
    if (supplier) input["supplier_id"] = *supplier;
    for (auto it = extra.begin(); it != extra.end(); ++it) input[it.key()] = it.value();
    // Has to come after the merge, because `original_id` arrives through `extra`; its mere
    // presence, whatever the value, sends the input to the returns command.
    const bool is_return = input.contains("original_id");
    return b.ok(is_return ? "purchase_returns_create" : "purchases_create", {{"input", input}});
}

// Direction "out" is money paid to the supplier and "in" is money he gives back. The amount is in
// paise, so 100000 is the 1,000.00 of 16 May.
json pay_supplier(Books& b, const std::string& direction, std::int64_t supplier, std::int64_t amount,
                  const std::string& date) {
    return b.ok("payments_record", {{"input",
                                     {{"direction", direction},
                                      {"supplier_id", supplier},
                                      {"doc_date", date},
                                      {"amount", amount},
                                      {"mode", "bank"}}}});
}

std::string voucher_of(const json& row) { return row.value("voucher_no", std::string()); }

// Bills of 2026 at 18 % in Maharashtra (CGST + SGST), except Naresh's: he is not registered and
// charges no GST.
//   09 May  Gupta (GSTIN)       10 Pipe @ 200.00   2,000 + 180 + 180   2,360.00
//   11 May  Naresh (no GSTIN)    5 Pipe @ 100.00                         500.00
//   11 May  no supplier          3 Pipe @ 100.00    300 + 27 + 27        354.00, paid
//   12 May  Gupta, cancelled     5 Pipe @ 200.00
//   13 May  blank GSTIN traders  1 Pipe @ 100.00    100 + 9 + 9          118.00
//   14 May  Gupta, deleted       1 Pipe @ 100.00
//   15 May  Gupta debit note     2 Pipe @ 200.00    400 + 36 + 36        472.00
//   16 May  payment to Gupta 1,000.00; 17 May refund from Gupta 50.00
//   02 Jun  Gupta                1 Pipe @ 100.00    100 + 9 + 9          118.00
struct ReportPurchaseSide : ::testing::Test {
    Books b;
    std::int64_t gupta = 0, naresh = 0, blank = 0;
    std::vector<std::string> no;  // the voucher numbers above, in that order
    std::string payment, refund;
    void SetUp() override {
        // Set before any bill is made, so that bills from suppliers in state 27 split their tax
        // into CGST and SGST; the May summary expects no IGST.
        b.exec("UPDATE company_profile SET state_code = '27' WHERE id = 1");
        const std::int64_t piece = base_unit(b);
        const std::int64_t pipe = new_product(b, "Pipe", {{"tax_rate_id", tax_rate_id(b, 1800)}});
        // Quantities are thousandths and rates are paise: pipes(10000, 20000) is 10 pieces at
        // 200.00, or 200000 paise before tax.
        auto pipes = [&](std::int64_t qty, std::int64_t rate) { return json::array({line(pipe, piece, qty, rate)}); };
        gupta = new_supplier(b, "Gupta Wholesale", {{"gstin", "27AAACG1234K1ZT"}, {"phone", "9820000001"}});
        naresh = new_supplier(b, "Naresh", {{"state_code", "27"}, {"gst_registration", "unregistered"}});
        blank = new_supplier(b, "blank gstin traders", {{"state_code", "27"}});
        // A GSTIN of spaces only: the form stores none, older books may hold one.
        b.exec(fmt::format("UPDATE suppliers SET gstin = '   ' WHERE id = {}", blank));

        const json first = buy(b, "2026-05-09", pipes(10000, 20000), gupta);
        no.push_back(voucher_of(first));
        no.push_back(voucher_of(buy(b, "2026-05-11", pipes(5000, 10000), naresh)));
        // Paid on the spot in full: 300.00 plus 18 % is 354.00, sent as 35400.
        no.push_back(voucher_of(buy(b, "2026-05-11", pipes(3000, 10000), std::nullopt, {{"paid_amount", 35400}})));
        // Cancelled and deleted bills are still pushed to `no`, at index 3 and index 5. Leaving
        // one out would shift every later index and with it the voucher numbers the tests expect.
        const json cancelled = buy(b, "2026-05-12", pipes(5000, 20000), gupta);
        b.ok("purchases_cancel", {{"id", id_of(cancelled)}});
        no.push_back(voucher_of(cancelled));
        no.push_back(voucher_of(buy(b, "2026-05-13", pipes(1000, 10000), blank)));
        const json deleted = buy(b, "2026-05-14", pipes(1000, 10000), gupta);
        b.ok("purchases_delete", {{"id", id_of(deleted)}});
        no.push_back(voucher_of(deleted));
        no.push_back(voucher_of(buy(b, "2026-05-15", pipes(2000, 20000), gupta, {{"original_id", id_of(first)}})));
        no.push_back(voucher_of(buy(b, "2026-06-02", pipes(1000, 10000), gupta)));
        payment = pay_supplier(b, "out", gupta, 100000, "2026-05-16").value("voucher_no", std::string());
        refund = pay_supplier(b, "in", gupta, 5000, "2026-05-17").value("voucher_no", std::string());
    }
};

// Of the eight numbers in `no` the answer leaves out 3 (cancelled), 5 (deleted), 6 (the debit
// note) and 7 (June). The rows are ordered json, so their key order is compared as well.
TEST_F(ReportPurchaseSide, PurchaseRegisterListsLiveBillsOnly) {
    const json got = b.ok("report_purchase_register", {{"from", "2026-05-01"}, {"to", "2026-05-31"}});
    const json want = json::array({
        {{"date", "2026-05-09"}, {"voucher_no", no[0]}, {"party", "Gupta Wholesale"}, {"taxable", 200000},
         {"tax", 36000}, {"total", 236000}},
        {{"date", "2026-05-11"}, {"voucher_no", no[1]}, {"party", "Naresh"}, {"taxable", 50000}, {"tax", 0},
         {"total", 50000}},
        {{"date", "2026-05-11"}, {"voucher_no", no[2]}, {"party", nullptr}, {"taxable", 30000}, {"tax", 5400},
         {"total", 35400}},
        {{"date", "2026-05-13"}, {"voucher_no", no[4]}, {"party", "blank gstin traders"}, {"taxable", 10000},
         {"tax", 1800}, {"total", 11800}},
    });
    EXPECT_EQ(got, want) << got.dump(1);
}

TEST_F(ReportPurchaseSide, GstInputCountsBillsFromSuppliersWithAGstinLessTheirDebitNotes) {
    // The bill without a supplier and the one with a blank GSTIN carry 54.00 and 18.00 of tax, yet
    // add nothing here. That leaves the 9 May bill less its debit note: 1,600.00 taxable, and
    // 180.00 - 36.00, or 14400 paise, for each of CGST and SGST.
    const json gst = b.ok("report_gst_summary", {{"from", "2026-05-01"}, {"to", "2026-05-31"}});
    EXPECT_EQ(gst["input_taxable"], 200000 - 40000);
    EXPECT_EQ(gst["input_cgst"], 18000 - 3600);
    EXPECT_EQ(gst["input_sgst"], 18000 - 3600);
    EXPECT_EQ(gst["input_igst"], 0);
    EXPECT_EQ(gst["output_taxable"], 0);
    // With no `to` the period runs on from 1 June, which takes in the June bill alone: 9 % of
    // 100.00 is 900 paise.
    EXPECT_EQ(b.ok("report_gst_summary", {{"from", "2026-06-01"}})["input_cgst"], 900);
    // Purchases are no part of the profit.
    EXPECT_EQ(b.ok("report_profit").dump(), R"({"revenue":0,"cogs":0,"gross_profit":0})");
}

TEST_F(ReportPurchaseSide, PayablesAndTheDashboardAgree) {
    // Gupta: 2,360 - 472 + 118 (June) - 1,000 paid + 50 refunded.
    const json got = b.ok("report_payables");
    // Names sort without regard to case: in byte order "blank" would come after "Gupta" and
    // "Naresh". The bill without a supplier has no party to list and gets no row.
    const json want = json::array({
        {{"party_id", blank}, {"name", "blank gstin traders"}, {"phone", nullptr}, {"outstanding", 11800}},
        {{"party_id", gupta}, {"name", "Gupta Wholesale"}, {"phone", "9820000001"},
         {"outstanding", 236000 - 47200 + 11800 - 100000 + 5000}},
        {{"party_id", naresh}, {"name", "Naresh"}, {"phone", nullptr}, {"outstanding", 50000}},
    });
    EXPECT_EQ(got, want) << got.dump(1);
    const json d = b.ok("dashboard_summary",
                        {{"today", "2026-05-11"}, {"month_start", "2026-05-01"}, {"trend_from", "2026-05-01"}});
    // The sum of the three rows above, Gupta's being 105600. It is not cut at `today`: the bill of
    // 2 June is in it.
    EXPECT_EQ(d["payables"], 11800 + 105600 + 50000);
    EXPECT_EQ(d["today_purchases"], 50000 + 35400);
    // The month stops at `today`: the 13 May bill of 118.00 is left out although it lies in May.
    EXPECT_EQ(d["month_purchases"], 236000 + 50000 + 35400);
    EXPECT_EQ(d["today_sales"], 0);
}

// The bill paid at once shows 0/0 like the others. Money appears on the payment rows: outflow
// 100000 for the payment, inflow 5000 for the refund.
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
    // Rows 1 and 2 are the two bills of 11 May. The size assertion has to hold first, or these
    // iterators could run past the end. `want` is sorted over the same span, so either order
    // passes.
    std::sort(rows.begin() + 1, rows.begin() + 3);
    std::vector<std::string> want = {
        "2026-05-09 Purchase " + no[0] + " Gupta Wholesale 236000 0/0",
        "2026-05-11 Purchase " + no[1] + " Naresh 50000 0/0",
        "2026-05-11 Purchase " + no[2] + " - 35400 0/0",
        "2026-05-13 Purchase " + no[4] + " blank gstin traders 11800 0/0",
        "2026-05-15 Purchase Return " + no[6] + " Gupta Wholesale 47200 0/0",
        "2026-05-16 Payment " + payment + " Gupta Wholesale 100000 0/100000",
        "2026-05-17 Refund received " + refund + " Gupta Wholesale 5000 5000/0",
    };
    std::sort(want.begin() + 1, want.begin() + 3);
    EXPECT_EQ(rows, want);
}

}  // namespace
}  // namespace ferovanta::reports_test
