/*
 * Builds the error values and renders them for the user, for JSON and for logs. The factories fix
 * the kind and the raw text, and display, code and debug each switch on that kind, so a new kind
 * needs a case in all three.
 */
#include "error.hpp"

#include <cstring>

namespace ferovanta {

AppError AppError::database(std::string text) { return AppError(Kind::Database, std::move(text)); }

AppError AppError::no_rows() { return database("Query returned no rows"); }

AppError AppError::io(int err) {
    // strerror is not thread-safe; strerror_r (GNU form) is.
    char buf[256];
    // The GNU form may return a constant string and leave `buf` untouched, so only the returned
    // pointer is read.
    const char* msg = strerror_r(err, buf, sizeof buf);
    return io(std::string(msg), err);
}

AppError AppError::io(std::string system_message, int err) {
    // Error 2 gives "No such file or directory (os error 2)". The number survives only inside this
    // text.
    return AppError(Kind::Io, system_message + " (os error " + std::to_string(err) + ")");
}

AppError AppError::init(std::string text) { return AppError(Kind::Init, std::move(text)); }
AppError AppError::message(std::string text) { return AppError(Kind::Message, std::move(text)); }
AppError AppError::unsupported(std::string text) { return AppError(Kind::Unsupported, std::move(text)); }

std::string AppError::display() const {
    switch (kind_) {
        case Kind::Database: return "Database error: " + text_;
        case Kind::Io: return "Filesystem error: " + text_;
        case Kind::Init: return "Initialization error: " + text_;
        case Kind::Message:
        case Kind::Unsupported: return text_;
    }
    // Reached only if `kind_` holds no listed value.
    return text_;
}

std::string_view AppError::code() const {
    switch (kind_) {
        case Kind::Database: return "DATABASE";
        case Kind::Io: return "IO";
        case Kind::Init: return "INIT";
        case Kind::Message: return "MESSAGE";
        case Kind::Unsupported: return "UNSUPPORTED";
    }
    return "MESSAGE";
}

nlohmann::ordered_json AppError::to_json() const {
    nlohmann::ordered_json j;
    j["code"] = std::string(code());
    j["message"] = display();
    return j;
}

std::string AppError::debug() const {
    // Database and Io texts appear bare; the others are dumped as JSON strings, which adds quotes
    // and escapes line breaks.
    switch (kind_) {
        case Kind::Database: return "Database(" + text_ + ")";
        case Kind::Io: return "Io(" + text_ + ")";
        case Kind::Init: return "Init(" + nlohmann::ordered_json(text_).dump() + ")";
        case Kind::Message: return "Message(" + nlohmann::ordered_json(text_).dump() + ")";
        case Kind::Unsupported: return "Unsupported(" + nlohmann::ordered_json(text_).dump() + ")";
    }
    return text_;
}

}  // namespace ferovanta
