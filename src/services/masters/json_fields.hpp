// Reads the fields of one input record from its JSON object, answering a mismatch in the words of
// the command dispatcher's argument reader ("missing field `name`", "invalid type: integer `5`,
// expected a string"), so that a record's failure reads like any other argument failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

namespace ferovanta::services::masters::json_fields {

// Where one field's value goes. A plain target keeps its preset value when the key is absent and
// refuses null; an optional target takes null (or an absent key) as none.
using Target = std::variant<std::string*, std::optional<std::string>*, std::int64_t*, std::optional<std::int64_t>*,
                            bool*, std::optional<bool>*>;

struct Field {
    std::string_view key;
    Target target;
    bool required = false;  // an absent key is "missing field `key`"
};

inline Field required(std::string_view key, Target target) { return {key, target, true}; }
inline Field optional(std::string_view key, Target target) { return {key, target, false}; }

// Reads `fields` out of `value`, which must be a JSON object (the record `type`, as in
// "expected struct UnitInput"). Keys are taken in the order they were sent and the first value
// that does not fit is reported; then the first missing required field in declaration order.
// Keys that are not declared are ignored. Gives the reason of the failure, or nothing.
std::optional<std::string> read_struct(const nlohmann::ordered_json& value, std::string_view type,
                                       std::initializer_list<Field> fields);

// How the reader names what it found: "string \"x\"", "integer `5`", "a map" …
std::string describe(const nlohmann::ordered_json& value);
// "invalid type: string \"x\", expected a string" and the like.
std::string invalid_type(const nlohmann::ordered_json& value, std::string_view expected);
// A JSON integer without fraction or exponent within the signed 64-bit range, or the reason.
std::optional<std::string> read_i64(const nlohmann::ordered_json& value, std::int64_t& out);

// One field of a record read by position as well as by key: its key and how its value is read
// into the record being built.
template <class Record>
struct Slot {
    const char* key;
    std::optional<std::string> (*read)(const nlohmann::ordered_json&, Record&);
    bool required;
};

// Reads `value` as the record `type` with `slots` in their declared (positional) order. An object
// is read key by key in the order sent, unknown keys ignored, then the first missing required key
// in declaration order; an array is read by position and must hold at least `min_len` and at most
// the number of slots.
template <class Record, std::size_t N>
std::optional<std::string> read_record(const nlohmann::ordered_json& value, const char* type,
                                       const Slot<Record> (&slots)[N], std::size_t min_len, Record& out) {
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            for (const auto& s : slots) {
                if (it.key() != s.key) continue;
                if (auto e = s.read(it.value(), out)) return e;
                break;
            }
        }
        for (const auto& s : slots) {
            if (s.required && !value.contains(s.key)) return "missing field `" + std::string(s.key) + "`";
        }
        return std::nullopt;
    }
    if (value.is_array()) {
        const std::size_t n = value.size();
        for (std::size_t i = 0; i < n && i < N; ++i) {
            if (auto e = slots[i].read(value[i], out)) return e;
        }
        if (n < min_len)
            return "invalid length " + std::to_string(n) + ", expected struct " + type + " with " + std::to_string(N) +
                   " elements";
        if (n > N) return "invalid length " + std::to_string(n) + ", expected fewer elements in array";
        return std::nullopt;
    }
    return invalid_type(value, std::string("struct ") + type);
}

}  // namespace ferovanta::services::masters::json_fields
