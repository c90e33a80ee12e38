// Encrypted backups of the large book (support/large_book.hpp, about 460 MB), each command set
// against a yardstick that does the same work the plain way, in the same run, round by round:
//   create   `backup_create` | SQLite's backup API copies the book into a file of its own, then one
//            Argon2id derivation and AES-256-GCM (OpenSSL EVP) over that copy in plain 1 MiB reads
//            and writes, header and tag around it: what `sqlite3 book ".backup copy"` followed by
//            `openssl enc` does;
//   verify   `backup_verify` | the derivation and the EVP decryption of the same backup file into a
//            file, the tag checked, then "PRAGMA integrity_check" and the counts a report gives;
//   staging  `backup_restore` | the same decryption, "PRAGMA integrity_check" and a rename onto
//            "restore.pending.db".
// The yardstick syncs nothing to disk, as the two tools do not.
//
// Every command and every yardstick runs in a process of its own (this program again, with
// `--one`), so that its peak resident memory (wait4's ru_maxrss) is its own. Only the work is
// timed, inside that process: not the process's start nor the opening of the books. The order of
// the sides turns with every round, so that a machine that gets busier favours none of them.
//
//   bench_backup_bench [--rounds N] [--other PATH]
//
// `--other` names this benchmark built from another revision: its commands run in the same rounds,
// on the same book and the same backup files, beside this build's (the "before" column). Run from
// the build folder; the book is kept in $FEROVANTA_BENCH_DATA (else ./bench-data).
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "backup/format.hpp"
#include "backup/local.hpp"
#include "commands/dispatch.hpp"
#include "database/db.hpp"
#include "support/large_book.hpp"

extern char** environ;

using namespace ferovanta;
using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

constexpr const char* kPass = "bench passphrase";
constexpr std::size_t kPiece = std::size_t{1} << 20;
using Clock = std::chrono::steady_clock;

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "backup bench: %s\n", what.c_str());
    std::exit(2);
}

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

fs::path work_dir() { return bench::data_dir() / "backup-bench"; }
fs::path book() { return work_dir() / "ferovanta.db"; }
fs::path pending() { return work_dir() / "restore.pending.db"; }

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

// One command through the dispatcher on the books opened here; the seconds it took.
double command(const std::string& name, json args, const std::function<void(const json&)>& check) {
    auto opened = database::Db::open(book());
    if (!opened.ok()) die(opened.error().display());
    BenchHost host(opened.value());
    commands::Reply got{false, "no answer"};
    const auto start = Clock::now();
    commands::invoke_handler(host, commands::Request{name, std::move(args), "main",
                                                     [&](commands::Reply r) { got = std::move(r); }});
    const double took = since(start);
    if (!got.ok) die(name + ": " + got.value.dump());
    check(got.value);
    return took;
}

// ---- The yardstick: SQLite and OpenSSL used plainly ----

struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {
        if (fd < 0) die(std::string("open: ") + std::strerror(errno));
    }
    ~Fd() { ::close(fd); }
};

std::size_t read_up_to(int fd, std::uint8_t* into, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::read(fd, into + got, n - got);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) die("read");
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    return got;
}

void write_all(int fd, const std::uint8_t* from, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, from, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) die("write");
        from += w;
        n -= static_cast<std::size_t>(w);
    }
}

struct CtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

std::unique_ptr<EVP_CIPHER_CTX, CtxFree> gcm(bool encrypt, const std::uint8_t* salt, const std::uint8_t* nonce) {
    auto key = backup::derive_key(kPass, salt);
    if (!key.ok()) die(key.error().display());
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    const auto init = encrypt ? EVP_EncryptInit_ex : EVP_DecryptInit_ex;
    if (!ctx || init(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, 12, nullptr) != 1 ||
        init(ctx.get(), nullptr, nullptr, key.value().data(), nonce) != 1)
        die("cipher");
    return ctx;
}

void sqlite_ok(sqlite3* db, int rc) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE) die(std::string("sqlite: ") + sqlite3_errmsg(db));
}

