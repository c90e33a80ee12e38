// The report commands' arguments: what an empty book answers, how `from` and `to` bound a period
// exactly as sent, and the argument errors.
#include <sqlite3.h>

#include "reports/support.hpp"

namespace ferovanta::reports_test {
namespace {

const char* const kDated[] = {"report_sales_register", "report_purchase_register", "report_gst_summary",
                              "report_profit", "report_daybook"};

json dashboard_dates() {
    return {{"today", "2026-05-20"}, {"month_start", "2026-05-01"}, {"trend_from", "2026-05-07"}};
}

TEST(ReportCommands, AnEmptyBookAnswersZerosAndEmptyListsWithEveryKey) {
    Books b;
    for (const char* name : {"report_sales_register", "report_purchase_register", "report_daybook"}) {
        EXPECT_EQ(b.ok(name), json::array()) << name;
        EXPECT_EQ(b.ok(name, period("2026-04-01", "2027-03-31")), json::array()) << name;
    }
    EXPECT_EQ(b.ok("report_receivables"), json::array());
    EXPECT_EQ(b.ok("report_payables"), json::array());
    const json gst = b.ok("report_gst_summary");
    EXPECT_EQ(keys_of(gst), (std::vector<std::string>{"output_taxable", "output_nil_taxable", "output_cgst",
                                                      "output_sgst", "output_igst", "input_taxable", "input_cgst",
                                                      "input_sgst", "input_igst"}));
    for (const auto& [k, v] : gst.items()) EXPECT_EQ(v, 0) << k;
    EXPECT_EQ(b.ok("report_profit").dump(), R"({"revenue":0,"cogs":0,"gross_profit":0})");
    EXPECT_EQ(b.ok("dashboard_summary", dashboard_dates()).dump(),
              R"({"today_sales":0,"today_purchases":0,"month_sales":0,"month_purchases":0,"receivables":0,)"
              R"("payables":0,"stock_value":0,"low_stock_count":0,"trend":[],"top_products":[]})");
}

// Three walk-in invoices of 100.00 each and an expense on each of three days.
struct ReportThreeDays : ::testing::Test {
    Books b;
    void SetUp() override {
        const std::int64_t p = new_product(b, "Hinge");
        for (const char* d : {"2026-05-01", "2026-05-15", "2026-05-31"}) {
            sell(b, d, json::array({line(p, base_unit(b), 1000, 10000)}));
            spend(b, 5000, 0, d, "Porter");
        }
    }
};

// The period is passed on exactly as sent and compared as text, both ends inclusive: an empty
// text is a bound like any other, and neither end is trimmed nor read as a date.
TEST_F(ReportThreeDays, FromAndToBoundThePeriodAsText) {
    using D = std::vector<std::string>;
    const D all = {"2026-05-01", "2026-05-15", "2026-05-31"};
    struct Case {
        std::optional<std::string> from, to;
        D dates;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, all},
        {"2026-05-15", std::nullopt, {"2026-05-15", "2026-05-31"}},
        {std::nullopt, "2026-05-15", {"2026-05-01", "2026-05-15"}},
        {"2026-05-15", "2026-05-15", {"2026-05-15"}},
        {"2026-05-31", "2026-05-01", {}},
        {"", std::nullopt, all},
        {std::nullopt, "", {}},
        {"", "", {}},
        {" 2026-05-15", std::nullopt, all},  // not trimmed: a space sorts below every digit
        {"2026-5-1", std::nullopt, {}},      // not read as a date: "2026-5" sorts after "2026-05"
        {"garbage", std::nullopt, {}},
    };
    for (const auto& c : cases) {
        const json args = period(c.from, c.to);
        SCOPED_TRACE(args.dump());
        EXPECT_EQ(column(b.ok("report_sales_register", args), "date"), c.dates);
        D expected_daybook;
        for (const auto& d : c.dates) {
            expected_daybook.push_back(d + " Expense");
            expected_daybook.push_back(d + " Sale");
        }
        D daybook;
        for (const auto& r : b.ok("report_daybook", args))
            daybook.push_back(r["date"].get<std::string>() + " " + r["doc_type"].get<std::string>());
        EXPECT_EQ(daybook, expected_daybook);
        const auto n = static_cast<std::int64_t>(c.dates.size());
        EXPECT_EQ(b.ok("report_gst_summary", args)["output_taxable"], 10000 * n);
        EXPECT_EQ(b.ok("report_profit", args)["revenue"], 10000 * n);
        EXPECT_EQ(b.ok("report_purchase_register", args), json::array());
    }
}

TEST_F(ReportThreeDays, ArgumentsOfTheWrongTypeAreRefusedByTheDispatcher) {
    for (const char* name : kDated) {
        const std::string pre = std::string("invalid args `from` for command `") + name + "`: ";
        EXPECT_EQ(b.refusal(name, {{"from", 20260501}}), pre + "invalid type: integer `20260501`, expected a string");
        EXPECT_EQ(b.refusal(name, {{"to", json::array()}}),
                  std::string("invalid args `to` for command `") + name +
                      "`: invalid type: a sequence, expected a string");
        // JSON null leaves the side open; other keys are not read.
        EXPECT_EQ(b.ok(name, {{"from", nullptr}, {"to", nullptr}, {"limit", "x"}}), b.ok(name)) << name;
    }
    EXPECT_EQ(b.ok("report_receivables", {{"from", 5}}), json::array());
}

// Counts the statements the connection runs between two calls.
struct StatementCounter {
    Books& b;
    int count = 0;
    explicit StatementCounter(Books& books) : b(books) {
        auto r = b.db->read([&](database::Conn& c) -> Status {
            sqlite3_trace_v2(
                c.handle(), SQLITE_TRACE_STMT,
                [](unsigned, void* self, void*, void*) {
                    ++static_cast<StatementCounter*>(self)->count;
                    return 0;
                },
                this);
            return {};
        });
        EXPECT_TRUE(r.ok());
    }
    ~StatementCounter() {
        auto r = b.db->read([](database::Conn& c) -> Status {
            sqlite3_trace_v2(c.handle(), 0, nullptr, nullptr);
            return {};
        });
        EXPECT_TRUE(r.ok());
    }
};

TEST_F(ReportThreeDays, TheDashboardNeedsAllThreeDatesAndRunsNoQueryWithoutThem) {
    StatementCounter counter(b);
    const std::string pre = "invalid args `trend_from` for command `dashboard_summary`: ";
    EXPECT_EQ(b.refusal("dashboard_summary", {{"today", "2026-05-20"}, {"month_start", "2026-05-01"}}),
              pre + "command dashboard_summary missing required key trend_from");
    EXPECT_EQ(b.refusal("dashboard_summary",
                        {{"today", "2026-05-20"}, {"month_start", "2026-05-01"}, {"trend_from", nullptr}}),
              pre + "invalid type: null, expected a string");
    // The keys are read in order: the first bad one is the one named.
    EXPECT_EQ(b.refusal("dashboard_summary", {{"month_start", 1}}),
              "invalid args `today` for command `dashboard_summary`: command dashboard_summary missing required key "
              "today");
    EXPECT_EQ(counter.count, 0);
    // Dates are passed on untested: a malformed one simply matches nothing.
    const json d = b.ok("dashboard_summary", {{"today", "someday"}, {"month_start", ""}, {"trend_from", "x"}});
    EXPECT_EQ(d["today_sales"], 0);
    EXPECT_EQ(d["trend"], json::array());
    EXPECT_EQ(d["top_products"].size(), 1U);  // every sale is on or after ""
    EXPECT_EQ(counter.count, 10);
}

}  // namespace
}  // namespace ferovanta::reports_test
