// Every dated statement reaches its rows through the date index of each voucher table it reads,
// so one month of a large book reads one month, not the whole book.
#include <regex>
#include <tuple>
#include <vector>

#include "reports/support.hpp"
#include "services/purchases/create.hpp"
#include "services/exports/gstr1.hpp"
#include "services/reports/queries.hpp"
#include "trade/posting.hpp"

namespace ferovanta::reports_test {
namespace {

namespace reports = services::reports;

std::string plan_of(Books& b, std::string_view sql, database::Params params) {
    auto r = b.db->read([&](database::Conn& c) {
        return c.query_all("EXPLAIN QUERY PLAN " + std::string(sql), std::move(params),
                           [](const database::Row& row) { return row.get<std::string>(3); });
    });
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().display());
    std::string plan;
    if (r.ok())
        for (const auto& line : r.value()) plan += line + "\n";
    return plan;
}

TEST(ReportPlans, DatedReportsSearchTheDateIndexes) {
    Books b;
    struct Case {
        const char* name;
        std::string sql;
        std::vector<std::string> searches;
    };
    const std::string range = " (doc_date>? AND doc_date<?)";
    const Case cases[] = {
        {"sales register", reports::sales_register_sql(), {"SEARCH s USING INDEX ix_sales_date" + range}},
        {"purchase register", reports::purchase_register_sql(), {"SEARCH p USING INDEX ix_purchases_date" + range}},
        {"day book",
         reports::daybook_sql(),
         {"SEARCH s USING INDEX ix_sales_date" + range, "SEARCH p USING INDEX ix_purchases_date" + range,
          "SEARCH pay USING INDEX ix_payments_date" + range, "SEARCH e USING INDEX ix_expenses_date" + range}},
        {"gst output",
         reports::gst_output_sql(),
         {"SEARCH s USING INDEX ix_sales_date" + range, "SEARCH i USING INDEX ix_sale_items_sale (sale_id=?)"}},
        {"gst input", reports::gst_input_sql(), {"SEARCH p USING INDEX ix_purchases_date" + range}},
        {"profit",
         reports::profit_sql(),
         {"SEARCH s USING INDEX ix_sales_date" + range, "SEARCH i USING INDEX ix_sale_items_sale (sale_id=?)"}},
    };
    // No voucher table or sale line is walked from end to end ("SCAN x", with or without an index).
    const std::regex whole_table(R"((^|\n)SCAN (s|p|pay|e|i|sales|purchases|sale_items)( |\n))");
    for (const auto& c : cases) {
        const std::string plan = plan_of(b, c.sql, {"2026-05-01", "2026-05-31"});
        for (const auto& s : c.searches) EXPECT_NE(plan.find(s), std::string::npos) << c.name << ": " << s << "\n" << plan;
        EXPECT_FALSE(std::regex_search(plan, whole_table)) << c.name << "\n" << plan;
    }
    const auto dashboard = reports::dashboard_dated_sql();
    ASSERT_EQ(dashboard.size(), 6U);
    for (std::size_t i = 0; i < dashboard.size(); ++i) {
        const std::string_view sql = dashboard[i];
        const bool two = sql.find("?2") != std::string_view::npos;
        const std::string plan =
            two ? plan_of(b, sql, {"2026-05-01", "2026-05-31"}) : plan_of(b, sql, {"2026-05-01"});
        EXPECT_NE(plan.find("USING INDEX ix_"), std::string::npos) << i << "\n" << plan;
        EXPECT_TRUE(plan.find("ix_sales_date") != std::string::npos ||
                    plan.find("ix_purchases_date") != std::string::npos)
            << i << "\n" << plan;
        EXPECT_FALSE(std::regex_search(plan, whole_table)) << i << "\n" << plan;
    }
}

// The duplicate checks of a new purchase bill read the key index, not every bill of the supplier
// or every posted invoice's payload.
TEST(ReportPlans, DuplicateBillChecksReadTheBillKeyIndex) {
    Books b;
    const std::string bill = plan_of(b, services::purchases::kEnteredSupplierBillSql, {std::int64_t{1}, "sb-7"});
    EXPECT_NE(bill.find("SEARCH purchases USING INDEX ix_purchases_supplier_bill (supplier_id=? AND "
                        "supplier_invoice_key=?)"),
              std::string::npos)
        << bill;
    const std::string resent = plan_of(b, trade::kPostedTwiceSql, {std::int64_t{1}, std::int64_t{2}, "sw-500"});
    // Each posted invoice's purchase is found by its id, each correction through its index.
    EXPECT_NE(resent.find("SEARCH bill USING INTEGER PRIMARY KEY (rowid=?)"), std::string::npos) << resent;
    EXPECT_NE(resent.find("idx_purchases_revised_from (revised_from_id=?)"), std::string::npos) << resent;
    const std::regex purchases_walked(R"((^|\n)SCAN (purchases|bill|p)( |\n|$))");
    for (const std::string& plan : {bill, resent}) EXPECT_FALSE(std::regex_search(plan, purchases_walked)) << plan;
}

// The year statements sort nothing the size of the period: the GSTR-1 sums read the period's
// lines in date order and leave the sums to the program, and the day book's branches each come
// in date order from their index, only one date's entries sorted by label, then merged.
TEST(ReportPlans, YearStatementsSortNoWholePeriod) {
    Books b;
    struct Case {
        const char* name;
        std::string sql;
        database::Params params;
        std::vector<std::string> has;
        std::vector<std::string> lacks;
        bool walks_parties = false;  // a balance is summed for every party (aliased s for suppliers)
    };
    const std::string range = " (doc_date>? AND doc_date<?)";
    const std::string lines = "SEARCH i USING INDEX ix_sale_items_sale (sale_id=?)";
    const std::string customer = "SEARCH c USING INTEGER PRIMARY KEY (rowid=?)";
    const Case cases[] = {
        {"hsn lines",
         services::exports::gstr1_hsn_lines_sql(),
         {"2026-05-01", "2026-05-31", 0},
         {"SEARCH s USING INDEX ix_sales_date" + range, lines, customer},
         {"TEMP B-TREE"}},
        {"b2cs lines",
         services::exports::gstr1_b2cs_lines_sql(),
         {"2026-05-01", "2026-05-31"},
         {"SEARCH s USING INDEX ix_sales_date" + range, lines, customer,
          "SEARCH o USING INTEGER PRIMARY KEY (rowid=?)", "SCALAR SUBQUERY"},
         {"TEMP B-TREE"}},
        {"hsn products",
         services::exports::gstr1_hsn_products_sql(),
         {},
         {"SCAN pr", "SEARCH u USING INTEGER PRIMARY KEY (rowid=?)"},
         {"TEMP B-TREE"}},
        {"day book",
         reports::daybook_sql(),
         {"2026-05-01", "2026-05-31"},
         {"MERGE (UNION ALL)", "SEARCH s USING INDEX ix_sales_date" + range,
          "SEARCH p USING INDEX ix_purchases_date" + range, "SEARCH pay USING INDEX ix_payments_date" + range,
          "SEARCH e USING INDEX ix_expenses_date" + range, "USE TEMP B-TREE FOR RIGHT PART OF ORDER BY"},
         {"USE TEMP B-TREE FOR ORDER BY"}},
        {"dashboard receivables",
         reports::dashboard_balance_sql()[0],
         {},
         {"SEARCH sales USING COVERING INDEX ix_sales_customer_balance (customer_id=? AND deleted_at=?)",
          "SEARCH payments USING COVERING INDEX ix_payments_customer_balance (customer_id=? AND deleted_at=?)"},
         {},
         true},
        {"dashboard payables",
         reports::dashboard_balance_sql()[1],
         {},
         {"SEARCH purchases USING COVERING INDEX ix_purchases_supplier_balance (supplier_id=? AND deleted_at=?)",
          "SEARCH payments USING COVERING INDEX ix_payments_supplier_balance (supplier_id=? AND deleted_at=?)"},
         {},
         true},
        {"receivables report",
         reports::receivables_sql(),
         {},
         {"SEARCH sales USING COVERING INDEX ix_sales_customer_balance (customer_id=? AND deleted_at=?)",
          "SEARCH payments USING COVERING INDEX ix_payments_customer_balance (customer_id=? AND deleted_at=?)"},
         {},
         true},
        {"payables report",
         reports::payables_sql(),
         {},
         {"SEARCH purchases USING COVERING INDEX ix_purchases_supplier_balance (supplier_id=? AND deleted_at=?)",
          "SEARCH payments USING COVERING INDEX ix_payments_supplier_balance (supplier_id=? AND deleted_at=?)"},
         {},
         true},
    };
    const std::regex whole_table(R"((^|\n)SCAN (s|p|pay|e|i|sales|purchases|sale_items|payments)( |\n))");
    for (const auto& c : cases) {
        const std::string plan = plan_of(b, c.sql, c.params);
        for (const auto& h : c.has) EXPECT_NE(plan.find(h), std::string::npos) << c.name << ": " << h << "\n" << plan;
        for (const auto& l : c.lacks) EXPECT_EQ(plan.find(l), std::string::npos) << c.name << ": " << l << "\n" << plan;
        if (!c.walks_parties) {
            EXPECT_FALSE(std::regex_search(plan, whole_table)) << c.name << "\n" << plan;
        }
    }
}

// The GSTR-1 statements look up a voucher's customer (and for B2CS and the document sections its
// original invoice) before its lines: once a voucher rather than once a line, and a voucher of the other half of
// the return has no line read at all.
TEST(ReportPlans, Gstr1LinesJoinTheVoucherBeforeItsLines) {
    Books b;
    const std::string lines = "SEARCH i USING INDEX ix_sale_items_sale (sale_id=?)";
    const std::string customer = "SEARCH c USING INTEGER PRIMARY KEY (rowid=?)";
    const std::string original = "SEARCH o USING INTEGER PRIMARY KEY (rowid=?)";
    const std::string hsn = plan_of(b, services::exports::gstr1_hsn_lines_sql(), {"2026-05-01", "2026-05-31", 0});
    const std::string b2cs = plan_of(b, services::exports::gstr1_b2cs_lines_sql(), {"2026-05-01", "2026-05-31"});
    const std::string b2b = plan_of(b, services::exports::gstr1_document_sql(reports::REGISTERED_CUSTOMER_SQL),
                                    {"2026-05-01", "2026-05-31", "sale"});
    for (const auto& [name, plan, before] : {std::tuple{"hsn", hsn, std::vector{customer}},
                                             std::tuple{"b2cs", b2cs, std::vector{customer, original}},
                                             std::tuple{"b2b", b2b, std::vector{customer, original}}}) {
        const auto at_lines = plan.find(lines);
        ASSERT_NE(at_lines, std::string::npos) << name << "\n" << plan;
        for (const auto& step : before) {
            const auto at = plan.find(step);
            EXPECT_NE(at, std::string::npos) << name << ": " << step << "\n" << plan;
            EXPECT_LT(at, at_lines) << name << ": " << step << " after the lines\n" << plan;
        }
    }
}

}  // namespace
}  // namespace ferovanta::reports_test