double yard_create() {
    const fs::path copy = work_dir() / "yardstick-copy.db";
    const fs::path sealed = work_dir() / "yardstick.enc";
    fs::remove(copy);
    sqlite3* src = nullptr;
    sqlite3* dst = nullptr;
    sqlite_ok(src, sqlite3_open_v2(book().c_str(), &src, SQLITE_OPEN_READWRITE, nullptr));
    const auto start = Clock::now();
    sqlite_ok(dst, sqlite3_open_v2(copy.c_str(), &dst, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr));
    sqlite3_backup* b = sqlite3_backup_init(dst, "main", src, "main");
    if (b == nullptr) die("backup_init");
    if (sqlite3_backup_step(b, -1) != SQLITE_DONE) die("backup_step");
    sqlite_ok(dst, sqlite3_backup_finish(b));
    sqlite3_close(dst);
    sqlite3_close(src);

    std::array<std::uint8_t, 32> header{'F', 'V', 'B', '1'};
    if (RAND_bytes(header.data() + 4, 28) != 1) die("random");
    auto ctx = gcm(true, header.data() + 4, header.data() + 20);
    Fd in(::open(copy.c_str(), O_RDONLY | O_CLOEXEC));
    Fd out(::open(sealed.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    write_all(out.fd, header.data(), header.size());
    std::vector<std::uint8_t> plain(kPiece), cipher(kPiece);
    for (;;) {
        const std::size_t n = read_up_to(in.fd, plain.data(), kPiece);
        if (n == 0) break;
        int len = 0;
        if (EVP_EncryptUpdate(ctx.get(), cipher.data(), &len, plain.data(), static_cast<int>(n)) != 1) die("encrypt");
        write_all(out.fd, cipher.data(), static_cast<std::size_t>(len));
    }
    int len = 0;
    std::uint8_t tag[16];
    if (EVP_EncryptFinal_ex(ctx.get(), cipher.data(), &len) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, tag) != 1)
        die("encrypt final");
    write_all(out.fd, tag, 16);
    const double took = since(start);
    fs::remove(copy);
    fs::remove(sealed);
    return took;
}

// The backup file `name` decrypted into `into`, its tag checked.
void yard_decrypt(const std::string& name, const fs::path& into) {
    const fs::path file = backup::backups_dir(book()) / name;
    const std::uint64_t size = fs::file_size(file);
    Fd in(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    std::array<std::uint8_t, 32> header{};
    if (read_up_to(in.fd, header.data(), header.size()) != header.size()) die("short file");
    auto ctx = gcm(false, header.data() + 4, header.data() + 20);
    Fd out(::open(into.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    std::vector<std::uint8_t> sealed(kPiece), plain(kPiece);
    std::uint64_t left = size - 32 - 16;
    while (left > 0) {
        const std::size_t n = read_up_to(in.fd, sealed.data(), static_cast<std::size_t>(std::min<std::uint64_t>(left, kPiece)));
        if (n == 0) die("short file");
        int len = 0;
        if (EVP_DecryptUpdate(ctx.get(), plain.data(), &len, sealed.data(), static_cast<int>(n)) != 1) die("decrypt");
        write_all(out.fd, plain.data(), static_cast<std::size_t>(len));
        left -= n;
    }
    std::uint8_t tag[16];
    if (read_up_to(in.fd, tag, 16) != 16) die("no tag");
    int len = 0;
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, 16, tag) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), plain.data(), &len) != 1)
        die("the tag does not verify");
}

std::string first_text(sqlite3* db, const char* sql) {
    sqlite3_stmt* st = nullptr;
    sqlite_ok(db, sqlite3_prepare_v2(db, sql, -1, &st, nullptr));
    if (sqlite3_step(st) != SQLITE_ROW) die(std::string("no row: ") + sql);
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    std::string out = t ? t : "";
    sqlite3_finalize(st);
    return out;
}

void integrity(const fs::path& file, bool counts) {
    sqlite3* db = nullptr;
    const std::string uri = "file:" + file.string() + "?immutable=1";
    sqlite_ok(db, sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr));
    if (first_text(db, "PRAGMA integrity_check") != "ok") die("integrity");
    first_text(db, "PRAGMA user_version");
    if (counts) {
        first_text(db, "SELECT COUNT(*) FROM sales WHERE deleted_at IS NULL");
        first_text(db, "SELECT COUNT(*) FROM products WHERE deleted_at IS NULL");
    }
    sqlite3_close(db);
}

double yard_verify(const std::string& name) {
    const fs::path copy = work_dir() / "yardstick-verify.db";
    const auto start = Clock::now();
    yard_decrypt(name, copy);
    integrity(copy, true);
    fs::remove(copy);
    return since(start);
}

double yard_stage(const std::string& name) {
    const fs::path copy = work_dir() / ".yardstick-staging.db";
    const auto start = Clock::now();
    yard_decrypt(name, copy);
    integrity(copy, false);
    fs::rename(copy, pending());
    return since(start);
}

