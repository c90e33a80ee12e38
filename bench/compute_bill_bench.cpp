// compute_bill for bills of 1, 50 and 500 lines: linear in the lines apart from the one sort of the
// remainders that places the leftover paise. Each bill carries a three-step chain so that the
// spread has leftover paise to place.
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "services/billing.hpp"

namespace {

using namespace ferovanta::services;

// The fixed seed gives every run the same lines, so timings compare between runs. It must not be
// zero: the xorshift steps would then yield zero for ever.
std::vector<billing::BillLineInput> shop_lines(int n) {
    std::vector<billing::BillLineInput> lines;
    lines.reserve(static_cast<std::size_t>(n));
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        // Gross runs from 100 to 2,000,099; the second field is a twentieth of it rounded down, so
        // 119 gives 5.
        const auto gross = static_cast<std::int64_t>(x % 2'000'000) + 100;
        // The modulus below must not exceed the number of rates, or the index leaves the array.
        static constexpr std::int64_t kRates[] = {0, 500, 1200, 1800, 2800};
        lines.push_back({gross, gross / 20, kRates[x % 5]});
    }
    return lines;
}

void BM_ComputeBill(benchmark::State& state) {
    const auto lines = shop_lines(static_cast<int>(state.range(0)));
    const std::vector<DiscountStep> steps{{DiscountKind::Percent, 1000, 0},
                                          {DiscountKind::Percent, 333, 0},
                                          {DiscountKind::Amount, 0, 1'999}};
    for (auto _ : state) {
        auto bill = billing::compute_bill(lines, steps, false);
        // Keeps the optimiser from dropping a bill nobody reads.
        benchmark::DoNotOptimize(bill);
    }
    // Items are lines, not bills: ten iterations at 500 count 5,000, so a steady rate across sizes
    // means linear cost.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ComputeBill)->Arg(1)->Arg(50)->Arg(500);

void BM_BuildAndComputeBill(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<billing::LineEntry> entries;
    // Discount kinds alternate, starting with Percent, so a one-line bill has no Amount; i = 1
    // gives 2, 1017, 10,991, Amount.
    for (int i = 0; i < n; ++i)
        entries.push_back({i + 1, 1000 + 17 * i, 10'000 + 991 * i, i % 2 ? DiscountKind::Amount : DiscountKind::Percent,
                           500, 100, 1800});
    const std::vector<DiscountStep> steps{{DiscountKind::Percent, 1000, 0}};
    // Both stages are timed, but with one step and a true flag, so subtracting BM_ComputeBill does
    // not isolate build_line_inputs.
    for (auto _ : state) {
        auto inputs = billing::build_line_inputs(entries, true, {});
        auto bill = billing::compute_bill(inputs.value(), steps, true);
        benchmark::DoNotOptimize(bill);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildAndComputeBill)->Arg(1)->Arg(50)->Arg(500);

}  // namespace

BENCHMARK_MAIN();
