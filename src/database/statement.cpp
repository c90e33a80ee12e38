/*
 * Carries values between C++ and SQLite for one prepared statement at a time. A Params list is
 * bound by position, step() moves the statement on, and a Row reads typed columns straight from
 * the same sqlite3_stmt. Reads do not stop at a bad column: they return a default and leave the
 * first failure in the Row, so its error() has to be looked at after reading. When a Statement
 * ends, its handle and SQL text go back to the owning connection, which must therefore outlive it.
 */
#include "database/statement.hpp"

#include <limits>

#include <fmt/format.h>
#include <sqlite3.h>

#include "database/connection.hpp"

namespace ferovanta::database {

// ---------------------------------------------------------------- parameters

Param::Param(const Value& v) {
    // The text and blob cases only view the variant's contents, so the Value has to stay alive and
    // unchanged until bind() has run. A nullptr_t matches no branch and leaves the default
    // Kind::Null.
    if (const auto* i = std::get_if<std::int64_t>(&v)) {
        kind_ = Kind::Integer;
        int_ = *i;
    } else if (const auto* s = std::get_if<std::string>(&v)) {
        kind_ = Kind::Text;
        text_ = *s;
    } else if (const auto* b = std::get_if<std::vector<std::uint8_t>>(&v)) {
        kind_ = Kind::Blob;
        blob_ = *b;
    }
}

Params::Params(const std::vector<Value>& values) {
    items_.reserve(values.size());
    for (const auto& v : values) items_.emplace_back(v);
}

// ---------------------------------------------------------------- rows

namespace {

// Supplies the word used in type-mismatch messages; SQLITE_NULL takes the default branch.
const char* type_name(int type) {
    switch (type) {
        case SQLITE_INTEGER: return "Integer";
        case SQLITE_FLOAT: return "Real";
        case SQLITE_TEXT: return "Text";
        case SQLITE_BLOB: return "Blob";
        default: return "Null";
    }
}

}  // namespace

// The column count is taken once here and is the bound that value_at() checks against.
Row::Row(sqlite3_stmt* stmt) : stmt_(stmt), columns_(sqlite3_column_count(stmt)) {}

// Keeps the first failure only, since later ones are often its consequences. It is const because
// the reads are, which is why error_ is mutable.
void Row::fail(AppError e) const {
    if (!error_) error_ = std::move(e);
}

bool Row::is_null(int index) const { return sqlite3_column_type(stmt_, index) == SQLITE_NULL; }

int Row::column_count() const { return columns_; }

std::string Row::column_name(int index) const {
    const char* name = sqlite3_column_name(stmt_, index);
    return name != nullptr ? std::string(name) : std::string();
}

// Takes the first match from the left when two columns share a name. An unknown name yields -1,
// which value_at() then rejects too, but the error already recorded here, naming the column, is
// the one that stays.
int Row::index_of(std::string_view name) const {
    const int n = column_count();
    for (int i = 0; i < n; ++i) {
        const char* got = sqlite3_column_name(stmt_, i);
        if (got != nullptr && name == got) return i;
    }
    fail(AppError::database(fmt::format("Invalid column name: {}", name)));
    return -1;
}

// A list reads millions of columns. Each is taken from the statement once, as its value, and
// its type, number or text read from that: every sqlite3_column_* call goes through the
// statement's checks and error bookkeeping again, for a value already in hand. The value is read
// straight away on this thread, while the connection is held, as the column calls would.
sqlite3_value* Row::value_at(int index) const {
    if (index < 0 || index >= columns_) {
        fail(AppError::database(fmt::format("Invalid column index: {}", index)));
        return nullptr;
    }
    return sqlite3_column_value(stmt_, index);
}

int Row::type_of(sqlite3_value* v) { return v != nullptr ? sqlite3_value_type(v) : kNoColumn; }

// A kNoColumn type means value_at() has already recorded the bad index, so nothing is added. For
// example, text read through read_int64() arrives as type SQLITE_TEXT with SQLITE_INTEGER wanted:
// the row fails and the reader returns 0.
bool Row::has_type(int type, int wanted, int index) const {
    if (type == wanted) return true;
    if (type != kNoColumn) {
        fail(AppError::database(
            fmt::format("Invalid column type {} at index: {}, name: {}", type_name(type), index, column_name(index))));
    }
    return false;
}

std::int64_t Row::read_int64(int index) const {
    sqlite3_value* v = value_at(index);
    return has_type(type_of(v), SQLITE_INTEGER, index) ? sqlite3_value_int64(v) : 0;
}

// Only a real NULL gives nullopt. A wrong type or bad index gives an optional holding 0, so a
// filled result does not prove that the read succeeded.
std::optional<std::int64_t> Row::read_opt_int64(int index) const {
    sqlite3_value* v = value_at(index);
    const int type = type_of(v);
    if (type == SQLITE_NULL) return std::nullopt;
    return has_type(type, SQLITE_INTEGER, index) ? sqlite3_value_int64(v) : 0;
}

std::string_view Row::text_of(sqlite3_value* v) {
    // The text call comes before the byte count because it may convert the value to UTF-8, and the
    // count must describe the converted form.
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    const int n = sqlite3_value_bytes(v);
    return p != nullptr ? std::string_view(p, static_cast<std::size_t>(n)) : std::string_view();
}

// Copies the borrowed view, so the result stays valid after the statement steps.
std::string Row::read_text(int index) const { return std::string(read_text_view(index)); }

std::optional<std::string> Row::read_opt_text(int index) const {
    const auto v = read_opt_text_view(index);
    if (!v) return std::nullopt;
    return std::string(*v);
}

std::string_view Row::read_text_view(int index) const {
    sqlite3_value* v = value_at(index);
    return has_type(type_of(v), SQLITE_TEXT, index) ? text_of(v) : std::string_view();
}

std::optional<std::string_view> Row::read_opt_text_view(int index) const {
    sqlite3_value* v = value_at(index);
    const int type = type_of(v);
    if (type == SQLITE_NULL) return std::nullopt;
    return has_type(type, SQLITE_TEXT, index) ? text_of(v) : std::string_view();
}

std::vector<std::uint8_t> Row::read_blob(int index) const {
    sqlite3_value* v = value_at(index);
    if (!has_type(type_of(v), SQLITE_BLOB, index)) return {};
    const auto* p = static_cast<const std::uint8_t*>(sqlite3_value_blob(v));
    const int n = sqlite3_value_bytes(v);
    // SQLite gives a null pointer for a zero-length blob, so this is an ordinary empty result and
    // records no failure.
    if (p == nullptr) return {};
    return std::vector<std::uint8_t>(p, p + n);
}

std::optional<std::vector<std::uint8_t>> Row::read_opt_blob(int index) const {
    // is_null() asks SQLite directly without a bounds check, so the index is tested first. An
    // index outside the row falls through to read_blob(), which records the failure.
    if (index >= 0 && index < column_count() && is_null(index)) return std::nullopt;
    return read_blob(index);
}

std::int64_t Row::checked_range(std::int64_t v, std::int64_t lo, std::int64_t hi, int index) const {
    // Both bounds are allowed. With the int limits, 3000000000 exceeds 2147483647, so the row
    // fails and 0 comes back, keeping the caller's cast in range. The 0 from an already failed
    // read passes without a second error.
    if (v < lo || v > hi) {
        fail(AppError::database(fmt::format("Integral value out of range at index {}: {}", index, v)));
        return 0;
    }
    return v;
}

// ---------------------------------------------------------------- statements

Statement::Statement(Statement&& other) noexcept
    : owner_(other.owner_), sql_(std::move(other.sql_)), stmt_(other.stmt_) {
    // The moved-from object must lose its handle, or both destructors would hand the same
    // statement back.
    other.stmt_ = nullptr;
}

Statement::~Statement() {
    if (stmt_ != nullptr) owner_->recycle(std::move(sql_), stmt_);
}

Status Statement::bind(Params params) {
    const auto items = params.items();
    const int expected = sqlite3_bind_parameter_count(stmt_);
    // Checked before anything is bound, because SQLite treats an unbound parameter as NULL and
    // would run the query anyway. One value for a query with ?1 and ?2 fails with "Got 1, needed
    // 2".
    if (static_cast<std::size_t>(expected) != items.size()) {
        return AppError::database(fmt::format("Wrong number of parameters passed to query. Got {}, needed {}",
                                              items.size(), expected));
    }
    sqlite3* db = sqlite3_db_handle(stmt_);
    for (std::size_t i = 0; i < items.size(); ++i) {
        // SQLite numbers parameters from 1, so items[0] goes to ?1.
        const int pos = static_cast<int>(i) + 1;
        const Param& p = items[i];
        int rc = SQLITE_OK;
        switch (p.kind()) {
            case Param::Kind::Null: rc = sqlite3_bind_null(stmt_, pos); break;
            case Param::Kind::Integer: rc = sqlite3_bind_int64(stmt_, pos, p.integer()); break;
            case Param::Kind::Text:
                // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the viewed text
                // may be gone by the time step() runs.
                rc = sqlite3_bind_text64(stmt_, pos, p.text().data(), p.text().size(), SQLITE_TRANSIENT,
                                         SQLITE_UTF8);
                break;
            case Param::Kind::Blob:
                // A zero-length blob still binds as a blob, not as NULL.
                rc = p.blob().empty() ? sqlite3_bind_zeroblob(stmt_, pos, 0)
                                      : sqlite3_bind_blob64(stmt_, pos, p.blob().data(), p.blob().size(),
                                                            SQLITE_TRANSIENT);
                break;
        }
        if (rc != SQLITE_OK) return detail::sqlite_error(db);
    }
    return {};
}

Result<bool> Statement::step() {
    // Any code other than a row or the end, such as SQLITE_BUSY, becomes an error, with its
    // details read from the statement's connection.
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return detail::sqlite_error(sqlite3_db_handle(stmt_));
}

// For statements run for their effect: no Row is created, so column values are never read or
// checked.
Status Statement::run_to_end() {
    for (;;) {
        FV_ASSIGN(const bool has_row, step());
        if (!has_row) return {};
    }
}

}  // namespace ferovanta::database
