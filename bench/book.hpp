// Helpers of the benchmarks that make or open their books. The books themselves come from the
// one generator, support/books.hpp.
#pragma once

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "database/db.hpp"
#include "database/migrations.hpp"
#include "database/seed.hpp"
#include "support/books.hpp"

namespace ferovanta::bench {

[[noreturn]] inline void die(const std::string& what) {
    std::fprintf(stderr, "bench book: %s\n", what.c_str());
    std::abort();
}

inline void exec(sqlite3* db, const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) die(err ? err : "?");
}

// "WITH RECURSIVE n(i) AS (...)": i runs from 1 to n; put it in front of an INSERT ... SELECT.
inline std::string series(long n) {
    return "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(n) + ") ";
}

// The folder of a benchmark's own scratch book.
inline std::filesystem::path book_dir(const std::string& name) { return data_dir() / name; }

// The book opened as the program opens it.
inline std::shared_ptr<database::Db> open(const std::filesystem::path& file) {
    auto opened = database::Db::open(file);
    if (!opened.ok()) die(opened.error().display());
    return opened.value();
}

}  // namespace ferovanta::bench
