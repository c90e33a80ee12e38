// The one error value every command answers with, and the Result type that carries it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

namespace ferovanta {

class AppError {
public:
    enum class Kind { Database, Io, Init, Message, Unsupported };

    // Database: `text` is SQLite's message (or "Query returned no rows").
    static AppError database(std::string text);
    static AppError no_rows();
    // Io: the system's message for `err`, then " (os error N)".
    static AppError io(int err);
    static AppError io(std::string system_message, int err);
    static AppError init(std::string text);
    static AppError message(std::string text);
    static AppError unsupported(std::string text);

    Kind kind() const { return kind_; }
    // The payload: the raw text the kind was made from.
    const std::string& payload() const { return text_; }
    // What the user sees ("Database error: …", or the bare text for Message and Unsupported).
    std::string display() const;
    // "DATABASE", "IO", "INIT", "MESSAGE" or "UNSUPPORTED".
    std::string_view code() const;
    // {"code": …, "message": display()} and nothing else.
    nlohmann::ordered_json to_json() const;
    // Developer form for logs and crash messages: Message("text").
    std::string debug() const;

    bool operator==(const AppError&) const = default;

private:
    AppError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
    Kind kind_;
    std::string text_;
};

// A value or an AppError. Small on purpose: success is cheap, failure carries one error.
template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT(implicit)
    Result(AppError error) : v_(std::in_place_index<1>, std::move(error)) {}  // NOLINT(implicit)

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    const AppError& error() const { return std::get<1>(v_); }
    AppError&& take_error() { return std::get<1>(std::move(v_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

private:
    std::variant<T, AppError> v_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(AppError error) : err_(std::move(error)) {}  // NOLINT(implicit)
    bool ok() const { return !err_.has_value(); }
    explicit operator bool() const { return ok(); }
    const AppError& error() const { return *err_; }
    AppError&& take_error() { return std::move(*err_); }

private:
    std::optional<AppError> err_;
};

using Status = Result<void>;

namespace error {
// Every validation and guard reports through this: success, or Message with `message` unchanged.
inline Status ensure(bool condition, std::string_view message) {
    if (condition) return {};
    return AppError::message(std::string(message));
}
}  // namespace error

}  // namespace ferovanta

// Propagate an error from an expression that yields a Result; evaluates to nothing.
#define FV_CHECK(expr)                                         \
    do {                                                       \
        auto fv_check_result_ = (expr);                        \
        if (!fv_check_result_.ok()) return fv_check_result_.take_error(); \
    } while (0)

#define FV_CONCAT_INNER(a, b) a##b
#define FV_CONCAT(a, b) FV_CONCAT_INNER(a, b)
// Bind the value of a Result expression to `lhs`, or return its error.
#define FV_ASSIGN(lhs, expr) FV_ASSIGN_IMPL(FV_CONCAT(fv_assign_, __LINE__), lhs, expr)
#define FV_ASSIGN_IMPL(tmp, lhs, expr)            \
    auto tmp = (expr);                            \
    if (!tmp.ok()) return tmp.take_error();       \
    lhs = std::move(tmp).value()
