// The parts of logging that hold no process-wide state: the filter, the line format, the file
// names, pruning and the queued file writer. log.cpp wires them together once per process; tests
// use them directly with their own clock, folder and queue size.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "logging/log.hpp"

namespace ferovanta::logging::detail {

using Clock = std::function<std::chrono::system_clock::time_point()>;

// Name of the variable that holds the filter directives.
inline constexpr const char* kFilterVariable = "FEROVANTA_LOG";
inline constexpr std::size_t kQueueCapacity = 128000;
// Old log files kept by pruning (today's file is opened after pruning, so 61 may exist).
inline constexpr std::size_t kKeptLogFiles = 60;
inline constexpr std::string_view kLogFilePrefix = "ferovanta";

// "error", "warn", "info", "debug", "trace" (any case) as a level; "off" as 0; anything else: none.
std::optional<int> parse_level(std::string_view text);

// Strict UTF-8 check (no overlong forms, no surrogates, nothing above U+10FFFF).
bool valid_utf8(std::string_view text);

class Filter {
public:
    // The default filter: INFO, WARN and ERROR of every target.
    static Filter info_default();

    bool passes(Level level, std::string_view target) const;
    // The most verbose level any target may pass (0 when nothing passes): a cheap first test.
    int max_level() const { return max_level_; }

private:
    friend Filter parse_filter(const std::optional<std::string>& env_value);
    struct TargetDirective {
        std::string target;
        int level;
    };
    // 0 (nothing) when no level-only directive was given.
    int default_level_ = 0;
    // Longest target first, so the first prefix that matches is the one that decides.
    std::vector<TargetDirective> targets_;
    int max_level_ = 0;
};

// Directives separated by commas, each "level" or "target=level"; empty pieces are skipped.
// Unset, not valid UTF-8, or any directive that does not parse: the "info" filter.
// Set but without directives (e.g. empty): nothing passes.
Filter parse_filter(const std::optional<std::string>& env_value);

// "2026-04-01T05:30:07.123456Z  INFO app: message\n", with ANSI colours when `colour` is set.
std::string format_line(std::chrono::system_clock::time_point time, Level level,
                        std::string_view target, std::string_view message, bool colour);

// "ferovanta.YYYY-MM-DD" for the UTC date of `time`.
std::string file_name_for(std::chrono::system_clock::time_point time);

// The first instant of the UTC day after the one holding `time`.
std::chrono::system_clock::time_point next_utc_midnight(std::chrono::system_clock::time_point time);

// Deletes the oldest log files (by name) until 60 remain; every failure is ignored.
void prune(const std::filesystem::path& logs_dir);

// Appends queued lines to the day's log file on one writer thread. Producers never wait for the
// disk: a line that finds the queue full is dropped and counted.
class FileWriter {
public:
    // Opens (appending, creating when missing) the file for the clock's current UTC date.
    // Null when that file cannot be opened.
    static std::unique_ptr<FileWriter> open(std::filesystem::path logs_dir, std::size_t capacity,
                                            Clock clock);

    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;
    // Stops and joins the thread after it has written what was queued. The process-wide writer is
    // never destroyed, so in the program the thread runs until the process ends.
    ~FileWriter();

    // Starts the writer thread (once; later calls do nothing).
    void start();
    // Offers one whole line without waiting; false when the queue was full and the line dropped.
    bool offer(std::string line);
    // Waits up to `timeout` until every line accepted before the call is written and flushed.
    bool sync(std::chrono::milliseconds timeout);

    std::uint64_t dropped() const;
    // The file lines are going to now.
    std::filesystem::path current_path() const;

private:
    FileWriter(std::filesystem::path logs_dir, std::size_t capacity, Clock clock, std::FILE* file,
               std::filesystem::path path);
    void run();
    void write_line(const std::string& line);
    void rotate_if_due();

    const std::filesystem::path dir_;
    const std::size_t capacity_;
    const Clock clock_;

    // Owned by the writer thread once it runs.
    std::FILE* file_;
    std::filesystem::path path_;
    std::chrono::system_clock::time_point next_rotation_;

    mutable std::mutex mu_;
    std::condition_variable has_lines_;
    std::condition_variable progress_;
    std::deque<std::string> queue_;
    std::uint64_t accepted_ = 0;
    std::uint64_t written_ = 0;
    std::uint64_t flushed_ = 0;
    std::uint64_t dropped_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace ferovanta::logging::detail
