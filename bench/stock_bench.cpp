// The stock ledger's heavy reads and its repair on a large book:
//   - `stock_rebuild` over 1,000,000 movements of 20,000 products (plus one product with 100,000),
//     on books whose derived figures and cache are missing (every row and cache row rewritten) and
//     on consistent books (only the cache rows rewritten); time and peak resident memory;
//   - `stock_summary` of the 20,001 products, through the dispatcher, with the reply as JSON text;
//   - `stock_ledger` of the product with 100,000 movements, whole and from the middle on, through
//     the dispatcher with the reply as JSON text, and its rows alone.
// The reads are set against plain prepared SELECTs of the same rows, the least any command could
// cost. The book is generated once with recursive CTEs into the benchmark's folder and reused.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "commands/dispatch.hpp"
#include "database/db.hpp"
#include "database/migrations.hpp"
#include "database/seed.hpp"
#include "services/stock/ledger.hpp"
#include "services/stock/rebuild.hpp"

namespace fs = std::filesystem;
using namespace ferovanta;
using json = nlohmann::ordered_json;

namespace {

constexpr int kProducts = 20'000;
constexpr int kMovements = 1'000'000;
constexpr int kLongLedger = 100'000;
constexpr int kLongProduct = kProducts + 1;

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "stock bench: %s\n", what.c_str());
    std::abort();
}

void exec(sqlite3* db, const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) die(err ? err : "?");
}

template <class T>
T must(Result<T> r, const char* what) {
    if (!r.ok()) die(std::string(what) + ": " + r.error().display());
    return std::move(r).value();
}

// Peak resident set of the process so far, in MiB (ru_maxrss is in KiB on Linux).
double peak_mib() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

fs::path root() { return fs::current_path() / "bench-data" / "stock"; }
fs::path unbuilt_file() { return root() / "unbuilt.db"; }

// Movements as an old version or a damaged book leaves them: quantities, rates and costing kinds
// stored, derived figures all 0 and no cache rows. The dates of a product's movements run against
// their ids, so costing in date order differs from entry order.
void generate() {
    if (fs::exists(root() / "complete")) return;
    fs::remove_all(root());
    fs::create_directories(root());
    {
        auto db = must(database::Db::open(unbuilt_file()), "open");
        if (!database::run_migrations(*db).ok() || !database::seed::run(*db).ok()) die("cannot prepare the schema");
    }
    sqlite3* db = nullptr;
    if (sqlite3_open(unbuilt_file().c_str(), &db) != SQLITE_OK) die("open");
    exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF; BEGIN;");
    const std::string unit = "(SELECT MIN(id) FROM units)";
    exec(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                 std::to_string(kProducts + 1) +
                 ") INSERT INTO products (id, uuid, name, sku, base_unit_id, reorder_level, created_at, updated_at) "
                 "SELECT i, printf('00000000-0000-4000-8000-%012d', i), 'Product ' || i, 'SKU' || i, " +
                 unit + ", (i % 7) * 1000, 0, 0 FROM n;");
    // Movement i (0-based) is the k-th of product 1 + i % 20,000; every fifth goes out on a sale
    // voucher whose id is i + 1.
    const std::string p = "(1 + i % " + std::to_string(kProducts) + ")";
    const std::string k = "(i / " + std::to_string(kProducts) + ")";
    exec(db, "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                 std::to_string(kMovements - 1) +
                 ") INSERT INTO stock_movements (uuid, product_id, movement_type, reference_table, reference_id, "
                 "doc_date, quantity_in, quantity_out, rate, costing, created_at) "
                 "SELECT printf('10000000-0000-4000-8000-%012d', i), " +
                 p + ", CASE WHEN " + k + " % 5 = 4 THEN 'sale' ELSE 'purchase' END, CASE WHEN " + k +
                 " % 5 = 4 THEN 'sales' ELSE 'purchases' END, i + 1, date('2024-04-01', '+' || ((" + k +
                 " * 37) % 50 * 7) || ' days'), CASE WHEN " + k + " % 5 = 4 THEN 0 ELSE 3000 END, CASE WHEN " + k +
                 " % 5 = 4 THEN 2000 ELSE 0 END, CASE WHEN " + k +
                 " % 5 = 4 THEN 0 ELSE 5000 + (i % 11) * 37 END, CASE WHEN " + k +
                 " % 5 = 4 THEN 'average' ELSE 'fixed' END, 0 FROM n;");
    exec(db, "INSERT INTO sales (id, uuid, invoice_no, doc_date, created_at, updated_at) "
             "SELECT reference_id, printf('20000000-0000-4000-8000-%012d', reference_id), 'INV/' || reference_id, "
             "doc_date, 0, 0 FROM stock_movements WHERE movement_type = 'sale';");
    exec(db, "INSERT INTO sale_items (uuid, sale_id, product_id, unit_id, quantity, base_quantity, rate, cost_price, "
             "created_at) SELECT printf('30000000-0000-4000-8000-%012d', reference_id), reference_id, product_id, " +
                 unit + ", 2000, 2000, 9000, 0, 0 FROM stock_movements WHERE movement_type = 'sale';");
    // The long ledger: ten a day from 2001-01-01; every tenth a manual adjustment with a note.
    exec(db, "WITH RECURSIVE n(j) AS (SELECT 0 UNION ALL SELECT j + 1 FROM n WHERE j < " +
                 std::to_string(kLongLedger - 1) +
                 ") INSERT INTO stock_movements (uuid, product_id, movement_type, reference_table, reference_id, "
                 "doc_date, quantity_in, quantity_out, rate, costing, notes, created_at) "
                 "SELECT printf('40000000-0000-4000-8000-%012d', j), " +
                 std::to_string(kLongProduct) +
                 ", CASE WHEN j % 10 = 9 THEN 'adjustment' WHEN j % 2 = 0 THEN 'purchase' ELSE 'sale' END, "
                 "CASE WHEN j % 10 = 9 THEN NULL WHEN j % 2 = 0 THEN 'purchases' ELSE 'sales' END, "
                 "CASE WHEN j % 10 = 9 THEN NULL ELSE 5000000 + j END, date('2001-01-01', '+' || (j / 10) || ' days'), "
                 "CASE WHEN j % 2 = 0 THEN 3000 ELSE 0 END, CASE WHEN j % 2 = 0 THEN 0 ELSE 2000 END, "
                 "CASE WHEN j % 2 = 0 THEN 5000 + (j % 13) * 41 ELSE 0 END, "
                 "CASE WHEN j % 2 = 0 THEN 'fixed' ELSE 'average' END, "
                 "CASE WHEN j % 10 = 9 THEN 'recount of bay ' || (j % 40) END, 0 FROM n;");
    exec(db, "COMMIT; PRAGMA wal_checkpoint(TRUNCATE);");
    sqlite3_close(db);
    std::FILE* f = std::fopen((root() / "complete").c_str(), "w");
    if (f) std::fclose(f);
}

