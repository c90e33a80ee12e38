// The report commands on one year of books, each measured through the dispatcher with its JSON,
// for the whole year and for one month.
//
// The book: 5,000 customers (a third with a GSTIN, a quarter in another state) and 200 suppliers
// (half with a GSTIN); 20,000 products with their stock; 250,000 sales over 365 days from
// 2025-04-01, one in ten a credit note, one in three to a walk-in customer, one in ninety-seven
// cancelled, with 1,000,000 sale lines (four each, one line in eight nil-rated); 30,000 purchases
// (one in five without a supplier, one in ten a debit note); 100,000 payments and 10,000 expenses.
// It is the book "reports" of the benchmarks' one generator (support/books.hpp), made once.
//
// FEROVANTA_BENCH_YEARS=3 takes the book three times as long instead ("reports-3y"): the
// same parties and products, three years of vouchers from 2023-04-01, three times as many of each,
// the last year dated as in the one-year book, so the same periods and dates are measured.
//
// Baseline: one plain SQLite aggregate over the same rows, the taxable value and the three taxes
// of the year's sale lines joined to their sales, stepped through raw SQLite.
//
// The export files are measured the same way: each of the fifteen kinds and the payment history
// for the year, the file written to disk (and removed again outside the clock). The peak memory
// of an export is the growth of the process's resident peak during one run, with the peak reset
// before it; run a kind alone (--benchmark_filter=export_report/daybook) for its own figure.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "commands/dispatch.hpp"
#include "database/db.hpp"
#include "database/migrations.hpp"
#include "database/seed.hpp"
#include "services/exports/exports.hpp"
#include "services/exports/gstr1.hpp"
#include "services/reports/queries.hpp"
#include "support/books.hpp"

namespace fs = std::filesystem;
using namespace ferovanta;
using json = nlohmann::ordered_json;

namespace {

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "reports bench: %s\n", what.c_str());
    std::abort();
}

fs::path book_dir() { return bench::data_dir() / bench::reports_book_name(); }

class BenchHost : public commands::Host {
public:
    explicit BenchHost(std::shared_ptr<database::Db> db) : db_(std::move(db)) {}
    std::shared_ptr<database::Db> db() override { return db_; }
    Result<std::string> app_data_dir() override { return book_dir().string(); }
    void request_restart() override {}
    commands::WindowMaterialStatus apply_window_material(std::string_view, bool) override { return {}; }

private:
    std::shared_ptr<database::Db> db_;
};

BenchHost& host() {
    static BenchHost h = [] {
        auto opened = bench::open_book(bench::reports_book_name());
        // A book written by an older program (a copy, so that two builds read the same rows) is
        // brought to this schema first, as the program does when it opens one.
        if (auto migrated = database::run_migrations(*opened); !migrated.ok()) die(migrated.error().display());
        return BenchHost(opened);
    }();
    return h;
}

const json kYear = {{"from", "2025-04-01"}, {"to", "2026-03-31"}};
const json kMonth = {{"from", "2025-10-01"}, {"to", "2025-10-31"}};

