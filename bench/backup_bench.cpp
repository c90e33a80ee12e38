// Encrypted backups on the large book (support/large_book.hpp, about 460 MB), each figure set
// against a yardstick on the same file: `sqlite3 book ".backup copy"` followed by
// `openssl enc -aes-256-ctr -pbkdf2` of the copy (the openssl tool has no GCM mode), run as
// child processes.
//   - `backup_create` through the dispatcher, in a child process of its own so that its peak
//     resident memory is its own (`ratio` = time / yardstick time, `rss_ratio` = peak RSS / the
//     larger of the yardstick's two peaks);
//   - the time the Db lock is held for the snapshot (`lock_ratio` = lock time / yardstick time);
//   - `backup_verify` and `backup_restore` (decrypt and stage) through the dispatcher;
//   - one Argon2id derivation alone.
// Run it from the build folder (the book is kept in ./bench-data) with few repetitions.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "backup/format.hpp"
#include "backup/local.hpp"
#include "commands/dispatch.hpp"
#include "database/db.hpp"
#include "support/large_book.hpp"

using namespace ferovanta;
using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

constexpr const char* kPass = "bench passphrase";

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "backup bench: %s\n", what.c_str());
    std::abort();
}

class BenchHost : public commands::Host {
public:
    explicit BenchHost(std::shared_ptr<database::Db> db) : db_(std::move(db)) {}
    std::shared_ptr<database::Db> db() override { return db_; }
    Result<std::string> app_data_dir() override { return db_->path().parent_path().string(); }
    void request_restart() override {}
    commands::WindowMaterialStatus apply_window_material(std::string_view, bool) override { return {}; }

private:
    std::shared_ptr<database::Db> db_;
};

json call(commands::Host& host, const std::string& name, json args) {
    commands::Reply got{false, "no answer"};
    commands::invoke_handler(host, commands::Request{name, std::move(args), "main",
                                                     [&](commands::Reply r) { got = std::move(r); }});
    if (!got.ok) die(name + ": " + got.value.dump());
    return got.value;
}

double since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

fs::path work_dir() { return bench::data_dir() / "backup-bench"; }
fs::path book() { return work_dir() / "ferovanta.db"; }

// The book, copied once per run into a folder of its own.
struct Shop {
    std::shared_ptr<database::Db> db;
    std::unique_ptr<BenchHost> host;
    Shop() {
        fs::remove_all(work_dir());
        bench::copy_book(book());
        auto opened = database::Db::open(book());
        if (!opened.ok()) die(opened.error().display());
        db = opened.value();
        host = std::make_unique<BenchHost>(db);
    }
    // Leaves one backup (the newest), so that 200 MB files do not pile up.
    std::string keep_newest() {
        auto listed = backup::list_backups(book());
        if (!listed.ok() || listed.value().empty()) die("no backup");
        for (std::size_t i = 1; i < listed.value().size(); ++i)
            fs::remove(backup::backups_dir(book()) / listed.value()[i].file);
        return listed.value().front().file;
    }
};

Shop& shop() {
    static Shop s;
    return s;
}

struct Yardstick {
    double seconds = 0;
    long peak_rss_kb = 0;
};

// One child process; its wall time and peak resident memory.
Yardstick run_child(const std::string& command) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) die("fork");
    if (pid == 0) {
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        die("failed: " + command);
    return {since(start), usage.ru_maxrss};
}

const Yardstick& yardstick() {
    static const Yardstick y = [] {
        shop();
        const fs::path copy = work_dir() / "yardstick.db";
        const fs::path sealed = work_dir() / "yardstick.enc";
        Yardstick best{1e9, 0};
        for (int round = 0; round < 3; ++round) {
            fs::remove(copy);
            const Yardstick a = run_child("sqlite3 '" + book().string() + "' \".backup '" + copy.string() + "'\"");
            const Yardstick b = run_child("openssl enc -aes-256-ctr -pbkdf2 -pass pass:x -in '" + copy.string() +
                                          "' -out '" + sealed.string() + "'");
            if (a.seconds + b.seconds < best.seconds) best = {a.seconds + b.seconds, std::max(a.peak_rss_kb, b.peak_rss_kb)};
        }
        fs::remove(copy);
        fs::remove(sealed);
        return best;
    }();
    return y;
}

void BM_Yardstick_SqliteBackupThenOpensslEnc(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(yardstick().seconds);
    state.counters["book_MB"] = static_cast<double>(fs::file_size(book())) / 1e6;
    state.counters["peak_rss_MB"] = static_cast<double>(yardstick().peak_rss_kb) / 1024;
}

