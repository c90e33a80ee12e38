// The money reads on a large book: the payment history filtered to one month, and the outstanding
// balance of customers.
//
// The book: 5,000 customers and 200 suppliers; 500,000 walk-in sales (one in fifty a counter
// refund) and 300,000 sales to customers, spread over two years from 2024-04-01; 50,000 purchases
// (one in five without a supplier); 200,000 payments (three in four receipts from customers, the
// rest payments to suppliers), the first half of the receipts raised with a customer's sale. It is
// generated once with recursive CTEs into the benchmark's folder and reused.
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

#include "book.hpp"
#include "database/db.hpp"
#include "database/migrations.hpp"
#include "database/seed.hpp"
#include "services/payments/history.hpp"
#include "services/payments/outstanding.hpp"

namespace fs = std::filesystem;
using namespace ferovanta;
namespace payments = services::payments;

namespace {

constexpr int kCustomers = 5'000;
constexpr int kSuppliers = 200;
constexpr int kWalkInSales = 500'000;
constexpr int kCustomerSales = 300'000;
constexpr int kPurchases = 50'000;
constexpr int kPayments = 200'000;
constexpr int kDays = 730;

using bench::die;
using bench::exec;
using bench::series;

// The business date of row i of n: rows are entered in date order, as a shop enters them, over two
// years of days from 2024-04-01.
std::string date_of(int n) { return bench::spread_date(n, kDays); }

constexpr const char* kModes = "CASE i % 5 WHEN 0 THEN 'cash' WHEN 1 THEN 'upi' WHEN 2 THEN 'card' "
                               "WHEN 3 THEN 'cheque' ELSE 'bank' END";

fs::path book_dir() { return bench::book_dir("payments"); }

void fill(sqlite3* db) {
    exec(db, series(kCustomers) +
                 "INSERT INTO customers (uuid, name, opening_balance, created_at, updated_at) "
                 "SELECT printf('10000000-0000-4000-8000-%012d', i), 'Customer ' || i, (i % 7) * 10000, 0, 0 FROM n;");
    exec(db, series(kSuppliers) +
                 "INSERT INTO suppliers (uuid, name, created_at, updated_at) "
                 "SELECT printf('11000000-0000-4000-8000-%012d', i), 'Supplier ' || i, 0, 0 FROM n;");
    // Walk-in counter sales, paid in full; one in fifty a counter refund.
    exec(db, series(kWalkInSales) +
                 "INSERT INTO sales (uuid, doc_type, invoice_no, doc_date, subtotal, total, paid_amount, payment_mode, "
                 "created_at, updated_at) "
                 "SELECT printf('20000000-0000-4000-8000-%012d', i), "
                 "CASE WHEN i % 50 = 0 THEN 'sale_return' ELSE 'sale' END, 'W/' || i, " +
                 date_of(kWalkInSales) + ", 10000, 11800, 11800, " + kModes +
                 ", 1700000000000 + i, 1700000000000 + i FROM n;");
    // Sales to customers; one in ninety-seven cancelled.
    exec(db, series(kCustomerSales) +
                 "INSERT INTO sales (uuid, customer_id, invoice_no, doc_date, subtotal, total, paid_amount, "
                 "payment_mode, status, created_at, updated_at) "
                 "SELECT printf('21000000-0000-4000-8000-%012d', i), 1 + i % " + std::to_string(kCustomers) +
                 ", 'C/' || i, " + date_of(kCustomerSales) + ", 100000, 118000 + i % 1000, 0, 'credit', "
                 "CASE WHEN i % 97 = 0 THEN 'cancelled' ELSE 'confirmed' END, 1700000000000 + i, 1700000000000 + i "
                 "FROM n;");
    exec(db, series(kPurchases) +
                 "INSERT INTO purchases (uuid, supplier_id, voucher_no, doc_date, subtotal, total, paid_amount, "
                 "payment_mode, created_at, updated_at) "
                 "SELECT printf('30000000-0000-4000-8000-%012d', i), "
                 "CASE WHEN i % 5 = 0 THEN NULL ELSE 1 + i % " + std::to_string(kSuppliers) + " END, 'P/' || i, " +
                 date_of(kPurchases) + ", 50000, 59000, CASE WHEN i % 5 = 0 THEN 59000 ELSE 0 END, " + kModes +
                 ", 1700000000000 + i, 1700000000000 + i FROM n;");
    exec(db, series(kPayments) +
                 "INSERT INTO payments (uuid, direction, customer_id, supplier_id, voucher_no, doc_date, amount, mode, "
                 "created_at, updated_at) "
                 "SELECT printf('40000000-0000-4000-8000-%012d', i), "
                 "CASE WHEN i % 4 = 0 THEN 'out' ELSE 'in' END, "
                 "CASE WHEN i % 4 = 0 THEN NULL ELSE 1 + i % " + std::to_string(kCustomers) + " END, "
                 "CASE WHEN i % 4 = 0 THEN 1 + i % " + std::to_string(kSuppliers) + " ELSE NULL END, "
                 "'V/' || i, " + date_of(kPayments) + ", 5000 + i % 100000, " + kModes +
                 ", 1700000000000 + i, 1700000000000 + i FROM n;");
    // The first half of the receipts were raised with a customer's sale (sale ids follow the
    // walk-in ones).
    exec(db, "INSERT INTO payment_allocations (payment_id, document_table, document_id, amount, created_at) "
             "SELECT id, 'sales', " + std::to_string(kWalkInSales) + " + id, amount, created_at FROM payments "
             "WHERE customer_id IS NOT NULL AND id <= " + std::to_string(kPayments / 2) + ";");
}

std::shared_ptr<database::Db> open_book() {
    static std::shared_ptr<database::Db> db = bench::open(bench::generate("payments", fill));
    return db;
}

payments::PaymentHistoryFilter one_month() {
    payments::PaymentHistoryFilter f;
    f.from = "2025-01-01";
    f.to = "2025-01-31";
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
    if (sqlite3_open_v2((book_dir() / "ferovanta.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        die("raw open");
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) die(sqlite3_errmsg(db));
    std::size_t rows = 0;
    for (auto _ : state) {
        sqlite3_bind_text(stmt, 1, "2025-01-01", -1, SQLITE_STATIC);
        sqlite3_bind_text(stmt, 2, "2025-01-31", -1, SQLITE_STATIC);
        sqlite3_bind_int64(stmt, 6, 0);
        rows = 0;
        std::int64_t sum = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int c = 0; c < 16; ++c) {
                if (sqlite3_column_type(stmt, c) == SQLITE_INTEGER)
                    sum += sqlite3_column_int64(stmt, c);
                else
                    sum += sqlite3_column_bytes(stmt, c);
            }
            ++rows;
        }
        sqlite3_reset(stmt);
        benchmark::DoNotOptimize(sum);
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
