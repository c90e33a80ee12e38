// A 200 MiB backup file through the online backup service's storage link, against the fakes
// program on loopback: the real upload (digest, ticket, presigned PUT, completion) and the real
// download (ticket, GET, length and digest checks), each in a child process of its own so that its
// peak memory is its own; beside each, `curl` moving the same file to the same fake storage
// (PUT --data-binary @file, GET -o file). Counters: MB/s of both, the time ratio to curl, and
// peak resident memory of both. The client does what the commands do: it sends the file read from
// disk as it goes, and writes a download into a temporary file of the data folder, checked for
// length and digest at the end, so its memory stays the same whatever the file's size.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "book.hpp"
#include "cloud/client.hpp"
#include "net/origin.hpp"
#include "util/files.hpp"

extern char** environ;

using namespace ferovanta;
using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kFileBytes = std::size_t{200} << 20;
constexpr double kMiB = 1024.0 * 1024.0;

using Clock = std::chrono::steady_clock;

// The fakes program, started once for the whole run and ended with it.
struct Fakes {
    pid_t pid = -1;
    std::string origin;
    Fakes() {
        int out[2];
        if (pipe(out) != 0) bench::die("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string program = std::string(FEROVANTA_BINARY_DIR) + "/ferovanta-fakes";
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) != 0) bench::die("cannot start " + program);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        FILE* in = fdopen(out[0], "r");
        char line[256] = {};
        if (fgets(line, sizeof line, in) == nullptr || std::strncmp(line, "READY ", 6) != 0) bench::die("fakes not ready");
        origin = std::string(line + 6);
        while (!origin.empty() && (origin.back() == '\n' || origin.back() == '\r')) origin.pop_back();
        fclose(in);
    }
    ~Fakes() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

struct Measured {
    bool ok = false;
    double seconds = 0;
    long peak_kb = 0;
    char note[200] = {};
};

