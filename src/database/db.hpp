// The database handle: the file's path and the process's one SQLite connection behind one mutex,
// the lock through which every user reaches the connection, and the write-transaction pattern.
//
//   auto saved = db.write([&](database::Tx& tx) -> Result<Unit> {
//       FV_CHECK(tx.execute("INSERT INTO units (...) VALUES (?1, ?2)", {a, b}));
//       return read_unit(tx, tx.last_insert_rowid());
//   });
//
// Services take the open `Tx&`; they never begin, commit or roll back, and never lock `Db` (the
// mutex is not re-entrant: a second lock on the same thread waits for ever).
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "database/statement.hpp"
#include "error.hpp"

namespace ferovanta::database {

class Db;
class Guard;
class Transaction;

// Every settings row with a non-NULL value, by key.
using SettingsMap = std::map<std::string, std::string>;

namespace detail {

template <class R>
struct AsResult {
    using type = Result<R>;
    using value = R;
};
template <class R>
struct AsResult<Result<R>> {
    using type = Result<R>;
    using value = R;
};

// A row callback may answer a plain value or a Result; either way the helpers give a Result.
template <class F>
using RowResult = typename AsResult<std::invoke_result_t<F&, const Row&>>::type;
template <class F>
using RowValue = typename AsResult<std::invoke_result_t<F&, const Row&>>::value;

template <class F>
RowResult<F> call_row(F& fn, const Row& row) {
    if constexpr (std::is_same_v<std::invoke_result_t<F&, const Row&>, RowResult<F>>) {
        return fn(row);
    } else {
        return RowResult<F>(fn(row));
    }
}

}  // namespace detail

// The statement interface of the locked connection. Reached through a `Guard` (reads, the
// migrations) or as the open transaction `Tx` (writes).
class Conn {
public:
    Conn(const Conn&) = delete;
    Conn& operator=(const Conn&) = delete;

    // Runs one statement with positional parameters; gives the number of rows it changed.
    Result<std::int64_t> execute(std::string_view sql, Params params = {});
    // Runs a script of statements separated by semicolons (no parameters, not cached).
    Status execute_batch(std::string_view sql);

    // The first row through `fn`; a query that finds no row is AppError::no_rows().
    template <class F>
    detail::RowResult<F> query_row(std::string_view sql, Params params, F&& fn);
    // The first row through `fn`, or none.
    template <class F>
    Result<std::optional<detail::RowValue<F>>> query_optional(std::string_view sql, Params params, F&& fn);
    // Every row through `fn`, in the order SQLite gives them.
    template <class F>
    Result<std::vector<detail::RowValue<F>>> query_all(std::string_view sql, Params params, F&& fn);
    // Every row through `fn` as it is stepped, nothing kept: `fn` answers nothing or a Status, and
    // the first failing row (or a column read wrongly) ends the query with its error.
    template <class F>
    Status each_row(std::string_view sql, Params params, F&& fn);
    // Column 0 of the first row; no row is AppError::no_rows().
    template <class T>
    Result<T> query_value(std::string_view sql, Params params = {});
    // Column 0 of the first row, or none when there is no row.
    template <class T>
    Result<std::optional<T>> query_optional_value(std::string_view sql, Params params = {});

    // A prepared statement from the connection's cache of recently used statements.
    Result<Statement> prepare_cached(std::string_view sql);
    // How many statements the connection has had to prepare so far (not found in its cache).
    std::uint64_t statements_prepared() const;

