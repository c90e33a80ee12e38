// Start-up time: from the hook's first step to "startup complete", on an empty book and on a copy
// of the benchmarks' large book (support/large_book.hpp), made once and reused. The whole start of
// the window, process to painted page, is measured by bench/startup-window.mjs.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "lib/app.hpp"
#include "support/books.hpp"

namespace fs = std::filesystem;
using namespace ferovanta;

namespace {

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

fs::path bench_root() { return bench::data_dir() / "startup"; }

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
    if (!fs::exists(dir / "ferovanta.db")) bench::copy_book("large", dir / "ferovanta.db");
    run_startup(state, dir);
}

}  // namespace

BENCHMARK(BM_StartupEmptyBook)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupLargeBook)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