// Runs `work` in a child process: its time, and its peak resident memory from wait4.
template <class Work>
Measured in_child(Work work) {
    int channel[2];
    if (pipe(channel) != 0) bench::die("pipe");
    const pid_t pid = fork();
    if (pid == 0) {
        close(channel[0]);
        Measured m;
        const auto start = Clock::now();
        m.ok = work(m.note, sizeof m.note);
        m.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        (void)!write(channel[1], &m, sizeof m);
        _exit(0);
    }
    close(channel[1]);
    Measured m;
    if (read(channel[0], &m, sizeof m) != static_cast<ssize_t>(sizeof m)) m.ok = false;
    close(channel[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    m.peak_kb = usage.ru_maxrss;
    return m;
}

struct Setup {
    Fakes fakes;
    fs::path dir = bench::book_dir("cloud_transfer");
    fs::path file = dir / "backup-1700000000000.enc";
    fs::path data = dir / "data";
    std::string digest;
    std::string uploaded_id;

    Setup() {
        fs::create_directories(data);
        if (!net::testing::set_test_origin(fakes.origin)) bench::die("origin " + fakes.origin);
        if (!fs::exists(file) || fs::file_size(file) != kFileBytes) {
            // Ciphertext does not compress: random bytes stand in for a sealed backup.
            std::vector<std::uint64_t> words(kFileBytes / 8);
            std::mt19937_64 random(25);
            for (auto& w : words) w = random();
            std::ofstream out(file, std::ios::binary);
            out.write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(kFileBytes));
        }
        // Hashed in a child of its own: a process started with posix_spawn reports the peak of its
        // parent as its own floor, so the parent never holds the file.
        Measured hashed = in_child([&](char* note, std::size_t room) {
            auto bytes = util::read_whole_file(file);
            if (!bytes.ok()) return false;
            std::snprintf(note, room, "%s", cloud::sha256_hex(bytes.value()).c_str());
            return true;
        });
        if (!hashed.ok) bench::die("cannot read " + file.string());
        digest = hashed.note;
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

// One curl run: its wall time and peak memory.
Measured curl(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    Measured m;
    const auto start = Clock::now();
    pid_t pid = -1;
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) return m;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    m.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    m.peak_kb = usage.ru_maxrss;
    m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return m;
}

std::string presigned(const std::string& path, const json& fields, const char* member) {
    auto reply = cloud::post(setup().data, path, fields);
    if (!reply.ok()) bench::die(reply.error().display());
    const json& r = reply.value();
    return std::string(member) == "upload" ? r["upload"]["url"].get<std::string>() : r["url"].get<std::string>();
}

void report(benchmark::State& state, const Measured& ours, const Measured& theirs, int n) {
    const double mb = static_cast<double>(kFileBytes) / kMiB;
    // The sums of n rounds.
    state.counters["MiB_per_s"] = mb * n / ours.seconds;
    state.counters["curl_MiB_per_s"] = mb * n / theirs.seconds;
    state.counters["x_curl_time"] = ours.seconds / theirs.seconds;
    state.counters["peak_MiB"] = static_cast<double>(ours.peak_kb) / 1024.0;
    state.counters["peak_x_file"] = static_cast<double>(ours.peak_kb) * 1024.0 / static_cast<double>(kFileBytes);
    state.counters["curl_peak_MiB"] = static_cast<double>(theirs.peak_kb) / 1024.0;
}

// One measured round: ours is the benchmark's time; both sums and peaks gather for the report.
void add_round(benchmark::State& state, const Measured& ours, const Measured& theirs, Measured& ours_sum,
               Measured& theirs_sum, int& n) {
    state.SetIterationTime(ours.seconds);
    ours_sum.seconds += ours.seconds;
    theirs_sum.seconds += theirs.seconds;
    ours_sum.peak_kb = std::max(ours_sum.peak_kb, ours.peak_kb);
    theirs_sum.peak_kb = std::max(theirs_sum.peak_kb, theirs.peak_kb);
    ++n;
}

void BM_CloudUpload200MiB(benchmark::State& state) {
    auto& s = setup();
    Measured ours_sum, theirs_sum;
    int n = 0;
    for (auto _ : state) {
        // The fake keeps every file it is sent; start each round with an empty service.
        cloud::api_client().perform({.method = net::Method::Post, .url = s.fakes.origin + "/_fake/reset"});
        // The whole of what the command does after the backup is written: upload it from disk.
        Measured ours = in_child([&](char* note, std::size_t room) {
            auto done = cloud::upload_backup_file(s.data, s.file.filename().string(), s.file);
            std::snprintf(note, room, "%s", done.ok() ? done->id.c_str() : done.error().display().c_str());
            return done.ok();
        });
        if (!ours.ok) {
            state.SkipWithError(ours.note);
            return;
        }
        s.uploaded_id = ours.note;
        const std::string url = presigned("/uploads",
                                          json{{"file_name", "curl.enc"}, {"size_bytes", kFileBytes}, {"sha256", s.digest},
                                               {"app_version", "0.9.0"}},
                                          "upload");
        Measured theirs = curl({"curl", "-sS", "-f", "-o", "/dev/null", "-X", "PUT", "-H", "Expect:", "-H",
                                "Content-Type: application/octet-stream", "--data-binary", "@" + s.file.string(), url});
        if (!theirs.ok) {
            state.SkipWithError("curl PUT failed");
            return;
        }
        add_round(state, ours, theirs, ours_sum, theirs_sum, n);
    }
    if (n > 0) report(state, ours_sum, theirs_sum, n);
}
BENCHMARK(BM_CloudUpload200MiB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_CloudDownload200MiB(benchmark::State& state) {
    auto& s = setup();
    if (s.uploaded_id.empty()) {
        state.SkipWithError("run the upload first");
        return;
    }
    Measured ours_sum, theirs_sum;
    int n = 0;
    for (auto _ : state) {
        // Into a temporary file of the data folder, as a restore downloads (removed when done).
        Measured ours = in_child([&](char* note, std::size_t room) {
            auto temp = util::TempFile::create(s.data, ".partial-download-");
            if (!temp.ok()) return false;
            auto got = cloud::download_backup_into(s.data, s.uploaded_id, temp->sink());
            if (!got.ok()) std::snprintf(note, room, "%s", got.error().display().c_str());
            return got.ok() && fs::file_size(temp->path()) == kFileBytes;
        });
        if (!ours.ok) {
            state.SkipWithError(ours.note);
            return;
        }
        const std::string url = presigned("/download", json{{"backup_id", s.uploaded_id}}, "url");
        Measured theirs = curl({"curl", "-sS", "-f", "-o", (s.dir / "curl-download.enc").string(), url});
        if (!theirs.ok) {
            state.SkipWithError("curl GET failed");
            return;
        }
        add_round(state, ours, theirs, ours_sum, theirs_sum, n);
    }
    if (n > 0) report(state, ours_sum, theirs_sum, n);
}
BENCHMARK(BM_CloudDownload200MiB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
