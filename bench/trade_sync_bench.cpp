// trade_sync with 10,000 new documents of about 2 KB each waiting in the fake relay's inbox, and
// the same sync again when every one is already stored; against plain prepared INSERTs of the same
// rows in one transaction. The sync reaches the relay over loopback HTTP and commits each document
// on its own, as it must, so a failure part-way keeps what came before it.
#include <benchmark/benchmark.h>

#include <string>

#include "book.hpp"
#include "fake_server.hpp"
#include "net/origin.hpp"
#include "trade/network.hpp"

using namespace ferovanta;
using json = nlohmann::ordered_json;

namespace {

constexpr int kDocuments = 10'000;

// Numbers the item codes in runs of 11 per document, so no two documents share a code: n = 2 gives
// SKU-22 to SKU-32, and the last document, n = 9,999, ends at SKU-109999.
std::string payload(int n) {
    json items = json::array();
    for (int i = 0; i < 11; ++i)
        items.push_back({{"code", "SKU-" + std::to_string(n * 11 + i)},
                         {"name", "Hardware item number " + std::to_string(i) + " of invoice " + std::to_string(n)},
                         {"qty_milli", 1000 * (i + 1)},
                         {"unit", "Pcs"},
                         {"rate_paise", 12345 + i},
                         {"discount_percent", 0}});
    // Returned as serialized text, so the inbox reply carries each payload as a JSON string inside
    // JSON, not as a nested object.
    return json{{"v", 1}, {"invoice_no", "WS/" + std::to_string(n)}, {"date", "2026-05-10"}, {"items", items}}.dump();
}

// Members initialize in declaration order, so the relay and the folder exist before the
// constructor body uses them; destruction runs in reverse and releases this handle on the book
// before the relay goes.
struct Setup {
    fakes::FakeServer fake{0, false};
    std::filesystem::path dir = bench::book_dir("trade_sync");
    std::shared_ptr<database::Db> db;
    std::vector<json> docs;

    Setup() {
        // A book left by an earlier run would already hold these documents, and the first sync
        // would then count fewer than 10,000.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        db = bench::open(dir / "ferovanta.db");
        if (!database::run_migrations(*db).ok() || !database::seed::run(*db).ok()) bench::die("schema");
        net::testing::set_test_origin(fake.origin());
        json items = json::array();
        for (int i = 0; i < kDocuments; ++i) {
            json d = {{"id", "doc-" + std::to_string(i)}, {"link_id", "L1"}, {"doc_type", "invoice"},
                      {"remote_ref", "WS/" + std::to_string(i)}, {"payload", payload(i)}};
            // The copy into the reply must come before the move below empties d. The docs kept
            // here let the plain INSERT benchmark write the same references, payloads and ids.
            items.push_back(d);
            docs.push_back(std::move(d));
        }
        // The extra pair of braces makes items an array holding one link. Its id, L1, is the
        // link_id that every document above carries.
        const json links = {{"items", {{{"id", "L1"}, {"partner_org", "org-w"}, {"partner_name", "Wholesale Co"},
                                        {"status", "active"}, {"we_supply", false}}}}};
        fake.script("POST", "/api/trade/links", {.body = links.dump(), .times = 0});
        fake.script("POST", "/api/trade/inbox", {.body = json{{"items", items}}.dump(), .times = 0});
    }
    // Empties only the documents table; whatever else a sync has stored stays for the next pass.
    void clear() {
        auto r = db->write([](database::Tx& tx) -> Status { return tx.execute_batch("DELETE FROM partner_documents"); });
        if (!r.ok()) bench::die(r.error().display());
    }
};

Setup& setup() {
    // Built on the first call and shared by all three benchmarks, so each must bring the documents
    // table to the state it needs.
    static Setup s;
    return s;
}

void sync_once(benchmark::State& state, std::int64_t want) {
    auto got = trade::sync(trade::relay_post, setup().dir, *setup().db);
    // The count is read only after a successful sync. It tells the two cases apart: 10,000 after
    // clear(), 0 when everything is stored.
    if (!got.ok()) state.SkipWithError(got.error().display().c_str());
    else if (got->documents != want) state.SkipWithError("unexpected count");
}

void BM_TradeSyncNew10k(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        // The first call also builds the whole Setup, so it too falls within the pause.
        setup().clear();
        state.ResumeTiming();
        sync_once(state, kDocuments);
    }
    state.SetItemsProcessed(state.iterations() * kDocuments);
}
BENCHMARK(BM_TradeSyncNew10k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TradeSyncAllKnown10k(benchmark::State& state) {
    setup().clear();
    // An untimed sync fills the table. If it fails, the error it sets on state keeps the loop
    // below from running.
    sync_once(state, kDocuments);
    for (auto _ : state) sync_once(state, 0);
    state.SetItemsProcessed(state.iterations() * kDocuments);
}
BENCHMARK(BM_TradeSyncAllKnown10k)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor: the same rows through one cached INSERT in one transaction, no relay, no look-ups.
void BM_PlainPreparedInserts10k(benchmark::State& state) {
    // Fetched before the loop to keep a first-time build out of the figure.
    auto& s = setup();
    for (auto _ : state) {
        state.PauseTiming();
        s.clear();
        state.ResumeTiming();
        auto r = s.db->write([&](database::Tx& tx) -> Status {
            for (int i = 0; i < kDocuments; ++i) {
                const json& d = s.docs[static_cast<std::size_t>(i)];
                // The uuids run from u-0 to u-9999, and repeat on each pass, after clear() has
                // removed the previous rows. Copying the three strings out of the JSON is part of
                // the measured time; building the payloads is not.
                FV_CHECK(tx.execute("INSERT INTO partner_documents (uuid, partner_id, direction, doc_type, remote_ref, "
                                    "doc_date, payload_json, status, remote_id, created_at, updated_at) "
                                    "VALUES (printf('u-%d', ?1), 1, 'inbound', 'invoice', ?2, '2026-05-10', ?3, "
                                    "'pending', ?4, 1, 1)",
                                    {i, d["remote_ref"].get<std::string>(), d["payload"].get<std::string>(),
                                     d["id"].get<std::string>()}));
            }
            return {};
        });
        if (!r.ok()) state.SkipWithError(r.error().display().c_str());
    }
    state.SetItemsProcessed(state.iterations() * kDocuments);
}
BENCHMARK(BM_PlainPreparedInserts10k)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