    std::int64_t last_insert_rowid() const;
    // Rows changed by the most recent INSERT, UPDATE or DELETE.
    std::int64_t changes() const;
    // Rows changed through this connection since it opened, by triggers too.
    std::int64_t total_changes() const;
    // True when no transaction is open.
    bool is_autocommit() const;
    // For the few callers that need SQLite itself (the backup's checkpoint and file snapshot).
    sqlite3* handle() const;

protected:
    explicit Conn(detail::Connection* c) : c_(c) {}
    Conn(Conn&& other) noexcept : c_(other.c_) {}
    detail::Connection* c_;

private:
    friend class Guard;
    friend class Db;
};

// The open write transaction, as the work of `Db::write` and every service sees it.
class Tx : public Conn {
public:
    // Declares rows this transaction changed as the program's own bookkeeping (the backup and
    // verify marks, the update check's cache) rather than the books' data: a transaction that
    // changed nothing else does not count as a data write.
    void mark_bookkeeping(std::int64_t rows);

private:
    friend class Transaction;
    explicit Tx(detail::Connection* c) : Conn(c) {}
    Tx(Tx&& other) noexcept : Conn(std::move(other)) {}
};

// Owns one open transaction: commits on request, otherwise rolls back when it ends (on an error
// result, an early return or an exception alike).
class Transaction {
public:
    Transaction(Transaction&& other) noexcept;
    Transaction& operator=(Transaction&&) = delete;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();

    Tx& tx() { return tx_; }
    // "COMMIT"; a failed commit leaves the transaction to be rolled back when this object ends.
    Status commit();

private:
    friend class Guard;
    explicit Transaction(detail::Connection* c) : tx_(c) {}
    Tx tx_;
    bool active_ = true;
};

// Holds the Db mutex until it ends. An abnormal end (stack unwinding through the holder, or a
// transaction left open) marks the lock poisoned, and every later lock reports it.
class Guard {
public:
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    Guard(Guard&&) = delete;
    Guard& operator=(Guard&&) = delete;
    ~Guard();

    Conn& conn() { return conn_; }
    Conn* operator->() { return &conn_; }
    // "BEGIN IMMEDIATE" on the locked connection: the write lock is taken at the start, so a
    // writer in another process (a second copy of the program, a backup tool, the sqlite3 shell)
    // is waited for up to the busy timeout. A deferred transaction that read first could only
    // fail at its first write, since SQLite cannot wait there without breaking the snapshot.
    Result<Transaction> begin();

private:
    friend class Db;
    Guard(Db& db, std::unique_lock<std::mutex> lock);

    Db& db_;
    std::unique_lock<std::mutex> lock_;
    int uncaught_at_start_;
    Conn conn_;
};

// The settings key that counts the committed `Db::write` transactions that changed the books'
// data. It moves with the data alone: opening the books, a checkpoint, a read or a bookkeeping
// write leaves it where it is, so the backups compare it to tell whether anything changed.
inline constexpr std::string_view kDataWriteCountKey = "data_write_count";

class Db {
public:
    // Opens (creating when missing) and configures the connection; see db.cpp for the options.
    static Result<std::shared_ptr<Db>> open(const std::filesystem::path& path);

    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;
    ~Db();

    const std::filesystem::path& path() const { return path_; }

    // Waits for the mutex and gives the guard. A poisoned lock is taken over, never refused.
    Guard lock();

    // Lock, "BEGIN IMMEDIATE", work(tx), "COMMIT". The work answers Result<T> (or Status); an
    // error, a failed COMMIT, an early return or an exception rolls the whole work back. Work that
    // changed rows other than bookkeeping also adds one to `kDataWriteCountKey` in the same
    // transaction.
    template <class F>
    std::invoke_result_t<F&, Tx&> write(F&& work);

    // Lock and run `work` on the connection without a transaction (each statement is its own).
    template <class F>
    std::invoke_result_t<F&, Conn&> read(F&& work);

    // For a process that is about to hand the books to a new instance (a restart): folds the
    // write-ahead log into the file and closes the connection. Nothing may lock the Db after this.
    Status close_for_handover();

    // Whether an earlier holder of the lock ended abnormally; the mark stays for the whole run.
    bool poisoned() const { return poisoned_.load(std::memory_order_acquire); }

    // Settings operations that take the lock themselves (settings.cpp).
    Result<SettingsMap> all_settings();
    Status set_setting(std::string_view key, std::string_view value);
    Status set_setting_int(std::string_view key, std::int64_t value);
    // `last_verify_ok` and `last_verify_detail` together, in one transaction.
    Status record_verify_result(bool ok, std::string_view detail);
    Result<std::optional<std::string>> legacy_backup_passphrase();
    Status forget_legacy_backup_passphrase();

private:
    friend class Guard;
    Db(std::filesystem::path path, std::unique_ptr<detail::Connection> conn);
    // Just before the COMMIT of `write`: one more data write when the work changed data.
    static Status count_data_write(Tx& tx);

