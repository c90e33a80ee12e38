// `update_status` answered from a fresh cache against `get_settings`, both through the dispatcher:
// a fresh cache should cost about one settings read and send nothing. The task command's answer
// arrives from the runtime's pool, so its figure includes that hand-over; BM_CheckStatusFreshCache
// shows the check alone.
//
//   scripts/with-keyring build-bench/bench/bench_update_status_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>

#include "commands/dispatch.hpp"
#include "database/db.hpp"
#include "database/migrations.hpp"
#include "database/seed.hpp"
#include "database/settings.hpp"
#include "update/check.hpp"
#include "update/mod.hpp"
#include "util/time.hpp"

namespace fs = std::filesystem;
using namespace ferovanta;
using json = nlohmann::ordered_json;

namespace {

[[noreturn]] void die(const std::string& why) {
    std::fprintf(stderr, "update bench: %s\n", why.c_str());
    std::exit(1);
}

class BenchHost final : public commands::Host {
public:
    BenchHost() {
        std::string tmpl = (fs::temp_directory_path() / "fv-update-bench-XXXXXX").string();
        if (mkdtemp(tmpl.data()) == nullptr) die("no temporary folder");
        dir_ = tmpl;
        auto opened = database::Db::open(dir_ / "ferovanta.db");
        if (!opened.ok()) die(opened.error().display());
        db_ = opened.value();
        if (!database::run_migrations(*db_).ok() || !database::seed::run(*db_).ok()) die("cannot prepare the book");
        const std::string now = std::to_string(unix_now_millis() / 1000);
        const auto stored = db_->write([&](database::Tx& tx) -> Status {
            if (auto st = database::put_setting(tx, update::kManifestKey,
                                                R"({"version":"1.0.0","released":"2026-12-01","summary":null,)"
                                                R"("downloadPageUrl":null,"linux":{"url":"https://dl"}})");
                !st.ok())
                return st;
            return database::put_setting(tx, update::kCheckedAtKey, now);
        });
        if (!stored.ok()) die(stored.error().display());
    }
    ~BenchHost() override {
        db_.reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::shared_ptr<database::Db> db() override { return db_; }
    Result<std::string> app_data_dir() override { return dir_.string(); }
    void request_restart() override {}
    commands::WindowMaterialStatus apply_window_material(std::string_view, bool) override { return {}; }

private:
    fs::path dir_;
    std::shared_ptr<database::Db> db_;
};

BenchHost& host() {
    static BenchHost h;
    return h;
}

commands::Reply call(const std::string& name) {
    std::promise<commands::Reply> answered;
    auto reply = answered.get_future();
    commands::invoke_handler(host(), commands::Request{name, json::object(), "main",
                                                       [&](commands::Reply r) { answered.set_value(std::move(r)); }});
    return reply.get();
}

void BM_GetSettings(benchmark::State& state) {
    if (!call("get_settings").ok) die("get_settings failed (run under scripts/with-keyring)");
    for (auto _ : state) benchmark::DoNotOptimize(call("get_settings"));
}
BENCHMARK(BM_GetSettings)->Unit(benchmark::kMicrosecond);

void BM_UpdateStatusFreshCache(benchmark::State& state) {
    const commands::Reply first = call("update_status");
    // Answered from the cache: no error, and the stored time, so nothing was sent.
    if (!first.ok || !first.value.at("error").is_null() || first.value.at("latest") != "1.0.0")
        die("update_status did not answer from its cache: " + first.value.dump());
    for (auto _ : state) benchmark::DoNotOptimize(call("update_status"));
}
BENCHMARK(BM_UpdateStatusFreshCache)->Unit(benchmark::kMicrosecond);

// The same check without the dispatcher: what the task itself costs, apart from the hand-over to
// the pool and back.
void BM_CheckStatusFreshCache(benchmark::State& state) {
    database::Db& db = *host().db();
    for (auto _ : state) benchmark::DoNotOptimize(update::check_status(db, false));
}
BENCHMARK(BM_CheckStatusFreshCache)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
