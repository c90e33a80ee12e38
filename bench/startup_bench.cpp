// Start-up time: from the hook's first step to "startup complete", on an empty book and on a
// large one (1,000,000 stock movements over 20,000 products, 200,000 sales). The large book is
// generated once into the benchmark's folder and reused.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "database/db.hpp"
#include "database/migrations.hpp"
#include "database/seed.hpp"
#include "lib/app.hpp"

namespace fs = std::filesystem;
using namespace ferovanta;

namespace {

constexpr int kProducts = 20'000;
constexpr int kMovements = 1'000'000;
constexpr int kSales = 200'000;

void exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "bench data: %s\n", err ? err : "?");
        std::abort();
    }
}

// Rows are written with SQL's own recursive CTE so the generator itself costs seconds, not minutes.
void generate_large(const fs::path& dir) {
    const fs::path file = dir / "ferovanta.db";
    if (fs::exists(dir / "complete")) return;
    fs::remove_all(dir);
    fs::create_directories(dir);
    {
        auto db = database::Db::open(file);
        if (!db.ok() || !database::run_migrations(*db.value()).ok() || !database::seed::run(*db.value()).ok()) {
            std::fprintf(stderr, "bench data: cannot prepare the schema\n");
            std::abort();
        }
    }
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF; BEGIN;");
    const std::string products =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kProducts) +
        ") INSERT INTO products (uuid, name, sku, base_unit_id, created_at, updated_at) "
        "SELECT printf('00000000-0000-4000-8000-%012d', i), 'Product ' || i, 'SKU' || i, 1, 0, 0 FROM n;";
    exec(db, products.c_str());
    const std::string movements =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kMovements) +
        ") INSERT INTO stock_movements (uuid, product_id, movement_type, doc_date, quantity_in, quantity_out, "
        "balance_quantity, rate, value_in, average_cost_after, created_at) "
        "SELECT printf('10000000-0000-4000-8000-%012d', i), 1 + (i % " + std::to_string(kProducts) +
        "), 'purchase', date('2024-04-01', '+' || (i % 700) || ' days'), 1000, 0, 1000 * (1 + i / " +
        std::to_string(kProducts) + "), 2500, 2500, 2500, 0 FROM n;";
    exec(db, movements.c_str());
    const std::string sales =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kSales) +
        ") INSERT INTO sales (uuid, invoice_no, doc_date, subtotal, total, created_at, updated_at) "
        "SELECT printf('20000000-0000-4000-8000-%012d', i), 'INV/24-25/' || i, "
        "date('2024-04-01', '+' || (i % 700) || ' days'), 100000, 118000, 0, 0 FROM n;";
    exec(db, sales.c_str());
    exec(db, "COMMIT; PRAGMA wal_checkpoint(TRUNCATE);");
    sqlite3_close(db);
    std::FILE* f = std::fopen((dir / "complete").c_str(), "w");
    if (f) std::fclose(f);
}

void run_startup(benchmark::State& state, const fs::path& dir) {
    for (auto _ : state) {
        lib::AppState app;
        const Status st = lib::setup(app, Result<fs::path>(dir));
        if (!st.ok()) {
            state.SkipWithError(st.error().display().c_str());
            return;
        }
        benchmark::DoNotOptimize(app.db());
    }
}

fs::path bench_root() { return fs::current_path() / "bench-data"; }

void BM_StartupEmptyBook(benchmark::State& state) {
    const fs::path dir = bench_root() / "empty";
    fs::remove_all(dir);
    {
        lib::AppState first;  // the first start creates and seeds; the measured ones open it
        (void)lib::setup(first, Result<fs::path>(dir));
    }
    run_startup(state, dir);
}

void BM_StartupLargeBook(benchmark::State& state) {
    const fs::path dir = bench_root() / "large";
    generate_large(dir);
    run_startup(state, dir);
}

}  // namespace

BENCHMARK(BM_StartupEmptyBook)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupLargeBook)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