// A working copy of the unbuilt book.
fs::path fresh_copy(const std::string& name) {
    generate();
    const fs::path to = root() / name;
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(to.string() + suffix);
    fs::copy_file(unbuilt_file(), to);
    return to;
}

// The consistent book: the unbuilt one after one rebuild. Made once per run.
const fs::path& built_file() {
    static const fs::path file = [] {
        const fs::path f = fresh_copy("built.db");
        auto db = must(database::Db::open(f), "open");
        must(services::stock::rebuild_all(*db), "first rebuild");
        return f;
    }();
    return file;
}

class BenchHost : public commands::Host {
public:
    explicit BenchHost(std::shared_ptr<database::Db> db) : db_(std::move(db)) {}
    std::shared_ptr<database::Db> db() override { return db_; }
    Result<std::string> app_data_dir() override { return root().string(); }
    void request_restart() override {}
    commands::WindowMaterialStatus apply_window_material(std::string_view, bool) override { return {}; }

private:
    std::shared_ptr<database::Db> db_;
};

// The reply of a synchronous command, as the bridge sends it.
std::string call(commands::Host& host, const std::string& name, json args) {
    std::string text;
    bool ok = false;
    commands::invoke_handler(host, commands::Request{name, std::move(args), "main", [&](commands::Reply r) {
                                                         ok = r.ok;
                                                         text = r.value.dump();
                                                     }});
    if (!ok) die(name + ": " + text);
    return text;
}

void BM_StockRebuildUnbuiltBook(benchmark::State& state) {
    const double before = peak_mib();
    std::int64_t changed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto db = must(database::Db::open(fresh_copy("work.db")), "open");
        state.ResumeTiming();
        changed = must(services::stock::rebuild_all(*db), "rebuild");
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
    state.counters["products_changed"] = static_cast<double>(changed);
    state.counters["peak_MiB_before"] = before;
    state.counters["peak_MiB_after"] = peak_mib();
}