// What one `--one` process does; its seconds.
double one(const std::string& op, const std::string& file) {
    if (op == "create") return command("backup_create", {{"passphrase", kPass}}, [](const json&) {});
    if (op == "verify")
        return command("backup_verify", {{"file", file}, {"passphrase", kPass}}, [](const json& report) {
            if (report["ok"] != true) die("verify: " + report.dump());
        });
    if (op == "staging")
        return command("backup_restore", {{"file", file}, {"passphrase", kPass}}, [](const json&) {
            if (!fs::exists(pending())) die("nothing staged");
        });
    if (op == "yard-create") return yard_create();
    if (op == "yard-verify") return yard_verify(file);
    if (op == "yard-staging") return yard_stage(file);
    die("unknown operation " + op);
}

// ---- The rounds ----

struct Sample {
    double seconds = 0;
    long peak_kib = 0;
};

// `program --one op file` in a process of its own: the seconds it reports, its resident peak.
Sample run(const std::string& program, const std::string& op, const std::string& file) {
    int out[2];
    if (::pipe(out) != 0) die("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> words{program, "--one", op, file};
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) die("cannot start " + program);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char buf[256];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) die("read");
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    struct rusage usage {};
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        die(program + " --one " + op + " failed");
    return {std::strtod(text.c_str(), nullptr), usage.ru_maxrss};
}

// Keeps the newest backup of the folder (the others are removed, so 460 MB files do not pile up).
std::string keep_newest() {
    auto listed = backup::list_backups(book());
    if (!listed.ok() || listed.value().empty()) die("no backup");
    for (std::size_t i = 1; i < listed.value().size(); ++i) fs::remove(backup::backups_dir(book()) / listed.value()[i].file);
    return listed.value().front().file;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int rounds_main(int rounds, const std::string& self, const std::string& other) {
    fs::remove_all(work_dir());
    bench::copy_book(book());
    std::printf("book: %s, %.1f MB\n", book().c_str(), static_cast<double>(fs::file_size(book())) / 1e6);

    struct Side {
        std::string label, program, prefix;
    };
    std::vector<Side> sides{{"yardstick", self, "yard-"}, {"after", self, ""}};
    if (!other.empty()) sides.push_back({"before", other, ""});
    const std::vector<std::string> ops{"create", "verify", "staging"};
    std::map<std::string, std::map<std::string, std::vector<Sample>>> got;  // op -> side -> samples

    for (int r = 0; r < rounds; ++r) {
        for (const std::string& op : ops) {
            // The sides take turns at going first.
            std::vector<Side> order = sides;
            std::rotate(order.begin(), order.begin() + (r % static_cast<int>(order.size())), order.end());
            const std::string file = op == "create" ? std::string("-") : keep_newest();
            for (const Side& s : order) {
                const Sample sample = run(s.program, s.prefix + op, file);
                got[op][s.label].push_back(sample);
                std::fprintf(stderr, "round %d %-8s %-9s %7.3f s %7.1f MiB\n", r + 1, op.c_str(), s.label.c_str(),
                             sample.seconds, static_cast<double>(sample.peak_kib) / 1024);
                if (op == "staging") fs::remove(pending());
            }
            if (op == "create") keep_newest();
        }
    }

    std::printf("\nmedians of %d rounds; peak = the largest resident peak of the rounds\n", rounds);
    std::printf("%-8s %-9s %9s %9s %11s\n", "command", "side", "seconds", "peak MiB", "ratio/yard");
    for (const std::string& op : ops) {
        std::vector<double> yard_times;
        for (const Sample& s : got[op]["yardstick"]) yard_times.push_back(s.seconds);
        const double yard = median(yard_times);
        for (const Side& side : sides) {
            std::vector<double> times;
            long peak = 0;
            for (const Sample& s : got[op][side.label]) {
                times.push_back(s.seconds);
                peak = std::max(peak, s.peak_kib);
            }
            const double t = median(times);
            std::printf("%-8s %-9s %9.3f %9.1f %11.2f\n", op.c_str(), side.label.c_str(), t,
                        static_cast<double>(peak) / 1024, t / yard);
        }
    }
    fs::remove_all(work_dir());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "--one") {
        std::printf("%.6f\n", one(args[1], args[2]));
        return 0;
    }
    int rounds = 5;
    std::string other;
    for (std::size_t i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == "--rounds") rounds = std::max(1, std::atoi(args[i + 1].c_str()));
        else if (args[i] == "--other") other = fs::absolute(args[i + 1]).string();
        else die("usage: bench_backup_bench [--rounds N] [--other PATH]");
    }
    if (args.size() % 2 != 0) die("usage: bench_backup_bench [--rounds N] [--other PATH]");
    return rounds_main(rounds, fs::read_symlink("/proc/self/exe").string(), other);
}
