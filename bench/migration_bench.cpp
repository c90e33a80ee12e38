// The newest migration over the large book (support/large_book.hpp: 200,000 sales, 50,000
// purchases) as a book of the release before leaves it: without the buyer's GSTIN column and with
// no state kept on any sale, so every voucher is filled. Each iteration works on a fresh copy; the
// copy and the taking back of the newest version are not timed, only the migrations that bring the
// book forward again.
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
            const Status back = db.value()->read([](database::Conn& c) {
                return c.execute_batch(
                    "ALTER TABLE sales DROP COLUMN buyer_gstin; UPDATE sales SET place_of_supply_state = NULL; "
                    "DELETE FROM schema_migrations WHERE version = 9; PRAGMA user_version = 8; "
                    "PRAGMA wal_checkpoint(TRUNCATE);");
            });
            if (!must(state, back, "back to version 8")) return;
        }
        auto db = database::Db::open(file);
        if (!must(state, db.ok() ? Status{} : Status(db.error()), "open")) return;
        state.ResumeTiming();

        auto from = database::run_migrations(*db.value());

        state.PauseTiming();
        if (!must(state, from.ok() ? Status{} : Status(from.error()), "migrations")) return;
        state.counters["sales"] = static_cast<double>(db.value()->read([](database::Conn& c) {
            return c.query_value<std::int64_t>("SELECT COUNT(*) FROM sales WHERE buyer_gstin IS NOT NULL");
        }).value());
        state.ResumeTiming();
    }
    std::error_code ec;
    fs::remove_all(file.parent_path(), ec);
}

}  // namespace

static_assert(database::migrations::kLatestVersion == 9, "the benchmark takes the book back to version 8");

BENCHMARK(BM_UpgradeLargeBook)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