void BM_StockRebuildConsistentBook(benchmark::State& state) {
    auto db = must(database::Db::open(built_file()), "open");
    const double before = peak_mib();
    std::int64_t changed = -1;
    for (auto _ : state) changed = must(services::stock::rebuild_all(*db), "rebuild");
    state.counters["products_changed"] = static_cast<double>(changed);
    state.counters["peak_MiB_before"] = before;
    state.counters["peak_MiB_after"] = peak_mib();
}

void BM_StockSummaryCommand(benchmark::State& state) {
    BenchHost host(must(database::Db::open(built_file()), "open"));
    std::size_t bytes = 0;
    for (auto _ : state) bytes = call(host, "stock_summary", {{"search", nullptr}}).size();
    state.counters["reply_bytes"] = static_cast<double>(bytes);
}

void BM_StockSummaryPlainSelect(benchmark::State& state) {
    auto db = must(database::Db::open(built_file()), "open");
    auto guard = db->lock();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(guard->handle(),
                           "SELECT p.id, p.name, p.sku, u.symbol, s.quantity_on_hand, s.average_cost, s.stock_value, "
                           "p.reorder_level, p.is_service FROM products p LEFT JOIN units u ON u.id = p.base_unit_id "
                           "LEFT JOIN product_stock s ON s.product_id = p.id WHERE p.deleted_at IS NULL "
                           "ORDER BY p.name COLLATE NOCASE",
                           -1, &st, nullptr) != SQLITE_OK)
        die(sqlite3_errmsg(guard->handle()));
    std::int64_t rows = 0;
    for (auto _ : state) {
        rows = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < 9; ++c) benchmark::DoNotOptimize(sqlite3_column_text(st, c));
            ++rows;
        }
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    state.counters["rows"] = static_cast<double>(rows);
}

// Arg 0: the whole ledger; arg 1: from the middle on, opened by the carried-forward balance.
json ledger_args(std::int64_t from_middle) {
    return {{"product_id", kLongProduct}, {"from", from_middle ? json("2014-09-09") : json(nullptr)}, {"to", nullptr}};
}

void BM_StockLedgerCommand(benchmark::State& state) {
    BenchHost host(must(database::Db::open(built_file()), "open"));
    std::size_t bytes = 0;
    for (auto _ : state) bytes = call(host, "stock_ledger", ledger_args(state.range(0))).size();
    state.counters["reply_bytes"] = static_cast<double>(bytes);
}

// The rows alone, before they become JSON: the part the database and the mapping cost.
void BM_StockLedgerRows(benchmark::State& state) {
    auto db = must(database::Db::open(built_file()), "open");
    const std::optional<std::string> from =
        state.range(0) ? std::optional<std::string>("2014-09-09") : std::optional<std::string>();
    std::size_t rows = 0;
    for (auto _ : state) rows = must(services::stock::ledger_rows(*db, kLongProduct, from, std::nullopt), "ledger").size();
    state.counters["rows"] = static_cast<double>(rows);
}

void BM_StockLedgerPlainSelect(benchmark::State& state) {
    auto db = must(database::Db::open(built_file()), "open");
    auto guard = db->lock();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(guard->handle(),
                           "SELECT id, product_id, movement_type, reference_table, reference_id, doc_date, quantity_in, "
                           "quantity_out, balance_quantity, rate, value_in, value_out, average_cost_after, notes, "
                           "created_at FROM stock_movements WHERE product_id = ?1 AND doc_date >= ?2 "
                           "ORDER BY doc_date, id",
                           -1, &st, nullptr) != SQLITE_OK)
        die(sqlite3_errmsg(guard->handle()));
    const std::string from = state.range(0) ? "2014-09-09" : "";
    std::int64_t rows = 0;
    for (auto _ : state) {
        rows = 0;
        sqlite3_bind_int64(st, 1, kLongProduct);
        sqlite3_bind_text(st, 2, from.c_str(), -1, SQLITE_STATIC);
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < 15; ++c) benchmark::DoNotOptimize(sqlite3_column_text(st, c));
            ++rows;
        }
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    state.counters["rows"] = static_cast<double>(rows);
}

}  // namespace

// The unbuilt book first, so that its peak is not hidden by what the other benchmarks held.
BENCHMARK(BM_StockRebuildUnbuiltBook)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StockRebuildConsistentBook)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StockSummaryCommand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StockSummaryPlainSelect)->Unit(benchmark::kMillisecond);
// A reply of 100,000 rows allocates more than a hundred megabytes: a few iterations, so that the
// first one's fresh pages do not stand for the rest.
BENCHMARK(BM_StockLedgerCommand)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StockLedgerRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StockLedgerPlainSelect)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
