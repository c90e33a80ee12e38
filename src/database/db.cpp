#include "database/db.hpp"

#include <algorithm>
#include <array>
#include <exception>
#include <limits>

#include <sqlite3.h>

#include "database/connection.hpp"
#include "logging/log.hpp"
#include "util/time.hpp"

namespace ferovanta::database {

namespace {

constexpr int kBusyTimeoutMs = 5000;

constexpr const char* kConnectionPragmas =
    "PRAGMA journal_mode = WAL;"
    "PRAGMA foreign_keys = ON;"
    "PRAGMA synchronous = NORMAL;"
    "PRAGMA temp_store = MEMORY;";

constexpr std::string_view kPoisonedLine =
    "recovering a poisoned connection lock — an earlier command panicked mid-query";

// Runs SQL text that needs no parameters; the error is SQLite's message for it.
Status exec_text(sqlite3* db, const std::string& sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    if (rc == SQLITE_OK) return {};
    std::string text = message != nullptr ? std::string(message) : std::string(sqlite3_errstr(rc));
    sqlite3_free(message);
    return AppError::database(std::move(text));
}

// Starts at 1 on the first counted write; a value that is not a number starts again from 1.
constexpr std::string_view kCountDataWrite =
    "INSERT INTO settings (key, value, updated_at) VALUES (?1, '1', ?2)\n"
    "ON CONFLICT(key) DO UPDATE SET value = CAST(COALESCE(CAST(value AS INTEGER), 0) + 1 AS TEXT),"
    " updated_at = excluded.updated_at";

bool only_blank(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ';'; });
}

}  // namespace

// ---------------------------------------------------------------- the connection

namespace detail {

AppError sqlite_error(sqlite3* db) {
    const char* message = db != nullptr ? sqlite3_errmsg(db) : nullptr;
    return AppError::database(message != nullptr ? std::string(message) : std::string("out of memory"));
}

Connection::~Connection() {
    for (auto& e : cache_) sqlite3_finalize(e.stmt);
    cache_.clear();
    for (sqlite3_stmt* stmt : control_) sqlite3_finalize(stmt);
    sqlite3_close_v2(db_);
}

Result<Statement> Connection::prepare_cached(std::string_view sql) {
    const auto hit = std::find_if(cache_.rbegin(), cache_.rend(), [&](const Entry& e) { return e.sql == sql; });
    if (hit != cache_.rend()) {
        // The statement leaves the cache while it is in use, so a nested query of the same text
        // gets a statement of its own instead of resetting this one under its caller.
        Entry entry = std::move(*hit);
        cache_.erase(std::next(hit).base());
        return Statement(this, std::move(entry.sql), entry.stmt);
    }
    if (sql.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        return AppError::database("SQL text too long");
    }
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                      &stmt, &tail);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return sqlite_error(db_);
    }
    if (stmt == nullptr) return AppError::database("Empty query");
    ++prepared_;
    // `tail` points into `sql`, which need not end in a NUL: compare by position.
    const std::string_view rest(tail, static_cast<std::size_t>(sql.data() + sql.size() - tail));
    if (!only_blank(rest)) {
        sqlite3_finalize(stmt);
        return AppError::database("Multiple statements provided");
    }
    return Statement(this, std::string(sql), stmt);
}

Status Connection::run_control(Control which) {
    static constexpr std::array<std::string_view, 3> kSql{"BEGIN IMMEDIATE", "COMMIT", "ROLLBACK"};
    const auto at = static_cast<std::size_t>(which);
    sqlite3_stmt*& stmt = control_[at];
    if (stmt == nullptr) {
        const std::string_view sql = kSql[at];
        if (sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                               nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmt);
            stmt = nullptr;
            return sqlite_error(db_);
        }
        ++prepared_;
    }
    const int rc = sqlite3_step(stmt);
    // The message is taken before the reset, which may overwrite it.
    Status result;
    if (rc != SQLITE_DONE) result = sqlite_error(db_);
    sqlite3_reset(stmt);
    return result;
}

void Connection::recycle(std::string sql, sqlite3_stmt* stmt) {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    const bool present = std::any_of(cache_.begin(), cache_.end(), [&](const Entry& e) { return e.sql == sql; });
    if (present) {
        sqlite3_finalize(stmt);
        return;
    }
    cache_.push_back(Entry{std::move(sql), stmt});
    if (cache_.size() > kCacheCapacity) {
        sqlite3_finalize(cache_.front().stmt);
        cache_.erase(cache_.begin());
    }
}

}  // namespace detail

// ---------------------------------------------------------------- Conn

Result<std::int64_t> Conn::execute(std::string_view sql, Params params) {
    FV_ASSIGN(Statement stmt, prepare_cached(sql));
    FV_CHECK(stmt.bind(params));
    FV_CHECK(stmt.run_to_end());
    return changes();
}

Status Conn::execute_batch(std::string_view sql) { return exec_text(c_->db(), std::string(sql)); }

Result<Statement> Conn::prepare_cached(std::string_view sql) { return c_->prepare_cached(sql); }

std::uint64_t Conn::statements_prepared() const { return c_->prepared(); }

std::int64_t Conn::last_insert_rowid() const { return sqlite3_last_insert_rowid(c_->db()); }

