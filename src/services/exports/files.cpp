// The export commands' bodies and the writing of an export file.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "database/db.hpp"
#include "services/exports/csv.hpp"
#include "services/exports/exports.hpp"
#include "services/format.hpp"
#include "util/text.hpp"
#include "util/time.hpp"

namespace ferovanta::services::exports {

namespace fs = std::filesystem;

namespace {

// Guards write_fn, which a test may swap while an export on another thread reads it.
std::mutex write_fn_mutex;
WriteFn write_fn;  // empty: write(2)

// Hands out a copy, so the mutex isn't held during slow disk writes and a swap can't change the
// function of a file already under way.
WriteFn current_write_fn() {
    std::lock_guard<std::mutex> l(write_fn_mutex);
    return write_fn;
}

// Writes all of `data`, retrying short writes and interruptions; answers errno on failure.
int write_all(int fd, std::string_view data, const WriteFn& fn) {
    // Each pass drops what was taken: if 4 of 10 bytes are written, the next call gets the last 6.
    // Empty data is done at once.
    while (!data.empty()) {
        const long n = fn ? fn(fd, data.data(), data.size()) : ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // Zero bytes taken from a non-empty buffer would make this loop spin for ever, so it
        // counts as an I/O error.
        if (n == 0) return EIO;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

// The whole content to a temporary file beside `target`, flushed to disk, then renamed over it.
Status write_whole_file(const fs::path& target, const std::string& csv) {
    // The process id and this counter together keep temporary names apart, both between threads
    // and between processes. A target profit-5.csv gets a name like .profit-5.csv.4321-0.tmp.
    static std::atomic<std::uint64_t> serial{0};
    const fs::path temp = target.parent_path() / fmt::format(".{}.{}-{}.tmp", target.filename().string(),
                                                             ::getpid(), serial.fetch_add(1));
    // O_EXCL makes an existing file of that name an error instead of writing into it.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return AppError::io(errno);
    const WriteFn fn = current_write_fn();
    // The byte order mark tells spreadsheets that the text is UTF-8; without it, names outside
    // ASCII may show garbled.
    int err = write_all(fd, "\xEF\xBB\xBF", fn);
    if (err == 0) err = write_all(fd, csv, fn);
    // Must come before the rename: otherwise a crash could leave the final name on a file whose
    // content never reached the disk. From here on, a step's error is kept only if no earlier one
    // is held.
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    // Runs even after a failure, so the descriptor is not leaked.
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && ::rename(temp.c_str(), target.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(temp.c_str());
        return AppError::io(err);
    }
    // The new name lasts once the folder itself is on disk; a folder that cannot be synced leaves
    // the file complete all the same.
    if (const int dir = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

}  // namespace

void set_write_fn_for_tests(WriteFn fn) {
    std::lock_guard<std::mutex> l(write_fn_mutex);
    write_fn = std::move(fn);
}

std::optional<ReportKindName> report_kind(std::string_view name) {
    for (const auto& k : REPORT_KINDS) {
        if (k.name == name) return k;
    }
    return std::nullopt;
}

fs::path exports_dir(const database::Db& db) { return db.path().parent_path() / "exports"; }

Result<std::string> write_export_file(const database::Db& db, std::string_view prefix, const std::string& csv) {
    const fs::path folder = exports_dir(db);
    std::error_code ec;
    // A folder that already exists is not an error here.
    fs::create_directories(folder, ec);
    if (ec) return AppError::io(ec.value());
    const fs::path file = folder / fmt::format("{}-{}.csv", prefix, unix_now_millis());
    FV_CHECK(write_whole_file(file, csv));
    return util::utf8_lossy(file.generic_string());
}

Result<std::string> export_report_to_file(database::Db& db, std::string_view kind, const Bound& from,
                                          const Bound& to) {
    // The kind's name has underscores and its file prefix has dashes, so the looked-up entry
    // supplies both the kind to render and the start of the file name.
    const auto k = report_kind(kind);
    if (!k) return AppError::message(fmt::format("Unknown report '{}'", kind));
    FV_ASSIGN(const std::string text,
              db.read([&](database::Conn& c) { return render_report_csv(k->kind, c, from, to); }));
    return write_export_file(db, k->prefix, text);
}

std::string payment_history_csv(const std::vector<payments::PaymentHistoryRow>& rows) {
    std::string out;
    csv::TableWriter w(out, {"Date", "Voucher No", "Type", "Party", "Mode", "Reference", "Against bill", "Money in",
                             "Money out", "Notes"});
    for (const auto& h : rows) {
        // The stored modes are the five ASCII words the schema allows, so ASCII upper case is
        // their whole upper case.
        std::string mode = h.mode;
        for (char& ch : mode) {
            if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        }
        // Any direction other than "in" lands in the money-out column. The column that doesn't
        // apply is left blank rather than written as a zero.
        const bool in = h.direction == "in";
        w.row({h.doc_date, csv::text(h.voucher_no), h.kind, h.party_name, mode, csv::text(h.reference_no),
               csv::text(h.against), in ? csv::amount(h.amount) : csv::Cell(""),
               in ? csv::Cell("") : csv::amount(h.amount), csv::text(h.notes)});
    }
    return out;
}

Result<std::string> export_payment_history(database::Db& db, const payments::PaymentHistoryFilter& filter) {
    FV_ASSIGN(const auto rows, db.read([&](database::Conn& c) { return payments::payment_history(c, filter); }));
    return write_export_file(db, "payment-history", payment_history_csv(rows));
}

}  // namespace ferovanta::services::exports