// One command through the dispatcher, its answer serialised as the bridge would send it.
void run_command(benchmark::State& state, const std::string& name, const json& args) {
    BenchHost& h = host();
    std::size_t bytes = 0;
    std::string text;
    for (auto _ : state) {
        commands::Reply got{false, nullptr};
        commands::invoke_handler(h, commands::Request{name, args, "main", [&](commands::Reply r) { got = std::move(r); }});
        if (!got.ok) {
            state.SkipWithError(got.value.dump().c_str());
            return;
        }
        text = commands::answer_text(std::move(got));
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    // Counted once the clock has stopped: the long lists come as text.
    const json answer = json::parse(text, nullptr, false);
    const json& value = answer.is_object() && answer.contains("ok") ? answer["ok"] : answer;
    state.counters["rows"] = static_cast<double>(value.is_array() ? value.size() : 1);
    state.counters["json_bytes"] = static_cast<double>(bytes);
}

// Steps `sql` through raw SQLite with the two bounds, reading every column of every row.
void run_raw(benchmark::State& state, const std::string& sql, const char* from, const char* to) {
    host();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2((book_dir() / "ferovanta.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        die("raw open");
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) die(sqlite3_errmsg(db));
    std::size_t rows = 0;
    for (auto _ : state) {
        sqlite3_bind_text(stmt, 1, from, -1, SQLITE_STATIC);
        sqlite3_bind_text(stmt, 2, to, -1, SQLITE_STATIC);
        rows = 0;
        std::int64_t sum = 0;
        const int columns = sqlite3_column_count(stmt);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c) sum += sqlite3_column_int64(stmt, c) + sqlite3_column_bytes(stmt, c);
            ++rows;
        }
        sqlite3_reset(stmt);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["rows"] = static_cast<double>(rows);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

// A figure of /proc/self/status in kB ("VmHWM", "VmRSS"), or -1.
long status_kb(const std::string& key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key + ":", 0) == 0) return std::atol(line.c_str() + key.size() + 1);
    }
    return -1;
}

// Resets the resident peak to the current size (Linux "clear_refs" 5).
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// One export command; the file it answers is measured and removed outside the clock.
void run_export(benchmark::State& state, const std::string& name, const json& args) {
    BenchHost& h = host();
    double file_bytes = 0;
    long peak_growth_kb = 0;
    for (auto _ : state) {
        state.PauseTiming();
        reset_peak();
        const long before = status_kb("VmRSS");
        state.ResumeTiming();
        commands::Reply got{false, nullptr};
        commands::invoke_handler(h, commands::Request{name, args, "main", [&](commands::Reply r) { got = std::move(r); }});
        state.PauseTiming();
        peak_growth_kb = std::max(peak_growth_kb, status_kb("VmHWM") - before);
        if (!got.ok || !got.value.is_string()) {
            state.SkipWithError(got.value.dump().c_str());
            return;
        }
        const fs::path file = got.value.get<std::string>();
        file_bytes = static_cast<double>(fs::file_size(file));
        fs::remove(file);
        state.ResumeTiming();
    }
    state.counters["file_bytes"] = file_bytes;
    state.counters["peak_growth_MiB"] = static_cast<double>(peak_growth_kb) / 1024.0;
}

const std::string kBaselineSql =
    "SELECT SUM(i.taxable_value), SUM(i.cgst_amount), SUM(i.sgst_amount), SUM(i.igst_amount) "
    "FROM sale_items i JOIN sales s ON s.id = i.sale_id WHERE s.doc_date >= ?1 AND s.doc_date <= ?2";

// The day book's branches without their own ranges, as "SELECT ... UNION ALL ...".
std::string daybook_branches(bool keep_ranges) {
    std::string sql = services::reports::daybook_sql();
    const std::string tail = " ORDER BY date, doc_type";
    const auto end = sql.rfind(tail);
    if (end == std::string::npos || end + tail.size() != sql.size()) die("day book tail not found");
    sql.erase(end);
    if (keep_ranges) return sql;
    for (const char* alias : {"s", "p", "pay", "e"}) {
        const std::string inner =
            std::string(" AND ") + alias + ".doc_date BETWEEN COALESCE(?1, '') AND COALESCE(?2, x'')";
        const auto at = sql.find(inner);
        if (at == std::string::npos) die("range not found in the day book statement");
        sql.erase(at, inner.size());
    }
    return sql;
}

// The day book with its period around the union, as a filter of the outer query: the form the
// statement would have without the range in each branch.
std::string daybook_range_outside() {
    return "SELECT date, doc_type, reference, party, value, inflow, outflow FROM (" + daybook_branches(false) +
           ") WHERE (?1 IS NULL OR date >= ?1) AND (?2 IS NULL OR date <= ?2) ORDER BY date, doc_type";
}