std::int64_t Conn::changes() const { return sqlite3_changes64(c_->db()); }

std::int64_t Conn::total_changes() const { return sqlite3_total_changes64(c_->db()); }

bool Conn::is_autocommit() const { return sqlite3_get_autocommit(c_->db()) != 0; }

sqlite3* Conn::handle() const { return c_->db(); }

// ---------------------------------------------------------------- transactions

void Tx::mark_bookkeeping(std::int64_t rows) { c_->bookkeeping_changes += rows; }

Transaction::Transaction(Transaction&& other) noexcept : tx_(std::move(other.tx_)), active_(other.active_) {
    other.active_ = false;
}

Transaction::~Transaction() {
    if (!active_) return;
    // Only when SQLite still has the transaction open: a failed statement may already have ended
    // it. The rollback's own failure is ignored; the caller already has its error.
    if (!tx_.is_autocommit()) (void)tx_.c_->run_control(detail::Connection::Control::Rollback);
}

Status Transaction::commit() {
    FV_CHECK(tx_.c_->run_control(detail::Connection::Control::Commit));
    active_ = false;
    return {};
}

// ---------------------------------------------------------------- Guard

Guard::Guard(Db& db, std::unique_lock<std::mutex> lock)
    : db_(db), lock_(std::move(lock)), uncaught_at_start_(std::uncaught_exceptions()), conn_(db.conn_.get()) {}

Guard::~Guard() {
    // Unwinding through the holder, or a transaction it left open, is an abnormal end.
    if (std::uncaught_exceptions() > uncaught_at_start_ || !conn_.is_autocommit()) {
        db_.poisoned_.store(true, std::memory_order_release);
    }
}

Result<Transaction> Guard::begin() {
    detail::Connection* c = db_.conn_.get();
    FV_CHECK(c->run_control(detail::Connection::Control::BeginImmediate));
    c->changes_at_begin = conn_.total_changes();
    c->bookkeeping_changes = 0;
    return Transaction(c);
}

// ---------------------------------------------------------------- Db

Db::Db(std::filesystem::path path, std::unique_ptr<detail::Connection> conn)
    : path_(std::move(path)), conn_(std::move(conn)) {}

Db::~Db() = default;

Result<std::shared_ptr<Db>> Db::open(const std::filesystem::path& path) {
    logging::info("database", "opening database at {}", path.string());

    // No SQLite mutex on the connection: every use goes through the Db mutex.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX |
                      SQLITE_OPEN_EXRESCODE;
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    if (rc != SQLITE_OK) {
        AppError error = raw != nullptr ? detail::sqlite_error(raw) : AppError::database(sqlite3_errstr(rc));
        sqlite3_close_v2(raw);
        return error;
    }
    // From here the Connection owns (and on any failure closes) the handle.
    auto conn = std::make_unique<detail::Connection>(raw);
    sqlite3_extended_result_codes(raw, 1);
    if (sqlite3_busy_timeout(raw, kBusyTimeoutMs) != SQLITE_OK) return detail::sqlite_error(raw);
    // A file that is not a database fails here, on its first statement.
    FV_CHECK(exec_text(raw, kConnectionPragmas));
    if (sqlite3_busy_timeout(raw, kBusyTimeoutMs) != SQLITE_OK) return detail::sqlite_error(raw);

    return std::shared_ptr<Db>(new Db(path, std::move(conn)));
}

Status Db::close_for_handover() {
    std::lock_guard lock(mutex_);
    if (!conn_) return {};
    Status result;
    if (sqlite3_wal_checkpoint_v2(conn_->db(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) != SQLITE_OK)
        result = detail::sqlite_error(conn_->db());
    conn_.reset();
    return result;
}

Status Db::count_data_write(Tx& tx) {
    const detail::Connection& c = *tx.c_;
    if (tx.total_changes() - c.changes_at_begin <= c.bookkeeping_changes) return {};
    auto stmt = tx.prepare_cached(kCountDataWrite);
    if (!stmt.ok()) {
        // A database without the settings table (a scratch file, not the books) keeps no count.
        auto tables = tx.query_value<std::int64_t>(
            "SELECT COUNT(*) FROM sqlite_schema WHERE type = 'table' AND name = 'settings'");
        if (tables.ok() && tables.value() == 0) return {};
        return stmt.take_error();
    }
    FV_CHECK(stmt.value().bind({kDataWriteCountKey, unix_now_millis()}));
    return stmt.value().run_to_end();
}

Guard Db::lock() {
    std::unique_lock lock(mutex_);
    if (!conn_) {
        // Handed over to a new instance: writing now could corrupt the books it is opening.
        logging::error("database", "the database was used after it was closed for a restart");
        std::abort();
    }
    sqlite3* raw = conn_->db();
    const bool open_transaction = sqlite3_get_autocommit(raw) == 0;
    if (open_transaction) poisoned_.store(true, std::memory_order_release);
    if (poisoned_.load(std::memory_order_acquire)) {
        logging::error("database", "{}", kPoisonedLine);
        // What the failed holder left open is not ours to commit.
        if (open_transaction) (void)conn_->run_control(detail::Connection::Control::Rollback);
    }
    return Guard(*this, std::move(lock));
}

}  // namespace ferovanta::database
