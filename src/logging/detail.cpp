#include "logging/detail.hpp"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <system_error>

#include <fmt/format.h>

#include "util/text.hpp"

namespace ferovanta::logging::detail {

namespace fs = std::filesystem;
using std::chrono::system_clock;

namespace {

std::string_view trim(std::string_view s) {
    constexpr std::string_view kBlank = " \t\r\n\v\f";
    const auto first = s.find_first_not_of(kBlank);
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(kBlank);
    return s.substr(first, last - first + 1);
}

std::string_view level_word(Level level) {
    switch (level) {
        case Level::Error: return "ERROR";
        case Level::Warn: return " WARN";
        case Level::Info: return " INFO";
        case Level::Debug: return "DEBUG";
        case Level::Trace: return "TRACE";
    }
    return "?????";
}

constexpr std::string_view kDim = "\x1b[2m";
constexpr std::string_view kReset = "\x1b[0m";

std::string_view level_colour(Level level) {
    switch (level) {
        case Level::Error: return "\x1b[31m";
        case Level::Warn: return "\x1b[33m";
        case Level::Info: return "\x1b[32m";
        case Level::Debug: return "\x1b[34m";
        case Level::Trace: return "\x1b[35m";
    }
    return kReset;
}

}  // namespace

std::optional<int> parse_level(std::string_view text) {
    static constexpr std::pair<std::string_view, int> kLevels[] = {
        {"off", 0},
        {"error", static_cast<int>(Level::Error)},
        {"warn", static_cast<int>(Level::Warn)},
        {"info", static_cast<int>(Level::Info)},
        {"debug", static_cast<int>(Level::Debug)},
        {"trace", static_cast<int>(Level::Trace)},
    };
    for (const auto& [name, value] : kLevels) {
        if (util::iequals(text, name)) return value;
    }
    return std::nullopt;
}

bool valid_utf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        std::size_t extra;
        std::uint32_t cp;
        std::uint32_t min;
        if ((c & 0xE0) == 0xC0) {
            extra = 1, cp = c & 0x1F, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, cp = c & 0x0F, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, cp = c & 0x07, min = 0x10000;
        } else {
            return false;
        }
        if (static_cast<std::size_t>(end - p) <= extra) return false;
        for (std::size_t i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        p += extra + 1;
    }
    return true;
}

Filter Filter::info_default() {
    Filter f;
    f.default_level_ = static_cast<int>(Level::Info);
    f.max_level_ = f.default_level_;
    return f;
}

bool Filter::passes(Level level, std::string_view target) const {
    const int l = static_cast<int>(level);
    if (l > max_level_) return false;
    for (const auto& d : targets_) {
        if (target.starts_with(d.target)) return l <= d.level;
    }
    return l <= default_level_;
}

