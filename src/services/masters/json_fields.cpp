/*
 * Fills typed C++ fields from a JSON object and stops at the first mismatch with a worded reason.
 * read_struct matches each key to a declared field and hands the value to read_into, which picks
 * the rule from the pointer type held in the target; invalid_type and describe word the refusals.
 * Targets are written as the walk proceeds, so after a failure the record may be partly filled and
 * should be discarded.
 */
#include "services/masters/json_fields.hpp"

#include <limits>
#include <type_traits>

namespace ferovanta::services::masters::json_fields {

using json = nlohmann::ordered_json;

// The same words as the command arguments use.
std::string describe(const json& v) {
    // Scalars are shown with their value, containers only by kind, which keeps messages short. A
    // dumped string brings its own quotes, so it gets no backticks.
    switch (v.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return "boolean `" + v.dump() + "`";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
        case json::value_t::number_float: return "floating point `" + v.dump() + "`";
        case json::value_t::string: return "string " + v.dump();
        case json::value_t::array: return "a sequence";
        case json::value_t::object: return "a map";
        default: return "a value";
    }
}

// Leaves out untouched on failure. A number written as 5.0 is held as floating point and refused,
// even though its value is whole.
std::optional<std::string> read_i64(const json& v, std::int64_t& out) {
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        // 9223372036854775807 passes and 9223372036854775808 is refused; without this test the
        // cast would turn the latter negative.
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return "invalid value: integer `" + v.dump() + "`, expected i64";
        out = static_cast<std::int64_t>(u);
        return std::nullopt;
    }
    // This test is also true for unsigned numbers, so the range check above has to come first.
    if (v.is_number_integer()) {
        out = v.get<std::int64_t>();
        return std::nullopt;
    }
    return invalid_type(v, "i64");
}

namespace {

std::optional<std::string> read_into(const json& v, const Target& target) {
    return std::visit(
        [&](auto* t) -> std::optional<std::string> {
            using T = std::remove_pointer_t<decltype(t)>;
            if constexpr (std::is_same_v<T, std::string>) {
                if (!v.is_string()) return invalid_type(v, "a string");
                *t = v.get<std::string>();
            } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
                // Null clears the target, including any value it was preset with.
                if (v.is_null()) {
                    t->reset();
                } else if (v.is_string()) {
                    *t = v.get<std::string>();
                } else {
                    return invalid_type(v, "a string");
                }
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                return read_i64(v, *t);
            } else if constexpr (std::is_same_v<T, std::optional<std::int64_t>>) {
                if (v.is_null()) {
                    t->reset();
                } else {
                    // Read into a local first, so a refused number leaves the optional as it was.
                    std::int64_t n = 0;
                    if (auto e = read_i64(v, n)) return e;
                    *t = n;
                }
            } else if constexpr (std::is_same_v<T, bool>) {
                if (!v.is_boolean()) return invalid_type(v, "a boolean");
                *t = v.get<bool>();
            } else {
                // A type added to Target without a branch of its own stops the build here.
                static_assert(std::is_same_v<T, std::optional<bool>>);
                if (v.is_null()) {
                    t->reset();
                } else if (v.is_boolean()) {
                    *t = v.get<bool>();
                } else {
                    return invalid_type(v, "a boolean");
                }
            }
            return std::nullopt;
        },
        target);
}

}  // namespace

std::string invalid_type(const json& value, std::string_view expected) {
    return "invalid type: " + describe(value) + ", expected " + std::string(expected);
}

std::optional<std::string> read_struct(const json& value, std::string_view type, std::initializer_list<Field> fields) {
    if (!value.is_object()) return invalid_type(value, "struct " + std::string(type));
    for (auto it = value.begin(); it != value.end(); ++it) {
        for (const Field& f : fields) {
            // The first declared field with this key takes the value; a second one with the same
            // key would never be filled.
            if (f.key != it.key()) continue;
            if (auto e = read_into(it.value(), f.target)) return e;
            break;
        }
    }
    // Runs after the values are read, so {"phone": 5} for a company reports the integer, not the
    // missing name. A required key holding null counts as present here, but a plain target has
    // already refused it above.
    for (const Field& f : fields) {
        if (f.required && !value.contains(f.key)) return "missing field `" + std::string(f.key) + "`";
    }
    return std::nullopt;
}

}  // namespace ferovanta::services::masters::json_fields
