// A 200 MB backup through Google Drive's multipart upload and its download, against the fake
// Google of build/ferovanta-fakes run as a separate process (so this process's memory is the
// client's alone), with every check the real client makes (status, reply JSON, body cap). The
// file lies on disk and is moved as the commands move it:
//   - upload: drive::api::upload_backup_file (token refresh, folder search, the multipart body
//     sent with the file read from disk as it goes); `MB_per_s`, `ratio` = time / curl's time to
//     POST the same multipart body from a file to the same fake, `peak_MB` = the process's
//     resident peak during the call (VmHWM, reset before it), `peak_per_file` = that / 200 MB;
//   - download: drive::api::download_file_into a temporary file, compared with the uploaded file
//     afterwards; `ratio` against `curl -o /dev/null` of the same address.
// Run it from the build folder: build-bench/bench/bench_drive_transfer_bench.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "drive/api.hpp"
#include "drive/oauth.hpp"
#include "drive/token.hpp"
#include "net/origin.hpp"
#include "platform/protected_store.hpp"
#include "util/files.hpp"

using namespace ferovanta;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kFileBytes = 200'000'000;

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "drive bench: %s\n", what.c_str());
    std::abort();
}

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A figure of /proc/self/status in kB, or -1.
long status_kb(const std::string& key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
    return -1;
}
// Resets the resident peak to the current size (Linux "clear_refs" 5).
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The sealing key in memory: the bench needs no desktop keyring.
class BenchKeys : public platform::KeyStore {
public:
    Result<std::optional<std::string>> find_key(const fs::path&) override { return key_; }
    Status save_key(const fs::path&, const std::string& key) override {
        key_ = key;
        return {};
    }

private:
    std::optional<std::string> key_;
};

struct Fakes {
    pid_t pid = -1;
    int port = 0;
    Fakes() {
        const fs::path program = fs::canonical("/proc/self/exe").parent_path().parent_path() / "ferovanta-fakes";
        int fds[2];
        if (::pipe(fds) != 0) die("pipe");
        pid = ::fork();
        if (pid == 0) {
            ::dup2(fds[1], 1);
            ::close(fds[0]);
            ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string line;
        char c = 0;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') line += c;
        ::close(fds[0]);
        const std::string prefix = "READY http://127.0.0.1:";
        if (line.rfind(prefix, 0) != 0) die("no fakes at " + program.string() + ": " + line);
        port = std::stoi(line.substr(prefix.size()));
    }
    ~Fakes() {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port); }
};

struct Setup {
    Fakes fakes;
    fs::path dir = fs::temp_directory_path() / ("fv-drive-bench-" + std::to_string(::getpid()));
    fs::path file = dir / "backup-1700000000000.enc";
    std::string file_id;
    std::string token;
    std::string folder;

    Setup() {
        fs::create_directories(dir);
        platform::set_key_store(std::make_shared<BenchKeys>());
        net::testing::set_test_origin(fakes.origin());
        httplib::Client c("127.0.0.1", fakes.port);
        auto granted = c.Post("/_fake/google/refresh_token");
        if (!granted || granted->status != 200) die("no grant from the fake");
        const auto refresh = nlohmann::json::parse(granted->body).at("refresh_token").get<std::string>();
        if (!drive::save_token(dir, {refresh, std::nullopt}).ok()) die("token");
        {
            // Ciphertext does not compress: random bytes stand in for a sealed backup, written a
            // piece at a time so that this process never holds the file.
            std::ofstream out(file, std::ios::binary);
            std::mt19937_64 rng(42);
            std::vector<std::uint64_t> piece(1 << 17);
            for (std::size_t at = 0; at < kFileBytes; at += piece.size() * 8) {
                for (auto& w : piece) w = rng();
                out.write(reinterpret_cast<const char*>(piece.data()),
                          static_cast<std::streamsize>(std::min(piece.size() * 8, kFileBytes - at)));
            }
        }
        auto t = drive::oauth::access_token(dir);
        if (!t.ok()) die(t.error().display());
        token = *t;
        auto f = drive::api::ensure_folder(token);
        if (!f.ok()) die(f.error().display());
        folder = *f;
    }
    ~Setup() { fs::remove_all(dir); }
};

