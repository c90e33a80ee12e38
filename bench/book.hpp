// The large books the benchmarks run on, generated once into bench-data/<name>/ with SQL's own
// recursive CTEs (seconds, not minutes) and reused by later runs. A book is complete once its
// "complete" marker exists; a half-written one is thrown away and made again.
#pragma once

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "database/db.hpp"
#include "database/migrations.hpp"
#include "database/seed.hpp"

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

// The business date of row i of n, rows entered in date order over `days` days from `from`.
inline std::string spread_date(long n, long days, const std::string& from = "2024-04-01") {
    return "date('" + from + "', '+' || ((i - 1) * " + std::to_string(days) + " / " + std::to_string(n) +
           ") || ' days')";
}

inline std::filesystem::path book_dir(const std::string& name) {
    return std::filesystem::current_path() / "bench-data" / name;
}

// Makes the book `name` unless it is complete: a migrated, seeded "ferovanta.db", then `fill`
// inside one transaction on a raw connection with the journal off the disk's critical path.
inline std::filesystem::path generate(const std::string& name, const std::function<void(sqlite3*)>& fill) {
    namespace fs = std::filesystem;
    const fs::path dir = book_dir(name);
    const fs::path file = dir / "ferovanta.db";
    if (fs::exists(dir / "complete")) return file;
    fs::remove_all(dir);
    fs::create_directories(dir);
    {
        auto db = database::Db::open(file);
        if (!db.ok() || !database::run_migrations(*db.value()).ok() || !database::seed::run(*db.value()).ok())
            die("cannot prepare the schema");
    }
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) die("cannot open the book");
    exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF; BEGIN;");
    fill(db);
    exec(db, "COMMIT; PRAGMA wal_checkpoint(TRUNCATE);");
    sqlite3_close(db);
    std::FILE* f = std::fopen((dir / "complete").c_str(), "w");
    if (f) std::fclose(f);
    return file;
}

// The book opened as the program opens it.
inline std::shared_ptr<database::Db> open(const std::filesystem::path& file) {
    auto opened = database::Db::open(file);
    if (!opened.ok()) die(opened.error().display());
    return opened.value();
}

}  // namespace ferovanta::bench
