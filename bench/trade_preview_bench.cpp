// trade_preview_invoice of a 500-line invoice on 20,000 products, no code-map entries, every code
// an SKU sent in other letter case; against 500 exact look-ups on the SKU index, the least any
// per-line match could cost. NOCASE equality cannot use the products' indexes, so the preview
// reads the products once for the whole invoice, never once per line.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>

#include "book.hpp"
#include "trade/invoice.hpp"

using namespace ferovanta;
using bench::exec;
using bench::series;

namespace {

constexpr long kProducts = 20'000;
constexpr int kLines = 500;

std::shared_ptr<database::Db> book() {
    static const auto db = bench::open_book("trade_preview");
    return db;
}

void BM_TradePreviewInvoice500Lines(benchmark::State& state) {
    auto db = book();
    for (auto _ : state) {
        auto preview = trade::invoice_preview(*db, 1);
        if (!preview.ok() || !preview->ready) state.SkipWithError("preview did not match every line");
        benchmark::DoNotOptimize(preview);
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_TradePreviewInvoice500Lines)->Unit(benchmark::kMillisecond);

void BM_IndexedSkuLookups500(benchmark::State& state) {
    auto db = book();
    for (auto _ : state) {
        auto found = db->read([&](database::Conn& c) -> Result<std::int64_t> {
            std::int64_t hits = 0;
            for (int i = 0; i < kLines; ++i) {
                const long id = 1 + (static_cast<long>(i) * 39) % kProducts;
                const std::string sku = "SKU-" + std::to_string(id);
                FV_ASSIGN(auto row, c.query_optional("SELECT id, name FROM products WHERE sku = ?1 AND deleted_at IS NULL",
                                                     {sku}, [](const database::Row& r) {
                                                         return std::make_pair(r.get<std::int64_t>(0), r.get<std::string>(1));
                                                     }));
                hits += row ? 1 : 0;
            }
            return hits;
        });
        if (!found.ok() || *found != kLines) state.SkipWithError("look-ups missed");
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_IndexedSkuLookups500)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