Filter parse_filter(const std::optional<std::string>& env_value) {
    if (!env_value || !valid_utf8(*env_value)) return Filter::info_default();

    Filter f;
    std::string_view rest = *env_value;
    for (;;) {
        const auto comma = rest.find(',');
        const std::string_view piece = trim(rest.substr(0, comma));
        if (!piece.empty()) {
            const auto eq = piece.find('=');
            if (eq == std::string_view::npos) {
                const auto level = parse_level(piece);
                if (!level) return Filter::info_default();
                f.default_level_ = *level;  // the last level-only directive wins
            } else {
                const std::string_view target = trim(piece.substr(0, eq));
                const auto level = parse_level(trim(piece.substr(eq + 1)));
                if (target.empty() || !level) return Filter::info_default();
                auto same = std::find_if(f.targets_.begin(), f.targets_.end(),
                                         [&](const auto& d) { return d.target == target; });
                if (same != f.targets_.end()) {
                    same->level = *level;  // a repeated target: the later directive wins
                } else {
                    f.targets_.push_back({std::string(target), *level});
                }
            }
        }
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    std::stable_sort(f.targets_.begin(), f.targets_.end(), [](const auto& a, const auto& b) {
        return a.target.size() > b.target.size();
    });
    f.max_level_ = f.default_level_;
    for (const auto& d : f.targets_) f.max_level_ = std::max(f.max_level_, d.level);
    return f;
}

std::string format_line(system_clock::time_point time, Level level, std::string_view target,
                        std::string_view message, bool colour) {
    using namespace std::chrono;
    const auto us = floor<microseconds>(time);
    const auto day = floor<days>(us);
    const year_month_day ymd{day};
    const hh_mm_ss<microseconds> hms{us - day};

    std::string out;
    out.reserve(48 + target.size() + message.size() + (colour ? 32 : 0));
    auto it = std::back_inserter(out);
    if (colour) out += kDim;
    fmt::format_to(it, "{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z", static_cast<int>(ymd.year()),
                   static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                   hms.hours().count(), hms.minutes().count(), hms.seconds().count(),
                   hms.subseconds().count());
    if (colour) out += kReset;
    out += ' ';
    if (colour) out += level_colour(level);
    out += level_word(level);
    if (colour) out += kReset;
    out += ' ';
    if (colour) out += kDim;
    out += target;
    out += ':';
    if (colour) out += kReset;
    out += ' ';
    out += message;
    out += '\n';
    return out;
}

std::string file_name_for(system_clock::time_point time) {
    const std::chrono::year_month_day ymd{std::chrono::floor<std::chrono::days>(time)};
    return fmt::format("{}.{:04}-{:02}-{:02}", kLogFilePrefix, static_cast<int>(ymd.year()),
                       static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
}

system_clock::time_point next_utc_midnight(system_clock::time_point time) {
    return std::chrono::floor<std::chrono::days>(time) + std::chrono::days{1};
}

void prune(const fs::path& logs_dir) {
    std::error_code ec;
    fs::directory_iterator it(logs_dir, ec);
    if (ec) return;
    std::vector<std::pair<std::string, fs::path>> logs;
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (std::string_view(name).starts_with(kLogFilePrefix)) {
            logs.emplace_back(std::move(name), it->path());
        }
    }
    if (logs.size() <= kKeptLogFiles) return;
    // std::string compares as unsigned bytes, so dated names sort oldest first.
    std::sort(logs.begin(), logs.end());
    const std::size_t excess = logs.size() - kKeptLogFiles;
    for (std::size_t i = 0; i < excess; ++i) {
        std::error_code ignored;
        fs::remove(logs[i].second, ignored);
    }
}

// ---------------------------------------------------------------- FileWriter

std::unique_ptr<FileWriter> FileWriter::open(fs::path logs_dir, std::size_t capacity, Clock clock) {
    auto path = logs_dir / file_name_for(clock());
    // "e": close-on-exec, so programs we start do not inherit the log file.
    std::FILE* file = std::fopen(path.c_str(), "abe");
    if (file == nullptr) return nullptr;
    return std::unique_ptr<FileWriter>(
        new FileWriter(std::move(logs_dir), capacity, std::move(clock), file, std::move(path)));
}

FileWriter::FileWriter(fs::path logs_dir, std::size_t capacity, Clock clock, std::FILE* file,
                       fs::path path)
    : dir_(std::move(logs_dir)),
      capacity_(capacity),
      clock_(std::move(clock)),
      file_(file),
      path_(std::move(path)),
      next_rotation_(next_utc_midnight(clock_())) {}

FileWriter::~FileWriter() {
    if (thread_.joinable()) {
        {
            std::lock_guard lk(mu_);
            stopping_ = true;
        }
        has_lines_.notify_all();
        thread_.join();
    }
    std::fclose(file_);
}

void FileWriter::start() {
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
}

bool FileWriter::offer(std::string line) {
    {
        std::lock_guard lk(mu_);
        if (queue_.size() >= capacity_) {
            ++dropped_;
            return false;
        }
        queue_.push_back(std::move(line));
        ++accepted_;
    }
    has_lines_.notify_one();
    return true;
}

bool FileWriter::sync(std::chrono::milliseconds timeout) {
    std::unique_lock lk(mu_);
    const auto target = accepted_;
    return progress_.wait_for(lk, timeout, [&] { return flushed_ >= target; });
}

std::uint64_t FileWriter::dropped() const {
    std::lock_guard lk(mu_);
    return dropped_;
}

fs::path FileWriter::current_path() const {
    std::lock_guard lk(mu_);
    return path_;
}

void FileWriter::run() {
    std::deque<std::string> batch;
    for (;;) {
        {
            std::unique_lock lk(mu_);
            has_lines_.wait(lk, [&] { return !queue_.empty() || stopping_; });
            if (queue_.empty()) return;  // stopping, and everything is written
            // Take the whole queue at once so producers hold the lock only for a push.
            batch.swap(queue_);
        }
        for (const auto& line : batch) write_line(line);
        const std::uint64_t n = batch.size();
        batch.clear();

        std::uint64_t written;
        bool idle;
        {
            std::lock_guard lk(mu_);
            written_ += n;
            written = written_;
            idle = queue_.empty();
        }
        if (idle) {
            std::fflush(file_);
            std::lock_guard lk(mu_);
            flushed_ = written;
        }
        progress_.notify_all();
    }
}

void FileWriter::write_line(const std::string& line) {
    rotate_if_due();
    // A line that cannot be written is dropped; there is nobody to tell.
    (void)std::fwrite(line.data(), 1, line.size(), file_);
}

void FileWriter::rotate_if_due() {
    const auto now = clock_();
    if (now < next_rotation_) return;
    // Whether or not the new file opens, the next attempt is at the next change of UTC day.
    next_rotation_ = next_utc_midnight(now);
    auto path = dir_ / file_name_for(now);
    std::FILE* file = std::fopen(path.c_str(), "abe");
    if (file == nullptr) return;  // keep writing to the previous day's file
    std::fclose(file_);
    file_ = file;
    std::lock_guard lk(mu_);
    path_ = std::move(path);
}

}  // namespace ferovanta::logging::detail