// Whether two files hold the same bytes, read a piece at a time.
bool same_file(const fs::path& a, const fs::path& b) {
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    std::vector<char> p(1 << 20), q(1 << 20);
    for (;;) {
        x.read(p.data(), static_cast<std::streamsize>(p.size()));
        y.read(q.data(), static_cast<std::streamsize>(q.size()));
        if (x.gcount() != y.gcount() || std::memcmp(p.data(), q.data(), static_cast<std::size_t>(x.gcount())) != 0)
            return false;
        if (x.gcount() == 0) return true;
    }
}

Setup& setup() {
    static Setup s;
    return s;
}

double curl_seconds(const std::string& args) {
    const auto start = std::chrono::steady_clock::now();
    const std::string command = "curl -sS -f --noproxy 127.0.0.1 -o /dev/null " + args;
    if (std::system(command.c_str()) != 0) die("failed: " + command);
    return since(start);
}

double curl_upload() {
    static const double seconds = [] {
        Setup& s = setup();
        const fs::path body = s.dir / "multipart.bin";
        {
            // The frame around an empty file, split where the file goes.
            const std::string frame = drive::api::multipart_body(s.folder, "backup-curl.enc", {});
            const std::string tail = "\r\n--" + std::string(drive::kBoundary) + "--\r\n";
            std::ofstream out(body, std::ios::binary);
            out << frame.substr(0, frame.size() - tail.size());
            std::ifstream in(s.file, std::ios::binary);
            out << in.rdbuf();
            out << tail;
        }
        double best = 1e9;
        for (int i = 0; i < 3; ++i)
            best = std::min(best, curl_seconds("-X POST -H 'Authorization: Bearer " + s.token +
                                               "' -H 'Content-Type: multipart/related; boundary=" +
                                               std::string(drive::kBoundary) + "' --data-binary @" + body.string() +
                                               " '" + drive::api::upload_url() + "'"));
        fs::remove(body);
        return best;
    }();
    return seconds;
}

void report(benchmark::State& state, double total, long peak_kb, double yardstick) {
    const double mean = total / static_cast<double>(state.iterations());
    state.counters["MB_per_s"] = static_cast<double>(kFileBytes) / 1e6 / mean;
    state.counters["curl_MB_per_s"] = static_cast<double>(kFileBytes) / 1e6 / yardstick;
    state.counters["ratio"] = mean / yardstick;
    state.counters["peak_MB"] = static_cast<double>(peak_kb) / 1024;
    state.counters["peak_per_file"] = static_cast<double>(peak_kb) * 1024 / static_cast<double>(kFileBytes);
}

void BM_DriveUpload200MB(benchmark::State& state) {
    Setup& s = setup();
    const double yardstick = curl_upload();
    double total = 0;
    long peak_kb = 0;
    for (auto _ : state) {
        reset_peak();
        const auto start = std::chrono::steady_clock::now();
        auto id = drive::api::upload_backup_file(s.dir, "backup-1700000000000.enc", s.file);
        const double took = since(start);
        peak_kb = std::max(peak_kb, status_kb("VmHWM"));
        if (!id.ok()) die(id.error().display());
        s.file_id = *id;
        state.SetIterationTime(took);
        total += took;
    }
    report(state, total, peak_kb, yardstick);
}

void BM_DriveDownload200MB(benchmark::State& state) {
    Setup& s = setup();
    if (s.file_id.empty()) {
        auto id = drive::api::upload_backup_file(s.dir, "backup-1700000000000.enc", s.file);
        if (!id.ok()) die(id.error().display());
        s.file_id = *id;
    }
    double yardstick = 1e9;
    for (int i = 0; i < 3; ++i)
        yardstick = std::min(yardstick, curl_seconds("-H 'Authorization: Bearer " + s.token + "' '" +
                                                     drive::api::download_url(s.file_id) + "'"));
    double total = 0;
    long peak_kb = 0;
    for (auto _ : state) {
        reset_peak();
        const auto start = std::chrono::steady_clock::now();
        auto temp = util::TempFile::create(s.dir, ".partial-download-");
        if (!temp.ok()) die(temp.error().display());
        auto got = drive::api::download_file_into(s.dir, s.file_id, temp->sink());
        const double took = since(start);
        peak_kb = std::max(peak_kb, status_kb("VmHWM"));
        if (!got.ok()) die(got.error().display());
        if (!same_file(temp->path(), s.file)) die("the download differs from the upload");
        state.SetIterationTime(took);
        total += took;
    }
    report(state, total, peak_kb, yardstick);
}

}  // namespace

BENCHMARK(BM_DriveUpload200MB)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DriveDownload200MB)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
