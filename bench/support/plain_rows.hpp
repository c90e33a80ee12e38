// What every baseline's plain SELECT does with its rows: steps the statement to its end, reading
// each column as SQLite gives it (a whole number as itself, anything else by its length), then
// resets it. The least any reader of those rows could do.
#pragma once

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>

namespace ferovanta::bench {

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
