// The stock ledger's heavy reads and its repair on a large book:
//   - `stock_rebuild` over 1,000,000 movements of 20,000 products (plus one product with 100,000),
//     on books whose derived figures and cache are missing (every row and cache row rewritten) and
//     on consistent books (only the cache rows rewritten); time and peak resident memory;
//   - `stock_summary` of the 20,001 products, through the dispatcher, with the reply as JSON text;
//   - `stock_ledger` of the product with 100,000 movements, whole and from the middle on, through
//     the dispatcher with the reply as JSON text, and its rows alone.
// The reads are set against plain prepared SELECTs of the same rows, the least any command could
// cost. The book is the shared large book (support/large_book.hpp).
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
#include "services/stock/ledger.hpp"
#include "services/stock/rebuild.hpp"
#include "support/large_book.hpp"

namespace fs = std::filesystem;
using namespace ferovanta;
using json = nlohmann::ordered_json;

namespace {

using bench::kLongProduct;

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "stock bench: %s\n", what.c_str());
    std::abort();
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

fs::path root() { return bench::data_dir() / "stock"; }

// A working copy of `from`, replaced on every call.
fs::path fresh_copy(const fs::path& from, const std::string& name) {
    fs::create_directories(root());
    const fs::path to = root() / name;
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(to.string() + suffix);
    fs::copy_file(from, to);
    return to;
}

// The consistent book, copied once per run: the rebuild writes its cache rows again.
const fs::path& built_file() {
    static const fs::path file = fresh_copy(bench::large_book(), "built.db");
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
                                                         text = commands::answer_text(std::move(r));
                                                     }});
    if (!ok) die(name + ": " + text);
    return text;
}

void BM_StockRebuildUnbuiltBook(benchmark::State& state) {
    const double before = peak_mib();
    std::int64_t changed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto db = must(database::Db::open(fresh_copy(bench::unbuilt_book(), "work.db")), "open");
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
    return {{"product_id", kLongProduct}, {"from", from_middle ? json(bench::kLongLedgerMiddle) : json(nullptr)}, {"to", nullptr}};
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
        state.range(0) ? std::optional<std::string>(bench::kLongLedgerMiddle) : std::optional<std::string>();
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
    const std::string from = state.range(0) ? bench::kLongLedgerMiddle : "";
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
