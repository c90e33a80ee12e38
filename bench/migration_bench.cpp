// The newest migration over the large book (support/large_book.hpp: 200,000 sales, 50,000
// purchases) as a book of the release before leaves it. Every purchase gets a supplier's bill
// number keyed as that release keyed it; one in `range(0)` of them ends in a left-to-right mark
// (U+200E), which that release kept in the key and this one re-keys. Each iteration works on a
// fresh copy; the copy and the taking back to the version before are not timed, only the
// migrations that bring the book forward again.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "database/db.hpp"
#include "database/migrations.hpp"
#include "support/books.hpp"

namespace fs = std::filesystem;
using namespace ferovanta;

namespace {

bool must(benchmark::State& state, const Status& st, const char* what) {
    if (st.ok()) return true;
    state.SkipWithError((std::string(what) + ": " + st.error().display()).c_str());
    return false;
}

void BM_UpgradeLargeBook(benchmark::State& state) {
    const fs::path file = bench::data_dir() / "migration" / "ferovanta.db";
    for (auto _ : state) {
        state.PauseTiming();
        bench::copy_book("large", file);
        {
            auto db = database::Db::open(file);
            if (!must(state, db.ok() ? Status{} : Status(db.error()), "open")) return;
            const std::string every = std::to_string(state.range(0));
            const Status back = db.value()->read([&](database::Conn& c) {
                return c.execute_batch(
                    "UPDATE purchases SET supplier_invoice_no = 'SB-' || id || "
                    "CASE WHEN id % " + every + " = 0 THEN char(0x200E) ELSE '' END; "
                    "UPDATE purchases SET supplier_invoice_key = lower(supplier_invoice_no); "
                    "DELETE FROM schema_migrations WHERE version = 10; PRAGMA user_version = 9; "
                    "PRAGMA wal_checkpoint(TRUNCATE);");
            });
            if (!must(state, back, "back to version 9")) return;
        }
        auto db = database::Db::open(file);
        if (!must(state, db.ok() ? Status{} : Status(db.error()), "open")) return;
        state.ResumeTiming();

        auto from = database::run_migrations(*db.value());

        state.PauseTiming();
        if (!must(state, from.ok() ? Status{} : Status(from.error()), "migrations")) return;
        state.counters["rekeyed"] = static_cast<double>(db.value()->read([](database::Conn& c) {
            return c.query_value<std::int64_t>(
                "SELECT COUNT(*) FROM purchases WHERE supplier_invoice_key <> lower(supplier_invoice_no)");
        }).value());
        state.ResumeTiming();
    }
    std::error_code ec;
    fs::remove_all(file.parent_path(), ec);
}

}  // namespace

static_assert(database::migrations::kLatestVersion == 10, "the benchmark takes the book back to version 9");

BENCHMARK(BM_UpgradeLargeBook)
    ->Arg(10)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK_MAIN();