// The day book ordered by an outer query: one sort of the whole period rather than a merge of
// the branches in date order.
std::string daybook_one_sort() {
    return "SELECT date, doc_type, reference, party, value, inflow, outflow FROM (" + daybook_branches(true) +
           ") ORDER BY date, doc_type";
}

// The year's B2CS and HSN rows and the day book, each against the one statement that groups or
// orders every row in the engine: a run that differs stops with an error instead of a figure.
void check_same_rows(benchmark::State& state) {
    namespace r = services::reports;
    using services::exports::Gstr1HsnRow;
    using services::exports::Gstr1RateRow;
    const std::string b2cs = fmt::format(
        "SELECT {0} AS place_of_supply, i.tax_rate AS rate, SUM({1} * i.taxable_value) AS taxable, "
        "SUM({1} * i.cgst_amount) AS cgst, SUM({1} * i.sgst_amount) AS sgst, SUM({1} * i.igst_amount) AS igst "
        "FROM sale_items i JOIN sales s ON s.id = i.sale_id LEFT JOIN customers c ON c.id = s.customer_id "
        "LEFT JOIN sales o ON o.id = s.original_sale_id WHERE {2} AND NOT {3} AND NOT {4} "
        "GROUP BY place_of_supply, i.tax_rate ORDER BY place_of_supply, i.tax_rate",
        r::PLACE_OF_SUPPLY_SQL, r::SALES_SIGN_SQL, r::SALES_PERIOD_SQL, r::REGISTERED_CUSTOMER_SQL, r::B2CL_SQL);
    const std::string hsn = fmt::format(
        "SELECT COALESCE(NULLIF(TRIM(p.hsn_code), ''), '') AS hsn, MIN(p.name) AS description, "
        "MIN(u.symbol) AS unit_symbol, MIN(u.name) AS unit_name, SUM({0} * i.base_quantity) AS quantity, "
        "i.tax_rate AS rate, SUM({0} * i.line_total) AS total_value, SUM({0} * i.taxable_value) AS taxable, "
        "SUM({0} * i.cgst_amount) AS cgst, SUM({0} * i.sgst_amount) AS sgst, SUM({0} * i.igst_amount) AS igst "
        "FROM sale_items i JOIN sales s ON s.id = i.sale_id JOIN products p ON p.id = i.product_id "
        "LEFT JOIN units u ON u.id = p.base_unit_id LEFT JOIN customers c ON c.id = s.customer_id "
        "WHERE {1} AND {2} = ?3 GROUP BY hsn, p.base_unit_id, i.tax_rate ORDER BY hsn, i.tax_rate",
        r::SALES_SIGN_SQL, r::SALES_PERIOD_SQL, r::REGISTERED_CUSTOMER_SQL);
    const std::string from = kYear["from"].get<std::string>(), to = kYear["to"].get<std::string>();
    std::string problem;
    for (auto _ : state) {
        auto checked = host().db()->read([&](database::Conn& c) -> Status {
            FV_ASSIGN(const auto got_b2cs, services::exports::gstr1_b2cs_rows(c, from, to));
            FV_ASSIGN(const auto want_b2cs, c.query_all(b2cs, {from, to}, Gstr1RateRow::from_row));
            if (got_b2cs != want_b2cs) problem += "B2CS differs; ";
            for (const bool registered : {false, true}) {
                FV_ASSIGN(const auto got, services::exports::gstr1_hsn_rows(c, registered, from, to));
                FV_ASSIGN(const auto want, c.query_all(hsn, {from, to, registered ? 1 : 0}, Gstr1HsnRow::from_row));
                if (got != want) problem += registered ? "HSN B2B differs; " : "HSN B2C differs; ";
            }
            FV_ASSIGN(const auto got_days, r::daybook(c, from, to));
            FV_ASSIGN(const auto want_days,
                      c.query_all(daybook_one_sort(), {from, to}, services::reports::DaybookRow::from_row));
            const auto key = [](const services::reports::DaybookRow& d) {
                return std::tie(d.date, d.doc_type, d.reference, d.party, d.value, d.inflow, d.outflow);
            };
            if (!std::equal(got_days.begin(), got_days.end(), want_days.begin(), want_days.end(),
                            [&](const auto& a, const auto& b) { return key(a) == key(b); }))
                problem += "day book differs; ";
            state.counters["b2cs_rows"] = static_cast<double>(got_b2cs.size());
            state.counters["daybook_rows"] = static_cast<double>(got_days.size());
            return {};
        });
        if (!checked.ok()) problem += checked.error().display();
    }
    if (!problem.empty()) state.SkipWithError(problem.c_str());
}

