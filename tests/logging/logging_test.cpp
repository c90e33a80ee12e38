/*
 * Exercises the logging code in two ways: by calling the helpers in detail directly, and by
 * running the whole set-up in child processes. The direct tests feed tables of inputs to the
 * filter, the line formatter, the file naming and the pruning, then drive a FileWriter through
 * offer, start and sync. A FakeClock moves the date by hand, and sync has to return before a test
 * reads the file or moves the clock on. The child tests redirect stdout to a file, log a fixed set
 * of lines and exit; the parent then compares that file with the daily log in a folder both
 * processes share.
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>
#include <spdlog/spdlog.h>
#include <stdlib.h>

#include "logging/detail.hpp"
#include "logging/log.hpp"

namespace {

namespace fs = std::filesystem;
namespace lg = ferovanta::logging;
namespace detail = ferovanta::logging::detail;
using lg::Level;
using std::chrono::system_clock;
using namespace std::chrono_literals;

// Adds the fields up as durations on top of a sys_days date, so no local time zone is involved.
// The time fields default to zero, so utc(2026, 4, 1) is exactly midnight at the start of that
// day.
system_clock::time_point utc(int y, unsigned mo, unsigned d, int h = 0, int mi = 0, int s = 0,
                             long long us = 0) {
    using namespace std::chrono;
    return system_clock::time_point(
        sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s} +
        microseconds{us});
}

// Owns a fresh folder for one test. Tests declare it before the FileWriter, so reverse destruction
// closes the writer before the folder is deleted.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "ferovanta-log-XXXXXX").string();
        // mkdtemp replaces the six X characters inside the buffer it is given, which is why the
        // pattern is a mutable local string and not a literal.
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code overload reports a failed removal through ec instead of throwing; an
        // exception leaving a destructor would end the whole test program.
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// A file that cannot be opened reads as an empty string, so comparing with "" does not prove that
// the file exists. Tests that care check for existence or list the folder as well.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// getline drops the newline, and a final newline adds no empty entry: "a\nb\n" gives two lines,
// "a" and "b".
std::vector<std::string> read_lines(const fs::path& p) {
    std::vector<std::string> lines;
    std::istringstream in(read_file(p));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Lists one level only, and folders are included along with files. It throws if dir does not
// exist.
std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// Replaces whatever the file held before. The temporary stream is destroyed at the end of the
// statement, so the content is flushed and closed before the caller goes on. Parent folders are
// not created.
void touch(const fs::path& p, const std::string& content = "") {
    std::ofstream(p, std::ios::binary) << content;
}

// Removes only sequences that end in m, the ones that set colour and style: "\x1b[31mERROR\x1b[0m"
// becomes "ERROR". Another kind of escape would stay in the text and fail the comparison.
std::string strip_ansi(const std::string& s) {
    return std::regex_replace(s, std::regex("\x1b\\[[0-9;]*m"), "");
}

// A clock the test moves by hand; read by the writer thread.
struct FakeClock {
    // Holds the raw tick count of system_clock. It is atomic because the test thread stores it
    // while the writer thread may be loading it.
    std::atomic<system_clock::rep> now;
    explicit FakeClock(system_clock::time_point t) : now(t.time_since_epoch().count()) {}
    void set(system_clock::time_point t) { now = t.time_since_epoch().count(); }
    // The returned function keeps a pointer to this object, so the FakeClock must outlive the
    // writer that holds it. The tests ensure this by declaring the clock before the writer.
    detail::Clock clock() {
        return [this] { return system_clock::time_point(system_clock::duration(now.load())); };
    }
};

// ---------------------------------------------------------------- filter

TEST(LoggingFilter, DirectivesDecideWhichLinesPass) {
    struct Check {
        Level level;
        const char* target;
        bool passes;
    };
    struct Case {
        const char* name;
        // nullopt means that the variable is unset, which is different from an empty string: unset
        // falls back to info, while empty lets nothing through.
        std::optional<std::string> env;
        std::vector<Check> checks;
    };
    // One malformed piece discards the whole value: "error,app=warn=x" lets Info through for app,
    // so the leading error is not kept either. For
    // "error,data=debug,database=warn,database.migrations=trace", the target "database" matches
    // both data and database; the longer one wins, so Info is refused and Warn passes. "datastore"
    // matches only data, so Debug passes there.
    const std::vector<Case> cases = {
        {"unset means info",
         std::nullopt,
         {{Level::Info, "app", true},
          {Level::Debug, "app", false},
          {Level::Error, "database", true},
          {Level::Warn, "scheduler", true},
          {Level::Trace, "app", false}}},
        {"a level alone applies to every target",
         "warn",
         {{Level::Info, "app", false},
          {Level::Warn, "app", true},
          {Level::Error, "database", true},
          {Level::Info, "database", false}}},
        {"level names ignore case",
         "DeBuG",
         {{Level::Debug, "commands", true}, {Level::Trace, "commands", false}}},
        {"a target directive narrows one area",
         "info,scheduler=warn",
         {{Level::Info, "scheduler", false},
          {Level::Warn, "scheduler", true},
          {Level::Info, "database", true},
          {Level::Debug, "database", false}}},
        {"a target directive widens one area",
         "warn,database=debug",
         {{Level::Debug, "database", true},
          {Level::Trace, "database", false},
          {Level::Info, "app", false}}},
        {"an unknown level does not parse: info",
         "info,scheduler=loud",
         {{Level::Info, "scheduler", true}, {Level::Debug, "app", false}}},
        {"an unknown word does not parse: info",
         "warn,verbose",
         {{Level::Info, "app", true}, {Level::Debug, "app", false}}},
        {"an empty target does not parse: info",
         "=warn",
         {{Level::Info, "app", true}, {Level::Debug, "app", false}}},
        {"two equals signs do not parse: info",
         "error,app=warn=x",
         {{Level::Info, "app", true}, {Level::Debug, "app", false}}},
        {"not valid UTF-8: info",
         std::string("warn,\xff=error"),
         {{Level::Info, "app", true}, {Level::Debug, "app", false}}},
        {"set but empty lets nothing through",
         "",
         {{Level::Error, "app", false}, {Level::Info, "database", false}}},
        {"only empty pieces let nothing through",
         " , ,",
         {{Level::Error, "app", false}}},
        {"off lets nothing through",
         "off",
         {{Level::Error, "app", false}}},
        {"empty pieces and blanks are skipped",
         ",warn, ,app = trace,",
         {{Level::Trace, "app", true}, {Level::Info, "database", false}}},
        {"longest matching target wins",
         "error,data=debug,database=warn,database.migrations=trace",
         {{Level::Debug, "datastore", true},
          {Level::Info, "database", false},
          {Level::Warn, "database", true},
          {Level::Trace, "database.migrations", true},
          {Level::Info, "app", false},
          {Level::Error, "app", true}}},
        {"longest wins whatever the order",
         "database.migrations=trace,database=warn,data=debug",
         {{Level::Info, "database", false}, {Level::Debug, "database.migrations", true}}},
        {"the target is a prefix, not a word",
         "off,sched=info",
         {{Level::Info, "scheduler", true}, {Level::Info, "app", false}}},
        {"without a level-only directive other targets are off",
         "scheduler=info",
         {{Level::Info, "scheduler", true}, {Level::Error, "app", false}}},
        {"a repeated target: the later directive wins",
         "info,app=debug,app=warn",
         {{Level::Info, "app", false}, {Level::Warn, "app", true}}},
        {"a target may switch its area off",
         "info,scheduler=off",
         {{Level::Error, "scheduler", false}, {Level::Info, "app", true}}},
    };
    for (const auto& c : cases) {
        // Each value is parsed once and then asked about several targets, and the row name in the
        // failure text tells which value was at fault.
        const auto filter = detail::parse_filter(c.env);
        for (const auto& check : c.checks) {
            EXPECT_EQ(filter.passes(check.level, check.target), check.passes)
                << c.name << ": level " << static_cast<int>(check.level) << ", target "
                << check.target;
        }
    }
}

// The result covers all targets together: "warn,app=trace" gives Trace although only app goes that
// far, so it cannot tell whether a line for one given target passes. An empty filter gives 0.
TEST(LoggingFilter, MaxLevelIsTheMostVerboseDirective) {
    EXPECT_EQ(detail::parse_filter(std::nullopt).max_level(), static_cast<int>(Level::Info));
    EXPECT_EQ(detail::parse_filter("warn,app=trace").max_level(), static_cast<int>(Level::Trace));
    EXPECT_EQ(detail::parse_filter("").max_level(), 0);
}

TEST(LoggingFilter, Utf8Check) {
    // The valid row mixes sequences of two, three and four bytes. Among the bad ones, \xc0\xaf
    // would decode to 0x2F, which fits in a single byte, \xed\xa0\x80 to U+D800 and
    // \xf4\x90\x80\x80 to U+110000. In \xe2\x28\xa1 the second byte lacks the 10 bits at the top
    // that a continuation byte must have.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", true},
        {"info,app=warn", true},
        {"caf\xc3\xa9 \xe2\x82\xb9 \xf0\x9f\x94\xa7", true},
        {"\xff", false},
        {"\xc3", false},              // truncated
        {"\xc0\xaf", false},          // overlong
        {"\xed\xa0\x80", false},      // surrogate
        {"\xf4\x90\x80\x80", false},  // above U+10FFFF
        {"\xe2\x28\xa1", false},      // bad continuation
    };
    for (const auto& [text, valid] : cases) EXPECT_EQ(detail::valid_utf8(text), valid) << text;
}

// ---------------------------------------------------------------- line format

TEST(LoggingFormat, PlainLinesHaveTheExactShape) {
    const auto t = utc(2026, 4, 1, 5, 30, 7, 123456);
    // The level is right-aligned in five characters, so WARN and INFO have two spaces in front
    // where ERROR, DEBUG and TRACE have one.
    const std::vector<std::pair<Level, std::string>> cases = {
        {Level::Error, "2026-04-01T05:30:07.123456Z ERROR app: message\n"},
        {Level::Warn, "2026-04-01T05:30:07.123456Z  WARN app: message\n"},
        {Level::Info, "2026-04-01T05:30:07.123456Z  INFO app: message\n"},
        {Level::Debug, "2026-04-01T05:30:07.123456Z DEBUG app: message\n"},
        {Level::Trace, "2026-04-01T05:30:07.123456Z TRACE app: message\n"},
    };
    for (const auto& [level, expected] : cases) {
        EXPECT_EQ(detail::format_line(t, level, "app", "message", false), expected);
    }
}

TEST(LoggingFormat, TimeIsPaddedAndTruncatedToMicroseconds) {
    // 7 microseconds plus 999 nanoseconds must print as 000007. Rounding would give 000008 and,
    // just before midnight, could show a time on the next day.
    const auto t = utc(2026, 1, 2, 3, 4, 5, 7) + 999ns;
    EXPECT_EQ(detail::format_line(t, Level::Info, "database", "database ready", false),
              "2026-01-02T03:04:05.000007Z  INFO database: database ready\n");
    // An empty message still leaves the space after the colon and the closing newline.
    EXPECT_EQ(detail::format_line(utc(2025, 12, 31, 23, 59, 59, 999999), Level::Warn, "scheduler",
                                  "", false),
              "2025-12-31T23:59:59.999999Z  WARN scheduler: \n");
}

TEST(LoggingFormat, ColourAddsOnlyEscapeCodes) {
    const auto t = utc(2026, 4, 1, 5, 30, 7, 123456);
    for (Level level : {Level::Error, Level::Warn, Level::Info, Level::Debug, Level::Trace}) {
        const auto plain = detail::format_line(t, level, "app", "Ferovanta 0.9.0 starting", false);
        const auto coloured =
            detail::format_line(t, level, "app", "Ferovanta 0.9.0 starting", true);
        EXPECT_EQ(plain.find('\x1b'), std::string::npos);
        EXPECT_NE(coloured.find("\x1b["), std::string::npos);
        EXPECT_NE(coloured, plain);
        // Stripping the codes must give back the plain line byte for byte, so colour may not
        // change the padding or the spacing.
        EXPECT_EQ(strip_ansi(coloured), plain);
        // The newline stays the very last byte, which means that any code resetting the colour has
        // to come before it.
        EXPECT_EQ(coloured.back(), '\n');
    }
    // Levels are told apart by colour.
    EXPECT_NE(detail::format_line(t, Level::Error, "app", "m", true).find("\x1b[31m"),
              std::string::npos);
    EXPECT_NE(detail::format_line(t, Level::Info, "app", "m", true).find("\x1b[32m"),
              std::string::npos);
}

// ---------------------------------------------------------------- file names

TEST(LoggingFileName, UsesTheUtcDate) {
    // The first two rows lie one microsecond apart on either side of a month end and must get
    // different names. The last row is a leap day.
    const std::vector<std::pair<system_clock::time_point, std::string>> cases = {
        {utc(2026, 3, 31, 23, 59, 59, 999999), "ferovanta.2026-03-31"},
        {utc(2026, 4, 1, 0, 0, 0, 0), "ferovanta.2026-04-01"},
        {utc(2026, 4, 1, 0, 0, 0, 1), "ferovanta.2026-04-01"},
        {utc(2026, 12, 31, 23, 59, 59), "ferovanta.2026-12-31"},
        {utc(2027, 1, 1, 0, 0, 1), "ferovanta.2027-01-01"},
        {utc(2028, 2, 29, 12), "ferovanta.2028-02-29"},
    };
    for (const auto& [t, name] : cases) EXPECT_EQ(detail::file_name_for(t), name);
}

// The result is strictly later than the input: an instant that is itself midnight, such as
// 2026-04-01, gives 2026-04-02 and not the same moment again.
TEST(LoggingFileName, NextMidnightIsTheStartOfTheNextUtcDay) {
    EXPECT_EQ(detail::next_utc_midnight(utc(2026, 3, 31, 23, 59, 59, 999999)), utc(2026, 4, 1));
    EXPECT_EQ(detail::next_utc_midnight(utc(2026, 4, 1)), utc(2026, 4, 2));
    EXPECT_EQ(detail::next_utc_midnight(utc(2026, 12, 31, 5)), utc(2027, 1, 1));
}

// ---------------------------------------------------------------- pruning

TEST(LoggingPrune, KeepsTheNewestSixtyAndLeavesOtherFilesAlone) {
    struct Case {
        int dated;
        int expected_deleted;
    };
    // The counts sit on both sides of the limit of sixty: 65 files lose 5, 61 lose 1, and 60 or
    // fewer lose none.
    for (const Case c : {Case{65, 5}, Case{61, 1}, Case{60, 0}, Case{3, 0}}) {
        TempDir dir;
        std::vector<std::string> dated;
        // Dates across month ends, so only a byte-wise sort of the names orders them.
        for (int i = 0; i < c.dated; ++i) {
            dated.push_back(detail::file_name_for(utc(2026, 1, 20) + std::chrono::days{i}));
        }
        // Created newest first, so directory order is not the answer.
        for (auto it = dated.rbegin(); it != dated.rend(); ++it) touch(dir.path() / *it, "x\n");
        // Not log files: another name, and the prefix in another case (it would sort first).
        touch(dir.path() / "notes.txt");
        touch(dir.path() / "Ferovanta.2000-01-01");

        detail::prune(dir.path());

        // dated runs from oldest to newest, so skipping the first expected_deleted entries leaves
        // the files that should survive. With 65 files from 2026-01-20 on, the first one kept is
        // 2026-01-25.
        std::set<std::string> expected(dated.begin() + c.expected_deleted, dated.end());
        expected.insert("notes.txt");
        expected.insert("Ferovanta.2000-01-01");
        EXPECT_EQ(names_in(dir.path()), expected) << c.dated << " dated files";
    }
}

TEST(LoggingPrune, AnyEntryWhoseNameBeginsWithThePrefixCounts) {
    TempDir dir;
    for (int i = 0; i < 60; ++i) {
        touch(dir.path() / detail::file_name_for(utc(2026, 5, 1) + std::chrono::days{i}));
    }
    // Sorts before every dated name: it is the oldest and goes.
    touch(dir.path() / "ferovanta");
    // A folder counts but cannot be removed while it holds something; that failure is ignored.
    fs::create_directory(dir.path() / "ferovanta-old");
    touch(dir.path() / "ferovanta-old" / "keep");

    // The prefix matches 62 entries, two over the limit. In byte order "ferovanta" comes first and
    // "ferovanta-old" second, because '-' sorts before '.', so both are picked. The file goes, the
    // folder that is not empty stays, and 61 remain: a refused removal is not made up for by
    // deleting a dated file.
    detail::prune(dir.path());

    const auto names = names_in(dir.path());
    EXPECT_FALSE(names.count("ferovanta"));
    EXPECT_TRUE(names.count("ferovanta-old"));
    EXPECT_EQ(names.size(), 61u);  // 62 entries, the plain file deleted, the folder refused
}

// Pruning a folder that is not there must neither throw nor create it.
TEST(LoggingPrune, MissingFolderIsIgnored) {
    TempDir dir;
    const auto missing = dir.path() / "absent";
    detail::prune(missing);
    EXPECT_FALSE(fs::exists(missing));
}

// ---------------------------------------------------------------- file writer

TEST(LoggingFileWriter, AppendsToTodaysFileCreatingItWhenMissing) {
    TempDir dir;
    FakeClock clock(utc(2026, 4, 1, 9));
    touch(dir.path() / "ferovanta.2026-04-01", "earlier\n");
    {
        // The inner block destroys this writer before the next one is opened on the same folder,
        // so the two do not overlap.
        auto w = detail::FileWriter::open(dir.path(), 100, clock.clock());
        ASSERT_TRUE(w);
        EXPECT_EQ(w->current_path(), dir.path() / "ferovanta.2026-04-01");
        w->start();
        EXPECT_TRUE(w->offer("one\n"));
        EXPECT_TRUE(w->offer("two\n"));
        // offer only queues a line; the file can be compared once sync has returned true. The ten
        // seconds are an upper bound, so a stuck writer fails the test instead of hanging it.
        ASSERT_TRUE(w->sync(10s));
        // Flushed while the writer is still open.
        EXPECT_EQ(read_file(dir.path() / "ferovanta.2026-04-01"), "earlier\none\ntwo\n");
    }
    clock.set(utc(2026, 4, 2, 9));
    auto w = detail::FileWriter::open(dir.path(), 100, clock.clock());
    ASSERT_TRUE(w);
    // open alone creates the file, before start and before any line is offered. Existence is
    // checked separately because read_file also returns "" for a missing file.
    EXPECT_TRUE(fs::exists(dir.path() / "ferovanta.2026-04-02"));
    EXPECT_EQ(read_file(dir.path() / "ferovanta.2026-04-02"), "");
}

// open gives back an empty result for a missing folder; it does not create the folder itself.
TEST(LoggingFileWriter, OpenFailsWithoutTheFolder) {
    TempDir dir;
    FakeClock clock(utc(2026, 4, 1));
    EXPECT_FALSE(detail::FileWriter::open(dir.path() / "absent", 100, clock.clock()));
}

TEST(LoggingFileWriter, RotatesAtUtcMidnightAndLeavesTheOldFileAlone) {
    TempDir dir;
    FakeClock clock(utc(2026, 3, 31, 23, 59, 59, 900000));
    auto w = detail::FileWriter::open(dir.path(), 100, clock.clock());
    ASSERT_TRUE(w);
    w->start();
    const auto old_file = dir.path() / "ferovanta.2026-03-31";
    const auto new_file = dir.path() / "ferovanta.2026-04-01";

    w->offer("before midnight\n");
    // This sync must come before the clock moves. The writer thread reads the clock, so a line
    // still queued when the date changes could end up in the next day's file.
    ASSERT_TRUE(w->sync(10s));
    clock.set(utc(2026, 3, 31, 23, 59, 59, 999999));
    w->offer("last microsecond\n");
    ASSERT_TRUE(w->sync(10s));
    // One microsecond before midnight is still the old day, so the new file must not appear early.
    EXPECT_FALSE(fs::exists(new_file));

    clock.set(utc(2026, 4, 1, 0, 0, 0, 100));
    w->offer("after midnight\n");
    ASSERT_TRUE(w->sync(10s));
    EXPECT_EQ(w->current_path(), new_file);
    EXPECT_EQ(read_file(old_file), "before midnight\nlast microsecond\n");
    EXPECT_EQ(read_file(new_file), "after midnight\n");

    // Recorded after the change of day, so that the later write can be shown to leave even the
    // modification time of the old file untouched.
    const auto old_time = fs::last_write_time(old_file);
    clock.set(utc(2026, 4, 1, 12));
    w->offer("noon\n");
    ASSERT_TRUE(w->sync(10s));
    EXPECT_EQ(read_file(old_file), "before midnight\nlast microsecond\n");
    EXPECT_EQ(fs::last_write_time(old_file), old_time);
    EXPECT_EQ(read_file(new_file), "after midnight\nnoon\n");
    // A second write on the same day must not produce a third file.
    EXPECT_EQ(names_in(dir.path()),
              (std::set<std::string>{"ferovanta.2026-03-31", "ferovanta.2026-04-01"}));
}

// When the new day's file cannot be created, lines go on into the old file and none are lost. The
// attempt is made once per day: "a" and "b", both written on 1 April, land in the file of 31
// March, and only the next midnight brings a new file.
TEST(LoggingFileWriter, FailedRotationKeepsTheOldFileUntilTheNextDay) {
    TempDir dir;
    FakeClock clock(utc(2026, 3, 31, 22));
    auto w = detail::FileWriter::open(dir.path(), 100, clock.clock());
    ASSERT_TRUE(w);
    w->start();
    // A folder where the new day's file should go: the file cannot be created.
    const auto blocker = dir.path() / "ferovanta.2026-04-01";
    fs::create_directory(blocker);

    clock.set(utc(2026, 4, 1, 0, 0, 1));
    w->offer("a\n");
    ASSERT_TRUE(w->sync(10s));
    // Later the same day the way is clear, but the change is only retried at the next day.
    fs::remove(blocker);
    clock.set(utc(2026, 4, 1, 10));
    w->offer("b\n");
    ASSERT_TRUE(w->sync(10s));
    EXPECT_EQ(read_file(dir.path() / "ferovanta.2026-03-31"), "a\nb\n");
    // blocker is also the path the file of 1 April would have, so its absence shows that no second
    // attempt was made that day.
    EXPECT_FALSE(fs::exists(blocker));

    clock.set(utc(2026, 4, 2, 0, 0, 5));
    w->offer("c\n");
    ASSERT_TRUE(w->sync(10s));
    EXPECT_EQ(read_file(dir.path() / "ferovanta.2026-04-02"), "c\n");
    EXPECT_EQ(read_file(dir.path() / "ferovanta.2026-03-31"), "a\nb\n");
}

TEST(LoggingFileWriter, FullQueueDropsLinesInsteadOfWaiting) {
    TempDir dir;
    FakeClock clock(utc(2026, 4, 1, 8));
    // The second argument is the capacity of the queue in lines, kept at 4 here so that six offers
    // overflow it by two.
    auto w = detail::FileWriter::open(dir.path(), 4, clock.clock());
    ASSERT_TRUE(w);
    // No writer thread yet: nothing drains the queue, so a blocking offer would hang here.
    std::vector<bool> accepted;
    // offer returns false for a line that found no room. The lines taken before start stay queued
    // and are written in order once the thread runs.
    for (int i = 1; i <= 6; ++i) accepted.push_back(w->offer("line " + std::to_string(i) + "\n"));
    EXPECT_EQ(accepted, (std::vector<bool>{true, true, true, true, false, false}));
    EXPECT_EQ(w->dropped(), 2u);

    w->start();
    ASSERT_TRUE(w->sync(10s));
    EXPECT_EQ(read_file(dir.path() / "ferovanta.2026-04-01"), "line 1\nline 2\nline 3\nline 4\n");
    // With room again, lines are taken.
    EXPECT_TRUE(w->offer("line 7\n"));
    ASSERT_TRUE(w->sync(10s));
    EXPECT_EQ(read_lines(dir.path() / "ferovanta.2026-04-01").back(), "line 7");
    // The count is a running total: taking a line again neither resets nor raises it.
    EXPECT_EQ(w->dropped(), 2u);
}

TEST(LoggingFileWriter, ManyThreadsKeepWholeLinesInOrder) {
    TempDir dir;
    FakeClock clock(utc(2026, 4, 1, 8));
    // The capacity is far above the 4 x 2000 = 8000 lines offered, so nothing is dropped even if
    // the writer falls behind.
    auto w = detail::FileWriter::open(dir.path(), 100000, clock.clock());
    ASSERT_TRUE(w);
    w->start();
    constexpr int kThreads = 4;
    constexpr int kLines = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i) {
                w->offer("t" + std::to_string(t) + " " + std::to_string(i) + "\n");
            }
        });
    }
    // Joining first ensures that all lines have been offered before sync is asked to wait for
    // them.
    for (auto& th : threads) th.join();
    ASSERT_TRUE(w->sync(10s));
    EXPECT_EQ(w->dropped(), 0u);

    const auto lines = read_lines(dir.path() / "ferovanta.2026-04-01");
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
    // next[t] is the number expected from thread t. Lines of different threads may interleave
    // freely, but the numbers of one thread must rise by one each time.
    std::vector<int> next(kThreads, 0);
    for (const auto& line : lines) {
        int t = -1, i = -1;
        // A torn or merged line would normally break this pattern or the count above. The check is
        // fatal because t is used as an index just below.
        ASSERT_EQ(std::sscanf(line.c_str(), "t%d %d", &t, &i), 2) << line;
        ASSERT_TRUE(t >= 0 && t < kThreads) << line;
        EXPECT_EQ(i, next[t]) << line;
        // Continues from the number actually seen, so one gap is reported once and not again for
        // each later line.
        next[t] = i + 1;
    }
}

// ---------------------------------------------------------------- the process-wide set-up
// init runs once per process, and other tests in this binary may already have called it, so each
// case runs in a freshly started copy of the test program ("threadsafe" death tests re-execute it
// and run the test body again up to the statement). The folder is handed to that copy through the
// environment, so both processes work in the same place.

const std::regex kStamp("\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{6}Z");

// True when the line starts with a time stamp and the remainder equals rest exactly. The position
// check is needed because regex_search also finds a stamp further along. rest includes the
// padding, as in "  INFO app: ...".
bool line_is(const std::string& line, const std::string& rest) {
    std::smatch m;
    return std::regex_search(line, m, kStamp) && m.position(0) == 0 &&
           line.substr(static_cast<std::size_t>(m.length(0))) == rest;
}

// nullopt removes the variable, while an empty string leaves it set with no text. The tests depend
// on that difference for both variables.
void set_env(const char* name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(name, value->c_str(), 1);
    } else {
        ::unsetenv(name);
    }
}

// In the child: logs a fixed set of lines and exits.
void child_logs(const std::optional<fs::path>& data_dir, const std::optional<fs::path>& later_dir,
                const fs::path& console, const std::optional<std::string>& filter,
                const std::optional<std::string>& no_color) {
    // The environment and stdout are prepared before init, so the set-up sees them in their final
    // state.
    set_env("FEROVANTA_LOG", filter);
    set_env("NO_COLOR", no_color);
    // Exit code 3 makes the parent's check for code 0 fail, so a failed redirection is not
    // mistaken for missing output.
    if (std::freopen(console.c_str(), "w", stdout) == nullptr) std::_Exit(3);
    // Logging before init must be harmless; this line is absent from the expected output.
    lg::info("app", "not yet initialised");
    lg::init(data_dir);
    lg::init(later_dir);  // changes nothing
    lg::info("app", "Ferovanta {} starting", "0.9.0");
    lg::info("scheduler", "maintenance tick");
    lg::warn("scheduler", "backup skipped: {}", 42);
    lg::debug("database", "hidden by default");
    lg::info("database", "database ready");
    // Lines sent straight to spdlog are expected in the same outputs, under the target "spdlog".
    spdlog::error("through spdlog {}", 7);
    // A normal exit runs the exit handlers and static destructors, which _Exit would skip. Nothing
    // here waits for the file, yet the parent expects it to be complete, so lines still queued
    // have to be written during exit.
    std::exit(0);
}

// SetUp runs in both processes. The parent makes the folder and exports its path; the re-executed
// copy finds the variable and uses the same folder. The copy exits inside the tested statement,
// and the parent removes the folder after its checks.
class LoggingInitDeathTest : public ::testing::Test {
protected:
    static constexpr const char* kDirVariable = "FEROVANTA_LOGGING_TEST_DIR";

    void SetUp() override {
        // The flag is global to the test program, so the old value is kept and put back in
        // TearDown for the tests that follow.
        saved_style_ = GTEST_FLAG_GET(death_test_style);
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        if (const char* inherited = std::getenv(kDirVariable)) {
            dir_ = inherited;  // the re-executed copy
            return;
        }
        std::string pattern = (fs::temp_directory_path() / "ferovanta-log-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        // Set only in the process that made the folder; TearDown deletes nothing without it.
        owner_ = true;
        ::setenv(kDirVariable, dir_.c_str(), 1);
    }
    void TearDown() override {
        GTEST_FLAG_SET(death_test_style, saved_style_);
        if (!owner_) return;
        ::unsetenv(kDirVariable);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    fs::path dir_;
    bool owner_ = false;
    std::string saved_style_;
};

TEST_F(LoggingInitDeathTest, WritesFilteredLinesToConsoleAndDailyFile) {
    const auto data = dir_ / "data" / "nested";
    // Passed to the second init call, which must have no effect, so this folder must not come into
    // being.
    const auto later = dir_ / "later";
    const auto console = dir_ / "console.txt";
    const auto logs = data / "logs";
    // The steps before EXPECT_EXIT run again in the copy, so they must tolerate being repeated:
    // create_directories accepts an existing folder, and touch rewrites the same files.
    fs::create_directories(logs);
    // Sixty older log files and none for today: start-up ends with 61.
    for (int i = 0; i < 60; ++i) {
        touch(logs / detail::file_name_for(utc(2020, 1, 1) + std::chrono::days{i}));
    }
    // Midnight may pass while the child runs. Its file carries the date of before or of after, so
    // both are tried when looking for today's name.
    const auto before = system_clock::now();
    EXPECT_EXIT(child_logs(data, later, console, "info,scheduler=warn", "1"),
                ::testing::ExitedWithCode(0), "");
    const auto after = system_clock::now();

    EXPECT_FALSE(fs::exists(later));
    auto names = names_in(logs);
    // The sixty old files all survive, which shows that today's file is not counted against the
    // limit of sixty at start-up.
    EXPECT_EQ(names.size(), 61u);
    std::string today = detail::file_name_for(before);
    if (!names.count(today)) today = detail::file_name_for(after);
    ASSERT_TRUE(names.count(today));

    // The filter removes "maintenance tick", because scheduler needs at least warn, and the debug
    // line for database. The spdlog line has no directive of its own and falls under the general
    // info.
    const std::vector<std::string> expected = {
        "  INFO app: Ferovanta 0.9.0 starting",
        "  WARN scheduler: backup skipped: 42",
        "  INFO database: database ready",
        " ERROR spdlog: through spdlog 7",
    };
    for (const auto& file : {logs / today, console}) {
        const auto text = read_file(file);
        EXPECT_EQ(text.find('\x1b'), std::string::npos) << file;
        EXPECT_EQ(text.find('\r'), std::string::npos) << file;
        const auto lines = read_lines(file);
        ASSERT_EQ(lines.size(), expected.size()) << file << ":\n" << text;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_TRUE(line_is(lines[i], expected[i])) << file << ": " << lines[i];
        }
    }
}

// Colours on the console only; NO_COLOR unset (here) or empty (below) leaves them on.
void expect_coloured_console_plain_file(const fs::path& dir) {
    const auto coloured = read_file(dir / "console.txt");
    EXPECT_NE(coloured.find("\x1b["), std::string::npos);
    // The codes are removed first because they may sit between the parts of a line and break up
    // the text searched for.
    const auto plain_console = strip_ansi(coloured);
    EXPECT_NE(plain_console.find("  INFO scheduler: maintenance tick\n"), std::string::npos);
    EXPECT_EQ(plain_console.find("hidden by default"), std::string::npos);

    const auto names = names_in(dir / "logs");
    // Fatal, because the lines below use the first name in the set.
    ASSERT_EQ(names.size(), 1u);
    const auto text = read_file(dir / "logs" / *names.begin());
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
    // At info, five of the lines pass: the start message, the tick, the skipped backup, the
    // database message and the spdlog error.
    EXPECT_EQ(read_lines(dir / "logs" / *names.begin()).size(), 5u) << text;
    EXPECT_NE(text.find("  INFO scheduler: maintenance tick\n"), std::string::npos);
}

// The info line for scheduler also proves the fallback: a filter that had only a directive for app
// would have kept it out.
TEST_F(LoggingInitDeathTest, UnsetNoColorColoursOnlyTheConsole) {
    // An unparseable filter falls back to info.
    EXPECT_EXIT(child_logs(dir_, std::nullopt, dir_ / "console.txt", "app=chatty", std::nullopt),
                ::testing::ExitedWithCode(0), "");
    expect_coloured_console_plain_file(dir_);
}

TEST_F(LoggingInitDeathTest, EmptyNoColorColoursOnlyTheConsole) {
    EXPECT_EXIT(child_logs(dir_, std::nullopt, dir_ / "console.txt", std::nullopt, ""),
                ::testing::ExitedWithCode(0), "");
    expect_coloured_console_plain_file(dir_);
}

TEST_F(LoggingInitDeathTest, WithoutAFolderOnlyTheConsoleGetsLines) {
    const auto console = dir_ / "console.txt";
    const auto later = dir_ / "later";
    // The file output cannot be added by a later call that does pass a folder.
    EXPECT_EXIT(child_logs(std::nullopt, later, console, std::nullopt, "1"),
                ::testing::ExitedWithCode(0), "");
    EXPECT_FALSE(fs::exists(later));
    // Neither a logs folder nor the later folder may appear next to the console file.
    EXPECT_EQ(names_in(dir_), std::set<std::string>{"console.txt"});
    const auto lines = read_lines(console);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_TRUE(line_is(lines[0], "  INFO app: Ferovanta 0.9.0 starting")) << lines[0];
}

// Even the error sent through spdlog is held back. The daily file is still created, since init
// opens it whether or not a line will pass.
TEST_F(LoggingInitDeathTest, SetButEmptyFilterWritesNothing) {
    const auto console = dir_ / "console.txt";
    EXPECT_EXIT(child_logs(dir_, std::nullopt, console, "", "1"), ::testing::ExitedWithCode(0),
                "");
    EXPECT_EQ(read_file(console), "");
    const auto names = names_in(dir_ / "logs");
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(read_file(dir_ / "logs" / *names.begin()), "");
}

TEST_F(LoggingInitDeathTest, UncreatableLogsFolderMeansConsoleOnly) {
    const auto console = dir_ / "console.txt";
    const auto data = dir_ / "data";
    fs::create_directories(data);
    // A plain file takes the name that the logs folder needs. Set-up must carry on with the
    // console alone, still exit with 0 and leave this file as it was.
    touch(data / "logs", "a file where the folder should be");
    EXPECT_EXIT(child_logs(data, std::nullopt, console, std::nullopt, "1"),
                ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(names_in(data), std::set<std::string>{"logs"});
    EXPECT_EQ(read_file(data / "logs"), "a file where the folder should be");
    EXPECT_EQ(read_lines(console).size(), 5u);
}

// In the child: messages through GLib, as GTK and WebKit send theirs, after logging is set up.
void child_logs_glib(const fs::path& data_dir, const fs::path& console) {
    set_env("FEROVANTA_LOG", std::nullopt);
    set_env("NO_COLOR", "1");
    // GLib reads this variable to decide whether debug messages are shown, so a value inherited
    // from the user's shell is removed.
    set_env("G_MESSAGES_DEBUG", std::nullopt);
    if (std::freopen(console.c_str(), "w", stdout) == nullptr) std::_Exit(3);
    lg::init(data_dir);
    // These calls use printf placeholders, unlike the {} of lg::info, and GLib fills them in. None
    // uses G_LOG_LEVEL_ERROR, which GLib treats as fatal: the process would end before reaching
    // exit code 0.
    g_log("Gtk", G_LOG_LEVEL_WARNING, "gtk_widget_size_allocate(): attempt to allocate %s", "a widget");
    g_log("GLib-GObject", G_LOG_LEVEL_CRITICAL, "g_object_unref: assertion '%s' failed", "G_IS_OBJECT (object)");
    g_log("WebKit", G_LOG_LEVEL_MESSAGE, "web process %d started", 42);
    g_log("Gtk", G_LOG_LEVEL_DEBUG, "hidden by the default filter");
    g_log(nullptr, G_LOG_LEVEL_WARNING, "a message without a domain");
    std::exit(0);
}

TEST_F(LoggingInitDeathTest, GlibMessagesReachTheDailyFileUnderTheirDomain) {
    const auto console = dir_ / "console.txt";
    EXPECT_EXIT(child_logs_glib(dir_, console), ::testing::ExitedWithCode(0), "");
    const auto names = names_in(dir_ / "logs");
    ASSERT_EQ(names.size(), 1u);
    // GLib's critical becomes ERROR, warning WARN and message INFO. The domain serves as the
    // target, with "glib" standing in when it is null, and the debug message is filtered out.
    const std::vector<std::string> expected = {
        "  WARN Gtk: gtk_widget_size_allocate(): attempt to allocate a widget",
        " ERROR GLib-GObject: g_object_unref: assertion 'G_IS_OBJECT (object)' failed",
        "  INFO WebKit: web process 42 started",
        "  WARN glib: a message without a domain",
    };
    for (const auto& file : {dir_ / "logs" / *names.begin(), console}) {
        const auto lines = read_lines(file);
        ASSERT_EQ(lines.size(), expected.size()) << file << ":\n" << read_file(file);
        for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_TRUE(line_is(lines[i], expected[i])) << lines[i];
    }
}

}  // namespace
