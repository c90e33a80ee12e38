// Parameters, rows and cached prepared statements over the one SQLite connection.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "error.hpp"

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;

namespace ferovanta::database {

namespace detail {
class Connection;
}

// An owning parameter value, for parameter lists built at run time (optional filters and the like).
using Value = std::variant<std::nullptr_t, std::int64_t, std::string, std::vector<std::uint8_t>>;

// One positional parameter. It only views text and bytes: the viewed data must outlive the call
// it is passed to (it is copied into SQLite when bound).
class Param {
public:
    enum class Kind { Null, Integer, Text, Blob };

    Param(std::nullptr_t) {}  // NOLINT(implicit)
    Param(std::nullopt_t) {}  // NOLINT(implicit)
    // Ledger values are integers; floating point is deliberately not bindable. Unsigned 64-bit
    // values could exceed the signed range and must be converted by the caller.
    template <class I>
        requires std::integral<I> && (std::is_signed_v<I> || sizeof(I) < 8)
    Param(I v) : kind_(Kind::Integer), int_(static_cast<std::int64_t>(v)) {}  // NOLINT(implicit)
    Param(const char* text) : kind_(Kind::Text), text_(text) {}             // NOLINT(implicit)
    Param(std::string_view text) : kind_(Kind::Text), text_(text) {}        // NOLINT(implicit)
    Param(const std::string& text) : kind_(Kind::Text), text_(text) {}      // NOLINT(implicit)
    Param(std::span<const std::uint8_t> bytes) : kind_(Kind::Blob), blob_(bytes) {}  // NOLINT(implicit)
    Param(const std::vector<std::uint8_t>& bytes) : kind_(Kind::Blob), blob_(bytes) {}  // NOLINT(implicit)
    Param(const Value& v);  // NOLINT(implicit)
    template <class T>
    Param(const std::optional<T>& v) {  // NOLINT(implicit)
        if (v.has_value()) *this = Param(*v);
    }

    Kind kind() const { return kind_; }
    std::int64_t integer() const { return int_; }
    std::string_view text() const { return text_; }
    std::span<const std::uint8_t> blob() const { return blob_; }

private:
    Kind kind_ = Kind::Null;
    std::int64_t int_ = 0;
    std::string_view text_;
    std::span<const std::uint8_t> blob_;
};

// The positional parameters of one statement (?1, ?2, … in order), given as `{a, b, c}` or as a
// std::vector<Value>. The parameters view the caller's text; pass them straight to the call.
class Params {
public:
    Params() = default;
    Params(std::initializer_list<Param> list) : items_(list) {}
    Params(std::span<const Param> list) : items_(list.begin(), list.end()) {}  // NOLINT(implicit)
    Params(const std::vector<Value>& values);  // NOLINT(implicit)

    std::span<const Param> items() const { return items_; }

private:
    std::vector<Param> items_;
};

// The current row of a stepping statement. Typed reads never throw: a read that does not fit
// (NULL into a plain integer, text into an integer, an integer out of range) gives a default value
// and records the first such failure, which the query helpers turn into the query's error.
class Row {
public:
    explicit Row(sqlite3_stmt* stmt);

    template <class T>
    T get(int index) const;
    // The column the statement names `name` (its AS alias, else the column's own name); a name the
    // statement does not have fails the row like a wrong type does.
    template <class T>
    T get(std::string_view name) const {
        return get<T>(index_of(name));
    }

    bool is_null(int index) const;
    int column_count() const;
    std::string column_name(int index) const;
    const std::optional<AppError>& error() const { return error_; }

private:
    int index_of(std::string_view name) const;
    std::int64_t read_int64(int index) const;
    std::optional<std::int64_t> read_opt_int64(int index) const;
    std::string read_text(int index) const;
    std::optional<std::string> read_opt_text(int index) const;
    // Borrowed from the statement: good until it steps again.
    std::string_view read_text_view(int index) const;
    std::optional<std::string_view> read_opt_text_view(int index) const;
    // The column's value, or null (the row failed) for an index outside the row.
    sqlite3_value* value_at(int index) const;
    // The value's SQLite type; kNoColumn for no value.
    static int type_of(sqlite3_value* v);
    // The value's text as SQLite holds it (its type already checked).
    static std::string_view text_of(sqlite3_value* v);
    // Whether `type` is `wanted`; otherwise the row fails (unless it already failed on the index).
    bool has_type(int type, int wanted, int index) const;
    static constexpr int kNoColumn = -1;
    std::vector<std::uint8_t> read_blob(int index) const;
    std::optional<std::vector<std::uint8_t>> read_opt_blob(int index) const;
    std::int64_t checked_range(std::int64_t v, std::int64_t lo, std::int64_t hi, int index) const;
    void fail(AppError e) const;

    sqlite3_stmt* stmt_;
    int columns_;
    mutable std::optional<AppError> error_;
};

template <class T>
T Row::get(int index) const {
    if constexpr (std::is_same_v<T, std::int64_t>) {
        return read_int64(index);
    } else if constexpr (std::is_same_v<T, std::optional<std::int64_t>>) {
        return read_opt_int64(index);
    } else if constexpr (std::is_same_v<T, bool>) {
        return read_int64(index) != 0;
    } else if constexpr (std::is_same_v<T, std::optional<bool>>) {
        auto v = read_opt_int64(index);
        return v ? std::optional<bool>(*v != 0) : std::nullopt;
    } else if constexpr (std::is_same_v<T, int>) {
        return static_cast<int>(checked_range(read_int64(index), INT32_MIN, INT32_MAX, index));
    } else if constexpr (std::is_same_v<T, std::optional<int>>) {
        auto v = read_opt_int64(index);
        if (!v) return std::nullopt;
        return static_cast<int>(checked_range(*v, INT32_MIN, INT32_MAX, index));
    } else if constexpr (std::is_same_v<T, std::string>) {
        return read_text(index);
    } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
        return read_opt_text(index);
    } else if constexpr (std::is_same_v<T, std::string_view>) {
        return read_text_view(index);
    } else if constexpr (std::is_same_v<T, std::optional<std::string_view>>) {
        return read_opt_text_view(index);
    } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
        return read_blob(index);
    } else if constexpr (std::is_same_v<T, std::optional<std::vector<std::uint8_t>>>) {
        return read_opt_blob(index);
    } else {
        static_assert(sizeof(T) == 0, "Row::get: unsupported column type");
    }
}

// A prepared statement borrowed from the connection's cache; it goes back to the cache (reset,
// bindings cleared) when this object ends.
class Statement {
public:
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    // Binds ?1..?N; fails when the count does not match the statement's parameters.
    Status bind(Params params);
    // True when a row is ready, false when the statement has run to its end.
    Result<bool> step();
    Row row() const { return Row(stmt_); }
    // Steps to the end, ignoring any rows.
    Status run_to_end();

private:
    friend class detail::Connection;
    Statement(detail::Connection* owner, std::string sql, sqlite3_stmt* stmt)
        : owner_(owner), sql_(std::move(sql)), stmt_(stmt) {}

    detail::Connection* owner_;
    std::string sql_;
    sqlite3_stmt* stmt_;
};

}  // namespace ferovanta::database