void register_all() {
    const char* dated[] = {"report_sales_register", "report_purchase_register", "report_gst_summary", "report_profit",
                           "report_daybook"};
    for (const char* name : dated) {
        benchmark::RegisterBenchmark((std::string(name) + "/year").c_str(),
                                     [name](benchmark::State& s) { run_command(s, name, kYear); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string(name) + "/month").c_str(),
                                     [name](benchmark::State& s) { run_command(s, name, kMonth); })
            ->Unit(benchmark::kMillisecond);
    }
    for (const char* name : {"report_receivables", "report_payables"})
        benchmark::RegisterBenchmark(name, [name](benchmark::State& s) { run_command(s, name, json::object()); })
            ->Unit(benchmark::kMillisecond);
    // At the end of the book, as the shop opens it; and mid-year, where the best sellers would read
    // six months of sale lines without the month's end.
    benchmark::RegisterBenchmark("dashboard_summary/latest", [](benchmark::State& s) {
        run_command(s, "dashboard_summary",
                    {{"today", "2026-03-20"}, {"month_start", "2026-03-01"}, {"trend_from", "2026-03-07"}});
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("dashboard_summary/mid_year", [](benchmark::State& s) {
        run_command(s, "dashboard_summary",
                    {{"today", "2025-10-20"}, {"month_start", "2025-10-01"}, {"trend_from", "2025-10-07"}});
    })->Unit(benchmark::kMillisecond);
    for (const auto& k : services::exports::REPORT_KINDS) {
        json args = kYear;
        args["kind"] = std::string(k.name);
        benchmark::RegisterBenchmark(("export_report/" + std::string(k.name) + "/year").c_str(),
                                     [args](benchmark::State& s) { run_export(s, "export_report", args); })
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("export_payment_history/year", [](benchmark::State& s) {
        run_export(s, "export_payment_history", {{"filter", kYear}});
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("check_same_rows/year", check_same_rows)->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::RegisterBenchmark("baseline_raw_sale_line_aggregate/year", [](benchmark::State& s) {
        run_raw(s, kBaselineSql, "2025-04-01", "2026-03-31");
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("baseline_raw_sale_line_aggregate/month", [](benchmark::State& s) {
        run_raw(s, kBaselineSql, "2025-10-01", "2025-10-31");
    })->Unit(benchmark::kMillisecond);
    // The statements alone, stepped through raw SQLite: what the rows cost before the records and JSON.
    benchmark::RegisterBenchmark("raw_sales_register/year", [](benchmark::State& s) {
        run_raw(s, services::reports::sales_register_sql(), "2025-04-01", "2026-03-31");
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("raw_daybook/year", [](benchmark::State& s) {
        run_raw(s, services::reports::daybook_sql(), "2025-04-01", "2026-03-31");
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("raw_daybook/month", [](benchmark::State& s) {
        run_raw(s, services::reports::daybook_sql(), "2025-10-01", "2025-10-31");
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("raw_daybook_one_sort/year", [](benchmark::State& s) {
        run_raw(s, daybook_one_sort(), "2025-04-01", "2026-03-31");
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("raw_daybook_range_outside/month", [](benchmark::State& s) {
        run_raw(s, daybook_range_outside(), "2025-10-01", "2025-10-31");
    })->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
    register_all();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