    const std::filesystem::path path_;
    std::mutex mutex_;
    std::atomic<bool> poisoned_{false};
    std::unique_ptr<detail::Connection> conn_;
};

// The `db_health` probe: {connected, schema_version, db_path, units, tax_rates, products}, in
// that order, read under one lock; a failing read is the error, never `connected: false`.
Result<nlohmann::ordered_json> db_health(Db& db);

// ---------------------------------------------------------------- templates

template <class F>
detail::RowResult<F> Conn::query_row(std::string_view sql, Params params, F&& fn) {
    FV_ASSIGN(Statement stmt, prepare_cached(sql));
    FV_CHECK(stmt.bind(params));
    FV_ASSIGN(const bool has_row, stmt.step());
    if (!has_row) return AppError::no_rows();
    const Row row = stmt.row();
    auto out = detail::call_row(fn, row);
    if (row.error()) return *row.error();
    return out;
}

template <class F>
Result<std::optional<detail::RowValue<F>>> Conn::query_optional(std::string_view sql, Params params, F&& fn) {
    using V = detail::RowValue<F>;
    FV_ASSIGN(Statement stmt, prepare_cached(sql));
    FV_CHECK(stmt.bind(params));
    FV_ASSIGN(const bool has_row, stmt.step());
    if (!has_row) return std::optional<V>();
    const Row row = stmt.row();
    auto out = detail::call_row(fn, row);
    if (row.error()) return *row.error();
    if (!out.ok()) return out.take_error();
    return std::optional<V>(std::move(out).value());
}

template <class F>
Result<std::vector<detail::RowValue<F>>> Conn::query_all(std::string_view sql, Params params, F&& fn) {
    using V = detail::RowValue<F>;
    FV_ASSIGN(Statement stmt, prepare_cached(sql));
    FV_CHECK(stmt.bind(params));
    std::vector<V> rows;
    for (;;) {
        FV_ASSIGN(const bool has_row, stmt.step());
        if (!has_row) break;
        const Row row = stmt.row();
        auto out = detail::call_row(fn, row);
        if (row.error()) return *row.error();
        if (!out.ok()) return out.take_error();
        rows.push_back(std::move(out).value());
    }
    return rows;
}

template <class F>
Status Conn::each_row(std::string_view sql, Params params, F&& fn) {
    FV_ASSIGN(Statement stmt, prepare_cached(sql));
    FV_CHECK(stmt.bind(params));
    for (;;) {
        FV_ASSIGN(const bool has_row, stmt.step());
        if (!has_row) return {};
        const Row row = stmt.row();
        if constexpr (std::is_void_v<std::invoke_result_t<F&, const Row&>>) {
            fn(row);
            if (row.error()) return *row.error();
        } else {
            auto out = fn(row);
            if (row.error()) return *row.error();
            if (!out.ok()) return out.take_error();
        }
    }
}

template <class T>
Result<T> Conn::query_value(std::string_view sql, Params params) {
    return query_row(sql, params, [](const Row& r) { return r.get<T>(0); });
}

template <class T>
Result<std::optional<T>> Conn::query_optional_value(std::string_view sql, Params params) {
    return query_optional(sql, params, [](const Row& r) { return r.get<T>(0); });
}

template <class F>
std::invoke_result_t<F&, Tx&> Db::write(F&& work) {
    using R = std::invoke_result_t<F&, Tx&>;
    Guard guard = lock();
    auto begun = guard.begin();
    if (!begun.ok()) return R(begun.take_error());
    Transaction& transaction = begun.value();
    R result = work(transaction.tx());
    if (!result.ok()) return result;
    if (auto counted = count_data_write(transaction.tx()); !counted.ok()) return R(counted.take_error());
    auto committed = transaction.commit();
    if (!committed.ok()) return R(committed.take_error());
    return result;
}

template <class F>
std::invoke_result_t<F&, Conn&> Db::read(F&& work) {
    Guard guard = lock();
    return work(guard.conn());
}

}  // namespace ferovanta::database