void BM_BackupCreate(benchmark::State& state) {
    Shop& s = shop();
    const Yardstick& y = yardstick();
    long rss_kb = 0;
    double total = 0;
    for (auto _ : state) {
        // A child of its own: its peak memory is that of the command alone.
        int fds[2];
        if (::pipe(fds) != 0) die("pipe");
        const pid_t pid = ::fork();
        if (pid < 0) die("fork");
        if (pid == 0) {
            ::close(fds[0]);
            auto opened = database::Db::open(book());
            if (!opened.ok()) ::_exit(1);
            BenchHost host(opened.value());
            const auto start = std::chrono::steady_clock::now();
            call(host, "backup_create", {{"passphrase", kPass}});
            const double took = since(start);
            if (::write(fds[1], &took, sizeof took) != sizeof took) ::_exit(1);
            ::_exit(0);
        }
        ::close(fds[1]);
        double took = 0;
        const bool got = ::read(fds[0], &took, sizeof took) == sizeof took;
        ::close(fds[0]);
        int status = 0;
        struct rusage usage {};
        if (::wait4(pid, &status, 0, &usage) != pid || !got || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            die("backup_create in the child");
        state.SetIterationTime(took);
        total += took;
        rss_kb = std::max(rss_kb, usage.ru_maxrss);
        s.keep_newest();
    }
    const double mean = total / static_cast<double>(state.iterations());
    state.counters["ratio"] = mean / y.seconds;
    state.counters["peak_rss_MB"] = static_cast<double>(rss_kb) / 1024;
    state.counters["rss_ratio"] = static_cast<double>(rss_kb) / static_cast<double>(y.peak_rss_kb);
    state.counters["rss_per_book"] = static_cast<double>(rss_kb) * 1024 / static_cast<double>(fs::file_size(book()));
}

void BM_SnapshotLockHeld(benchmark::State& state) {
    Shop& s = shop();
    const Yardstick& y = yardstick();
    double lock_total = 0;
    for (auto _ : state) {
        auto made = backup::create_backup_at(*s.db, kPass);
        if (!made.ok()) die(made.error().display());
        const double lock_s = static_cast<double>(made.value().lock_held_ns) / 1e9;
        state.SetIterationTime(lock_s);
        lock_total += lock_s;
        s.keep_newest();
    }
    const double mean = lock_total / static_cast<double>(state.iterations());
    state.counters["lock_ms"] = mean * 1000;
    state.counters["lock_ratio"] = mean / y.seconds;
}

// Times one dispatcher call per iteration, set against the yardstick.
template <class Prepare, class After>
void time_command(benchmark::State& state, const std::string& name, Prepare args_for, After after) {
    Shop& s = shop();
    const Yardstick& y = yardstick();
    double total = 0;
    for (auto _ : state) {
        json args = args_for(s);
        const auto start = std::chrono::steady_clock::now();
        json answer = call(*s.host, name, std::move(args));
        const double took = since(start);
        state.SetIterationTime(took);
        total += took;
        after(s, answer);
    }
    state.counters["ratio"] = total / static_cast<double>(state.iterations()) / y.seconds;
}

std::string newest_backup(Shop& s) {
    if (auto listed = backup::list_backups(book()); listed.ok() && !listed.value().empty()) return s.keep_newest();
    auto made = backup::create_backup(*s.db, kPass);
    if (!made.ok()) die(made.error().display());
    return made.value();
}

void BM_BackupVerify(benchmark::State& state) {
    time_command(
        state, "backup_verify", [](Shop& s) { return json{{"file", newest_backup(s)}, {"passphrase", kPass}}; },
        [](Shop&, const json& report) {
            if (report["ok"] != true) die("verify: " + report.dump());
        });
}

void BM_RestoreStaging(benchmark::State& state) {
    time_command(
        state, "backup_restore", [](Shop& s) { return json{{"file", newest_backup(s)}, {"passphrase", kPass}}; },
        [](Shop&, const json&) {
            if (!fs::exists(work_dir() / "restore.pending.db")) die("nothing staged");
            fs::remove(work_dir() / "restore.pending.db");
        });
}

void BM_DeriveKey(benchmark::State& state) {
    const std::uint8_t salt[16] = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
    for (auto _ : state) {
        auto key = backup::derive_key(kPass, salt);
        if (!key.ok()) die(key.error().display());
        benchmark::DoNotOptimize(key.value());
    }
}

}  // namespace

BENCHMARK(BM_Yardstick_SqliteBackupThenOpensslEnc)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BackupCreate)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnapshotLockHeld)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BackupVerify)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RestoreStaging)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeriveKey)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_MAIN();
