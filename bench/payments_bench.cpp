// The money reads on a large book: the payment history filtered to one month, and the outstanding
// balance of customers.
//
// The book is the shared large book (support/large_book.hpp).
//
// Baselines on the same file: the same statement stepped through raw SQLite (reading every column,
// building nothing), and the history written with its date range around the union instead of
// inside each branch, which cannot use the date indexes.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "database/db.hpp"
#include "services/payments/history.hpp"
#include "services/payments/outstanding.hpp"
#include "support/large_book.hpp"
#include "support/plain_rows.hpp"

namespace fs = std::filesystem;
using namespace ferovanta;
namespace payments = services::payments;

namespace {

using bench::kCustomers;

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "payments bench: %s\n", what.c_str());
    std::abort();
}

std::shared_ptr<database::Db> open_book() {
    static std::shared_ptr<database::Db> db = [] {
        auto opened = database::Db::open(bench::large_book());
        if (!opened.ok()) die(opened.error().display());
        return opened.value();
    }();
    return db;
}

payments::PaymentHistoryFilter one_month() {
    payments::PaymentHistoryFilter f;
    f.from = bench::kMonthFrom;
    f.to = bench::kMonthTo;
    return f;
}

void BM_PaymentHistoryOneMonth(benchmark::State& state) {
    auto db = open_book();
    const auto filter = one_month();
    std::size_t rows = 0;
    for (auto _ : state) {
        auto r = db->read([&](database::Conn& c) { return payments::payment_history(c, filter); });
        if (!r.ok()) {
            state.SkipWithError(r.error().display().c_str());
            return;
        }
        rows = r.value().size();
        benchmark::DoNotOptimize(r.value().data());
    }
    state.counters["rows"] = static_cast<double>(rows);
}

// What the command answers: the rows and their JSON.
void BM_PaymentHistoryOneMonthWithJson(benchmark::State& state) {
    auto db = open_book();
    const auto filter = one_month();
    for (auto _ : state) {
        auto r = db->read([&](database::Conn& c) { return payments::payment_history(c, filter); });
        if (!r.ok()) {
            state.SkipWithError(r.error().display().c_str());
            return;
        }
        nlohmann::ordered_json out = nlohmann::ordered_json::array();
        for (const auto& row : r.value()) out.push_back(payments::to_json(row));
        benchmark::DoNotOptimize(out.size());
    }
}

// A search narrows the rows, not the work: every branch still reads its month.
void BM_PaymentHistoryOneMonthSearch(benchmark::State& state) {
    auto db = open_book();
    auto filter = one_month();
    filter.search = "Customer 42";
    std::size_t rows = 0;
    for (auto _ : state) {
        auto r = db->read([&](database::Conn& c) { return payments::payment_history(c, filter); });
        if (!r.ok()) {
            state.SkipWithError(r.error().display().c_str());
            return;
        }
        rows = r.value().size();
    }
    state.counters["rows"] = static_cast<double>(rows);
}

// Steps `sql` to its end through raw SQLite with the month bound, reading every column.
void step_raw(benchmark::State& state, const std::string& sql) {
    sqlite3* db = nullptr;
    open_book();
    if (sqlite3_open_v2(bench::large_book().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        die("raw open");
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) die(sqlite3_errmsg(db));
    std::size_t rows = 0;
    for (auto _ : state) {
        sqlite3_bind_text(stmt, 1, bench::kMonthFrom, -1, SQLITE_STATIC);
        sqlite3_bind_text(stmt, 2, bench::kMonthTo, -1, SQLITE_STATIC);
        sqlite3_bind_int64(stmt, 6, 0);
        rows = static_cast<decltype(rows)>(bench::step_all(stmt, 16));
    }
    state.counters["rows"] = static_cast<double>(rows);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

void BM_PaymentHistoryOneMonthRawSqlite(benchmark::State& state) {
    step_raw(state, std::string(payments::PAYMENT_HISTORY_SQL));
}

// The same statement with the date range applied around the union, as a filter of the outer query.
void BM_PaymentHistoryOneMonthRangeOutside(benchmark::State& state) {
    std::string sql(payments::PAYMENT_HISTORY_SQL);
    for (const char* alias : {"p", "sa", "pu"}) {
        const std::string inner =
            std::string(" AND ") + alias + ".doc_date BETWEEN COALESCE(?1, '') AND COALESCE(?2, x'')";
        const auto at = sql.find(inner);
        if (at == std::string::npos) die("range not found in the history statement");
        sql.erase(at, inner.size());
    }
    const std::string outer = ") h WHERE ";
    const auto at = sql.find(outer);
    if (at == std::string::npos) die("outer filter not found");
    sql.insert(at + outer.size(), "(?1 IS NULL OR h.doc_date >= ?1) AND (?2 IS NULL OR h.doc_date <= ?2) AND ");
    step_raw(state, sql);
}

void BM_CustomerOutstanding(benchmark::State& state) {
    auto db = open_book();
    std::int64_t id = 0;
    for (auto _ : state) {
        id = id % kCustomers + 1;
        auto r = db->read([&](database::Conn& c) { return payments::customer_outstanding(c, id); });
        if (!r.ok()) {
            state.SkipWithError(r.error().display().c_str());
            return;
        }
        benchmark::DoNotOptimize(r.value());
    }
}

// Every customer's balance in one statement, as the receivables report embeds the expression.
void BM_CustomerOutstandingAllCustomers(benchmark::State& state) {
    auto db = open_book();
    const std::string q = "SELECT c.id, " + std::string(payments::CUSTOMER_OUTSTANDING_SQL) + " FROM customers c";
    for (auto _ : state) {
        auto r = db->read([&](database::Conn& c) {
            return c.query_all(q, {}, [](const database::Row& row) { return row.get<std::int64_t>(1); });
        });
        if (!r.ok()) {
            state.SkipWithError(r.error().display().c_str());
            return;
        }
        benchmark::DoNotOptimize(r.value().data());
    }
}

}  // namespace

BENCHMARK(BM_PaymentHistoryOneMonth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaymentHistoryOneMonthWithJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaymentHistoryOneMonthSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaymentHistoryOneMonthRawSqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaymentHistoryOneMonthRangeOutside)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomerOutstanding)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CustomerOutstandingAllCustomers)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
