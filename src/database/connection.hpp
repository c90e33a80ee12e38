// The SQLite connection itself and its cache of prepared statements. Only the database layer
// includes this; everyone else goes through Db, Guard, Conn and Tx.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "database/statement.hpp"
#include "error.hpp"

namespace ferovanta::database::detail {

// SQLite's message for the connection's most recent failure, as a database error.
AppError sqlite_error(sqlite3* db);

class Connection {
public:
    // Recently used statements kept prepared for reuse. The busiest write, correcting an invoice,
    // runs 30 distinct statements (a new invoice 18, a credit note and a cancellation 17); at 16 a
    // voucher prepared most of its statements again every time. 64 holds the largest command with
    // room for the page's reads that run between two writes.
    static constexpr std::size_t kCacheCapacity = 64;

    explicit Connection(sqlite3* db) : db_(db) {}
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    // Finalizes every cached statement, then closes the connection.
    ~Connection();

    sqlite3* db() const { return db_; }
    Result<Statement> prepare_cached(std::string_view sql);
    // Takes a statement back from a Statement that ends: reset, unbound, most recent first.
    void recycle(std::string sql, sqlite3_stmt* stmt);
    std::size_t cached_count() const { return cache_.size(); }
    std::uint64_t prepared() const { return prepared_; }

    // The statements that open and end every write. Each is prepared on its first use and kept
    // apart from the cache, so a page's reads never push them out: run as SQL text, each write
    // parsed all three again.
    enum class Control { BeginImmediate, Commit, Rollback };
    Status run_control(Control which);

    // What the open write transaction has changed, for the count of data writes (Db::write).
    std::int64_t changes_at_begin = 0;
    std::int64_t bookkeeping_changes = 0;

private:
    struct Entry {
        std::string sql;
        sqlite3_stmt* stmt;
    };
    sqlite3* db_;
    // Most recently used at the back.
    std::vector<Entry> cache_;
    std::array<sqlite3_stmt*, 3> control_{};
    std::uint64_t prepared_ = 0;
};

}  // namespace ferovanta::database::detail
