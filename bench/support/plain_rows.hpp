// The baselines' plain SQLite: a statement prepared once and run with its bindings, and what every
// plain SELECT does with its rows: steps the statement to its end, reading each column as SQLite
// gives it (a whole number as itself, anything else by its length), then resets it. The least any
// reader of those rows could do.
#pragma once

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace ferovanta::bench {

// One statement on a raw handle; any failure ends the bench, as a baseline that did not run has
// no figure to give.
class Prepared {
public:
    Prepared(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) != SQLITE_OK) fail();
    }
    ~Prepared() { sqlite3_finalize(s_); }
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;
    Prepared& bind(int i, std::int64_t v) {
        sqlite3_bind_int64(s_, i, v);
        return *this;
    }
    Prepared& bind(int i, const std::string& v) {
        sqlite3_bind_text(s_, i, v.c_str(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // Steps to the end; the first column of the last row (0 without rows).
    std::int64_t run() {
        std::int64_t last = 0;
        int rc;
        while ((rc = sqlite3_step(s_)) == SQLITE_ROW) last = sqlite3_column_int64(s_, 0);
        if (rc != SQLITE_DONE) fail();
        sqlite3_reset(s_);
        return last;
    }

private:
    [[noreturn]] void fail() const {
        std::fprintf(stderr, "bench: %s\n", sqlite3_errmsg(db_));
        std::abort();
    }
    sqlite3* db_;
    sqlite3_stmt* s_ = nullptr;
};

// The rows stepped; `columns` of each read (all of them when negative).
inline std::int64_t step_all(sqlite3_stmt* st, int columns = -1) {
    if (columns < 0) columns = sqlite3_column_count(st);
    std::int64_t rows = 0;
    std::int64_t sum = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            if (sqlite3_column_type(st, c) == SQLITE_INTEGER)
                sum += sqlite3_column_int64(st, c);
            else
                sum += sqlite3_column_bytes(st, c);
        }
        ++rows;
    }
    sqlite3_reset(st);
    benchmark::DoNotOptimize(sum);
    return rows;
}

}  // namespace ferovanta::bench
